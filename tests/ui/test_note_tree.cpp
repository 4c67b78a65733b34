// The directory tree against GTK itself: sorted rows, selection and its events, real keys and
// clicks, Delete's successor, and what a screen reader reads of it over AT-SPI.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <wx/frame.h>
#include <wx/uiaction.h>

#include "ui/item_data.h"
#include "ui/note_tree.h"
#include "ui/support/atspi.h"
#include "ui/support/gtk_probe.h"
#include "ui/support/gui_test.h"

namespace marlowen {
namespace {

using namespace std::chrono_literals;
using testing::atspi_dump;
using testing::gtk_label;
using testing::gtk_shows_expanded;
using testing::gtk_row_left_edge;
using testing::press_for_real;
using testing::pump;
using testing::view_of;
using testing::yield_until;

// Marlowen
//   Zed
//   alpha: a1, a2
//   bravo: b1
//   charlie: c1: c1x
//   delta
// appended out of order, each append followed by SortChildren, as the window fills it.
class TreeWindow {
public:
    // Builds the frame and the fixture tree described above. Passing `shown` as false leaves the
    // frame unmapped, so a test can read the tree's state before any show or focus event and then
    // show the frame itself. The root gets id 1, and each added item takes the next id from 2
    // upward, with its parent's id as its parent_id.
    explicit TreeWindow(bool shown = true)
    {
        // Turns GTK's animations off so that expanding and collapsing are not spread over
        // animation frames, and the row checks made right after a call see the end state.
        g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
        frame = new wxFrame(nullptr, wxID_ANY, "note tree", wxPoint(40, 40), wxSize(360, 480));
        tree = new NoteTree(frame);
        root = tree->AddRoot("Marlowen");
        // The root holds id 1 as both its own id and its parent id. add() reads the parent's id
        // from this data, so every item used as a parent must have data.
        tree->SetItemData(root, new TreeItemData(1, 1));
        items["Marlowen"] = root;
        // Children go in out of order and each parent is sorted after each append, so the final
        // order comes from the tree and not from this list. For example, "Zed" comes in after
        // "charlie" yet ends up first, because capitals sort before lower case.
        add("Marlowen", "delta");
        add("Marlowen", "bravo");
        add("bravo", "b1");
        add("Marlowen", "charlie");
        add("charlie", "c1");
        add("c1", "c1x");
        add("Marlowen", "Zed");
        add("Marlowen", "alpha");
        add("alpha", "a2");
        add("alpha", "a1");
        // Records the label of every selection change as it arrives. The EXPECT inside also fails
        // the running test if the event comes from any object other than the tree.
        tree->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent& event) {
            EXPECT_EQ(event.GetEventObject(), tree);
            selected.push_back(label(TreeItem(event.GetItem().GetID())));
        });
        tree->Bind(wxEVT_TREE_ITEM_ACTIVATED, [this](wxTreeEvent& event) {
            activated.push_back(label(TreeItem(event.GetItem().GetID())));
        });
        if (shown) {
            frame->Show();
            // Waits for the frame's GTK widget to be mapped, then gives GTK another 100 ms of
            // events so the rows are laid out before the test measures or clicks them.
            EXPECT_TRUE(yield_until([this] { return gtk_widget_get_mapped(frame->GetHandle()); }));
            pump(100ms);
        }
    }
    ~TreeWindow()
    {
        // wx destroys a top-level frame at idle time rather than at once, so the pump lets that
        // happen before a looping test builds its next window.
        frame->Destroy();
        pump(50ms);
    }

    TreeItem add(const std::string& parent, const std::string& text)
    {
        // at() throws std::out_of_range for a label that was never added, which fails the test
        // instead of appending to a default item.
        const TreeItem parent_item = items.at(parent);
        const TreeItem item = tree->AppendItem(parent_item, wxString::FromUTF8(text));
        // The item's id comes from the running counter, and its parent_id from the parent's own
        // data.
        tree->SetItemData(item, new TreeItemData(next_id++, tree->GetItemData(parent_item)->id));
        // Sorting the parent after every append copies what the window does, so tests see the
        // order the program produces.
        tree->SortChildren(parent_item);
        // The map is keyed by label, so adding an existing label re-points it. For example, after
        // add("Marlowen", "aa") and then add("charlie", "aa"), window["aa"] is charlie's child.
        items[text] = item;
        return item;
    }
    TreeItem operator[](const std::string& text) const { return items.at(text); }
    std::string label(const TreeItem& item) const
    {
        // An invalid item reads as "(none)", which the tests compare like any other label.
        return item.IsOk() ? tree->GetItemText(item).utf8_string() : std::string("(none)");
    }

    void focus()
    {
        frame->Raise();
        tree->SetFocus();
        // An ASSERT inside this void helper only returns from focus(). The calling test still goes
        // on, with the failure recorded.
        ASSERT_TRUE(yield_until([this] { return wxWindow::FindFocus() == tree; }))
            << "the tree did not get the keyboard focus (is a window manager running?)";
        pump(100ms);
    }
    // A real keystroke through the X server, as GTK gets it from a keyboard.
    void press(int key, int modifiers = wxMOD_NONE) { press_for_real(key, modifiers, 250ms); }
    // Every item closed, its remembered state too; then `open` opened, in order.
    void arrange(const std::vector<std::string>& open)
    {
        // Walks the map, so items are collapsed in label order and not tree order. Expanding the
        // list in the order given then lets a parent open before its child, so the child is shown
        // at once.
        for (const auto& [text, item] : items)
            tree->Collapse(item);
        for (const auto& text : open)
            tree->Expand(items.at(text));
    }

