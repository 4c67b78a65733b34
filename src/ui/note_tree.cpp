// The directory tree on GTK's own tree view: its model of labelled nodes, and the tree
// control behaviour the window relies on (sorted children, selection, events, keys).
#include "ui/note_tree.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

namespace marlowen {

struct NoteTreeNode {
    wxString label;
    std::uint64_t serial = 0; // insertion order: orders equal labels
    NoteTreeNode* parent = nullptr;
    std::size_t index = 0; // place among the parent's children, which is the place shown
    std::vector<std::unique_ptr<NoteTreeNode>> children;
    std::unique_ptr<TreeItemData> data;
    bool expanded = false; // kept while an ancestor is collapsed, as the tree control does
    // False once a child was renamed: sorted insertion keeps the order otherwise, so a sort
    // after every append costs nothing.
    bool children_sorted = true;

    NoteTreeNode() = default;
    NoteTreeNode(const NoteTreeNode&) = delete;
    NoteTreeNode& operator=(const NoteTreeNode&) = delete;
    // Frees the subtree level by level: a chain of nested directories has no depth limit,
    // and freeing it by nested destructors overflowed the stack.
    ~NoteTreeNode()
    {
        std::vector<std::unique_ptr<NoteTreeNode>> pending = std::move(children);
        while (!pending.empty()) {
            std::unique_ptr<NoteTreeNode> node = std::move(pending.back());
            pending.pop_back();
            for (auto& child : node->children)
                pending.push_back(std::move(child));
            node->children.clear(); // so that its own destructor has nothing below it
        }
    }
};

using Node = NoteTreeNode;

namespace {

gboolean refuse_selection(GtkTreeSelection*, GtkTreeModel*, GtkTreePath*, gboolean, gpointer) { return FALSE; }

Node* node_of(const wxDataViewItem& item) { return static_cast<Node*>(item.GetID()); }
wxDataViewItem item_of(const Node* node) { return wxDataViewItem(const_cast<Node*>(node)); }

// The tree control's default order: labels compared code point by code point, case
// included; equal labels in the order they came in.
bool label_order(const std::unique_ptr<Node>& a, const std::unique_ptr<Node>& b)
{
    const int by_label = a->label.Cmp(b->label);
    return by_label != 0 ? by_label < 0 : a->serial < b->serial;
}

void renumber(Node& parent, std::size_t from = 0)
{
    for (std::size_t i = from; i < parent.children.size(); ++i)
        parent.children[i]->index = i;
}

std::size_t count_below(const Node& node)
{
    std::size_t count = 0;
    std::vector<const Node*> pending{&node};
    while (!pending.empty()) {
        const Node* next = pending.back();
        pending.pop_back();
        count += next->children.size();
        for (const auto& child : next->children)
            pending.push_back(child.get());
    }
    return count;
}

bool is_inside(const Node* node, const Node* subtree)
{
    for (; node; node = node->parent)
        if (node == subtree)
            return true;
    return false;
}

// The next item after `node` in the tree's reading order, hidden items included.
Node* next_in_order(Node* node)
{
    if (!node->children.empty())
        return node->children.front().get();
    for (; node->parent; node = node->parent)
        if (node->index + 1 < node->parent->children.size())
            return node->parent->children[node->index + 1].get();
    return nullptr;
}

bool starts_with_folded(const wxString& label, const wxString& folded_prefix)
{
    return label.Lower().StartsWith(folded_prefix);
}

} // namespace

// The rows the view shows. The view's order is always the order of each children vector:
// Compare answers with the vector positions, so Resort() only moves rows whose vector was
// re-sorted, and positions given to ItemAdded are the rows' places.
class NoteTreeModel : public wxDataViewModel {
public:
    Node* root() const { return root_.get(); }

    Node* add_root(const wxString& label)
    {
        root_ = make_node(label, nullptr);
        return root_.get();
    }

