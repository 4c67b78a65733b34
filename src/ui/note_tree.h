// The directory tree: a native tree view that a screen reader can read, offering the
// operations and events of the toolkit's tree control that the window relies on.
#pragma once

#include <chrono>
#include <memory>
#include <vector>
#include <gtk/gtk.h>
#include <wx/control.h>
#include <wx/treebase.h>

#include "ui/accessible_events.h"
#include "ui/item_data.h"

namespace marlowen {

class NoteTreeModel;
struct NoteTreeNode;

// Items are handles to the tree's nodes; an invalid (default) item is "none".
class TreeItem {
public:
    TreeItem() = default;
    explicit TreeItem(void* id) : id_(id) {}
    bool IsOk() const { return id_ != nullptr; }
    void* GetID() const { return id_; }
    friend bool operator==(const TreeItem&, const TreeItem&) = default;

private:
    void* id_ = nullptr;
};

// Events, raised as wxTreeEvent on this control (GetItem() carries the item's id):
//   wxEVT_TREE_SEL_CHANGED    whenever the selection changes, by the user or by SelectItem
//   wxEVT_TREE_ITEM_ACTIVATED Enter, keypad Enter, Space or a double click on an item
// wxEVT_KEY_DOWN arrives before the native control acts; a handler that does not Skip()
// consumes the key, and a skipped key gets the tree control's own handling (arrows,
// Right/Left expand-collapse-move, +/-/*, Home/End, type-ahead by prefix, Enter).
//
// As in the toolkit's tree control, AddRoot makes the root the current, selected item
// without an event, so the first focus selects nothing new and GetFocusedItem is the root
// from the start.
//
// GTK's tree view shows the nodes through a model of this control's own, which answers every
// question about a row from the node itself: the toolkit's generic adapter looked each row up
// again from the top, so on a deep chain of directories each command cost the cube of its depth.
class NoteTree : public wxControl {
public:
    explicit NoteTree(wxWindow* parent, wxWindowID id = wxID_ANY);
    ~NoteTree() override;

    GtkWidget* GtkGetTreeView() const { return view_; }
    // The item a path of GTK's view names; invalid when no row is there.
    TreeItem item_at(GtkTreePath* path) const;
    // Keys reach the window's handlers before the tree view acts, as with the toolkit's own views.
    GtkWidget* GetConnectWidget() override { return view_; }

    TreeItem AddRoot(const wxString& text);
    TreeItem GetRootItem() const;
    // Puts the child at its sorted place among its siblings (label, then insertion order).
    TreeItem AppendItem(const TreeItem& parent, const wxString& text);
    void SetItemData(const TreeItem& item, TreeItemData* data); // takes ownership
    TreeItemData* GetItemData(const TreeItem& item) const;
    wxString GetItemText(const TreeItem& item) const;
    void SetItemText(const TreeItem& item, const wxString& text); // does not re-sort
    // Sorts the parent's children by label; keeps expansion, selection and cursor.
    void SortChildren(const TreeItem& parent);
    TreeItem GetFocusedItem() const; // the keyboard cursor; may be invalid
    TreeItem GetSelection() const;
    // Selects, moves the cursor, expands ancestors, raises one SEL_CHANGED inside the call;
    // nothing when the item is already selected.
    void SelectItem(const TreeItem& item);
    TreeItem GetItemParent(const TreeItem& item) const; // invalid for the root
    size_t GetChildrenCount(const TreeItem& item, bool recursively = true) const;
    std::vector<TreeItem> GetChildren(const TreeItem& item) const; // in displayed order
    using wxControl::GetChildren; // the window's child windows stay reachable
    // A collapsed item keeps the expanded state of its descendants, shown again on Expand.
    void Collapse(const TreeItem& item);
    void Expand(const TreeItem& item);
    bool IsExpanded(const TreeItem& item) const;
    // Removes the item with its subtree and their records. When the current item was inside
    // it, the next sibling, else the parent, becomes current first (with its SEL_CHANGED),
    // as in the toolkit's tree control.
    void Delete(const TreeItem& item);

    // While one lives, appended items go into the model alone and the view takes them all
    // at once at its end: the view's handling of each added row grows with the row's
    // siblings, so a directory of thousands filled row by row took seconds. For the first
    // fill of a tree, before the user has expanded or chosen anything.
    class BulkFill {
    public:
        explicit BulkFill(NoteTree& tree);
        ~BulkFill();
        BulkFill(const BulkFill&) = delete;
        BulkFill& operator=(const BulkFill&) = delete;

    private:
        NoteTree& tree_;
    };

protected:
    GdkWindow* GTKGetWindow(wxArrayGdkWindows& windows) const override;

private:
    // GTK's signals on the view and its selection.
    static void on_selection_changed(GtkTreeSelection* selection, void* self);
    static void on_row_activated(GtkTreeView* view, GtkTreePath* path, GtkTreeViewColumn* column, void* self);
    static void on_row_expanded(GtkTreeView* view, GtkTreeIter* iter, GtkTreePath* path, void* self);
    static void on_row_collapsed(GtkTreeView* view, GtkTreeIter* iter, GtkTreePath* path, void* self);
    static void on_style_updated(GtkWidget* widget, void* self);

    void place_cursor_quietly(NoteTreeNode* node);
    void widen_for(const NoteTreeNode* node, int depth);
    static int depth_of(const NoteTreeNode* node);
    void done_opening(bool was_opening); // ends an opening of rows begun by this control
    void report_activation(const TreeItem& item);
    void on_key_down(wxKeyEvent& event);

    void report_selection(const TreeItem& item);
    void move_cursor(NoteTreeNode* node);
    NoteTreeNode* shown_after(NoteTreeNode* node) const; // the next row shown, or none
    NoteTreeNode* shown_before(NoteTreeNode* node) const;
    void step_right(NoteTreeNode* node);
    void step_left(NoteTreeNode* node);
    void toggle_all(NoteTreeNode* node);
    void show_item(NoteTreeNode* node);
    void open_rows(std::vector<NoteTreeNode*> rows);
    void open_row(NoteTreeNode* node, bool whole_subtree = false);
    void type_ahead(wxChar typed);
    bool is_shown(const NoteTreeNode* node) const;
    int shown_row(const NoteTreeNode* node) const; // rows shown above it; -1 when hidden

    std::unique_ptr<NoteTreeModel> model_;
    GtkWidget* view_ = nullptr; // owned by the scrolled window that is this control's widget
    GtkTreeViewColumn* column_ = nullptr;
    int column_width_ = 0;
    PangoLayout* measure_ = nullptr; // the labels' measure, kept until the style changes
    int level_width_ = 0;            // a level's indentation, with its expander
    int row_extra_ = 0;              // a row's room beside its indentation and its label
    int bulk_fills_ = 0;
    int quiet_selection_ = 0; // while above 0, GTK's selection news is not a change
    bool opening_rows_ = false; // GTK's news of a row opened by this control only marks it
    TreeItem last_reported_; // the selection the last SEL_CHANGED named
    wxString find_prefix_;
    std::chrono::steady_clock::time_point last_find_key_;
    std::unique_ptr<AfterFocusIn> caret_on_focus_;
};

} // namespace marlowen