    // The labels of the rows GTK shows below `parent`, in GTK's order.
    std::vector<std::string> gtk_children(const TreeItem& parent) const
    {
        std::vector<std::string> labels;
        // For the invalid TreeItem(), gtk_path returns an empty path, so appending index 0 gives
        // the first top-level row. For a real item, the result is the path of its first child.
        GtkTreePath* path = gtk_path(parent);
        gtk_tree_path_append_index(path, 0);
        // Steps through the siblings until gtk_label gives no value past the last row. gtk_path
        // calls back into this function for each ancestor, so finding one row walks up the tree
        // through GTK's model.
        for (;; gtk_tree_path_next(path)) {
            const auto child = gtk_label(view_of(tree), path);
            if (!child)
                break;
            labels.push_back(*child);
        }
        gtk_tree_path_free(path);
        return labels;
    }
    // The rows GTK itself shows expanded, in the tree's reading order.
    std::vector<std::string> gtk_expanded() const
    {
        std::vector<std::string> open;
        // walk visits the tree in pre-order, so labels come in the order a reader meets them with
        // everything open.
        walk(root, [&](const TreeItem& item) {
            if (gtk_shows_expanded(tree, item))
                open.push_back(label(item));
        });
        return open;
    }
    // The items the tree reports expanded (also those below a closed item).
    std::vector<std::string> reported_expanded() const
    {
        std::vector<std::string> open;
        walk(root, [&](const TreeItem& item) {
            if (tree->IsExpanded(item))
                open.push_back(label(item));
        });
        return open;
    }
    std::string gtk_cursor() const
    {
        GtkTreePath* path = nullptr;
        // GTK's cursor can differ from the tree's selection. "(none)" means GTK has no cursor;
        // "(no row)" means the cursor's path resolves to no label.
        gtk_tree_view_get_cursor(view_of(tree), &path, nullptr);
        if (!path)
            return "(none)";
        const auto shown = gtk_label(view_of(tree), path);
        gtk_tree_path_free(path);
        return shown.value_or("(no row)");
    }
    // The middle of an item's label, on the screen (clear of its expander).
    wxPoint row_centre(const TreeItem& item) const
    {
        GtkTreeView* view = view_of(tree);
        GtkTreePath* path = gtk_path(item);
        // The point taken from the row's first column is moved 10 px right, so a click lands on
        // the label and not on the expander.
        const wxPoint edge = gtk_row_left_edge(view, path, gtk_tree_view_get_column(view, 0));
        gtk_tree_path_free(path);
        return edge + wxPoint(10, 0);
    }

    wxFrame* frame = nullptr;
    NoteTree* tree = nullptr;
    TreeItem root;
    std::vector<std::string> selected;  // the item of every SEL_CHANGED, in order
    std::vector<std::string> activated; // the item of every ITEM_ACTIVATED

private:
    void walk(const TreeItem& item, const std::function<void(const TreeItem&)>& visit) const
    {
        // Recurses once per level, visiting the parent before its children in GetChildren order,
        // so the stack grows with the depth of the tree.
        visit(item);
        for (const TreeItem& child : tree->GetChildren(item))
            walk(child, visit);
    }
    // Found through GTK's model alone: the row whose item this is.
    GtkTreePath* gtk_path(const TreeItem& item) const
    {
        // Collects one index per level, from the item up to the root. Each index is the item's
        // place among the labels GTK shows under its parent. For c1x: c1x is 0 under c1, c1 is 0
        // under charlie, charlie is 3 among Zed, alpha, bravo, charlie, delta, and the root is 0.
        // That gives the path 0:3:0:0.
        std::vector<int> indices;
        for (TreeItem at = item; at.IsOk(); at = tree->GetItemParent(at)) {
            const TreeItem parent = tree->GetItemParent(at);
            // The root has no parent and is the only top-level row, so it gets index 0 and the
            // walk ends there.
            if (!parent.IsOk()) {
                indices.insert(indices.begin(), 0);
                break;
            }
            const auto labels = gtk_children(parent);
            // Matching by label finds the first sibling with that label, so all siblings with an
            // equal label resolve to the first such row.
            const auto place = std::find(labels.begin(), labels.end(), label(at));
            indices.insert(indices.begin(), static_cast<int>(place - labels.begin()));
        }
        GtkTreePath* path = gtk_tree_path_new();
        for (int index : indices)
            gtk_tree_path_append_index(path, index);
        return path;
    }

    // Maps label to item for everything the fixture added. Items appended straight through the
    // tree are not in it.
    std::map<std::string, TreeItem> items;
    // Starts at 2 because id 1 belongs to the root.
    Id next_id = 2;
};

using Labels = std::vector<std::string>;

TEST(NoteTree, StartsWithTheRootCurrentNothingSelectedNothingOpenAndNoEventNotEvenOnFocus)
{
    // Built unshown, so the first checks see the tree as created: the root is both the cursor and
    // the focused item, while nothing is selected.
    TreeWindow window(false);
    NoteTree* tree = window.tree;
    EXPECT_EQ(tree->GetFocusedItem(), window.root);
    EXPECT_FALSE(tree->GetSelection().IsOk());
    EXPECT_EQ(window.gtk_cursor(), "Marlowen");
    EXPECT_EQ(window.gtk_expanded(), Labels{});
    EXPECT_EQ(window.gtk_children(TreeItem()), Labels{"Marlowen"}); // the root is the one top row
    // Showing and focusing only now lets the test check that the first focus raises no selection
    // event.
    window.frame->Show();
    window.focus();
    pump(200ms);
    // GTK alone would select its first row on this focus and say so; the program chose nothing.
    EXPECT_EQ(window.selected, Labels{});
    EXPECT_FALSE(tree->GetSelection().IsOk());
    EXPECT_EQ(window.gtk_cursor(), "Marlowen");
    // Activating it chooses nothing either.
    window.press(' ');
    window.press(WXK_RETURN);
    // Space and Return each activate the row under the cursor, the root, once.
    EXPECT_EQ(window.activated, (Labels{"Marlowen", "Marlowen"}));
    EXPECT_EQ(window.selected, Labels{});
    EXPECT_EQ(testing::gtk_selected_rows(tree), 0);
    // Right opens the root, and Down then reaches its first row, "Zed". This is the test's first
    // selection.
    window.press(WXK_RIGHT);
    window.press(WXK_DOWN);
    EXPECT_EQ(window.selected, Labels{"Zed"});
}

