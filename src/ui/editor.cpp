// The note editor: opening from the list, Ctrl+S, Escape and the discard question.
#include "ui/application.h"
#include "ui/dialogs.h"
#include "ui/editor_text.h"
#include "ui/names.h"

namespace marlowen {

namespace {

constexpr const char* open_sound = "sounds/opennote.wav";
constexpr const char* save_sound = "sounds/savenote.wav";
constexpr const char* close_sound = "sounds/closenote.wav";

} // namespace

void Application::on_listbox(wxCommandEvent&)
{
    const int index = notelist->GetSelection();
    notelistpos = index;
    if (index <= -1)
        return; // nothing chosen: the open note stays as it is
    const Id id = static_cast<ListItemData*>(notelist->GetClientObject(index))->id;
    const std::string text = editor_text(notefield);
    // A null content differs from every text; an editor shown without a note (after a failed
    // open) holds nothing to lose.
    const bool differs = note && (!note->content || *note->content != text);
    if (notefield->IsShown() && differs) {
        if (ask_discard(panel))
            open_note(id);
        return;
    }
    open_note(id);
}

void Application::open_note(Id id)
{
    note.reset();
    open_row.reset();
    notefieldlabel->SetLabel(wxString());
    notefield->SetValue(wxString());
    note = Note::get(field::id == id);
    const Note& row = *note;
    open_row = row.key();
    // The name is shown as it stands: an ampersand is no mnemonic here.
    notefieldlabel->SetLabelText(from_utf8(row.name));
    // Shown before it is filled: a hidden text view given a long text measures all of it
    // when it is shown, and the window does not answer for seconds; a shown one measures
    // it in the background. Nothing is drawn in between, so the user sees no difference.
    if (!notefield->IsShown()) {
        notefield->Show();
        notefieldlabel->Show();
    }
    // Setting the label resized it to its whole text; the panel puts it back in its share.
    panel->Layout();
    if (row.content && !row.content->empty())
        set_editor_text(notefield, *row.content);
    audio.play_wave(open_sound);
    notefield->SetFocus();
    // Space, Return or a click open the note from inside the list's own handling, which then
    // gives the focus back to the list.
    refocus_before_next_input(notefield);
}

void Application::on_edit_keydown(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    // Only the two keys that look at the text read it: copying a long note on every
    // keystroke would make typing in it lag.
    if (key == 83 && event.ControlDown()) {
        if (note) {
            // The record takes the text only once it is stored, so a failed write still
            // counts as unsaved and Escape asks before dropping it.
            Note saved;
            saved.content = editor_text(notefield);
            try {
                // Never by id alone: the id of a deleted row is given to the next new one.
                if (!open_row || saved.save_content(*open_row) == 0) {
                    show_message(panel, "This note could not be saved because it no longer exists.", "Error",
                                 wxICON_ERROR | wxCENTER);
                } else {
                    note->content = std::move(saved.content);
                    audio.play_wave(save_sound);
                }
            } catch (const DatabaseError& e) {
                show_message(panel, "This note could not be saved: " + from_utf8(e.what()), "Error",
                             wxICON_ERROR | wxCENTER);
            }
        }
    } else if (key == WXK_ESCAPE) {
        const std::string text = editor_text(notefield);
        if (note && note->content && *note->content != text) {
            if (ask_discard(panel))
                discarde_note();
        } else {
            discarde_note();
        }
    }
    event.Skip();
}

void Application::discarde_note()
{
    note.reset();
    open_row.reset();
    notefieldlabel->SetLabel(wxString());
    notefield->SetValue(wxString());
    notefieldlabel->Hide();
    notefield->Hide();
    panel->Layout();
    audio.play_wave(close_sound);
    notelist->move_caret(notelistpos);
    notelist->SetFocus();
}

} // namespace marlowen
