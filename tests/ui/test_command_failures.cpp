// A window command whose store call fails: one "Error" box with the engine's words, after
// what the command did stays done, however deep inside the command the failure came.
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <SQLiteCpp/Database.h>
#include <string>
#include <vector>

#include "store/models.h"
#include "support/processes.h"
#include "ui/support/expect_dialogs.h"
#include "ui/support/gui_test.h"

namespace marlowen {
namespace {

using namespace std::chrono_literals;
using testing::ExclusiveLock;
using testing::ExpectMessage;
using testing::ExpectTextEntry;
using testing::FailOnUnexpectedDialog;
using testing::FrameFixture;
using testing::pump;
using testing::send_key_down;
using testing::send_menu;
namespace keys = testing::keys;

// This is the engine's message for a store call that gave up waiting on the ExclusiveLock; each
// locked case expects it in its error box.
const char* const locked = "database is locked";

// root (1) holds one directory, work (2), with the notes idea and plan.
void seed_store()
{
    // The categories get ids 1 and 2 in the order they are created; the later checks rely on this,
    // as they do on "idea" being note 1.
    db.create_tables({&Category::schema, &Note::schema});
    Category::create("root");
    const Category work = Category::create("work", 1);
    Note::create("idea", std::string("first"), work.id);
    Note::create("plan", std::string("second"), work.id);
    // The connection is closed so the frame opens db.dat itself, as it does at start-up.
    db.close();
}

// The first child with this label is returned, or an invalid item when none matches.
TreeItem child_named(Application& frame, const TreeItem& parent, const std::string& name)
{
    for (const TreeItem& child : frame.notetree->GetChildren(parent))
        if (frame.notetree->GetItemText(child).utf8_string() == name)
            return child;
    return TreeItem();
}

std::vector<std::string> listed(Application& frame)
{
    std::vector<std::string> names;
    for (unsigned i = 0; i < frame.notelist->GetCount(); ++i)
        names.push_back(frame.notelist->GetString(i).utf8_string());
    return names;
}

// The box is checked as "Error" with an error icon, centred, answered OK, and parented to the
// panel. ExpectMessage compares the parent by its top-level window, so passing the panel means the
// frame.
ExpectMessage error_box(const std::string& text, Application& frame)
{
    return ExpectMessage(text, "Error", wxICON_ERROR | wxCENTER, wxID_OK, frame.panel);
}

// No parent is given, so the question's parent is not checked.
ExpectMessage yes_to(const char* question)
{
    return ExpectMessage(question, "Delete", wxYES | wxNO, wxID_YES);
}

// The frame with work selected, its notes listed and the list's cursor on idea.
class WorkShown {
public:
    // Selecting work fills the list, and the short pump lets that selection's handler run before
    // the list is read. EXPECT is used rather than ASSERT, since ASSERT cannot be used in a
    // constructor.
    explicit WorkShown(const std::function<void()>& prepare = seed_store) : fixture_(prepare)
    {
        const TreeItem work = child_named(frame(), frame().notetree->GetRootItem(), "work");
        EXPECT_TRUE(work.IsOk());
        frame().notetree->SelectItem(work);
        pump(30ms);
        EXPECT_EQ(listed(frame()), (std::vector<std::string>{"idea", "plan"}));
    }
    Application& frame() { return fixture_.frame(); }

private:
    FrameFixture fixture_;
};

class CommandFailure : public ::testing::Test {
protected:
    // As a member, the hook is registered before any test body runs, so every wxTEST_DIALOG's hook
    // registered later is asked before it.
    FailOnUnexpectedDialog no_stray_dialogs_;
};

struct Case {
    const char* name;
    std::function<void(Application&)> command; // runs it under the lock, every dialog expected
    std::function<void(Application&)> check;   // what stays as it was, or done, afterwards
};

// Each case gets a fresh fixture and working directory, so one case's leftovers cannot reach the
// next. The lock covers only the command, so `check` reads the store after the lock holder is
// gone.
void run_locked(const Case& c)
{
    SCOPED_TRACE(c.name);
    WorkShown shown;
    Application& frame = shown.frame();
    {
        ExclusiveLock lock("db.dat"); // each store call gives up after the engine's 5 s wait
        c.command(frame);
    }
    // This gives the window's deferred work time to run before the check.
    pump(50ms);
    c.check(frame);
    // A failing command must not close the frame.
    EXPECT_TRUE(frame.IsShown()) << "the window goes on";
}

TEST_F(CommandFailure, NoteCommandsOnALockedFileShowOneErrorBoxEach)
{
    const Case cases[] = {
        {"Ctrl+N",
         [](Application& f) {
             // wxTEST_DIALOG expects the dialogs in this order: the name entry first, where
             // "later" is typed, then exactly one error box.
             wxTEST_DIALOG(send_menu(&f, f.newnoteitem->GetId()),
                           ExpectTextEntry("New note ", "Enter the new note name", "", "later", wxID_OK, f.panel),
                           error_box(locked, f));
         },
         [](Application& f) {
             EXPECT_EQ(listed(f), (std::vector<std::string>{"idea", "plan"}));
             // Two notes still in the store means no row was added.
             EXPECT_EQ(Note::select().count(), 2);
         }},
        {"F2 on a note",
         [](Application& f) {
             // WorkShown left the list's cursor on idea, so F2 renames idea.
             wxTEST_DIALOG(send_key_down(f.notelist, keys::f2()),
                           ExpectTextEntry("Rename note", "", "idea", "renamed", wxID_OK, f.panel),
                           error_box(locked, f));
         },
         [](Application& f) {
             EXPECT_EQ(listed(f), (std::vector<std::string>{"idea", "plan"}));
             // Note 1 keeps its name, so the rename did not reach the store.
             EXPECT_EQ(Note::get_by_id(1).name, "idea");
         }},
        {"Delete on a note",
         [](Application& f) {
             // The question is answered Yes, so the deletion is attempted and fails under the
             // lock.
             wxTEST_DIALOG(send_key_down(f.notelist, keys::del()), yes_to("Are you sure you want to delete this note?"),
                           error_box(locked, f));
         },
         [](Application& f) {
             EXPECT_EQ(listed(f), (std::vector<std::string>{"idea", "plan"}));
             EXPECT_EQ(Note::select().count(), 2);
         }},
    };
    for (const Case& c : cases)
        run_locked(c);
}

TEST_F(CommandFailure, DirectoryCommandsOnALockedFileShowOneErrorBoxEach)
{
    const Case cases[] = {
        {"Ctrl+D",
         [](Application& f) {
             wxTEST_DIALOG(send_menu(&f, f.newdirectoryitem->GetId()),
                           ExpectTextEntry("New note directory", "Enter the new note directory name", "", "later",
                                           wxID_OK, f.panel),
                           error_box(locked, f));
         },
         [](Application& f) {
             // The count is recursive, so 1 means the root still holds only work, with no new
             // directory anywhere.
             EXPECT_EQ(f.notetree->GetChildrenCount(f.notetree->GetRootItem(), true), 1u);
             // The store holds only root and work.
             EXPECT_EQ(Category::select().count(), 2);
         }},
        {"F2 on a directory",
         [](Application& f) {
             // WorkShown left work selected in the tree, so F2 renames work.
             wxTEST_DIALOG(send_key_down(f.notetree, keys::f2()),
                           ExpectTextEntry("Rename directory", "", "work", "renamed", wxID_OK, f.panel),
                           error_box(locked, f));
         },
         [](Application& f) {
             EXPECT_TRUE(child_named(f, f.notetree->GetRootItem(), "work").IsOk());
             EXPECT_EQ(Category::get_by_id(2).name, "work");
         }},
        // Two store calls fail here: the refill that selecting the root raises inside the
        // command, and the deletion itself. The user hears of the command's failure once.
        {"Delete on a directory",
         [](Application& f) {
             wxTEST_DIALOG(send_key_down(f.notetree, keys::del()),
                           yes_to("Are you sure you want to delete this directory?"), error_box(locked, f));
         },
         [](Application& f) {
             EXPECT_TRUE(child_named(f, f.notetree->GetRootItem(), "work").IsOk());
             EXPECT_EQ(Category::select().count(), 2);
             // The list was emptied when the root was selected inside the command, before the
             // failing deletion, and it stays empty.
             EXPECT_TRUE(listed(f).empty()) << "the list was cleared before the deletion";
         }},
    };
    for (const Case& c : cases)
        run_locked(c);
}

// Only the refill that a new directory's selection raises fails: the directory is made and
// shown, and the failure inside still reaches the user, once.
TEST_F(CommandFailure, AFailureInsideANestedHandlerIsShownOnceAfterTheCommand)
{
    // A separate connection drops the note table's name column. Directory calls still work, but
    // any query of note names fails with "no such column: name".
    FrameFixture fixture([] {
        seed_store();
        SQLite::Database other("db.dat", SQLite::OPEN_READWRITE);
        other.exec(R"(ALTER TABLE "note" DROP COLUMN "name")");
    });
    Application& frame = fixture.frame();
    // The new directory is made under the focused item, which must be the root.
    ASSERT_EQ(frame.notetree->GetFocusedItem(), frame.notetree->GetRootItem());
    wxTEST_DIALOG(send_menu(&frame, frame.newdirectoryitem->GetId()),
                  ExpectTextEntry("New note directory", "Enter the new note directory name", "", "new", wxID_OK,
                                  frame.panel),
                  error_box("no such column: name", frame));
    const TreeItem made = child_named(frame, frame.notetree->GetRootItem(), "new");
    ASSERT_TRUE(made.IsOk()) << "what was done before the failure stays done";
    // The new directory is still selected after the failure.
    EXPECT_EQ(frame.notetree->GetSelection(), made);
    // Exactly one category named "new" is in the store.
    EXPECT_EQ(Category::select().where(field::name == std::string("new")).count(), 1);
}

// Rows that another program changed under the window: the user is told in words, not in SQL.
TEST_F(CommandFailure, ARowGoneOrBrokenUnderTheWindowIsToldWithoutSql)
{
    {
        SCOPED_TRACE("F2 on a note another program deleted");
        WorkShown shown;
        Application& frame = shown.frame();
        // The note is deleted through the program's own `db`, with no event, so the list still
        // shows idea.
        Note::delete_by_id(1);
        wxTEST_DIALOG(send_key_down(frame.notelist, keys::f2()),
                      ExpectTextEntry("Rename note", "", "idea", "renamed", wxID_OK, frame.panel),
                      error_box("This note no longer exists.", frame));
        EXPECT_EQ(listed(frame), (std::vector<std::string>{"idea", "plan"}));
        // The failed rename created no note named "renamed".
        EXPECT_EQ(Note::select().where(field::name == std::string("renamed")).count(), 0);
    }
    {
        SCOPED_TRACE("F2 on a directory another program deleted");
        WorkShown shown;
        Application& frame = shown.frame();
        // The directory row is deleted behind the window, so the tree still shows work.
        Category::delete_by_id(2);
        wxTEST_DIALOG(send_key_down(frame.notetree, keys::f2()),
                      ExpectTextEntry("Rename directory", "", "work", "renamed", wxID_OK, frame.panel),
                      error_box("This directory no longer exists.", frame));
        // The failed rename left the tree's work item as it was.
        EXPECT_TRUE(child_named(frame, frame.notetree->GetRootItem(), "work").IsOk());
    }
    {
        // The list reads names only, so it still shows the note; opening it reads the text.
        SCOPED_TRACE("opening a note whose table has no content column");
        WorkShown shown([] {
            seed_store();
            SQLite::Database other("db.dat", SQLite::OPEN_READWRITE);
            // Dropping the content column leaves names readable, so WorkShown still lists both
            // notes.
            other.exec(R"(ALTER TABLE "note" DROP COLUMN "content")");
        });
        Application& frame = shown.frame();
        // SetSelection sends no event, so the listbox event that a user's choice would raise is
        // sent by hand.
        frame.notelist->SetSelection(0);
        wxCommandEvent chosen(wxEVT_LISTBOX, frame.notelist->GetId());
        chosen.SetEventObject(frame.notelist);
        // The event carries the chosen row, 0, which is idea.
        chosen.SetInt(0);
        wxTEST_DIALOG(frame.notelist->GetEventHandler()->SafelyProcessEvent(chosen),
                      error_box("no such column: content", frame));
        EXPECT_FALSE(frame.notefield->IsShown()) << "nothing opened";
        EXPECT_EQ(frame.notefield->GetValue(), "") << "the column's name is no note's text";
        // No note is held as open after the failed read.
        EXPECT_FALSE(frame.note.has_value());
    }
}

} // namespace
} // namespace marlowen
