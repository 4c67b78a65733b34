// The note list: a caret the program moves without selecting, and a focus-in that chooses nothing.
#include "ui/note_list.h"

#include <algorithm>
#include <gtk/gtk.h>

#include "ui/scoped_count.h"

namespace marlowen {

wxDEFINE_EVENT(EVT_NOTELIST_CARET_MOVED, wxCommandEvent);

namespace {

gboolean refuse_selection(GtkTreeSelection*, GtkTreeModel*, GtkTreePath*, gboolean, gpointer)
{
    return FALSE;
}

// Puts GTK's cursor on `row` while the selection refuses every change, so the move selects
// nothing and GTK sends only "cursor-changed" (wx listens to the selection, not the cursor).
// set_cursor also scrolls the row into view, at once when GTK has laid the rows out (after
// fresh appends, on its next pass).
void set_cursor_unselecting(GtkTreeView* view, int row)
{
    GtkTreeSelection* selection = gtk_tree_view_get_selection(view);
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    gtk_tree_selection_set_select_function(selection, refuse_selection, nullptr, nullptr);
    gtk_tree_view_set_cursor(view, path, nullptr, FALSE);
    gtk_tree_selection_set_select_function(selection, nullptr, nullptr, nullptr);
    gtk_tree_path_free(path);
}

int cursor_row(GtkTreeView* view)
{
    GtkTreePath* path = nullptr;
    gtk_tree_view_get_cursor(view, &path, nullptr);
    if (path == nullptr)
        return -1;
    const int row = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
    return row;
}

} // namespace

void NoteList::set_cursor_quietly(int row)
{
    ScopedCount own(own_moves_);
    set_cursor_unselecting(m_treeview, row);
}

// Runs before GTK's own grab-focus handler, which selects the cursor row (row 0 when there is
// no cursor) and so would open a note the user never chose.
void NoteList::on_grab_focus(GtkWidget*, void* self)
{
    auto* list = static_cast<NoteList*>(self);
    const int count = static_cast<int>(list->GetCount());
    if (list->caret() >= 0 || count == 0)
        return;
    list->set_cursor_quietly(std::min(list->wanted_caret_, count - 1));
}

// Every cursor move that is not the program's own is the user's: the program's cursor follows
// it, so that what a screen reader names is what Delete, F2 and Ctrl+C act on.
void NoteList::on_cursor_changed(GtkTreeView*, void* self)
{
    auto* list = static_cast<NoteList*>(self);
    if (list->own_moves_ > 0)
        return;
    const int row = list->caret();
    if (row < 0)
        return;
    list->wanted_caret_ = row;
    wxCommandEvent event(EVT_NOTELIST_CARET_MOVED, list->GetId());
    event.SetEventObject(list);
    event.SetInt(row);
    list->HandleWindowEvent(event);
}

NoteList::NoteList(wxWindow* parent, wxWindowID id)
    : wxListBox(parent, id, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SORT)
{
    g_signal_connect(m_treeview, "grab-focus", G_CALLBACK(on_grab_focus), this);
    g_signal_connect(m_treeview, "cursor-changed", G_CALLBACK(on_cursor_changed), this);
    // A screen reader hears the note at the caret whenever the list gets the focus.
    caret_on_focus_ = std::make_unique<AfterFocusIn>(GTK_WIDGET(m_treeview), [this] {
        report_caret_row(GTK_TREE_VIEW(m_treeview), caret());
    });
}

NoteList::~NoteList()
{
    caret_on_focus_.reset();
    g_signal_handlers_disconnect_by_data(m_treeview, this);
}

void NoteList::move_caret(int index)
{
    const int count = static_cast<int>(GetCount());
    if (index < 0 || count == 0)
        return;
    wanted_caret_ = std::min(index, count - 1);
    // Drops any selection without an event and makes wx forget its last reported row, so a
    // later click on this very row still reaches the program.
    SetSelection(wxNOT_FOUND);
    set_cursor_quietly(wanted_caret_);
}

int NoteList::caret() const
{
    return cursor_row(m_treeview);
}

void NoteList::DoDeleteOneItem(unsigned int n)
{
    // GTK moves a removed cursor row's cursor to a neighbour and selects it (and, for the last
    // row, leaves that selection behind); moving the caret off first keeps removal silent.
    ScopedCount own(own_moves_);
    const int row = static_cast<int>(n);
    const int count = static_cast<int>(GetCount());
    if (caret() == row && count > 1)
        set_cursor_quietly(row + 1 < count ? row + 1 : row - 1);
    wxListBox::DoDeleteOneItem(n);
    // wx remembers the last reported row by index, which the removal has shifted.
    SetSelection(GetSelection());
}

void NoteList::DoClear()
{
    // GTK empties the store from the top; with the cursor on the last row no row in between
    // ever becomes the cursor, so nothing is re-selected on the way.
    ScopedCount own(own_moves_);
    const int count = static_cast<int>(GetCount());
    if (count > 0 && caret() >= 0)
        set_cursor_quietly(count - 1);
    wxListBox::DoClear();
    SetSelection(GetSelection());
}

} // namespace marlowen
