// The window's construction: panel, menus, accelerators, controls, layout and bindings.
#include "ui/application.h"

#include "ui/first_show.h"

namespace marlowen {

void Application::main_window()
{
    panel = new wxPanel(this);

    menubar = new wxMenuBar;
    filemenu = new wxMenu;
    newnoteitem = filemenu->Append(wxID_ANY, "&new note", "Creates a new note");
    Bind(wxEVT_MENU, &Application::on_newnote, this, newnoteitem->GetId());
    newdirectoryitem = filemenu->Append(wxID_ANY, "new note &directory", "Creates a new directory able to hold new notes");
    Bind(wxEVT_MENU, &Application::on_newdirectory, this, newdirectoryitem->GetId());
    quititem = filemenu->Append(wxID_ANY, "&quit", "Quits the application");
    Bind(wxEVT_MENU, &Application::on_close, this, quititem->GetId());
    menubar->Append(filemenu, "&file");
    actionsmenu = new wxMenu;
    dbcleanup = actionsmenu->Append(wxID_ANY, "&cleanup database", "Cleans up the database and frees up memory");
    Bind(wxEVT_MENU, &Application::on_dbcleanup, this, dbcleanup->GetId());
    menubar->Append(actionsmenu, "&actions");
    SetMenuBar(menubar);

    wxAcceleratorEntry entries[3];
    entries[0].Set(wxACCEL_CTRL, 'N', newnoteitem->GetId());
    entries[1].Set(wxACCEL_CTRL, 'D', newdirectoryitem->GetId());
    entries[2].Set(wxACCEL_CTRL, 'Q', quititem->GetId());
    accel_tbl = wxAcceleratorTable(3, entries);
    SetAcceleratorTable(accel_tbl);

    mainsizer = new wxBoxSizer(wxHORIZONTAL);

    notetree = new NoteTree(panel);
    notetree->Bind(wxEVT_TREE_ITEM_ACTIVATED, &Application::on_tree_activated, this);
    notetree->Bind(wxEVT_TREE_SEL_CHANGED, &Application::notetree_cellchanged, this);
    notetree->Bind(wxEVT_KEY_DOWN, &Application::on_tree_keydown, this);
    const TreeItem root = notetree->AddRoot("Marlowen");
    notetree->SetItemData(root, new TreeItemData(1, 1));

    notelist = new NoteList(panel);
    notelist->Bind(wxEVT_KEY_DOWN, &Application::on_notelist_keydown, this);
    notelist->Bind(wxEVT_LISTBOX, &Application::on_listbox, this);
    notelist->Bind(EVT_NOTELIST_CARET_MOVED, &Application::on_notelist_caret_moved, this);

    // A name too long for the label's share is ellipsised; its whole text stays readable.
    notefieldlabel = new wxStaticText(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                      wxST_ELLIPSIZE_END);
    notefield = new wxTextCtrl(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                               wxTE_MULTILINE | wxTE_RICH2 | wxHSCROLL);
    notefield->Bind(wxEVT_KEY_DOWN, &Application::on_edit_keydown, this);
    // The label names the open note; a screen reader says it with the editor.
    label_accessibly(notefield->GetConnectWidget(), notefieldlabel->GetHandle());
    editor_caret_on_focus_ = std::make_unique<AfterFocusIn>(
        notefield->GetConnectWidget(), [this] { report_caret_offset(notefield->GetConnectWidget()); });
    notefieldlabel->Hide();
    notefield->Hide();

    updateprogressbar = new wxGauge(panel, wxID_ANY, 100);
    updateprogressbar->Hide();

    // The shown entries share the width in equal parts whatever their text: the sizer would
    // otherwise give a long note name (in the label or in the list) all the room it wants and
    // draw the controls over one another. Heights stay the toolkit's.
    for (wxWindow* control : {static_cast<wxWindow*>(notetree), static_cast<wxWindow*>(notelist),
                              static_cast<wxWindow*>(notefieldlabel), static_cast<wxWindow*>(notefield)})
        control->SetMinSize(wxSize(0, wxDefaultCoord));

    mainsizer->Add(updateprogressbar, 1, wxBOTTOM | wxLEFT, 3);
    mainsizer->Add(notefieldlabel, 1, wxTOP, 10);
    mainsizer->Add(notefield, 1, wxLEFT, 5);
    mainsizer->Add(notelist, 1, wxRIGHT, 5);
    mainsizer->Add(notetree, 1, wxRIGHT, 5);
    mainsizer->Fit(panel);
    panel->SetSizer(mainsizer);

    // Quitting must not lose typed text without asking.
    Bind(wxEVT_CLOSE_WINDOW, &Application::on_close_window, this);

    Centre(wxBOTH);
    // Laid out at its own size from its first showing on, never below the controls' minimum.
    take_own_size_before_first_show(*this);
    // wxGTK maps a frame for the first time only once the window manager has told it the
    // size of its borders, and the position set before that is lost: the manager places the
    // frame itself (at the top left corner, under openbox). Put it back, once, when it first
    // becomes active; a frame the manager left where it was is not moved.
    Bind(wxEVT_ACTIVATE, [this, centred = GetPosition(), placed = false](wxActivateEvent& event) mutable {
        event.Skip();
        if (placed || !event.GetActive())
            return;
        placed = true;
        if (GetPosition() != centred)
            Move(centred);
        // The window first opens on the tree, the first control of the tab order; whatever
        // the toolkit focused while the window manager mapped the frame does not count.
        if (wxWindow::FindFocus() != notetree)
            notetree->SetFocus();
    });
    load_cats(root, 1);
}

void Application::on_tree_activated(wxTreeEvent&) { audio.beep(2000, 30); }

} // namespace marlowen