TEST(NoteTree, ArrowsMoveOnFromTheUnselectedRootAsFromTheCurrentItem)
{
    TreeWindow window(false);
    window.frame->Show();
    window.focus();
    pump(200ms);
    // Before any selection, Up and Down on the closed root find no row to move to.
    window.press(WXK_UP); // nothing above the root: nothing chosen
    EXPECT_EQ(window.selected, Labels{});
    window.press(WXK_DOWN); // the root is collapsed: no row below it
    EXPECT_EQ(window.selected, Labels{});
    // Opening the root gives Down a row to move to.
    window.press(WXK_RIGHT);
    window.press(WXK_DOWN);
    EXPECT_EQ(window.selected, Labels{"Zed"});
    window.press(WXK_DOWN); // selected now: GTK moves on by itself
    // Only the count is checked here; the second Down selects the row after Zed.
    EXPECT_EQ(window.selected.size(), 2u);
}

TEST(NoteTree, KnowsItsStructureParentsCountsAndRecords)
{
    TreeWindow window(false);
    NoteTree* tree = window.tree;
    EXPECT_EQ(tree->GetRootItem(), window.root);
    EXPECT_FALSE(tree->GetItemParent(window.root).IsOk());
    EXPECT_EQ(tree->GetItemParent(window["c1x"]), window["c1"]);
    EXPECT_EQ(tree->GetItemParent(window["Zed"]), window.root);
    // Counting is recursive by default. The root's 5 children plus a1, a2, b1, c1 and c1x make 10;
    // passing false counts only the 5.
    EXPECT_EQ(tree->GetChildrenCount(window.root), 10u);
    EXPECT_EQ(tree->GetChildrenCount(window.root, false), 5u);
    EXPECT_EQ(tree->GetChildrenCount(window["charlie"]), 2u);
    EXPECT_EQ(tree->GetChildrenCount(window["charlie"], false), 1u);
    EXPECT_EQ(tree->GetChildrenCount(window["delta"]), 0u);
    EXPECT_EQ(tree->GetItemData(window.root)->id, 1);
    EXPECT_EQ(tree->GetItemData(window["c1x"])->parent_id, tree->GetItemData(window["c1"])->id);
    // Replacing an item's data takes effect for the very next read.
    tree->SetItemData(window["delta"], new TreeItemData(77, 1));
    EXPECT_EQ(tree->GetItemData(window["delta"])->id, 77);
    EXPECT_EQ(tree->GetItemText(window["a1"]), "a1");
}

TEST(NoteTree, KeepsChildrenInTheTreeControlsLabelOrder)
{
    TreeWindow window(false);
    NoteTree* tree = window.tree;
    // Code point order, capitals first; equal labels in the order they came in.
    const TreeItem first_alpha = window["alpha"];
    window.add("Marlowen", "Charlie");
    window.add("Marlowen", "bravo2");
    // Appended straight through the tree, without data and outside the map, so window["alpha"]
    // still names the first one.
    const TreeItem second_alpha = tree->AppendItem(window.root, "alpha");
    tree->SortChildren(window.root);
    window.add("Marlowen", "\xc3\xa9t\xc3\xa9"); // été sorts after every ASCII letter
    // Capitals come first, so "Charlie" and "Zed" precede every lower-case label. "bravo" comes
    // before "bravo2" because a prefix sorts first.
    const Labels expected{"Charlie", "Zed", "alpha", "alpha", "bravo", "bravo2", "charlie", "delta", "\xc3\xa9t\xc3\xa9"};
    EXPECT_EQ(window.gtk_children(window.root), expected);
    const auto children = tree->GetChildren(window.root);
    ASSERT_EQ(children.size(), expected.size());
    // The earlier "alpha" stays before the later one.
    EXPECT_EQ(children[2], first_alpha);
    EXPECT_EQ(children[3], second_alpha);
    for (std::size_t i = 0; i < children.size(); ++i)
        EXPECT_EQ(window.label(children[i]), expected[i]) << "GetChildren differs from the rows shown at " << i;
    // alpha's children were sorted as they were added: a2 came in first, but a1 is shown first.
    EXPECT_EQ(window.gtk_children(window["alpha"]), (Labels{"a1", "a2"}));
}

TEST(NoteTree, AppendAndSortKeepDeeperLevelsOpenAndTheSelectionInPlace)
{
    TreeWindow window;
    NoteTree* tree = window.tree;
    // The path down to c1x is opened before selecting it, so the selection itself does not change
    // what is open.
    window.arrange({"Marlowen", "charlie", "c1"});
    tree->SelectItem(window["c1x"]);
    // Drops the setup's selection event, so any event from here on would come from the appends and
    // sorts.
    window.selected.clear();
    // Each label goes both under the root and under charlie, so both sorted levels shift around
    // the open charlie and the selected c1x.
    for (const char* text : {"b0", "aa", "zz", "Aa"}) {
        window.add("Marlowen", text);
        window.add("charlie", text);
    }
    pump(100ms);
    EXPECT_EQ(window.gtk_children(window.root),
              (Labels{"Aa", "Zed", "aa", "alpha", "b0", "bravo", "charlie", "delta", "zz"}));
    EXPECT_EQ(window.gtk_children(window["charlie"]), (Labels{"Aa", "aa", "b0", "c1", "zz"}));
    EXPECT_EQ(window.gtk_expanded(), (Labels{"Marlowen", "charlie", "c1"}));
    EXPECT_EQ(tree->GetSelection(), window["c1x"]);
    EXPECT_EQ(window.gtk_cursor(), "c1x");
    EXPECT_EQ(window.selected, Labels{});
    // The cursor GTK moves from is the one the sorts kept.
    window.focus();
    window.press(WXK_DOWN);
    // Under charlie the rows are now Aa, aa, b0, c1 with its open c1x, then zz. So Down from the
    // kept cursor on c1x reaches zz.
    EXPECT_EQ(window.selected, Labels{"zz"});
}

