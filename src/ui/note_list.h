// The note list: a sorted list box whose caret the program moves without selecting.
#pragma once

#include <wx/listbox.h>

namespace marlowen {

// Raised by NoteList when GTK's cursor (the focus box a screen reader follows) moved to
// another row by the user's doing and not by move_caret: keys the list handles itself, such
// as Ctrl+Page Down, and clicks move it without selecting. GetInt() is the new row.
wxDECLARE_EVENT(EVT_NOTELIST_CARET_MOVED, wxCommandEvent);

// On GTK, Select()+Deselect() does not move the list's focus box (what a screen reader
// follows), a focus-in with no cursor selects row 0 as if the user had chosen it, and
// wx's memory of the last selection silences a later click. This list gives the program
// one operation for "put the caret here, select nothing" and keeps focus-in from choosing.
class NoteList : public wxListBox {
public:
    explicit NoteList(wxWindow* parent, wxWindowID id = wxID_ANY);
    ~NoteList() override;

    // Moves the caret (the focus box) to `index`, clamped into the list; nothing stays
    // selected and no wxEVT_LISTBOX is raised. Does nothing on an empty list; an index
    // below 0 leaves the caret where it is.
    void move_caret(int index);
    // The row the caret is on, or -1 when there is none.
    int caret() const;

protected:
    // Delete and Clear keep the caret on an entry and leave no stray selection.
    void DoDeleteOneItem(unsigned int n) override;
    void DoClear() override;

private:
    // GTK's "grab-focus" on the tree view, before GTK's own handler selects the cursor row.
    static void on_grab_focus(struct _GtkWidget* widget, void* self);
    static void on_cursor_changed(struct _GtkTreeView* view, void* self);
    // Moves GTK's cursor as the program's own move: no selection, no EVT_NOTELIST_CARET_MOVED.
    void set_cursor_quietly(int row);

    // While above 0, cursor moves are the program's own (or GTK's while rows go).
    int own_moves_ = 0;
    int wanted_caret_ = 0; // where a focus-in puts the caret when GTK has none
};

} // namespace marlowen
