// The main frame: every control, the open note, the note list's cursor, and all handlers.
#pragma once

#include <optional>
#include <wx/accel.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "platform/audio.h"
#include "store/models.h"
#include "ui/note_list.h"
#include "ui/note_tree.h"

class wxTreeEvent;

namespace marlowen {

class Application : public wxFrame {
public:
    Application(wxWindow* parent, const wxString& title);

    // True when the database check closed the frame with force; the window was not built.
    bool closed_by_check() const noexcept { return closed_by_check_; }

    // Start-up and the database file (application.cpp).
    void init_db();
    void main_window(); // window.cpp
    void on_dbcleanup(wxCommandEvent& event);

    // Tree (tree.cpp).
    void on_tree_keydown(wxKeyEvent& event);

    // Editor (editor.cpp).
    void on_edit_keydown(wxKeyEvent& event);
    void discarde_note();

    void load_cats(const TreeItem& parent_item, Id parent_id); // tree.cpp
    void load_notes();                                       // note_list_commands.cpp
    void notetree_cellchanged(wxTreeEvent& event);           // tree.cpp
    void on_newnote(wxCommandEvent& event);                  // note_list_commands.cpp
    void on_notelist_keydown(wxKeyEvent& event);             // note_list_commands.cpp
    void on_notelist_caret_moved(wxCommandEvent& event);     // note_list_commands.cpp
    void on_listbox(wxCommandEvent& event);                  // editor.cpp
    void open_note(Id id);                                   // editor.cpp
    void on_close(wxCommandEvent& event);                    // application.cpp
    void on_newdirectory(wxCommandEvent& event);             // tree.cpp

    // The activation beep (window.cpp) and the quit question (application.cpp).
    void on_tree_activated(wxTreeEvent& event);
    void on_close_window(wxCloseEvent& event);

    // The open note, or none; it counts only while the editor is shown.
    std::optional<Note> note;
    // The row that Ctrl+S may write the open note's text into. Kept apart from `note`, whose
    // name stays as it was opened: it follows a rename of the open note, and is dropped when
    // this program deletes the row, since a later row could take the same id, directory and name.
    std::optional<NoteRowKey> open_row;
    // The program's own cursor in the note list: -1 for no entry; may stand past the end.
    int notelistpos = 0;

    wxPanel* panel = nullptr;
    wxMenuBar* menubar = nullptr;
    wxMenu* filemenu = nullptr;
    wxMenuItem* newnoteitem = nullptr;
    wxMenuItem* newdirectoryitem = nullptr;
    wxMenuItem* quititem = nullptr;
    wxMenu* actionsmenu = nullptr;
    wxMenuItem* dbcleanup = nullptr;
    wxAcceleratorTable accel_tbl;
    wxBoxSizer* mainsizer = nullptr;
    NoteTree* notetree = nullptr;
    NoteList* notelist = nullptr;
    wxStaticText* notefieldlabel = nullptr;
    wxTextCtrl* notefield = nullptr;
    wxGauge* updateprogressbar = nullptr;

    platform::Audio audio;

private:
    // Whether the editor holds text that differs from the open note's stored content,
    // a null content counting as the empty text (the quit question's test).
    bool has_unsaved_text() const;

    bool closed_by_check_ = false;
};

} // namespace marlowen