TEST(NoteTree, RenameStaysInPlaceUntilItsParentIsSortedAndOnlyThatParentMoves)
{
    TreeWindow window;
    NoteTree* tree = window.tree;
    window.arrange({"Marlowen", "alpha", "charlie", "c1"});
    tree->SelectItem(window["c1x"]);
    window.selected.clear();

    // Renaming does not move a row: "aardvark" stays last, where "delta" was, and "a0" stays after
    // "a1".
    tree->SetItemText(window["delta"], "aardvark");
    tree->SetItemText(window["a2"], "a0");
    EXPECT_EQ(window.gtk_children(window.root), (Labels{"Zed", "alpha", "bravo", "charlie", "aardvark"}));
    EXPECT_EQ(window.gtk_children(window["alpha"]), (Labels{"a1", "a0"}));

    // Only the root's children are re-sorted, which moves "aardvark" between "Zed" and "alpha".
    tree->SortChildren(window.root);
    pump(100ms);
    EXPECT_EQ(window.gtk_children(window.root), (Labels{"Zed", "aardvark", "alpha", "bravo", "charlie"}));
    EXPECT_EQ(window.gtk_children(window["alpha"]), (Labels{"a1", "a0"})) << "a parent not sorted was re-sorted";
    EXPECT_EQ(window.gtk_expanded(), (Labels{"Marlowen", "alpha", "charlie", "c1"}));
    EXPECT_EQ(window.gtk_cursor(), "c1x");
    EXPECT_EQ(tree->GetSelection(), window["c1x"]);
    EXPECT_EQ(window.selected, Labels{});
    // Rows and items still agree after the moves: selecting by item lands on its row.
    tree->SelectItem(window["a2"]);
    EXPECT_EQ(window.gtk_cursor(), "a0");
    tree->SelectItem(window["delta"]);
    EXPECT_EQ(window.gtk_cursor(), "aardvark");
    tree->SelectItem(window["c1x"]);
    // Drops the setup's events before the next sort.
    window.selected.clear();

    tree->SortChildren(window["alpha"]);
    EXPECT_EQ(window.gtk_children(window["alpha"]), (Labels{"a0", "a1"}));
    EXPECT_EQ(window.selected, Labels{});
    tree->SelectItem(window["a2"]);
    EXPECT_EQ(window.gtk_cursor(), "a0");
    // The item keeps its identity across the sort. Selecting a2 moves the cursor to the "a0" row
    // and raises one event carrying the new label.
    EXPECT_EQ(window.selected, Labels{"a0"});
}

TEST(NoteTree, SelectItemRaisesOneEventInsideTheCallOpensAncestorsAndMovesTheCursor)
{
    TreeWindow window;
    NoteTree* tree = window.tree;
    // The event arrives before SelectItem returns, and the ancestors of the selected item are
    // expanded so its row is shown.
    tree->SelectItem(window["c1x"]);
    EXPECT_EQ(window.selected, Labels{"c1x"}) << "the event must come inside the call";
    EXPECT_EQ(tree->GetSelection(), window["c1x"]);
    EXPECT_EQ(tree->GetFocusedItem(), window["c1x"]);
    EXPECT_EQ(window.gtk_cursor(), "c1x");
    EXPECT_EQ(window.gtk_expanded(), (Labels{"Marlowen", "charlie", "c1"}));
    // Re-selecting the selected item must raise nothing, even after pumping.
    tree->SelectItem(window["c1x"]);
    pump(100ms);
    EXPECT_EQ(window.selected, Labels{"c1x"}) << "re-selecting the selected item raised an event";
    tree->SelectItem(window["bravo"]);
    EXPECT_EQ(window.selected, (Labels{"c1x", "bravo"}));
    // A key moves on from the item selected, not from where the cursor was before.
    window.focus();
    // bravo is closed, so the row below it is charlie.
    window.press(WXK_DOWN);
    EXPECT_EQ(window.selected, (Labels{"c1x", "bravo", "charlie"}));
}

TEST(NoteTree, SelectItemRaisesItsEventAlsoBeforeTheWindowIsShown)
{
    TreeWindow window(false);
    // Before the frame is shown, SelectItem still raises its event at once and makes the item
    // focused; selecting it again adds nothing.
    window.tree->SelectItem(window["b1"]);
    EXPECT_EQ(window.selected, Labels{"b1"});
    EXPECT_EQ(window.tree->GetFocusedItem(), window["b1"]);
    window.tree->SelectItem(window["b1"]);
    EXPECT_EQ(window.selected, Labels{"b1"});
}

