// The note list: filling, new note, and its keys (cursor, copy, delete, rename).
#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include "platform/raw_keys.h"
#include "ui/application.h"
#include "ui/dialogs.h"
#include "ui/names.h"

namespace marlowen {

void Application::load_notes()
{
    const TreeItem item = notetree->GetFocusedItem();
    notelist->Clear();
    if (item.IsOk()) {
        const Id directory = notetree->GetItemData(item)->id;
        for (const auto& row : Note::select_names().where(field::parent_id == directory).order_by(field::name))
            notelist->Append(from_utf8(row.name), new ListItemData(row.id));
    }
    notelistpos = 0;
    notelist->move_caret(notelistpos);
}

void Application::on_newnote(wxCommandEvent&)
{
    const auto name = ask_text(panel, "Enter the new note name", "New note ");
    if (!name || name->empty())
        return;
    const TreeItem item = notetree->GetFocusedItem();
    if (!item.IsOk())
        return; // no directory to hold it
    const Id directory = notetree->GetItemData(item)->id;
    const auto named =
        Note::select().where(field::parent_id == directory, marlowen::Lower(field::name) == unicode_lower(*name)).count();
    if (named > 0) {
        show_message(panel, "That note already exists", "Error", wxICON_ERROR | wxCENTER);
        return;
    }
    const Note row = Note::create(to_utf8(*name), std::string(), directory);
    const int position = notelist->Append(*name);
    notelist->SetClientObject(position, new ListItemData(row.id));
    notelist->move_caret(position);
    notelistpos = position;
    notelist->SetFocus();
}

// The list moved its caret by itself (Ctrl+Page Down, a click that selects nothing): the
// program's cursor goes where the user now is, so the commands act on the entry just heard.
void Application::on_notelist_caret_moved(wxCommandEvent& event) { notelistpos = event.GetInt(); }

namespace {

void copy_to_clipboard(const wxString& text)
{
    if (!wxTheClipboard->Open())
        return;
    wxTheClipboard->SetData(new wxTextDataObject(text));
    wxTheClipboard->Close();
}

} // namespace

void Application::on_notelist_keydown(wxKeyEvent& event)
{
    namespace raw_key = platform::raw_key;
    const long key = event.GetRawKeyCode();
    const int cursor = notelistpos;
    const int count = static_cast<int>(notelist->GetCount());
    // Only an index inside the list has a record; past the end there is nothing to act on.
    ListItemData* record = nullptr;
    if (cursor > -1 && cursor < count)
        record = static_cast<ListItemData*>(notelist->GetClientObject(cursor));

    if (raw_key::down.matches(key)) {
        if (cursor < count - 1) {
            notelistpos = cursor + 1;
            notelist->move_caret(notelistpos);
        }
    } else if (raw_key::up.matches(key)) {
        if (cursor > 0) {
            notelistpos = cursor - 1;
            notelist->move_caret(notelistpos);
        }
    } else if (raw_key::home.matches(key)) {
        notelistpos = 0;
        notelist->move_caret(0);
    } else if (raw_key::end.matches(key)) {
        notelistpos = count - 1;
        notelist->move_caret(notelistpos);
    } else if (raw_key::letter_c.matches(key) ||
               (event.ControlDown() && platform::is_key_c(key, event.GetRawKeyFlags()))) {
        if (event.ControlDown() && record)
            copy_to_clipboard(notelist->GetString(cursor));
    } else if (raw_key::del.matches(key)) {
        if (!record)
            return;
        if (show_message(panel, "Are you sure you want to delete this note?", "Delete", wxYES | wxNO) != wxID_YES)
            return;
        const Id id = record->id;
        // Close the editor only for the deleted note itself: another open note keeps its
        // unsaved text.
        if (!notefield->IsShown() || (note && note->id == id)) {
            notefieldlabel->SetLabel(wxString());
            notefield->SetValue(wxString());
            notefieldlabel->Hide();
            notefield->Hide();
            panel->Layout();
        }
        Note::delete_by_id(id);
        if (open_row && open_row->id == id)
            open_row.reset();
        notelist->Delete(cursor);
        // After the last entry went, the caret shows the new last entry: the cursor goes there
        // too rather than past the end, where no command would act on what is heard.
        const int left = static_cast<int>(notelist->GetCount());
        const int next = cursor < left ? cursor : left - 1;
        if (next >= 0)
            notelist->move_caret(next);
        notelist->SetFocus();
        notelistpos = next >= 0 ? next : cursor;
    } else if (raw_key::f2.matches(key)) {
        if (!record)
            return;
        const Id id = record->id;
        const auto name = ask_text(panel, wxString(), "Rename note", notelist->GetString(cursor));
        if (!name || name->empty())
            return;
        const TreeItem item = notetree->GetFocusedItem();
        if (!item.IsOk())
            return;
        const Id directory = notetree->GetItemData(item)->id;
        const auto named =
            Note::select().where(marlowen::Lower(field::name) == unicode_lower(*name), field::parent_id == directory).count();
        if (named > 0) {
            show_message(panel, "There's already a note with this name", "Error", wxICON_ERROR | wxCENTER);
            return;
        }
        Note row = Note::get_by_id(id);
        const NoteRowKey renamed = row.key();
        row.name = to_utf8(*name);
        if (row.save() > 0 && open_row == renamed)
            open_row->name = row.name; // Ctrl+S still finds the open note under its new name
        notelist->SetString(cursor, *name);
    } else {
        event.Skip();
    }
}

} // namespace marlowen