    Node* insert_sorted(Node* parent, const wxString& label)
    {
        auto node = make_node(label, parent);
        auto& siblings = parent->children;
        const auto place = std::upper_bound(siblings.begin(), siblings.end(), node, label_order);
        const auto index = static_cast<std::size_t>(place - siblings.begin());
        Node* added = node.get();
        siblings.insert(place, std::move(node));
        renumber(*parent, index);
        return added;
    }

    static bool sort_children(Node* parent)
    {
        auto& siblings = parent->children;
        if (parent->children_sorted || std::is_sorted(siblings.begin(), siblings.end(), label_order)) {
            parent->children_sorted = true;
            return false;
        }
        std::sort(siblings.begin(), siblings.end(), label_order);
        renumber(*parent);
        parent->children_sorted = true;
        return true;
    }

    // Takes the node out of its parent's children; the caller frees it after the view let go.
    std::unique_ptr<Node> detach(Node* node)
    {
        if (!node->parent)
            return std::move(root_);
        Node* parent = node->parent;
        auto taken = std::move(parent->children[node->index]);
        parent->children.erase(parent->children.begin() + static_cast<std::ptrdiff_t>(node->index));
        renumber(*parent, node->index);
        return taken;
    }

    unsigned int GetColumnCount() const override { return 1; }
    wxString GetColumnType(unsigned int) const override { return "string"; }

    void GetValue(wxVariant& value, const wxDataViewItem& item, unsigned int) const override
    {
        value = node_of(item)->label;
    }

    bool SetValue(const wxVariant&, const wxDataViewItem&, unsigned int) override { return false; }

    wxDataViewItem GetParent(const wxDataViewItem& item) const override
    {
        const Node* node = node_of(item);
        return node && node->parent ? item_of(node->parent) : wxDataViewItem();
    }

    // Every item is a directory, so every item may get children; an empty one shows no expander.
    bool IsContainer(const wxDataViewItem&) const override { return true; }

    unsigned int GetChildren(const wxDataViewItem& item, wxDataViewItemArray& children) const override
    {
        if (!item.IsOk()) {
            if (root_)
                children.push_back(item_of(root_.get()));
            return static_cast<unsigned int>(children.size());
        }
        for (const auto& child : node_of(item)->children)
            children.push_back(item_of(child.get()));
        return static_cast<unsigned int>(children.size());
    }

    // Siblings only are ever compared; the column and direction (none is set) play no part.
    int Compare(const wxDataViewItem& a, const wxDataViewItem& b, unsigned int, bool) const override
    {
        const std::size_t ia = node_of(a)->index;
        const std::size_t ib = node_of(b)->index;
        return ia < ib ? -1 : (ia > ib ? 1 : 0);
    }

private:
    std::unique_ptr<Node> make_node(const wxString& label, Node* parent)
    {
        auto node = std::make_unique<Node>();
        node->label = label;
        node->serial = next_serial_++;
        node->parent = parent;
        return node;
    }