TEST(NoteTree, DeleteMakesTheNextSiblingElseTheParentCurrentWithOneEvent)
{
    struct Case {
        const char* name;
        std::string current;
        std::string removed;
        std::string after;
        Labels events; // during Delete and after it, up to idle time
    };
    // Each case uses a new window with alpha, bravo, charlie and c1 open. It selects `current`,
    // deletes `removed`, and expects `after` to be both current and selected. Deleting charlie
    // while c1x is current removes c1x too and makes charlie's next sibling, delta, current.
    // Deleting alpha while bravo is current changes nothing and raises no event.
    const Case cases[] = {
        {"an only child, a leaf", "b1", "b1", "bravo", {"bravo"}},
        {"a middle child", "bravo", "bravo", "charlie", {"charlie"}},
        {"the last child", "delta", "delta", "Marlowen", {"Marlowen"}},
        {"a subtree holding the current item", "c1x", "charlie", "delta", {"delta"}},
        {"an item away from the current one", "bravo", "alpha", "bravo", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TreeWindow window;
        NoteTree* tree = window.tree;
        window.arrange({"Marlowen", "alpha", "bravo", "charlie", "c1"});
        tree->SelectItem(window[c.current]);
        window.focus();
        window.selected.clear();
        // The parent and the counts are taken before Delete, while the removed item is still
        // valid.
        const TreeItem parent = tree->GetItemParent(window[c.removed]);
        const std::size_t count = tree->GetChildrenCount(window.root);
        // The removed item goes with all its descendants. Deleting charlie also takes c1 and c1x,
        // so 3 items go and the root's count drops from 10 to 7.
        const std::size_t going = tree->GetChildrenCount(window[c.removed]) + 1;
        tree->Delete(window[c.removed]);
        // The new current item is in place as soon as Delete returns, before any pumping.
        EXPECT_EQ(window.label(tree->GetFocusedItem()), c.after);
        EXPECT_EQ(window.label(tree->GetSelection()), c.after);
        pump(200ms);
        EXPECT_EQ(window.selected, c.events);
        EXPECT_EQ(window.gtk_cursor(), c.after);
        EXPECT_EQ(tree->GetChildrenCount(window.root), count - going);
        const Labels left = window.gtk_children(parent);
        // No row with the removed label may be left under its parent.
        EXPECT_EQ(std::count(left.begin(), left.end(), c.removed), 0);
        // The keyboard goes on from the new current item.
        window.press(WXK_UP);
        // Up from the new current item raises one more event, except from the root, which has no
        // row above it.
        EXPECT_EQ(window.selected.size(), c.events.size() + (c.after == "Marlowen" ? 0 : 1));
    }
}

TEST(NoteTree, CollapseThenSelectParentThenDeleteTheOnlyChildRaisesOneEvent)
{
    // The window's own sequence when the last sub-directory of a directory goes.
    TreeWindow window;
    NoteTree* tree = window.tree;
    window.arrange({"Marlowen", "bravo"});
    tree->SelectItem(window["b1"]);
    window.focus();
    window.selected.clear();
    // bravo is closed and then selected before its only child b1 is deleted. Delete leaves the
    // selection alone, so the one event is the one from selecting bravo.
    tree->Collapse(window["bravo"]);
    tree->SelectItem(window["bravo"]);
    tree->Delete(window["b1"]);
    pump(200ms);
    EXPECT_EQ(window.selected, Labels{"bravo"});
    EXPECT_EQ(tree->GetFocusedItem(), window["bravo"]);
    EXPECT_EQ(tree->GetChildrenCount(window["bravo"]), 0u);
    EXPECT_FALSE(tree->IsExpanded(window["bravo"]));
}

TEST(NoteTree, ACollapsedItemKeepsWhatWasOpenBelowIt)
{
    TreeWindow window;
    NoteTree* tree = window.tree;
    window.arrange({"Marlowen", "charlie", "c1"});
    // Closing charlie hides c1 in GTK, yet the tree still reports c1 as open, so reopening charlie
    // shows c1 open again.
    tree->Collapse(window["charlie"]);
    EXPECT_EQ(window.gtk_expanded(), Labels{"Marlowen"});
    EXPECT_EQ(window.reported_expanded(), (Labels{"Marlowen", "c1"}));
    tree->Expand(window["charlie"]);
    EXPECT_EQ(window.gtk_expanded(), (Labels{"Marlowen", "charlie", "c1"}));
    // The same through the keys, and through a closed root.
    tree->SelectItem(window["charlie"]);
    window.focus();
    window.press(WXK_LEFT);
    EXPECT_EQ(window.gtk_expanded(), Labels{"Marlowen"});
    window.press(WXK_RIGHT);
    EXPECT_EQ(window.gtk_expanded(), (Labels{"Marlowen", "charlie", "c1"}));
    // Closing and reopening the root keeps charlie and c1 open below it.
    tree->Collapse(window.root);
    tree->Expand(window.root);
    EXPECT_EQ(window.gtk_expanded(), (Labels{"Marlowen", "charlie", "c1"}));
    // Expanding a hidden item only remembers it, as the tree control does.
    tree->Collapse(window.root);
    // alpha lies under the closed root. GTK shows nothing open, while the tree reports alpha as
    // open and shows it once the root opens.
    tree->Expand(window["alpha"]);
    EXPECT_EQ(window.gtk_expanded(), Labels{});
    EXPECT_TRUE(tree->IsExpanded(window["alpha"]));
    tree->Expand(window.root);
    EXPECT_EQ(window.gtk_expanded(), (Labels{"Marlowen", "alpha", "charlie", "c1"}));
}

TEST(NoteTree, KeysMoveOpenAndCloseAsTheTreeControlDoes)
{
    struct Case {
        const char* name;
        std::string start;
        std::vector<std::string> open;
        int key;
        int modifiers;
        std::string current;
        Labels open_after;
        int events;
    };
    // Each case starts from `start` selected with `open` arranged and presses one key. It then
    // checks the current and selected item, the open items as GTK shows them and as the tree
    // reports them, and the number of selection events. For example, End with charlie and c1 open
    // goes to delta, the last row shown. 'b' from delta wraps round to bravo. 'a' from alpha finds
    // a1 inside the closed alpha and opens it.
    const std::vector<std::string> top{"Marlowen"};
    const Case cases[] = {
        {"Down", "bravo", top, WXK_DOWN, 0, "charlie", {"Marlowen"}, 1},
        {"Up", "bravo", top, WXK_UP, 0, "alpha", {"Marlowen"}, 1},
        {"Down into an open item", "alpha", {"Marlowen", "alpha"}, WXK_DOWN, 0, "a1", {"Marlowen", "alpha"}, 1},
        {"Home", "charlie", top, WXK_HOME, 0, "Marlowen", {"Marlowen"}, 1},
        {"End", "bravo", {"Marlowen", "charlie", "c1"}, WXK_END, 0, "delta", {"Marlowen", "charlie", "c1"}, 1},
        {"Ctrl+Down moves the selection too", "bravo", top, WXK_DOWN, wxMOD_CONTROL, "charlie", {"Marlowen"}, 1},
        {"Ctrl+Home moves the selection too", "bravo", top, WXK_HOME, wxMOD_CONTROL, "Marlowen", {"Marlowen"}, 1},
        {"Right opens a closed item", "alpha", top, WXK_RIGHT, 0, "alpha", {"Marlowen", "alpha"}, 0},
        {"Right on an open item goes to its first child", "alpha", {"Marlowen", "alpha"}, WXK_RIGHT, 0, "a1",
         {"Marlowen", "alpha"}, 1},
        {"Right on a leaf does nothing", "delta", top, WXK_RIGHT, 0, "delta", {"Marlowen"}, 0},
        {"Left closes an open item", "charlie", {"Marlowen", "charlie"}, WXK_LEFT, 0, "charlie", {"Marlowen"}, 0},
        {"Left on a closed item goes to its parent", "a1", {"Marlowen", "alpha"}, WXK_LEFT, 0, "alpha",
         {"Marlowen", "alpha"}, 1},
        {"Left on the closed root does nothing", "Marlowen", {}, WXK_LEFT, 0, "Marlowen", {}, 0},
        {"keypad + opens", "bravo", top, WXK_NUMPAD_ADD, 0, "bravo", {"Marlowen", "bravo"}, 0},
        {"keypad - closes", "bravo", {"Marlowen", "bravo"}, WXK_NUMPAD_SUBTRACT, 0, "bravo", {"Marlowen"}, 0},
        {"- closes", "bravo", {"Marlowen", "bravo"}, '-', 0, "bravo", {"Marlowen"}, 0},
        {"keypad * opens the whole subtree", "charlie", top, WXK_NUMPAD_MULTIPLY, 0, "charlie",
         {"Marlowen", "charlie", "c1"}, 0},
        {"keypad * closes an open item", "charlie", {"Marlowen", "charlie"}, WXK_NUMPAD_MULTIPLY, 0, "charlie",
         {"Marlowen"}, 0},
        {"BackSpace does nothing", "a1", {"Marlowen", "alpha"}, WXK_BACK, 0, "a1", {"Marlowen", "alpha"}, 0},
        {"Ctrl+Space keeps the selection", "bravo", top, WXK_SPACE, wxMOD_CONTROL, "bravo", {"Marlowen"}, 0},
        {"a letter goes to the next label starting with it", "bravo", top, 'c', 0, "charlie", {"Marlowen"}, 1},
        {"type-ahead ignores case", "bravo", top, 'z', 0, "Zed", {"Marlowen"}, 1},
        {"type-ahead reaches into closed items and opens them", "alpha", top, 'a', 0, "a1",
         {"Marlowen", "alpha"}, 1},
        {"type-ahead wraps round", "delta", top, 'b', 0, "bravo", {"Marlowen"}, 1},
        {"no label starts with the letter", "bravo", top, 'q', 0, "bravo", {"Marlowen"}, 0},
    };
    TreeWindow window;
    NoteTree* tree = window.tree;
    // One window serves every case. Each case rearranges the open items and reselects its start,
    // so state left by an earlier case does not carry over.
    window.focus();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.arrange(c.open);
        tree->SelectItem(window[c.start]);
        // The key < 128 test keeps std::isalpha to unsigned char values, for which it is defined;
        // WXK_ codes such as WXK_DOWN lie far above that range.
        pump(c.key < 128 && std::isalpha(c.key) ? 600ms : 100ms); // a fresh type-ahead prefix
        // Drops the setup's selection event so only the key's events are counted.
        window.selected.clear();
        window.press(c.key, c.modifiers);
        EXPECT_EQ(window.label(tree->GetFocusedItem()), c.current);
        EXPECT_EQ(window.label(tree->GetSelection()), c.current);
        EXPECT_EQ(window.gtk_expanded(), c.open_after);
        EXPECT_EQ(window.reported_expanded(), c.open_after);
        EXPECT_EQ(static_cast<int>(window.selected.size()), c.events);
        // No key may move the keyboard focus out of the tree.
        EXPECT_EQ(wxWindow::FindFocus(), tree);
    }
}

