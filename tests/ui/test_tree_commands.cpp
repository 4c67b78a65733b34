// The directory tree: its fill from the store, the new-directory command, and Delete and F2.
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include <cstdio>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/uiaction.h>

#include "store/models.h"
#include "support/processes.h"
#include "ui/support/expect_dialogs.h"
#include "ui/support/gtk_probe.h"
#include "ui/support/gui_test.h"

namespace marlowen {
namespace {

using namespace std::chrono_literals;
using testing::ExclusiveLock;
using testing::ExpectMessage;
using testing::ExpectTextEntry;
using testing::FrameFixture;
using testing::gtk_shows_expanded;
using testing::send_key_down;
using testing::send_menu;
using testing::yield_until;
namespace keys = testing::keys;

// Caption and prompt the new-directory text entry must show every time.
const wxString new_directory_caption = "New note directory";
const wxString new_directory_message = "Enter the new note directory name";
// The error text a rename refuses a duplicate name with; its box has no wxCENTER, unlike the other
// error boxes.
const wxString duplicate_rename = "There's already a directory with this name in this location";

// Opens the store in the prepare step: the tables and row 1, then `rows`.
std::function<void()> store_with(std::function<void()> rows, std::string root_name = "root")
{
    // The root row is created first so it becomes row 1, the parent the tests use; `rows` may be
    // empty, and closing lets the frame open the file afresh.
    return [rows = std::move(rows), root_name = std::move(root_name)] {
        db.create_tables({&Category::schema, &Note::schema});
        Category::create(root_name);
        if (rows)
            rows();
        db.close();
    };
}

// The tree as text: "Marlowen(archive,work(drafts))", children in the order shown.
std::string shape(NoteTree* tree, const TreeItem& item)
{
    // Leaves add no parentheses; for example a root with children archive and work(drafts) gives
    // "Marlowen(archive,work(drafts))".
    std::string text = tree->GetItemText(item).utf8_string();
    const auto children = tree->GetChildren(item);
    if (children.empty())
        return text;
    text += "(";
    for (std::size_t i = 0; i < children.size(); ++i)
        text += (i ? "," : "") + shape(tree, children[i]);
    return text + ")";
}
// The root item shows "Marlowen", whatever row 1 is named.
std::string shape(Application& frame) { return shape(frame.notetree, frame.notetree->GetRootItem()); }

// The item at a path of labels below the root, e.g. {"work", "drafts"}.
TreeItem item_at(Application& frame, const std::vector<std::string>& path)
{
    // An empty path gives the root item; a missing label gives an invalid item; when siblings
    // share a label the last one wins.
    TreeItem item = frame.notetree->GetRootItem();
    for (const std::string& label : path) {
        TreeItem found;
        for (const TreeItem& child : frame.notetree->GetChildren(item))
            if (frame.notetree->GetItemText(child).utf8_string() == label)
                found = child;
        if (!found.IsOk())
            return TreeItem();
        item = found;
    }
    return item;
}

// Selecting must also move the focus, since the commands act on the focused item; a failed ASSERT
// here only leaves this helper.
void focus_item(Application& frame, const std::vector<std::string>& path)
{
    const TreeItem item = item_at(frame, path);
    ASSERT_TRUE(item.IsOk());
    frame.notetree->SelectItem(item);
    ASSERT_EQ(frame.notetree->GetFocusedItem(), item);
}

// The note names as the list shows them, top to bottom.
std::vector<std::string> listed(Application& frame)
{
    std::vector<std::string> names;
    for (unsigned i = 0; i < frame.notelist->GetCount(); ++i)
        names.push_back(frame.notelist->GetString(i).utf8_string());
    return names;
}

// Depth first over the whole subtree; stops at the first expanded item.
bool every_item_collapsed(NoteTree* tree, const TreeItem& item)
{
    if (tree->IsExpanded(item))
        return false;
    for (const TreeItem& child : tree->GetChildren(item))
        if (!every_item_collapsed(tree, child))
            return false;
    return true;
}

// Counts rows whose name equals `name` by the store's comparison, at any place in the tree.
std::int64_t directories_named(const std::string& name) { return Category::select().where(field::name == name).count(); }

// Fails the test if any dialog appears inside `code`: a message box is checked against a
// text no box has, and any other dialog is unexpected.
void without_dialogs(const std::function<void()>& code)
{
    // Optional lets the code run with no dialog at all; a message box with any other text fails
    // against "(no box)", and any other kind of dialog fails as unexpected.
    wxTEST_DIALOG(code(), ExpectMessage("(no box)", "(no box)", 0).Optional().Describe("no dialog at all"));
}

// --- filling ---------------------------------------------------------------------------

TEST(TreeFill, ShowsEveryDirectoryReachableFromRowOneOnceSortedAndCollapsed)
{
    struct Case {
        const char* name;
        // Row 1 exists before this SQL runs, so the statements may insert, or change row 1's
        // parent.
        const char* sql; // rows after row 1, which is "root" without parent
        std::string shape;
    };
    // Siblings sort by byte value, so "Bravo" (B is 66) comes before "alpha" (a is 97). Rows not
    // reachable from row 1 through parent links are never shown, and a row naming itself or
    // looping back to row 1 is shown at most once.
    const Case cases[] = {
        {"A and C yielded in that order, B below A",
         R"(INSERT INTO category (id, name, parent_id) VALUES (2, 'A', 1), (3, 'C', 1), (4, 'B', 2))",
         "Marlowen(A(B),C)"},
        {"siblings yielded out of label order",
         R"(INSERT INTO category (id, name, parent_id) VALUES (2, 'delta', 1), (3, 'Bravo', 1), (4, 'charlie', 1),
            (5, 'alpha', 1), (6, 'two', 4), (7, 'one', 4))",
         "Marlowen(Bravo,alpha,charlie(one,two),delta)"},
        {"a missing parent hides the row and all below it; so does a null parent",
         R"(INSERT INTO category (id, name, parent_id) VALUES (2, 'kept', 1), (3, 'orphan', 99), (4, 'below orphan', 3),
            (5, 'deeper', 4), (6, 'no parent', NULL), (7, 'below no parent', 6))",
         "Marlowen(kept)"},
        {"row 1 names itself as parent",
         R"(UPDATE category SET parent_id = 1 WHERE id = 1;
            INSERT INTO category (id, name, parent_id) VALUES (2, 'kept', 1), (3, 'self', 3), (4, 'below self', 3))",
         "Marlowen(kept)"},
        {"row 1 and a directory are each other's parent",
         R"(UPDATE category SET parent_id = 2 WHERE id = 1;
            INSERT INTO category (id, name, parent_id) VALUES (2, 'loop', 1), (3, 'inside', 2), (4, 'x', 5), (5, 'y', 4))",
         "Marlowen(loop(inside))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts a frame on a new store holding row 1 plus the case's rows.
        FrameFixture fixture(store_with([&] { db.execute_sql(c.sql); }));
        Application& frame = fixture.frame();
        ASSERT_FALSE(frame.closed_by_check());
        EXPECT_EQ(shape(frame), c.shape);
        // Every item starts collapsed, the root item included.
        EXPECT_TRUE(every_item_collapsed(frame.notetree, frame.notetree->GetRootItem()));
        // Each item's record names its own row and its parent's.
        for (const TreeItem& item : frame.notetree->GetChildren(frame.notetree->GetRootItem())) {
            const TreeItemData* data = frame.notetree->GetItemData(item);
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(data->parent_id, 1);
            EXPECT_EQ(Category::get_by_id(data->id).name, frame.notetree->GetItemText(item).utf8_string());
        }
    }
}