    std::unique_ptr<Node> root_;
    std::uint64_t next_serial_ = 0;
};

namespace {

GtkTreeView* tree_view_of(const NoteTree* tree)
{
    return GTK_TREE_VIEW(const_cast<NoteTree*>(tree)->GtkGetTreeView());
}

// The view's path of a node, from the vector positions (which are the rows' places).
GtkTreePath* path_of(const Node* node)
{
    std::vector<gint> indices;
    for (; node->parent; node = node->parent)
        indices.push_back(static_cast<gint>(node->index));
    indices.push_back(0); // the root is the single top row
    std::reverse(indices.begin(), indices.end());
    return gtk_tree_path_new_from_indicesv(indices.data(), indices.size());
}

// The tree control's selection never becomes empty by the user's hand: a Ctrl+click makes GTK
// toggle the cursor row, unselecting the selected row, or a row the moved cursor has just
// selected. Moving the selection still unselects the old row, no longer the cursor row then.
gboolean keep_cursor_row_selected(GtkTreeSelection* selection, GtkTreeModel*, GtkTreePath* path,
                                  gboolean currently_selected, gpointer)
{
    if (!currently_selected)
        return TRUE;
    GtkTreePath* cursor = nullptr;
    gtk_tree_view_get_cursor(gtk_tree_selection_get_tree_view(selection), &cursor, nullptr);
    if (!cursor)
        return TRUE;
    const bool is_cursor_row = gtk_tree_path_compare(cursor, path) == 0;
    gtk_tree_path_free(cursor);
    return !is_cursor_row;
}

// GTK moves the cursor alone on Ctrl+arrows, Ctrl+Home, Ctrl+N/P (and leaves a Ctrl+click
// row unselected); the tree control has one current item, so the selection follows.
void keep_selection_on_cursor(GtkTreeView* view, gpointer)
{
    GtkTreePath* path = nullptr;
    gtk_tree_view_get_cursor(view, &path, nullptr);
    if (!path)
        return;
    GtkTreeSelection* selection = gtk_tree_view_get_selection(view);
    if (!gtk_tree_selection_path_is_selected(selection, path))
        gtk_tree_selection_select_path(selection, path);
    gtk_tree_path_free(path);
}

// The tree control resets its type-ahead prefix after this pause between keys.
constexpr std::chrono::milliseconds find_prefix_pause{500};

bool is_type_ahead_char(wxUint32 c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

} // namespace

NoteTree::NoteTree(wxWindow* parent, wxWindowID id)
    : wxDataViewCtrl(parent, id, wxDefaultPosition, wxDefaultSize, wxDV_NO_HEADER | wxDV_SINGLE),
      model_(new NoteTreeModel)
{
    AssociateModel(model_);
    model_->DecRef();
    // A plain text cell: a screen reader reads each row as one cell named by its label.
    wxDataViewColumn* column = AppendTextColumn(wxString(), 0, wxDATAVIEW_CELL_INERT);
    gtk_tree_view_column_set_expand(GTK_TREE_VIEW_COLUMN(column->GetGtkHandle()), TRUE);
    // GTK's search pops up a window and can leave nothing selected; type-ahead is ours.
    gtk_tree_view_set_enable_search(tree_view_of(this), FALSE);
    g_signal_connect(tree_view_of(this), "cursor-changed", G_CALLBACK(keep_selection_on_cursor), this);
    gtk_tree_selection_set_select_function(gtk_tree_view_get_selection(tree_view_of(this)), keep_cursor_row_selected,
                                           nullptr, nullptr);

    Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, &NoteTree::on_selection_changed, this);
    Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, &NoteTree::on_activated, this);
    Bind(wxEVT_DATAVIEW_ITEM_EXPANDED, &NoteTree::on_expanded, this);
    Bind(wxEVT_DATAVIEW_ITEM_COLLAPSED, &NoteTree::on_collapsed, this);
    // Bound first, so a key-down handler that the window binds later runs before this one.
    Bind(wxEVT_KEY_DOWN, &NoteTree::on_key_down, this);
}

NoteTree::~NoteTree()
{
    // The base class still tears down the GTK view after this: its signals must not reach
    // this half-destroyed object.
    g_signal_handlers_disconnect_by_data(tree_view_of(this), this);
    Unbind(wxEVT_DATAVIEW_SELECTION_CHANGED, &NoteTree::on_selection_changed, this);
    Unbind(wxEVT_DATAVIEW_ITEM_ACTIVATED, &NoteTree::on_activated, this);
    Unbind(wxEVT_DATAVIEW_ITEM_EXPANDED, &NoteTree::on_expanded, this);
    Unbind(wxEVT_DATAVIEW_ITEM_COLLAPSED, &NoteTree::on_collapsed, this);
    Unbind(wxEVT_KEY_DOWN, &NoteTree::on_key_down, this);
}

TreeItem NoteTree::AddRoot(const wxString& text)
{
    wxCHECK_MSG(!model_->root(), TreeItem(), "the tree has a root already");
    Node* root = model_->add_root(text);
    model_->ItemAdded(TreeItem(), item_of(root));
    place_cursor_quietly(root);
    return item_of(root);
}