TEST(NoteTree, TypeAheadBuildsAPrefixAndTheSameLetterGoesOn)
{
    TreeWindow window;
    NoteTree* tree = window.tree;
    // "cherry" sorts right after "charlie", so the prefix "ch" still matches charlie and only
    // "che" moves on.
    window.add("Marlowen", "cherry");
    window.arrange({"Marlowen"});
    window.focus();
    window.selected.clear();
    wxUIActionSimulator sim;
    // The simulator types the letters without press's 250 ms waits, so they form one prefix. 'c'
    // goes from the root to charlie, "ch" stays there, and "che" moves to cherry: two events in
    // all.
    sim.Char('c');
    sim.Char('h');
    sim.Char('e');
    pump(200ms);
    EXPECT_EQ(window.selected, (Labels{"charlie", "cherry"}));
    // After this pause the type-ahead prefix starts afresh.
    pump(600ms);
    window.selected.clear();
    // Repeating the same letter goes on to the next label starting with it, rather than searching
    // for "cc". From cherry, the first 'c' reaches charlie, and the next two go into it, to c1 and
    // then c1x.
    window.press('c');
    window.press('c');
    window.press('c');
    EXPECT_EQ(window.selected, (Labels{"charlie", "c1", "c1x"}));
    EXPECT_EQ(tree->GetSelection(), window["c1x"]);
}

TEST(NoteTree, EnterSpaceAndDoubleClickActivateOnce)
{
    TreeWindow window;
    NoteTree* tree = window.tree;
    window.arrange({"Marlowen"});
    tree->SelectItem(window["bravo"]);
    window.focus();
    window.selected.clear();
    // Return, keypad Enter, Space and Shift+Space each activate the selected bravo once, and none
    // of them changes the selection.
    for (const auto& [key, modifiers] : std::vector<std::pair<int, int>>{
             {WXK_RETURN, 0}, {WXK_NUMPAD_ENTER, 0}, {WXK_SPACE, 0}, {WXK_SPACE, wxMOD_SHIFT}}) {
        window.press(key, modifiers);
    }
    EXPECT_EQ(window.activated, (Labels{"bravo", "bravo", "bravo", "bravo"}));
    EXPECT_EQ(window.selected, Labels{});

    window.activated.clear();
    wxUIActionSimulator sim;
    // The pointer is moved onto charlie's label and left to settle before the double click.
    sim.MouseMove(window.row_centre(window["charlie"]));
    pump(100ms);
    sim.MouseDblClick();
    // Waits up to a second for the activation, then a little longer so that a late second
    // activation or selection would still be counted.
    yield_until([&] { return !window.activated.empty(); }, 1000ms);
    pump(200ms);
    EXPECT_EQ(window.selected, Labels{"charlie"});
    EXPECT_EQ(window.activated, Labels{"charlie"});
    // The double click selects charlie with one event and activates it once, but leaves it closed.
    EXPECT_EQ(window.gtk_expanded(), Labels{"Marlowen"}) << "a double click toggled the item";
}