TEST(TreeFill, ATenThousandLevelChainOpensInReasonableTime)
{
    // Rows 2 to 10001 each name the row before as parent, so 10,000 levels hang below row 1.
    constexpr int depth = 10'000;
    const auto start = std::chrono::steady_clock::now();
    FrameFixture fixture(store_with([] {
        // The recursive query yields n from 2 up to 10001, inserting 'level n' with parent n - 1.
        db.execute_sql(R"(WITH RECURSIVE level(n) AS (SELECT 2 UNION ALL SELECT n + 1 FROM level WHERE n < 10001)
                          INSERT INTO category (id, name, parent_id) SELECT n, 'level ' || n, n - 1 FROM level)");
    }));
    const auto took = std::chrono::steady_clock::now() - start;
    Application& frame = fixture.frame();
    NoteTree* tree = frame.notetree;
    // Counted recursively, the root item not included, so all 10,000 chain rows must be in the
    // tree.
    EXPECT_EQ(tree->GetChildrenCount(tree->GetRootItem(), true), static_cast<size_t>(depth));
    // Measured here: about 23 s, nearly all of it in the toolkit's ItemAdded, which walks the
    // item's ancestors on every append. The bound catches a fill that recurses or loops.
    EXPECT_LT(took, 60s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";

    // One item per level, each the only child of the one before.
    TreeItem item = tree->GetRootItem();
    // Levels run from 2 to 10001, matching the ids, so each step checks that the only child is the
    // next row.
    for (int level = 2; level <= depth + 1; ++level) {
        const auto children = tree->GetChildren(item);
        ASSERT_EQ(children.size(), 1u) << "at level " << level;
        item = children[0];
        ASSERT_EQ(tree->GetItemData(item)->id, level);
    }
    EXPECT_TRUE(tree->GetChildren(item).empty());
}

// --- new directory ---------------------------------------------------------------------

TEST(NewDirectory, AnEmptyNameIsRefusedAndCancelCreatesNothing)
{
    // Root plus one child: two rows that neither command below may add to.
    FrameFixture fixture(store_with([] { Category::create("work", 1); }));
    Application& frame = fixture.frame();
    const std::string before = shape(frame);

    // OK on an empty entry brings an error box and stores nothing.
    wxTEST_DIALOG(send_menu(&frame, frame.newdirectoryitem->GetId()),
                  ExpectTextEntry(new_directory_caption, new_directory_message, "", "", wxID_OK, frame.panel),
                  ExpectMessage("Directory name can't be empty", "Error", wxICON_ERROR | wxCENTER, wxID_OK, frame.panel));
    // Cancel throws away typed text.
    wxTEST_DIALOG(send_menu(&frame, frame.newdirectoryitem->GetId()),
                  ExpectTextEntry(new_directory_caption, new_directory_message, "", "typed", wxID_CANCEL, frame.panel));
    EXPECT_EQ(Category::select().count(), 2);
    EXPECT_EQ(shape(frame), before);
}

// Entered names against a stored sibling, below the root item.
TEST(NewDirectory, TheDuplicateTestFoldsAToZInTheStoreAndEverythingInTheEnteredName)
{
    struct Case {
        const char* stored;
        bool stored_at_root; // else below another directory
        const char* typed;
        bool accepted;
    };
    // The duplicate test folds only A to Z in the stored name but folds everything in the typed
    // name: "été" stored matches typed "ÉTÉ", while stored "Été" keeps its capital and matches no
    // typed text. Spaces are never trimmed, and only siblings are compared.
    const Case cases[] = {
        {"work", true, "Work", false},
        {"work", true, "WORK", false},
        {"work", true, "work", false},
        {"Été", true, "Été", true}, // the engine leaves É as it is: no typed text matches it
        {"été", true, "Été", false},
        {"été", true, "ÉTÉ", false},
        {"work", true, "   ", true},
        {"work", true, " work", true},
        {"work", true, "work ", true},
        {"work", false, "work", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("stored \"") + c.stored + "\" " + (c.stored_at_root ? "beside" : "elsewhere") +
                     ", typed \"" + c.typed + "\"");
        FrameFixture fixture(store_with([&] {
            const Category other = Category::create("other", 1);
            // The stored name sits beside the new directory under row 1, or below "other" when the
            // case says elsewhere.
            Category::create(c.stored, c.stored_at_root ? 1 : other.id);
        }));
        Application& frame = fixture.frame();
        // The root is focused, so every new directory goes below row 1.
        focus_item(frame, {});
        const wxString typed = wxString::FromUTF8(c.typed);
        const auto rows_before = Category::select().count();
        // Counts exact matches below row 1, so an accepted name like " work" must add exactly one
        // such row.
        const auto named_before = Category::select().where(field::name == std::string(c.typed), field::parent_id == 1).count();
        if (c.accepted) {
            wxTEST_DIALOG(send_menu(&frame, frame.newdirectoryitem->GetId()),
                          ExpectTextEntry(new_directory_caption, new_directory_message, "", typed, wxID_OK, frame.panel));
            EXPECT_EQ(Category::select().where(field::name == std::string(c.typed), field::parent_id == 1).count(),
                      named_before + 1);
            EXPECT_EQ(Category::select().count(), rows_before + 1);
            // The new item becomes the selection with the typed label.
            EXPECT_EQ(frame.notetree->GetItemText(frame.notetree->GetSelection()), typed);
        } else {
            wxTEST_DIALOG(send_menu(&frame, frame.newdirectoryitem->GetId()),
                          ExpectTextEntry(new_directory_caption, new_directory_message, "", typed, wxID_OK, frame.panel),
                          ExpectMessage("That item already exists", "Error", wxICON_ERROR | wxCENTER, wxID_OK,
                                        frame.panel));
            // A refused name adds no row at all.
            EXPECT_EQ(Category::select().count(), rows_before);
        }
    }
}

TEST(NewDirectory, ANewDirectoryIsStoredBelowTheFocusedItemSelectedInLabelOrderWithAnEmptyList)
{
    // gamma holds two notes so the list's state can be checked when a directory is made below it.
    FrameFixture fixture(store_with([] {
        Category::create("alpha", 1);
        const Category gamma = Category::create("gamma", 1);
        Note::create("g1", std::string(), gamma.id);
        Note::create("g2", std::string(), gamma.id);
    }));
    Application& frame = fixture.frame();

    // Below the root: parent_id 1, between its siblings.
    focus_item(frame, {});
    // With the root focused, "beta" is stored under row 1 and inserted between alpha and gamma.
    wxTEST_DIALOG(send_menu(&frame, frame.newdirectoryitem->GetId()),
                  ExpectTextEntry(new_directory_caption, new_directory_message, "", "beta", wxID_OK, frame.panel));
    const Category beta = Category::get(field::name == std::string("beta"));
    EXPECT_EQ(beta.parent_id, 1);
    EXPECT_EQ(shape(frame), "Marlowen(alpha,beta,gamma)");
    // The new item is both selected and focused, and its record holds its new row id and parent 1.
    EXPECT_EQ(frame.notetree->GetSelection(), item_at(frame, {"beta"}));
    EXPECT_EQ(frame.notetree->GetFocusedItem(), item_at(frame, {"beta"}));
    EXPECT_EQ(frame.notetree->GetItemData(item_at(frame, {"beta"}))->id, beta.id);
    EXPECT_EQ(frame.notetree->GetItemData(item_at(frame, {"beta"}))->parent_id, 1);

    // Below a stored directory whose notes are listed, with the list's cursor moved on.
    focus_item(frame, {"gamma"});
    ASSERT_EQ(listed(frame), std::vector<std::string>({"g1", "g2"}));
    // Down moves the list's cursor to the second note, so the reset below can be seen.
    send_key_down(frame.notelist, keys::down());
    ASSERT_EQ(frame.notelistpos, 1);
    wxTEST_DIALOG(send_menu(&frame, frame.newdirectoryitem->GetId()),
                  ExpectTextEntry(new_directory_caption, new_directory_message, "", "inner", wxID_OK, frame.panel));
    const TreeItem inner = item_at(frame, {"gamma", "inner"});
    ASSERT_TRUE(inner.IsOk());
    EXPECT_EQ(frame.notetree->GetSelection(), inner);
    // Selecting the new, empty directory clears the list, puts its cursor back at 0 and leaves the
    // focus on the tree.
    EXPECT_TRUE(listed(frame).empty());
    EXPECT_EQ(frame.notelistpos, 0);
    EXPECT_EQ(wxWindow::FindFocus(), frame.notetree);

    // Below the one just made: its id is the parent, and its children are the siblings tested.
    wxTEST_DIALOG(send_menu(&frame, frame.newdirectoryitem->GetId()),
                  ExpectTextEntry(new_directory_caption, new_directory_message, "", "innermost", wxID_OK, frame.panel));
    // "inner" was selected after it was made, so "innermost" goes below it with inner's id as its
    // parent.
    const Category made = Category::get(field::name == std::string("inner"));
    EXPECT_EQ(Category::get(field::name == std::string("innermost")).parent_id, made.id);
    EXPECT_EQ(shape(frame), "Marlowen(alpha,beta,gamma(inner(innermost)))");
    focus_item(frame, {"gamma", "inner"});
    // "InnerMost" differs from its sibling only in ASCII case, so it is refused.
    wxTEST_DIALOG(send_menu(&frame, frame.newdirectoryitem->GetId()),
                  ExpectTextEntry(new_directory_caption, new_directory_message, "", "InnerMost", wxID_OK, frame.panel),
                  ExpectMessage("That item already exists", "Error", wxICON_ERROR | wxCENTER, wxID_OK, frame.panel));
    EXPECT_EQ(directories_named("InnerMost"), 0);
}

// The tree always has a current item while it has a root; removing the root is the one way
// to leave it with none.
TEST(NewDirectory, WithNoFocusedItemTheNameIsAskedAndNothingIsCreatedNorDoTheKeysAct)
{
    FrameFixture fixture(store_with([] { Category::create("work", 1); }));
    Application& frame = fixture.frame();
    // Deleting the root item leaves the tree with no focused item.
    frame.notetree->Delete(frame.notetree->GetRootItem());
    ASSERT_FALSE(frame.notetree->GetFocusedItem().IsOk());

    // The name is still asked for, but with no item to attach to, nothing is stored.
    wxTEST_DIALOG(send_menu(&frame, frame.newdirectoryitem->GetId()),
                  ExpectTextEntry(new_directory_caption, new_directory_message, "", "lost", wxID_OK, frame.panel));
    EXPECT_EQ(directories_named("lost"), 0);
    without_dialogs([&] {
        // send_key_down returns false when the key is consumed: Delete and F2 are consumed with no
        // item and no dialog, while Down is passed on.
        EXPECT_FALSE(send_key_down(frame.notetree, keys::del()));
        EXPECT_FALSE(send_key_down(frame.notetree, keys::f2()));
        EXPECT_TRUE(send_key_down(frame.notetree, keys::down()));
    });
    // Still only root and work.
    EXPECT_EQ(Category::select().count(), 2);
}

// --- Delete --------------------------------------------------------------------------------

// root → work → drafts → deep, work also holding notes; archive beside work.
void store_with_subdirectories()
{
    // Five rows with root and four notes, one of them on root; the refusal test counts on these
    // numbers.
    const Category work = Category::create("work", 1);
    Category::create("archive", 1);
    const Category drafts = Category::create("drafts", work.id);
    Category::create("deep", drafts.id);
    Note::create("plan", std::string("one"), work.id);
    Note::create("todo", std::string("two"), work.id);
    Note::create("sketch", std::string("three"), drafts.id);
    Note::create("old", std::string("four"), 1);
}

ExpectMessage delete_question(int answer, const wxWindow* panel)
{
    // Yes and No with no icon, parented to the panel.
    return ExpectMessage("Are you sure you want to delete this directory?", "Delete", wxYES | wxNO, answer, panel);
}

TEST(DeleteDirectory, TakesItsNotesAlongAndLeavesSubDirectoryRowsInTheFile)
{
    FrameFixture fixture(store_with(store_with_subdirectories));
    Application& frame = fixture.frame();
    // Focusing deep first opens its ancestors, so the deleted directory has an expanded subtree.
    focus_item(frame, {"work", "drafts", "deep"});
    focus_item(frame, {"work"});
    const Id work = Category::get(field::name == std::string("work")).id;

    // Starts true so that the false expected below can only come from the key handler.
    bool passed_on = true;
    wxTEST_DIALOG(passed_on = send_key_down(frame.notetree, keys::del()), delete_question(wxID_YES, frame.panel));
    EXPECT_FALSE(passed_on);

    // The item goes with its whole subtree, but only work's row and notes leave the file.
    EXPECT_EQ(shape(frame), "Marlowen(archive)");
    EXPECT_EQ(directories_named("work"), 0);
    EXPECT_EQ(Note::select().where(field::parent_id == work).count(), 0) << "its notes go with it";
    // Rows below work stay in the file, unreachable and so no longer shown.
    EXPECT_EQ(directories_named("drafts"), 1) << "sub-directory rows stay";
    EXPECT_EQ(directories_named("deep"), 1);
    EXPECT_EQ(Note::select().where(field::name == std::string("sketch")).count(), 1);
    // The list follows whichever item the tree made current.
    const TreeItem current = frame.notetree->GetFocusedItem();
    ASSERT_TRUE(current.IsOk());
    const Id shown = frame.notetree->GetItemData(current)->id;
    std::vector<std::string> expected;
    for (const Note& note : Note::select().where(field::parent_id == shown).order_by(field::name))
        expected.push_back(note.name);
    EXPECT_EQ(listed(frame), expected);
    EXPECT_EQ(frame.notelistpos, 0);
}

TEST(DeleteDirectory, TheRootIsRefusedUnaskedAndNoKeepsEverything)
{
    FrameFixture fixture(store_with(store_with_subdirectories));
    Application& frame = fixture.frame();
    const std::string before = shape(frame);

    // Delete on the root is consumed without a question and changes nothing.
    focus_item(frame, {});
    without_dialogs([&] { EXPECT_FALSE(send_key_down(frame.notetree, keys::del())) << "consumed"; });
    EXPECT_EQ(shape(frame), before);

    focus_item(frame, {"work"});
    const auto shown = listed(frame);
    bool passed_on = true;
    // No keeps the item, the rows, the notes and the list, and the focus stays on work.
    wxTEST_DIALOG(passed_on = send_key_down(frame.notetree, keys::del()), delete_question(wxID_NO, frame.panel));
    EXPECT_FALSE(passed_on);
    EXPECT_EQ(shape(frame), before);
    // Five category rows and four notes, as store_with_subdirectories made them.
    EXPECT_EQ(Category::select().count(), 5);
    EXPECT_EQ(Note::select().count(), 4);
    EXPECT_EQ(listed(frame), shown);
    EXPECT_EQ(frame.notetree->GetFocusedItem(), item_at(frame, {"work"}));
}

TEST(DeleteDirectory, AnOnlyChildWithoutChildrenLeavesItsParentSelectedWithItsNotesListed)
{
    FrameFixture fixture(store_with([] {
        const Category work = Category::create("work", 1);
        Category::create("leaf", work.id);
        Note::create("plan", std::string(), work.id);
    }));
    Application& frame = fixture.frame();
    focus_item(frame, {"work", "leaf"});
    // Yes removes leaf; its parent work becomes the selection, collapsed, with its notes listed.
    wxTEST_DIALOG(send_key_down(frame.notetree, keys::del()), delete_question(wxID_YES, frame.panel));
    EXPECT_EQ(frame.notetree->GetSelection(), item_at(frame, {"work"}));
    EXPECT_FALSE(frame.notetree->IsExpanded(item_at(frame, {"work"})));
    EXPECT_EQ(listed(frame), std::vector<std::string>({"plan"}));
    EXPECT_EQ(directories_named("leaf"), 0);
}

// The store refusing the deletion shows what the handler did before it: the parent is
// collapsed and selected only when the directory is its parent's only descendant.
TEST(DeleteDirectory, TheOnlyChildRuleSeenThroughAFailedDeletion)
{
    struct Case {
        const char* name;
        std::function<void()> rows;
        // Labels from the root down to the directory to delete.
        std::vector<std::string> deleted;
        bool parent_selected;
    };
    const Case cases[] = {
        {"only child, no children",
         [] {
             const Category work = Category::create("work", 1);
             Category::create("leaf", work.id);
         },
         {"work", "leaf"},
         true},
        {"only child with a child",
         [] {
             const Category work = Category::create("work", 1);
             const Category middle = Category::create("middle", work.id);
             Category::create("below", middle.id);
         },
         {"work", "middle"},
         false},
        {"one of two children",
         [] {
             const Category work = Category::create("work", 1);
             Category::create("leaf", work.id);
             Category::create("other", work.id);
         },
         {"work", "leaf"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameFixture fixture(store_with(c.rows));
        Application& frame = fixture.frame();
        // Focusing the directory opens its parent, which the ASSERT below relies on.
        focus_item(frame, c.deleted);
        const TreeItem item = frame.notetree->GetFocusedItem();
        const TreeItem parent = item_at(frame, {"work"});
        ASSERT_TRUE(frame.notetree->IsExpanded(parent));
        const std::string before = shape(frame);
        {
            // While the lock is held the deletion fails after the engine's wait, and the error box
            // shows the engine's message.
            ExclusiveLock lock("db.dat"); // the deletion fails after the engine's 5 s wait
            wxTEST_DIALOG(send_key_down(frame.notetree, keys::del()), delete_question(wxID_YES, frame.panel),
                          ExpectMessage("database is locked", "Error", wxICON_ERROR | wxCENTER, wxID_OK, frame.panel));
        }
        EXPECT_EQ(shape(frame), before) << "the item stays";
        EXPECT_EQ(directories_named(c.deleted.back()), 1) << "the row stays";
        // The list was cleared before the store refused, so it stays empty even though the item
        // stays.
        EXPECT_TRUE(listed(frame).empty()) << "the list was cleared before the deletion";
        // Only for an only child with no children is the parent selected and collapsed; for
        // example, with two children the directory itself stays selected and work stays expanded.
        EXPECT_EQ(frame.notetree->GetSelection(), c.parent_selected ? parent : item);
        EXPECT_EQ(frame.notetree->IsExpanded(parent), !c.parent_selected);
    }
}

// --- deep nesting ----------------------------------------------------------------------------

// A chain of `depth` directories below the root, each the only child of the one before; the
// deepest is named "zenith" so that one letter of type-ahead reaches it.
std::function<void()> chain_of(int depth)
{
    // Ids run from 2 to depth + 1, each with the one before as its parent; "zenith" is the only
    // label starting with z.
    return store_with([depth] {
        db.execute_sql("WITH RECURSIVE level(n) AS (SELECT 2 UNION ALL SELECT n + 1 FROM level WHERE n < " +
                       std::to_string(depth + 1) +
                       ") INSERT INTO category (id, name, parent_id) SELECT n, 'level ' || n, n - 1 FROM level");
        // The deepest row, id depth + 1, is renamed so one z keystroke reaches it.
        db.execute_sql("UPDATE category SET name = 'zenith' WHERE id = " + std::to_string(depth + 1));
    });
}

// Runs GTK until it has nothing left to do (its idle-time row layout included), so a time
// covers what the user waits for, not only the call.
void settle()
{
    // gtk_main_iteration_do(FALSE) never blocks, so the loop ends once GTK has nothing pending;
    // wx's own queued events then follow.
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
    wxTheApp->ProcessPendingEvents();
}

// The time includes settle, so work GTK defers to idle time is counted as well.
std::chrono::milliseconds timed(const std::function<void()>& action)
{
    const auto start = std::chrono::steady_clock::now();
    action();
    settle();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}


// GTK's own rows of the chain open, asked of the view level by level from the root: the
// first `levels` rows of the chain.
bool gtk_shows_chain_open(NoteTree* tree, int levels)
{
    // The path starts at the first top-level row, the root, and goes down through first children;
    // with `levels` equal to the depth it checks the root and the 4,999 chain rows above the
    // deepest.
    GtkTreePath* path = gtk_tree_path_new_first();
    bool open = true;
    // Stops at the first row GTK shows closed.
    for (int level = 0; level < levels && open; ++level) {
        open = gtk_tree_view_row_expanded(GTK_TREE_VIEW(tree->GtkGetTreeView()), path);
        gtk_tree_path_down(path);
    }
    gtk_tree_path_free(path);
    return open;
}

// Measured here at 5,000 levels: every command within 0.2 s but type-ahead to the deepest
// (0.6 s, where GTK's own view needs 0.2 s to open the same path) and `*` (1.2 s, GTK's own
// expand_all of the chain 1.05 s). When the tree went through the toolkit's generic model
// adapter, they took 5 to 22 s each.
TEST(DeepTree, EveryCommandOnAFiveThousandLevelChainTakesLittleTime)
{
    constexpr int depth = 5'000;
    FrameFixture fixture(chain_of(depth));
    Application& frame = fixture.frame();
    NoteTree* tree = frame.notetree;
    // Raised and focused so the simulated Home key reaches the tree.
    frame.Raise();
    tree->SetFocus();
    ASSERT_TRUE(yield_until([&] { return wxWindow::FindFocus() == tree; }));
    settle();
    const TreeItem root = tree->GetRootItem();
    TreeItem deepest = root;
    // Follows first children down to the item with none.
    for (auto children = tree->GetChildren(deepest); !children.empty(); children = tree->GetChildren(deepest))
        deepest = children.front();
    ASSERT_EQ(tree->GetItemText(deepest), "zenith");
    // Generous for a loaded machine; the old cost was several times this.
    constexpr auto bound = 4000ms;
    std::vector<std::pair<std::string, std::chrono::milliseconds>> took;

    // One z selects the deepest item, which needs every row above it opened.
    took.emplace_back("type-ahead to the deepest", timed([&] { send_key_down(tree, keys::letter('z')); }));
    EXPECT_EQ(tree->GetSelection(), deepest);
    EXPECT_EQ(tree->GetFocusedItem(), deepest);
    EXPECT_TRUE(gtk_shows_chain_open(tree, depth)) << "the way down to the deepest is not open";
    // Every ancestor must be expanded as the wx tree sees it, as well as in GTK's view.
    for (TreeItem up = tree->GetItemParent(deepest); up.IsOk(); up = tree->GetItemParent(up))
        ASSERT_TRUE(tree->IsExpanded(up)) << tree->GetItemText(up).utf8_string();

    // Ctrl+D below the deepest item creates "below", selects it and opens its parent.
    took.emplace_back("Ctrl+D below it", timed([&] {
        wxTEST_DIALOG(send_menu(&frame, frame.newdirectoryitem->GetId()),
                      ExpectTextEntry(new_directory_caption, new_directory_message, "", "below", wxID_OK, frame.panel));
    }));
    const TreeItem below = tree->GetSelection();
    ASSERT_EQ(tree->GetItemText(below), "below");
    EXPECT_EQ(tree->GetItemParent(below), deepest);
    EXPECT_TRUE(gtk_shows_expanded(tree, deepest));

    // "below" is an only child with no children, so after Yes the deepest item is selected again.
    took.emplace_back("Delete of it", timed([&] {
        wxTEST_DIALOG(send_key_down(tree, keys::del()), delete_question(wxID_YES, frame.panel));
    }));
    EXPECT_EQ(tree->GetSelection(), deepest);
    EXPECT_TRUE(tree->GetChildren(deepest).empty());
    EXPECT_EQ(directories_named("below"), 0);

    // Home goes through the simulator; the wait of up to 30 s is part of the time measured.
    took.emplace_back("Home", timed([&] {
        wxUIActionSimulator().Char(WXK_HOME);
        yield_until([&] { return tree->GetSelection() == root; }, 30s);
    }));
    EXPECT_EQ(tree->GetSelection(), root);

    // Closed first so that * has to open the whole chain from nothing.
    tree->Collapse(root);
    settle();
    took.emplace_back("* on the whole chain", timed([&] {
        send_key_down(tree, {GDK_KEY_asterisk, '*'});
    }));
    EXPECT_TRUE(gtk_shows_chain_open(tree, depth)) << "* left part of the chain closed";
    for (TreeItem up = tree->GetItemParent(deepest); up.IsOk(); up = tree->GetItemParent(up))
        ASSERT_TRUE(tree->IsExpanded(up)) << tree->GetItemText(up).utf8_string();
    // A second * closes the tree again from the root.
    took.emplace_back("* again closes it", timed([&] { send_key_down(tree, {GDK_KEY_asterisk, '*'}); }));
    EXPECT_FALSE(gtk_shows_expanded(tree, root));

    // Every time is printed before any is checked, so all are visible even when one fails.
    for (const auto& [what, time] : took) {
        std::printf("%s: %lld ms\n", what.c_str(), static_cast<long long>(time.count()));
        EXPECT_LT(time, bound) << what;
    }
}

// --- F2 --------------------------------------------------------------------------------------

TEST(RenameDirectory, TheRootTakesAnyNameButATopLevelOnesAndRowOneStoresIt)
{
    struct Case {
        const char* typed;
        bool accepted;
    };
    // Home and root are accepted; WORK matches the top-level "work" in ASCII case and is refused.
    const Case cases[] = {{"Home", true}, {"root", true}, {"WORK", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        FrameFixture fixture(store_with([] { Category::create("work", 1); }));
        Application& frame = fixture.frame();
        focus_item(frame, {});
        const TreeItem root = frame.notetree->GetRootItem();
        bool passed_on = true;
        if (c.accepted) {
            // The entry starts with the item's label, "Marlowen", not the row's name.
            wxTEST_DIALOG(passed_on = send_key_down(frame.notetree, keys::f2()),
                          ExpectTextEntry("Rename directory", "", "Marlowen", c.typed, wxID_OK, frame.panel));
            // An accepted name goes to row 1, and the root item then shows it instead of
            // "Marlowen".
            EXPECT_EQ(Category::get_by_id(1).name, c.typed);
            EXPECT_FALSE(Category::get_by_id(1).parent_id) << "row 1 keeps no parent";
            EXPECT_EQ(frame.notetree->GetItemText(root).utf8_string(), c.typed);
        } else {
            wxTEST_DIALOG(passed_on = send_key_down(frame.notetree, keys::f2()),
                          ExpectTextEntry("Rename directory", "", "Marlowen", c.typed, wxID_OK, frame.panel),
                          ExpectMessage(duplicate_rename, "Error", wxOK | wxICON_ERROR, wxID_OK, frame.panel));
            // A refused name leaves row 1 and the label as they were.
            EXPECT_EQ(Category::get_by_id(1).name, "root");
            EXPECT_EQ(frame.notetree->GetItemText(root).utf8_string(), "Marlowen");
        }
        // F2 is consumed whether the name is accepted or not.
        EXPECT_FALSE(passed_on);
    }
}

TEST(RenameDirectory, ADirectoryIsRefusedItsOwnAndItsSiblingsNamesInAnyAsciiCase)
{
    struct Case {
        const char* directory; // below the root
        const char* typed;
        bool accepted;
    };
    // Refused are the directory's own name and its siblings' names in any ASCII case; a name from
    // below another directory, an empty name and a trailing space are accepted; names with É never
    // match, as in the new-directory case.
    const Case cases[] = {
        {"work", "work", false},
        {"work", "WoRk", false},
        {"work", "Archive", false},
        {"work", "drafts", true}, // a name from below another directory
        {"work", "", true},
        {"work", "work ", true},
        {"Été", "Été", true}, // a stored accented capital is never found, even its own
        {"archive", "été", true},
        {"archive", "ÉTÉ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.directory) + " to \"" + c.typed + "\"");
        FrameFixture fixture(store_with([] {
            const Category work = Category::create("work", 1);
            Category::create("archive", 1);
            Category::create("Été", 1);
            Category::create("drafts", work.id);
        }));
        Application& frame = fixture.frame();
        focus_item(frame, {c.directory});
        const TreeItem item = frame.notetree->GetFocusedItem();
        // The row id is taken from the item so the row can be checked after its name changes.
        const Id id = frame.notetree->GetItemData(item)->id;
        const std::string before = shape(frame);
        const wxString typed = wxString::FromUTF8(c.typed);
        const wxString initial = wxString::FromUTF8(c.directory);
        bool passed_on = true;
        if (c.accepted) {
            wxTEST_DIALOG(passed_on = send_key_down(frame.notetree, keys::f2()),
                          ExpectTextEntry("Rename directory", "", initial, typed, wxID_OK, frame.panel));
            EXPECT_EQ(Category::get_by_id(id).name, c.typed);
            EXPECT_EQ(frame.notetree->GetItemText(item), typed);
        } else {
            wxTEST_DIALOG(passed_on = send_key_down(frame.notetree, keys::f2()),
                          ExpectTextEntry("Rename directory", "", initial, typed, wxID_OK, frame.panel),
                          ExpectMessage(duplicate_rename, "Error", wxOK | wxICON_ERROR, wxID_OK, frame.panel));
            EXPECT_EQ(Category::get_by_id(id).name, c.directory);
            EXPECT_EQ(shape(frame), before);
        }
        EXPECT_FALSE(passed_on);
        // The parent stays 1 whatever happens to the name.
        EXPECT_EQ(Category::get_by_id(id).parent_id, 1) << "only the name changes";
    }
}

TEST(RenameDirectory, CancelChangesNothingAndARenamedItemKeepsItsPlace)
{
    FrameFixture fixture(store_with([] {
        const Category work = Category::create("work", 1);
        Category::create("archive", 1);
        Note::create("plan", std::string(), work.id);
    }));
    Application& frame = fixture.frame();
    focus_item(frame, {"archive"});
    // Cancel with "zebra" typed changes neither tree nor store.
    wxTEST_DIALOG(send_key_down(frame.notetree, keys::f2()),
                  ExpectTextEntry("Rename directory", "", "archive", "zebra", wxID_CANCEL, frame.panel));
    EXPECT_EQ(shape(frame), "Marlowen(archive,work)");
    EXPECT_EQ(directories_named("zebra"), 0);

    wxTEST_DIALOG(send_key_down(frame.notetree, keys::f2()),
                  ExpectTextEntry("Rename directory", "", "archive", "zebra", wxID_OK, frame.panel));
    // The renamed item keeps its place and stays focused, leaving the siblings out of label order.
    EXPECT_EQ(shape(frame), "Marlowen(zebra,work)") << "no re-sort after a rename";
    EXPECT_EQ(frame.notetree->GetFocusedItem(), item_at(frame, {"zebra"}));

    // The next directory made beside it sorts them all.
    focus_item(frame, {});
    // Making a directory below the root sorts all its children again.
    wxTEST_DIALOG(send_menu(&frame, frame.newdirectoryitem->GetId()),
                  ExpectTextEntry(new_directory_caption, new_directory_message, "", "middle", wxID_OK, frame.panel));
    EXPECT_EQ(shape(frame), "Marlowen(middle,work,zebra)");
}

TEST(TreeKeys, DeleteAndF2AreConsumedWithModifiersAndOtherKeysArePassedOn)
{
    FrameFixture fixture(store_with([] { Category::create("work", 1); }));
    Application& frame = fixture.frame();
    focus_item(frame, {"work"});
    // Enter is not among them: the tree takes it for its activation, a beep.
    without_dialogs([&] {
        // Arrows, Home, End, Escape and Ctrl+C or Ctrl+S are passed on to the tree without any
        // dialog.
        for (const auto& key : {keys::down(), keys::up(), keys::home(), keys::end(), keys::escape(),
                                keys::letter('c', true), keys::letter('s', true)}) {
            SCOPED_TRACE(key.raw_code);
            EXPECT_TRUE(send_key_down(frame.notetree, key));
        }
    });
    // With Shift held, Delete is still consumed and still asks.
    testing::KeyPress shift_delete = keys::del();
    shift_delete.shift = true;
    wxTEST_DIALOG(EXPECT_FALSE(send_key_down(frame.notetree, shift_delete)), delete_question(wxID_NO, frame.panel));
    testing::KeyPress control_f2 = keys::f2();
    control_f2.control = true;
    // With Ctrl held, F2 is still consumed and opens the rename entry on "work".
    wxTEST_DIALOG(EXPECT_FALSE(send_key_down(frame.notetree, control_f2)),
                  ExpectTextEntry("Rename directory", "", "work", "", wxID_CANCEL, frame.panel));
}

} // namespace
} // namespace marlowen