// The root is current from the start, so commands have a directory before the user moves,
// but nothing is selected: the list stays empty until the user chooses, and choosing the
// root itself (a click, Space) is a change that fills it. With a cursor in place, GTK's
// focus-in selects nothing either.
void NoteTree::place_cursor_quietly(Node* node)
{
    SelectionEventsSuppressor quiet(this);
    GtkTreeSelection* selection = gtk_tree_view_get_selection(tree_view_of(this));
    gtk_tree_selection_set_select_function(selection, refuse_selection, nullptr, nullptr);
    move_cursor(node);
    gtk_tree_selection_set_select_function(selection, keep_cursor_row_selected, nullptr, nullptr);
}

NoteTree::BulkFill::BulkFill(NoteTree& tree) : tree_(tree) { ++tree_.bulk_fills_; }

NoteTree::BulkFill::~BulkFill()
{
    if (--tree_.bulk_fills_ > 0)
        return;
    // Giving the view its model again makes it read every row in one pass. Cleared() would
    // be the documented way, but on this wx version it leaves the view out of step.
    tree_.model_->IncRef();
    tree_.AssociateModel(tree_.model_);
    tree_.model_->DecRef();
    if (Node* root = tree_.model_->root())
        tree_.place_cursor_quietly(root);
}

TreeItem NoteTree::GetRootItem() const { return item_of(model_->root()); }

TreeItem NoteTree::AppendItem(const TreeItem& parent, const wxString& text)
{
    wxCHECK_MSG(parent.IsOk(), TreeItem(), "no parent item");
    Node* child = model_->insert_sorted(node_of(parent), text);
    if (bulk_fills_ == 0)
        model_->ItemAdded(parent, item_of(child));
    return item_of(child);
}

void NoteTree::SetItemData(const TreeItem& item, TreeItemData* data)
{
    wxCHECK_RET(item.IsOk(), "no item");
    node_of(item)->data.reset(data);
}

TreeItemData* NoteTree::GetItemData(const TreeItem& item) const
{
    wxCHECK_MSG(item.IsOk(), nullptr, "no item");
    return node_of(item)->data.get();
}

wxString NoteTree::GetItemText(const TreeItem& item) const
{
    wxCHECK_MSG(item.IsOk(), wxString(), "no item");
    return node_of(item)->label;
}

void NoteTree::SetItemText(const TreeItem& item, const wxString& text)
{
    wxCHECK_RET(item.IsOk(), "no item");
    Node* node = node_of(item);
    node->label = text;
    if (node->parent)
        node->parent->children_sorted = false;
    model_->ItemChanged(item);
}

void NoteTree::SortChildren(const TreeItem& parent)
{
    wxCHECK_RET(parent.IsOk(), "no item");
    // Removing and adding rows again would collapse the tree and move the selection;
    // a resort reorders the rows in place.
    if (NoteTreeModel::sort_children(node_of(parent)))
        model_->Resort();
}

TreeItem NoteTree::GetFocusedItem() const
{
    GtkTreePath* path = nullptr;
    gtk_tree_view_get_cursor(tree_view_of(this), &path, nullptr);
    if (!path)
        return TreeItem();
    const TreeItem item = GTKPathToItem(path);
    gtk_tree_path_free(path);
    return item;
}

TreeItem NoteTree::GetSelection() const { return wxDataViewCtrl::GetSelection(); }

void NoteTree::SelectItem(const TreeItem& item)
{
    wxCHECK_RET(item.IsOk(), "no item");
    show_item(node_of(item));
    move_cursor(node_of(item));
    // The view reports the change itself once it is realized; before that, this does.
    report_selection(GetSelection());
}

TreeItem NoteTree::GetItemParent(const TreeItem& item) const
{
    wxCHECK_MSG(item.IsOk(), TreeItem(), "no item");
    const Node* parent = node_of(item)->parent;
    return parent ? item_of(parent) : TreeItem();
}

size_t NoteTree::GetChildrenCount(const TreeItem& item, bool recursively) const
{
    wxCHECK_MSG(item.IsOk(), 0, "no item");
    const Node& node = *node_of(item);
    return recursively ? count_below(node) : node.children.size();
}