TEST(NoteTree, AKeyHandlerBoundLaterRunsFirstAndConsumesWhatItDoesNotSkip)
{
    TreeWindow window;
    NoteTree* tree = window.tree;
    std::vector<long> seen;
    bool pass_on = false;
    // As the window binds its handler: after the tree is built.
    tree->Bind(wxEVT_KEY_DOWN, [&](wxKeyEvent& event) {
        // On GTK, GetRawKeyCode holds the GDK keysym, which the check below compares against.
        seen.push_back(static_cast<long>(event.GetRawKeyCode()));
        if (pass_on)
            event.Skip();
    });
    window.arrange({"Marlowen"});
    tree->SelectItem(window["bravo"]);
    window.focus();
    window.selected.clear();
    window.press(WXK_DOWN);
    window.press(WXK_RIGHT);
    window.press('c');
    // Down, Right and 'c' were all consumed: no selection, no expanding and no type-ahead took
    // place.
    EXPECT_EQ(window.selected, Labels{});
    EXPECT_EQ(window.gtk_expanded(), Labels{"Marlowen"});
    EXPECT_EQ(seen, (std::vector<long>{GDK_KEY_Down, GDK_KEY_Right, GDK_KEY_c}));

    // Skip passes each key on, so Right opens bravo and Down then moves into it, to b1.
    pass_on = true;
    window.press(WXK_RIGHT);
    EXPECT_EQ(window.gtk_expanded(), (Labels{"Marlowen", "bravo"}));
    window.press(WXK_DOWN);
    EXPECT_EQ(window.selected, Labels{"b1"});
}

