// The main window as it opens: frame, layout, menus, accelerators, focus order, the
// activation beep, and an error inside a command.
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <optional>
#include <string>
#include <vector>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/uiaction.h>

#include "store/models.h"
#include "support/processes.h"
#include "ui/support/atspi.h"
#include "ui/support/expect_dialogs.h"
#include "ui/support/gtk_probe.h"
#include "ui/support/gui_test.h"
#include "ui/support/sound_capture.h"
#include "version.h"

namespace marlowen {
namespace {

using namespace std::chrono_literals;
using testing::ExclusiveLock;
using testing::ExpectTextEntry;
using testing::FrameFixture;
using testing::gtk_selected_rows;
using testing::pump;
using testing::send_menu;
using testing::view_of;
using testing::yield_until;

// The real frame as the fixture builds and shows it, once it has become active with a
// focused control and settled at its own size.
class LiveFrame : public FrameFixture {
public:
    explicit LiveFrame(const std::function<void()>& prepare = {}) : FrameFixture(prepare)
    {
        EXPECT_TRUE(yield_until([this] { return frame().IsActive() && wxWindow::FindFocus() != nullptr; }))
            << "the frame never became active with a focused control";
        // wx shows a passing size until the window manager has told it the borders' size;
        // the layout is measured once the frame has its own size and the panel fills it.
        EXPECT_TRUE(yield_until([this] {
            return frame().GetSize() == wxSize(720, 480) && frame().panel->GetSize() == frame().GetClientSize();
        })) << "the frame never settled at 720x480: " << frame().GetSize().x << "x" << frame().GetSize().y;
        pump(100ms);
    }
};

// A store with a renamed root row, two directories (with a sub-directory) and notes.
void seed_store()
{
    db.create_tables({&Category::schema, &Note::schema});
    Category::create("renamed root");
    Note::create("root note", std::string("in the root"), 1);
    const Category work = Category::create("work", 1);
    Category::create("archive", 1);
    Category::create("drafts", work.id);
    Note::create("plan", std::string("step one"), work.id);
    db.close();
}

bool gtk_root_expanded(NoteTree* tree)
{
    GtkTreePath* path = gtk_tree_path_new_from_indices(0, -1);
    const bool expanded = gtk_tree_view_row_expanded(view_of(tree), path);
    gtk_tree_path_free(path);
    return expanded;
}

// Both wx and GTK agree: wx reports a focus asked for before GTK has moved it.
bool has_focus(wxWindow* window)
{
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(wxGetTopLevelParent(window)->GetHandle()));
    return wxWindow::FindFocus() == window && focus && gtk_widget_has_focus(focus) &&
           (focus == window->GetHandle() || gtk_widget_is_ancestor(focus, window->GetHandle()));
}

void give_focus(wxWindow* window)
{
    window->SetFocus();
    ASSERT_TRUE(yield_until([window] { return has_focus(window); })) << "could not focus the control";
    pump(50ms);
}

// A real keystroke through the X server.
void press(int key, int modifiers = wxMOD_NONE) { testing::press_for_real(key, modifiers, 300ms); }

TEST(Window, TheFrameIsMarlowenAt720By480CentredWithNoNoteOpen)
{
    LiveFrame live(seed_store);
    Application& frame = live.frame();
    EXPECT_EQ(frame.GetTitle().utf8_string(), "Marlowen");
    EXPECT_FALSE(frame.note.has_value());
    EXPECT_EQ(frame.notelistpos, 0);
    EXPECT_STREQ(appVersion, "0.0.3");

    // Where the frame really stands on the screen, borders included, as GDK reports it.
    const wxRect screen = wxDisplay(static_cast<unsigned>(wxDisplay::GetFromWindow(&frame))).GetClientArea();
    const wxPoint centre = screen.GetPosition() + wxPoint((screen.width - 720) / 2, (screen.height - 480) / 2);
    GdkRectangle outer{};
    const bool centred = yield_until([&] {
        gdk_window_get_frame_extents(gtk_widget_get_window(frame.GetHandle()), &outer);
        return std::abs(outer.x - centre.x) <= 1 && std::abs(outer.y - centre.y) <= 1;
    });
    EXPECT_TRUE(centred) << "frame at " << outer.x << "," << outer.y << ", centre " << centre.x << "," << centre.y;
    EXPECT_EQ(frame.GetSize(), wxSize(720, 480));
    EXPECT_EQ(outer.width, 720);
    EXPECT_EQ(outer.height, 480);
    EXPECT_TRUE(has_focus(frame.notetree)) << "the first control of the tab order has the focus";
}

TEST(Window, AtStartTheListStandsLeftOfTheTreeAndNothingElseTakesRoom)
{
    LiveFrame live(seed_store);
    Application& frame = live.frame();
    EXPECT_TRUE(frame.notelist->IsShown());
    EXPECT_TRUE(frame.notetree->IsShown());
    EXPECT_FALSE(frame.notefieldlabel->IsShown());
    EXPECT_FALSE(frame.notefield->IsShown());
    EXPECT_FALSE(frame.updateprogressbar->IsShown());
    EXPECT_TRUE(frame.notefield->GetValue().empty());

    const wxRect list = frame.notelist->GetRect(); // in the panel
    const wxRect tree = frame.notetree->GetRect();
    const int width = frame.panel->GetClientSize().x;
    EXPECT_LT(frame.notelist->GetScreenPosition().x, frame.notetree->GetScreenPosition().x);
    EXPECT_EQ(list.x, 0) << "nothing hidden takes room left of the list";
    EXPECT_EQ(tree.x, list.GetRight() + 1 + 5) << "5 pixels right of the list";
    EXPECT_NEAR(tree.GetRight() + 1 + 5, width, 1) << "5 pixels right of the tree, then the panel's edge";
    EXPECT_NEAR(list.width, tree.width, 1) << "equal shares";
    EXPECT_EQ(list.y, 0);
    EXPECT_EQ(tree.y, 0);
}

// Whether some line of an AT-SPI dump has this role and this name.
bool dump_has(const std::string& dump, const std::string& role, const std::string& name)
{
    return dump.find(role + " \"" + name + "\"") != std::string::npos;
}

TEST(Window, ALongNoteNameLeavesTheFourShownControlsEqualSharesSideBySide)
{
    // Sorted as listed: a 42-character name, a 300-character one, a 100-character one.
    const std::string names[] = {"a" + std::string(41, 'x'), "b" + std::string(299, 'y'), "c" + std::string(99, 'z')};
    LiveFrame live([&] {
        seed_store();
        for (const std::string& name : names)
            Note::create(name, std::string("text of ") + name.substr(0, 1), 1);
        db.close();
    });
    Application& frame = live.frame();
    frame.notetree->SelectItem(frame.notetree->GetRootItem()); // lists the root's notes
    ASSERT_EQ(frame.notelist->GetCount(), 4u);

    const auto open = [&](int row) {
        frame.notelist->SetSelection(row);
        wxCommandEvent chosen(wxEVT_LISTBOX, frame.notelist->GetId());
        chosen.SetEventObject(frame.notelist);
        frame.notelist->GetEventHandler()->SafelyProcessEvent(chosen);
        pump(300ms);
    };
    const auto expect_shares = [&](const std::string& name) {
        SCOPED_TRACE(name.substr(0, 1) + " (" + std::to_string(name.size()) + " characters)");
        ASSERT_TRUE(frame.notefield->IsShown());
        EXPECT_EQ(frame.notefieldlabel->GetLabelText().utf8_string(), name);
        const wxRect label = frame.notefieldlabel->GetRect();
        const wxRect editor = frame.notefield->GetRect();
        const wxRect list = frame.notelist->GetRect();
        const wxRect tree = frame.notetree->GetRect();
        const int width = frame.panel->GetClientSize().x;
        // Left to right, none over another: label, editor 5 px after it, list, tree.
        EXPECT_EQ(label.x, 0);
        EXPECT_EQ(editor.x, label.GetRight() + 1 + 5);
        EXPECT_EQ(list.x, editor.GetRight() + 1);
        EXPECT_EQ(tree.x, list.GetRight() + 1 + 5);
        EXPECT_NEAR(tree.GetRight() + 1 + 5, width, 3) << "the tree ends 5 px before the panel's edge";
        // Each entry's share holds its control and its border: the label has none at the sides.
        for (const wxRect& control : {editor, list, tree})
            EXPECT_NEAR(control.width + 5, label.width, 1) << "equal shares";
        // GTK draws each control where wx placed it.
        GtkAllocation drawn{};
        gtk_widget_get_allocation(frame.notefieldlabel->GetHandle(), &drawn);
        EXPECT_LE(drawn.width, label.width) << "the label is drawn wider than its share";

        // A screen reader finds the editor showing and reads the whole name.
        std::string failure;
        const std::string dump = testing::atspi_dump(failure);
        ASSERT_EQ(failure, "");
        EXPECT_TRUE(dump_has(dump, "label", name)) << dump;
        EXPECT_NE(dump.find("text \"\""), std::string::npos) << "no showing editor in:\n" << dump;
    };

    open(0);
    expect_shares(names[0]);
    open(1); // a longer name replaces it
    expect_shares(names[1]);
    open(2);
    expect_shares(names[2]);
}

TEST(Window, TheRootIsMarlowenWithRecordOneOneAndEverythingStartsCollapsedAndEmpty)
{
    LiveFrame live(seed_store);
    Application& frame = live.frame();
    NoteTree* tree = frame.notetree;
    const TreeItem root = tree->GetRootItem();
    ASSERT_TRUE(root.IsOk());
    EXPECT_EQ(tree->GetItemText(root).utf8_string(), "Marlowen") << "not the stored name of row 1";
    ASSERT_NE(tree->GetItemData(root), nullptr);
    EXPECT_EQ(tree->GetItemData(root)->id, 1);
    EXPECT_EQ(tree->GetItemData(root)->parent_id, 1);

    std::vector<std::string> top;
    for (const TreeItem& item : tree->GetChildren(root)) {
        top.push_back(tree->GetItemText(item).utf8_string());
        EXPECT_FALSE(tree->IsExpanded(item));
    }
    EXPECT_EQ(top, std::vector<std::string>({"archive", "work"}));
    EXPECT_FALSE(tree->IsExpanded(root));
    EXPECT_FALSE(gtk_root_expanded(tree));

    EXPECT_EQ(frame.notelist->GetCount(), 0u) << "the list stays empty until the selection changes";
    // The root holds a note, so a root that looked selected while its note stays unlisted
    // would contradict the list; a click on it would then change nothing either.
    EXPECT_EQ(gtk_selected_rows(tree), 0) << "the program selects nothing";
}

TEST(Window, MenusCarryTheirLabelsAndHelpWithoutShortcutText)
{
    LiveFrame live;
    Application& frame = live.frame();
    ASSERT_EQ(frame.GetMenuBar(), frame.menubar);
    ASSERT_EQ(frame.menubar->GetMenuCount(), 2u);
    EXPECT_EQ(frame.menubar->GetMenu(0), frame.filemenu);
    EXPECT_EQ(frame.menubar->GetMenuLabel(0).utf8_string(), "&file");
    EXPECT_EQ(frame.menubar->GetMenu(1), frame.actionsmenu);
    EXPECT_EQ(frame.menubar->GetMenuLabel(1).utf8_string(), "&actions");
    EXPECT_EQ(frame.filemenu->GetMenuItemCount(), 3u);
    EXPECT_EQ(frame.actionsmenu->GetMenuItemCount(), 1u);

    struct Item {
        wxMenuItem* item;
        wxMenu* menu;
        std::size_t position;
        const char* label;
        const char* help;
    };
    const Item items[] = {
        {frame.newnoteitem, frame.filemenu, 0, "&new note", "Creates a new note"},
        {frame.newdirectoryitem, frame.filemenu, 1, "new note &directory", "Creates a new directory able to hold new notes"},
        {frame.quititem, frame.filemenu, 2, "&quit", "Quits the application"},
        {frame.dbcleanup, frame.actionsmenu, 0, "&cleanup database", "Cleans up the database and frees up memory"},
    };
    for (const Item& expected : items) {
        SCOPED_TRACE(expected.label);
        ASSERT_NE(expected.item, nullptr);
        EXPECT_EQ(expected.menu->FindItemByPosition(expected.position), expected.item);
        EXPECT_EQ(expected.item->GetItemLabel().utf8_string(), expected.label);
        EXPECT_EQ(expected.item->GetHelp().utf8_string(), expected.help);
        EXPECT_TRUE(expected.item->IsEnabled());
        EXPECT_FALSE(expected.item->IsSeparator() || expected.item->IsSubMenu() || expected.item->IsCheckable());
        std::unique_ptr<wxAcceleratorEntry> accel(expected.item->GetAccel());
        EXPECT_EQ(accel, nullptr);
        // What GTK draws beside the label: no key combination.
        GtkWidget* label = gtk_bin_get_child(GTK_BIN(expected.item->GetMenuItem()));
        ASSERT_TRUE(GTK_IS_ACCEL_LABEL(label));
        guint key = 0;
        GdkModifierType mods{};
        gtk_accel_label_get_accel(GTK_ACCEL_LABEL(label), &key, &mods);
        EXPECT_EQ(key, 0u);
    }
    EXPECT_NE(frame.newnoteitem->GetId(), frame.newdirectoryitem->GetId());
    EXPECT_NE(frame.newdirectoryitem->GetId(), frame.quititem->GetId());
}

// Ctrl+N, Ctrl+D and Ctrl+Q typed for real, with the focus on each control in turn.
TEST(Window, AcceleratorsReachTheirCommandsWhicheverControlHasTheFocus)
{
    enum class Where { tree, list, editor };
    const std::pair<Where, const char*> places[] = {{Where::tree, "tree"}, {Where::list, "list"}, {Where::editor, "editor"}};
    for (const auto& [where, name] : places) {
        SCOPED_TRACE(std::string("focus in the ") + name);
        LiveFrame live(seed_store);
        Application& frame = live.frame();
        const TreeItem work = frame.notetree->GetChildren(frame.notetree->GetRootItem()).at(1);
        frame.notetree->SelectItem(work);
        ASSERT_EQ(frame.notelist->GetCount(), 1u);
        wxWindow* target = frame.notetree;
        if (where == Where::list) {
            target = frame.notelist;
        } else if (where == Where::editor) {
            frame.open_note(Note::get(field::name == std::string("plan")).id);
            ASSERT_TRUE(yield_until([&] { return has_focus(frame.notefield); })) << "the open note takes the focus";
            target = frame.notefield;
        }
        pump(100ms);

        give_focus(target);
        wxTEST_DIALOG(press('n', wxMOD_CONTROL),
                      ExpectTextEntry("New note ", "Enter the new note name", "", "", wxID_CANCEL, frame.panel)
                          .Describe("Ctrl+N: the new note name"));
        give_focus(target);
        wxTEST_DIALOG(press('d', wxMOD_CONTROL),
                      ExpectTextEntry("New note directory", "Enter the new note directory name", "", "", wxID_CANCEL,
                                      frame.panel)
                          .Describe("Ctrl+D: the new directory name"));
        EXPECT_EQ(Category::select().count(), 4) << "both questions were cancelled";
        EXPECT_EQ(Note::select().count(), 2);

        give_focus(target);
        press('q', wxMOD_CONTROL);
        EXPECT_TRUE(yield_until([&] { return live.gone(); })) << "Ctrl+Q closes the frame";
    }
}

TEST(Window, TabFromTheTreeGoesToTheListWithOrWithoutAnOpenNote)
{
    for (bool note_open : {true, false}) {
        SCOPED_TRACE(note_open ? "a note open" : "no note open");
        LiveFrame live(seed_store);
        Application& frame = live.frame();
        if (note_open) {
            const TreeItem work = frame.notetree->GetChildren(frame.notetree->GetRootItem()).at(1);
            frame.notetree->SelectItem(work);
            frame.open_note(Note::get(field::name == std::string("plan")).id);
            ASSERT_TRUE(frame.notefield->IsShown());
            ASSERT_TRUE(yield_until([&] { return has_focus(frame.notefield); })) << "the open note takes the focus";
            pump(200ms);
        }
        give_focus(frame.notetree);
        press(WXK_TAB);
        EXPECT_TRUE(has_focus(frame.notelist)) << "Tab from the tree";
        EXPECT_FALSE(has_focus(frame.notefield));
    }
}

TEST(Window, EnterOnATreeItemBeepsAt2000HzFor30MsAndChangesNothingElse)
{
    testing::SoundCapture capture; // before the first sound opens the device
    std::optional<LiveFrame> live(std::in_place, seed_store);
    Application& frame = live->frame();
    NoteTree* tree = frame.notetree;
    const TreeItem work = tree->GetChildren(tree->GetRootItem()).at(1);
    tree->SelectItem(work);
    give_focus(tree);
    ASSERT_EQ(tree->GetFocusedItem(), work);
    const unsigned listed = frame.notelist->GetCount();

    press(WXK_RETURN);
    pump(300ms);
    EXPECT_EQ(tree->GetFocusedItem(), work);
    EXPECT_EQ(tree->GetSelection(), work);
    EXPECT_FALSE(tree->IsExpanded(work));
    EXPECT_EQ(frame.notelist->GetCount(), listed);
    EXPECT_TRUE(has_focus(tree));
    EXPECT_FALSE(frame.notefield->IsShown());

    tree->SelectItem(tree->GetRootItem());
    give_focus(tree);
    press(WXK_RETURN);
    pump(300ms);
    live.reset(); // closes the sound device, so the capture is complete

    const auto heard = capture.sounds();
    ASSERT_EQ(heard.size(), 2u) << "one beep per activation";
    for (const auto& sound : heard) {
        EXPECT_EQ(sound.name, "beep");
        EXPECT_NEAR(sound.frequency_hz, 2000, 20);
        EXPECT_NEAR(testing::milliseconds(sound.played), 30, 3);
    }
}

// Right after start the root is current but nothing is chosen: activating it is a beep and
// nothing more, by a real key or by the key event alone; a double click chooses it first.
TEST(Window, ActivatingTheUnchosenRootAtStartOnlyBeeps)
{
    testing::SoundCapture capture;
    std::optional<LiveFrame> live(std::in_place, seed_store); // the root holds "root note"
    Application& frame = live->frame();
    NoteTree* tree = frame.notetree;
    int selection_changes = 0;
    tree->Bind(wxEVT_TREE_SEL_CHANGED, [&](wxTreeEvent& event) {
        ++selection_changes;
        event.Skip();
    });
    give_focus(tree);
    ASSERT_EQ(tree->GetFocusedItem(), tree->GetRootItem());
    ASSERT_FALSE(tree->GetSelection().IsOk());
    ASSERT_EQ(gtk_selected_rows(tree), 0);

    const auto nothing_changed = [&](const char* how) {
        SCOPED_TRACE(how);
        EXPECT_EQ(selection_changes, 0);
        EXPECT_EQ(gtk_selected_rows(tree), 0);
        EXPECT_FALSE(tree->GetSelection().IsOk());
        EXPECT_EQ(tree->GetFocusedItem(), tree->GetRootItem());
        EXPECT_EQ(frame.notelist->GetCount(), 0u);
        EXPECT_TRUE(has_focus(tree));
        EXPECT_FALSE(frame.notefield->IsShown());
    };
    press(WXK_RETURN);
    nothing_changed("Enter");
    press(WXK_NUMPAD_ENTER);
    nothing_changed("keypad Enter");
    press(WXK_SPACE);
    nothing_changed("Space");
    EXPECT_FALSE(testing::send_key_down(tree, testing::keys::enter())) << "the key goes no further";
    pump(300ms); // beeps apart, to be heard as two
    nothing_changed("Enter as a key event");
    EXPECT_FALSE(testing::send_key_down(tree, {GDK_KEY_space, WXK_SPACE}));
    pump(300ms);
    nothing_changed("Space as a key event");

    GtkTreePath* root_row = gtk_tree_path_new_from_indices(0, -1);
    const wxPoint root_at = testing::gtk_row_left_edge(view_of(tree), root_row, gtk_tree_view_get_column(view_of(tree), 0));
    gtk_tree_path_free(root_row);
    wxUIActionSimulator simulator;
    simulator.MouseMove(root_at + wxPoint(10, 0));
    pump(100ms);
    simulator.MouseDblClick();
    yield_until([&] { return selection_changes > 0; });
    pump(300ms);
    EXPECT_EQ(selection_changes, 1) << "the double click's own choice";
    EXPECT_EQ(tree->GetSelection(), tree->GetRootItem());
    EXPECT_EQ(frame.notelist->GetCount(), 1u);
    live.reset();

    std::vector<std::string> heard;
    for (const auto& sound : capture.sounds())
        heard.push_back(sound.name);
    EXPECT_EQ(heard, std::vector<std::string>(6, "beep")) << "one beep for each of five keys and the double click";
}

// The loop's own record of having been told to stop, which OnExceptionInMainLoop's answer decides.
struct LoopState : wxEventLoopBase {
    static bool told_to_exit(const wxEventLoopBase& loop) { return loop.*(&LoopState::m_shouldExit); }
};

TEST(Window, AnErrorInsideACommandEndsThatCommandOnlyAndTheWindowGoesOn)
{
    LiveFrame live(seed_store);
    Application& frame = live.frame();
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    ASSERT_NE(loop, nullptr);
    give_focus(frame.notetree);
    ASSERT_EQ(frame.notetree->GetFocusedItem(), frame.notetree->GetRootItem());
    {
        // The duplicate count waits 5 s for the lock, then the engine's error leaves the handler,
        // and the application object tells it once the command has ended.
        ExclusiveLock lock("db.dat");
        wxTEST_DIALOG(send_menu(&frame, frame.newdirectoryitem->GetId()),
                      ExpectTextEntry("New note directory", "Enter the new note directory name", "", "blocked",
                                      wxID_OK, frame.panel),
                      testing::ExpectMessage("database is locked", "Error", wxICON_ERROR | wxCENTER, wxID_OK,
                                             frame.panel));
    }
    EXPECT_FALSE(LoopState::told_to_exit(*loop)) << "the error must not stop the event loop";
    EXPECT_EQ(wxEventLoopBase::GetActive(), loop);
    EXPECT_EQ(Category::select().where(field::name == std::string("blocked")).count(), 0);
    EXPECT_EQ(frame.notetree->GetChildrenCount(frame.notetree->GetRootItem(), false), 2u);

    // The next command, typed for real, works.
    give_focus(frame.notetree);
    wxTEST_DIALOG(press('d', wxMOD_CONTROL),
                  ExpectTextEntry("New note directory", "Enter the new note directory name", "", "after", wxID_OK,
                                  frame.panel));
    EXPECT_EQ(Category::select().where(field::name == std::string("after"), field::parent_id == 1).count(), 1);
    const TreeItem selected = frame.notetree->GetSelection();
    ASSERT_TRUE(selected.IsOk());
    EXPECT_EQ(frame.notetree->GetItemText(selected).utf8_string(), "after");
}

} // namespace
} // namespace marlowen