std::vector<TreeItem> NoteTree::GetChildren(const TreeItem& item) const
{
    std::vector<TreeItem> items;
    wxCHECK_MSG(item.IsOk(), items, "no item");
    for (const auto& child : node_of(item)->children)
        items.push_back(item_of(child.get()));
    return items;
}

void NoteTree::Collapse(const TreeItem& item)
{
    wxCHECK_RET(item.IsOk(), "no item");
    node_of(item)->expanded = false;
    wxDataViewCtrl::Collapse(item);
}

void NoteTree::Expand(const TreeItem& item)
{
    wxCHECK_RET(item.IsOk(), "no item");
    Node* node = node_of(item);
    if (node->children.empty())
        return;
    node->expanded = true;
    // Below a collapsed item the state is only remembered, as the tree control does.
    if (is_shown(node))
        open_rows({node});
}

bool NoteTree::IsExpanded(const TreeItem& item) const
{
    wxCHECK_MSG(item.IsOk(), false, "no item");
    const Node* node = node_of(item);
    return node->expanded && !node->children.empty();
}

void NoteTree::Delete(const TreeItem& item)
{
    wxCHECK_RET(item.IsOk(), "no item");
    Node* node = node_of(item);
    Node* parent = node->parent;
    const bool holds_current = is_inside(node_of(GetFocusedItem()), node) ||
                               is_inside(node_of(GetSelection()), node);
    if (holds_current && parent) {
        // The tree control's successor (next sibling, else the parent), not GTK's choice.
        const bool has_next = node->index + 1 < parent->children.size();
        SelectItem(item_of(has_next ? parent->children[node->index + 1].get() : parent));
    }
    std::unique_ptr<Node> taken = model_->detach(node);
    {
        // The rows that go are neither selected nor current now: any selection news from
        // the view while they leave is not a change.
        SelectionEventsSuppressor quiet(this);
        model_->ItemDeleted(parent ? item_of(parent) : TreeItem(), item);
    }
    if (parent && parent->children.empty())
        parent->expanded = false; // GTK closes a row that lost its last child
    if (!parent)
        last_reported_ = TreeItem();
}

void NoteTree::on_selection_changed(wxDataViewEvent&) { report_selection(GetSelection()); }

void NoteTree::report_selection(const TreeItem& item)
{
    // The view can report one change twice (a resort, a row leaving next to the selection).
    if (item == last_reported_)
        return;
    const TreeItem old_item = last_reported_;
    last_reported_ = item;
    wxTreeEvent event(wxEVT_TREE_SEL_CHANGED, GetId());
    event.SetEventObject(this);
    event.SetItem(wxTreeItemId(item.GetID()));
    event.SetOldItem(wxTreeItemId(old_item.GetID()));
    HandleWindowEvent(event);
}

void NoteTree::on_activated(wxDataViewEvent& dv_event) { report_activation(dv_event.GetItem()); }

void NoteTree::report_activation(const TreeItem& item)
{
    if (!item.IsOk())
        return;
    wxTreeEvent event(wxEVT_TREE_ITEM_ACTIVATED, GetId());
    event.SetEventObject(this);
    event.SetItem(wxTreeItemId(item.GetID()));
    HandleWindowEvent(event);
}

void NoteTree::on_expanded(wxDataViewEvent& event)
{
    Node* node = node_of(event.GetItem());
    if (!node)
        return;
    node->expanded = true;
    if (opening_rows_)
        return; // the opening under way shows what was open below
    // GTK forgets what was open below a collapsed row; the tree control shows it again.
    std::vector<Node*> remembered;
    for (const auto& child : node->children)
        if (child->expanded && !child->children.empty())
            remembered.push_back(child.get());
    open_rows(remembered);
}