// The user cannot leave the tree with nothing chosen: GTK's ways of unselecting the cursor
// row do nothing, and choosing another row still moves the choice.
TEST(NoteTree, NoClickOrKeyLeavesTheTreeWithNothingSelected)
{
    struct Case {
        const char* name;
        std::function<void(TreeWindow&)> act;
        std::string selected_after;
        Labels events;
    };
    // Returns an action for one row, holding Ctrl across a real click on it. The label is captured
    // by value because the action outlives this call.
    const auto ctrl_click = [](const std::string& label) {
        return [label](TreeWindow& window) {
            wxUIActionSimulator simulator;
            simulator.KeyDown(WXK_CONTROL);
            testing::click_for_real(window.row_centre(window[label]));
            pump(100ms);
            simulator.KeyUp(WXK_CONTROL);
            pump(300ms);
        };
    };
    // Every case starts with bravo selected, and only the Ctrl+click on another row may move the
    // selection. Ctrl+Shift+A and Ctrl+backslash are GTK tree view's keys for unselecting all
    // rows.
    const Case cases[] = {
        {"Ctrl+click on the selected row", ctrl_click("bravo"), "bravo", {}},
        {"Ctrl+click on another row", ctrl_click("delta"), "delta", {"delta"}},
        {"a click below the last row",
         [](TreeWindow& window) {
             // 120 px below delta, the last row when only the root is open, is empty space in the
             // view.
             testing::click_for_real(window.row_centre(window["delta"]) + wxPoint(0, 120));
             pump(300ms);
         },
         "bravo", {}},
        {"Ctrl+Shift+A", [](TreeWindow& window) { window.press('A', wxMOD_CONTROL | wxMOD_SHIFT); }, "bravo", {}},
        {"Ctrl+backslash", [](TreeWindow& window) { window.press('\\', wxMOD_CONTROL); }, "bravo", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TreeWindow window;
        NoteTree* tree = window.tree;
        window.arrange({"Marlowen"});
        tree->SelectItem(window["bravo"]);
        window.focus();
        window.selected.clear();
        c.act(window);
        // Besides the events, the tree's selection, GTK's cursor and GTK's own count of selected
        // rows must all agree on exactly one row.
        EXPECT_EQ(window.selected, c.events);
        EXPECT_EQ(window.label(tree->GetSelection()), c.selected_after);
        EXPECT_EQ(window.gtk_cursor(), c.selected_after);
        EXPECT_EQ(testing::gtk_selected_rows(tree), 1);
    }
}

// Freed and counted without recursion: a chain this deep overflowed the stack in the
// nested destructors of its nodes.
// How far right the row's label ends, on GTK's own measure of the row and of the label's text.
int label_end(NoteTree* tree, GtkTreePath* path, const std::string& text)
{
    // Adds the text's width, laid out in the view's own font, to the x of the cell GTK gives for
    // the row in the first column. For example, a cell at x 120 with a label 80 px wide ends at
    // 200.
    GtkTreeView* view = view_of(tree);
    GdkRectangle cell{};
    gtk_tree_view_get_cell_area(view, path, gtk_tree_view_get_column(view, 0), &cell);
    // The layout is made only for measuring and is released right after.
    PangoLayout* layout = gtk_widget_create_pango_layout(GTK_WIDGET(view), text.c_str());
    int width = 0;
    pango_layout_get_pixel_size(layout, &width, nullptr);
    g_object_unref(layout);
    return cell.x + width;
}

// Rows are measured by the tree, not by GTK (which measures a deep chain's rows slowly): a row
// deeper or longer than the view still fits in its column, which the view can be scrolled along.
TEST(NoteTree, TheColumnGrowsToTheDeepestAndLongestShownRowSoEveryLabelCanBeScrolledTo)
{
    TreeWindow window;
    NoteTree* tree = window.tree;
    GtkTreeView* view = view_of(tree);
    // Read afresh on each call, because the column may widen as rows are shown.
    auto column_width = [&] { return gtk_tree_view_column_get_width(gtk_tree_view_get_column(view, 0)); };
    auto fits = [&](const TreeItem& item) {
        // Lets the tree and GTK catch up with new or changed rows before measuring.
        pump(100ms);
        std::vector<gint> indices; // the item's row, from its parents and its place among them
        // Unlike gtk_path, this path follows the tree's own GetChildren order and compares items,
        // not labels.
        for (TreeItem at = item; at.IsOk(); at = tree->GetItemParent(at)) {
            const TreeItem parent = tree->GetItemParent(at);
            if (!parent.IsOk()) {
                indices.insert(indices.begin(), 0);
                break;
            }
            const auto siblings = tree->GetChildren(parent);
            indices.insert(indices.begin(),
                           static_cast<gint>(std::find(siblings.begin(), siblings.end(), at) - siblings.begin()));
        }
        GtkTreePath* path = gtk_tree_path_new_from_indicesv(indices.data(), indices.size());
        const int end = label_end(tree, path, window.label(item));
        gtk_tree_path_free(path);
        // A label fits when it ends within the column's width, since scrolling the view can then
        // bring it into sight.
        return end <= column_width();
    };

    std::string parent = "alpha";
    // Forty levels under alpha, each the only child of the one before.
    for (int level = 0; level < 40; ++level) { // far deeper than the 360 px frame is wide
        const std::string name = "level" + std::to_string(level);
        window.add(parent, name);
        parent = name;
    }
    const TreeItem deepest = window["level39"];
    // Selecting the deepest item opens its ancestors, which makes its row shown and measured.
    tree->SelectItem(deepest);
    EXPECT_TRUE(fits(deepest)) << "shown by selecting it";
    GtkAdjustment* across = gtk_scrollable_get_hadjustment(GTK_SCROLLABLE(view));
    // An upper bound above the page size means the view has width to scroll along.
    EXPECT_GT(gtk_adjustment_get_upper(across), gtk_adjustment_get_page_size(across)) << "nothing to scroll to";

    // Adds a 120-letter label below the deepest level.
    const TreeItem added = window.add("level39", std::string(120, 'w')); // into an open row
    tree->Expand(deepest);
    EXPECT_TRUE(fits(added)) << "appended below an open row";
    // A 200-letter rename of a shown row.
    tree->SetItemText(window["a1"], wxString('m', 200));
    EXPECT_TRUE(fits(window["a1"])) << "renamed";

    const int before = column_width();
    // Closing alpha hides the deep chain; '*' is then pressed on the selected root before the long
    // row is measured again.
    tree->Collapse(window["alpha"]);
    tree->SelectItem(window.root);
    window.focus();
    window.press('*');
    EXPECT_TRUE(fits(added)) << "opened by *";
    EXPECT_GE(column_width(), before) << "the column never shrinks";
}

TEST(NoteTree, AChainOfThreeHundredThousandLevelsIsCountedDeletedAndFreed)
{
    // 300,000 levels, each the only child of the one before.
    constexpr std::size_t depth = 300'000;
    // Held on the heap so the reset at the end can destroy the window, and free the tree, inside
    // the test body.
    auto window = std::make_unique<TreeWindow>(false);
    NoteTree* tree = window->tree;
    TreeItem top;
    {
        // The appends run while a BulkFill lives. It ends at the closing brace, before anything is
        // counted.
        NoteTree::BulkFill bulk(*tree);
        TreeItem item = window->root;
        for (std::size_t level = 0; level < depth; ++level) {
            item = tree->AppendItem(item, "level");
            // Keeps the chain's first item, which is a direct child of the root.
            if (level == 0)
                top = item;
        }
    }
    const std::size_t before = tree->GetChildrenCount(window->root);
    EXPECT_EQ(before, depth + 10); // the fixture's ten items beside the chain
    // The other 299,999 levels lie below the chain's first item.
    EXPECT_EQ(tree->GetChildrenCount(top), depth - 1);
    // As the window deletes the top of the chain: chosen, then removed.
    tree->SelectItem(top);
    tree->Delete(top);
    // The whole chain is gone and only the fixture's ten items remain.
    EXPECT_EQ(tree->GetChildrenCount(window->root), 10u);
    EXPECT_EQ(window->label(tree->GetSelection()), "Marlowen"); // "level" was the last child
    // Another chain goes with the whole tree.
    {
        // This second chain is left in place, to be freed along with the whole window.
        NoteTree::BulkFill bulk(*tree);
        TreeItem item = window->root;
        for (std::size_t level = 0; level < depth; ++level)
            item = tree->AppendItem(item, "again");
    }
    EXPECT_EQ(tree->GetChildrenCount(window->root), depth + 10);
    // Destroys the window with the second chain still in it.
    window.reset();
}

// The dump's line for a table cell with this name, or "" when there is none.
std::string cell_line(const std::string& dump, const std::string& name)
{
    // The name is followed by its closing quote and " [", so "bravo" does not match the line for
    // "bravo2".
    const std::string wanted = "table cell \"" + name + "\" [";
    std::size_t start = 0;
    // Scans the dump line by line and returns the first matching line. The last line, which has no
    // newline after it, ends at the end of the dump.
    while (start < dump.size()) {
        std::size_t end = dump.find('\n', start);
        if (end == std::string::npos)
            end = dump.size();
        const std::string line = dump.substr(start, end - start);
        if (line.find(wanted) != std::string::npos)
            return line;
        start = end + 1;
    }
    // The empty string signals that no line matched.
    return {};
}

TEST(NoteTree, AScreenReaderReadsTheRowsAsNamedCellsWithTheirState)
{
    // Checking the environment first means a missing session bus is reported as such, not as a
    // failed dump.
    ASSERT_TRUE(std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        << "no D-Bus session bus: run the test under dbus-run-session (the AT-SPI bus is started from it)";
    TreeWindow window;
    NoteTree* tree = window.tree;
    window.arrange({"Marlowen"});
    tree->SelectItem(window["bravo"]);
    window.focus();
    pump(200ms);
    std::string failure;
    // atspi_dump fills `failure` when it cannot read the accessibility tree.
    const std::string dump = atspi_dump(failure);
    ASSERT_TRUE(failure.empty()) << failure
                                 << "\n(the test needs a session D-Bus with the AT-SPI bus: run it under "
                                    "dbus-run-session, without NO_AT_BRIDGE=1)";
    // The tree itself must appear as a tree table with an empty name.
    EXPECT_NE(dump.find("tree table \"\""), std::string::npos) << dump;
    const std::string root = cell_line(dump, "Marlowen");
    const std::string bravo = cell_line(dump, "bravo");
    ASSERT_FALSE(root.empty()) << dump;
    ASSERT_FALSE(bravo.empty()) << dump;
    // The open root must read as expanded, and the selected, focused bravo as expandable, since it
    // has a child.
    EXPECT_NE(root.find("expanded"), std::string::npos) << root;
    EXPECT_NE(bravo.find("selected"), std::string::npos) << bravo;
    EXPECT_NE(bravo.find("focused"), std::string::npos) << bravo;
    EXPECT_NE(bravo.find("expandable"), std::string::npos) << bravo;
    // A leaf such as delta must not offer to expand.
    EXPECT_EQ(cell_line(dump, "delta").find("expandable"), std::string::npos) << "a leaf offers to expand";
    // b1 lies inside the closed bravo and must not appear in the dump at all.
    EXPECT_TRUE(cell_line(dump, "b1").empty()) << "a row inside a closed item is read as shown:\n" << dump;
}

} // namespace
} // namespace marlowen