// Opens each of `rows` (shown, closed in GTK) and then, level by level, what was open below
// them. GTK's news of each opening only marks the node: reopening from there would nest one
// signal inside the other per level, and walk the chain again each time.
void NoteTree::open_rows(std::vector<Node*> rows)
{
    const bool was_opening = opening_rows_;
    opening_rows_ = true;
    while (!rows.empty()) {
        Node* node = rows.back();
        rows.pop_back();
        open_row(node);
        for (const auto& child : node->children)
            if (child->expanded && !child->children.empty())
                rows.push_back(child.get());
    }
    opening_rows_ = was_opening;
}

void NoteTree::open_row(Node* node, bool whole_subtree)
{
    GtkTreePath* path = path_of(node);
    gtk_tree_view_expand_row(tree_view_of(this), path, whole_subtree ? TRUE : FALSE);
    gtk_tree_path_free(path);
    node->expanded = true;
}

// The ancestors of a node that is to be selected are opened, as the tree control does: from
// the highest closed one down, each opened once, with what was open below each shown again.
void NoteTree::show_item(Node* node)
{
    std::vector<Node*> hidden; // the ancestors, from the root down to the parent
    for (Node* up = node->parent; up; up = up->parent)
        hidden.push_back(up);
    std::reverse(hidden.begin(), hidden.end());
    std::size_t first = 0;
    while (first < hidden.size() && hidden[first]->expanded)
        ++first;
    if (first == hidden.size())
        return;
    const bool was_opening = opening_rows_;
    opening_rows_ = true;
    std::vector<Node*> remembered;
    for (std::size_t i = first; i < hidden.size(); ++i) {
        open_row(hidden[i]);
        Node* next_on_the_way = i + 1 < hidden.size() ? hidden[i + 1] : nullptr;
        for (const auto& child : hidden[i]->children)
            if (child.get() != next_on_the_way && child->expanded && !child->children.empty())
                remembered.push_back(child.get());
    }
    open_rows(remembered);
    opening_rows_ = was_opening;
}

void NoteTree::on_collapsed(wxDataViewEvent& event)
{
    if (Node* node = node_of(event.GetItem()))
        node->expanded = false;
}

void NoteTree::move_cursor(Node* node)
{
    GtkTreePath* path = path_of(node);
    wxASSERT_MSG(GTKPathToItem(path) == item_of(node), "the view's rows are out of the model's order");
    gtk_tree_view_set_cursor(tree_view_of(this), path, nullptr, FALSE);
    gtk_tree_path_free(path);
}

bool NoteTree::is_shown(const Node* node) const
{
    for (const Node* up = node->parent; up; up = up->parent)
        if (!up->expanded)
            return false;
    return true;
}

Node* NoteTree::shown_after(Node* node) const
{
    if (!node->children.empty() && IsExpanded(item_of(node)))
        return node->children.front().get();
    for (; node->parent; node = node->parent)
        if (node->index + 1 < node->parent->children.size())
            return node->parent->children[node->index + 1].get();
    return nullptr;
}

Node* NoteTree::shown_before(Node* node) const
{
    if (!node->parent)
        return nullptr;
    if (node->index == 0)
        return node->parent;
    Node* before = node->parent->children[node->index - 1].get();
    while (!before->children.empty() && IsExpanded(item_of(before)))
        before = before->children.back().get();
    return before;
}

void NoteTree::step_right(Node* node)
{
    if (node->children.empty())
        return;
    if (!IsExpanded(item_of(node)))
        Expand(item_of(node));
    else
        SelectItem(item_of(node->children.front().get()));
}

void NoteTree::step_left(Node* node)
{
    if (IsExpanded(item_of(node)))
        Collapse(item_of(node));
    else if (node->parent)
        SelectItem(item_of(node->parent));
}

// `*`: opens the whole subtree of a collapsed item, closes an open one.
void NoteTree::toggle_all(Node* node)
{
    if (node->children.empty())
        return;
    if (IsExpanded(item_of(node))) {
        Collapse(item_of(node));
        return;
    }
    // GTK opens the whole subtree in one call; the nodes remember it, hidden ones included.
    std::vector<Node*> pending{node};
    while (!pending.empty()) {
        Node* next = pending.back();
        pending.pop_back();
        if (!next->children.empty())
            next->expanded = true;
        for (const auto& child : next->children)
            pending.push_back(child.get());
    }
    if (!is_shown(node))
        return;
    const bool was_opening = opening_rows_;
    opening_rows_ = true;
    open_row(node, true);
    opening_rows_ = was_opening;
}

// The tree control's type-ahead: case-insensitive label prefix, searched after the current
// item through every item (collapsed ones too), wrapping round; the same letter again goes
// on to the next item with that letter.
void NoteTree::type_ahead(wxChar typed)
{
    const auto now = std::chrono::steady_clock::now();
    if (now - last_find_key_ > find_prefix_pause)
        find_prefix_.clear();
    last_find_key_ = now;

    Node* start = node_of(GetFocusedItem());
    if (!start)
        start = model_->root();
    if (!start)
        return;
    const bool same_letter = find_prefix_.length() == 1 && find_prefix_[0] == typed;
    const wxString prefix = same_letter ? find_prefix_ : find_prefix_ + typed;
    const wxString folded = prefix.Lower();

    Node* found = nullptr;
    Node* candidate = prefix.length() == 1 ? next_in_order(start) : start;
    for (; candidate; candidate = next_in_order(candidate))
        if (starts_with_folded(candidate->label, folded)) {
            found = candidate;
            break;
        }
    if (!found)
        for (candidate = model_->root(); candidate && candidate != start; candidate = next_in_order(candidate))
            if (starts_with_folded(candidate->label, folded)) {
                found = candidate;
                break;
            }
    if (!found)
        return;
    find_prefix_ = prefix;
    SelectItem(item_of(found));
}

void NoteTree::on_key_down(wxKeyEvent& event)
{
    const auto key = static_cast<guint>(event.GetRawKeyCode());
    if (event.AltDown()) {
        event.Skip();
        return;
    }
    Node* current = node_of(GetFocusedItem());
    switch (key) {
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
        if (current)
            step_right(current);
        return;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
        if (current)
            step_left(current);
        return;
    case GDK_KEY_plus:
    case GDK_KEY_KP_Add:
        if (current)
            Expand(item_of(current));
        return;
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract:
        if (current)
            Collapse(item_of(current));
        return;
    case GDK_KEY_asterisk:
    case GDK_KEY_KP_Multiply:
        if (current)
            toggle_all(current);
        return;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
        // With the cursor on a row that is not selected (the root at start), GTK would select
        // that row instead of moving; the tree control moves on from its current item.
        if (current && !GetSelection().IsOk() && !event.ControlDown() && !event.ShiftDown()) {
            const bool down = key == GDK_KEY_Down || key == GDK_KEY_KP_Down;
            if (Node* next = down ? shown_after(current) : shown_before(current))
                SelectItem(item_of(next));
            return;
        }
        event.Skip();
        return;
    case GDK_KEY_BackSpace: // GTK would go to the parent, the tree control does nothing
    case GDK_KEY_slash:
    case GDK_KEY_KP_Divide:
        return;
    // Activation only: GTK would first select the cursor row, which at start is the root,
    // current but not chosen, and so refill the note list. The keys GTK activates with.
    case GDK_KEY_Return:
    case GDK_KEY_ISO_Enter:
    case GDK_KEY_KP_Enter:
        if (event.ControlDown() || event.ShiftDown()) {
            event.Skip();
            return;
        }
        report_activation(item_of(current));
        return;
    case GDK_KEY_space:
    case GDK_KEY_KP_Space:
        if (!event.ControlDown()) // Ctrl+Space: GTK would unselect the row; the tree control does nothing
            report_activation(item_of(current));
        return;
    default:
        break;
    }
    if (event.ControlDown()) {
        event.Skip();
        return;
    }
    const wxUint32 typed = gdk_keyval_to_unicode(key);
    if (is_type_ahead_char(typed)) {
        type_ahead(static_cast<wxChar>(typed));
        return;
    }
    event.Skip();
}

} // namespace marlowen
