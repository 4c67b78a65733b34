// The directory tree on GTK's own tree view: its model of labelled nodes, and the tree
// control behaviour the window relies on (sorted children, selection, events, keys).
#include "ui/note_tree.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include "ui/scoped_count.h"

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

Node* node_of(const TreeItem& item) { return static_cast<Node*>(item.GetID()); }
TreeItem item_of(const Node* node) { return TreeItem(const_cast<Node*>(node)); }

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

// The rows the view shows, in the order of each children vector; GTK learns of every change
// through the model's signals, emitted by the control after the nodes have changed.
class NoteTreeModel {
public:
    NoteTreeModel();
    ~NoteTreeModel();
    NoteTreeModel(const NoteTreeModel&) = delete;
    NoteTreeModel& operator=(const NoteTreeModel&) = delete;

    GtkTreeModel* gtk() const { return gtk_; }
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

    // Sorts the children into the tree control's order; the result, for GTK, gives for each
    // new place the old one, and is empty when the order was right already.
    static std::vector<gint> sort_children(Node* parent)
    {
        auto& siblings = parent->children;
        if (parent->children_sorted || std::is_sorted(siblings.begin(), siblings.end(), label_order)) {
            parent->children_sorted = true;
            return {};
        }
        std::sort(siblings.begin(), siblings.end(), label_order);
        std::vector<gint> old_places;
        old_places.reserve(siblings.size());
        for (const auto& child : siblings)
            old_places.push_back(static_cast<gint>(child->index));
        renumber(*parent);
        parent->children_sorted = true;
        return old_places;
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

    void fill_iter(GtkTreeIter* iter, const Node* node) const
    {
        iter->stamp = stamp_;
        iter->user_data = const_cast<Node*>(node);
        iter->user_data2 = nullptr;
        iter->user_data3 = nullptr;
    }

    Node* node_at(const GtkTreeIter* iter) const
    {
        return iter && iter->stamp == stamp_ ? static_cast<Node*>(iter->user_data) : nullptr;
    }

    // The node a path names: the root is the single top row, then a child index per level.
    Node* node_at(GtkTreePath* path) const
    {
        gint depth = 0;
        const gint* indices = gtk_tree_path_get_indices_with_depth(path, &depth);
        if (!root_ || depth < 1 || indices[0] != 0)
            return nullptr;
        Node* node = root_.get();
        for (gint level = 1; level < depth; ++level) {
            const auto index = static_cast<std::size_t>(indices[level]);
            if (indices[level] < 0 || index >= node->children.size())
                return nullptr;
            node = node->children[index].get();
        }
        return node;
    }

    // GTK's news of a change, given once the nodes have changed.
    void row_inserted(const Node* node) const;
    void row_changed(const Node* node) const;
    void row_deleted(const Node* parent, GtkTreePath* old_path) const;
    void rows_reordered(const Node* parent, std::vector<gint>& old_places) const;

private:
    // Gives GTK's model signal the node's path and iter.
    void tell(void (*signal)(GtkTreeModel*, GtkTreePath*, GtkTreeIter*), const Node* node) const;

    std::unique_ptr<Node> make_node(const wxString& label, Node* parent)
    {
        auto node = std::make_unique<Node>();
        node->label = label;
        node->serial = next_serial_++;
        node->parent = parent;
        return node;
    }

    GtkTreeModel* gtk_;
    gint stamp_;
    std::unique_ptr<Node> root_;
    std::uint64_t next_serial_ = 0;
};

namespace {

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

// The GObject that GTK holds as the view's model; it answers from the nodes of its owner,
// and from nothing once the owner is gone (the view can outlive the control for a moment).
struct DirectoryStore {
    GObject parent_instance;
    NoteTreeModel* owner;
};

struct DirectoryStoreClass {
    GObjectClass parent_class;
};

void directory_store_model_init(GtkTreeModelIface* iface);

G_DEFINE_TYPE_WITH_CODE(DirectoryStore, directory_store, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GTK_TYPE_TREE_MODEL, directory_store_model_init))

void directory_store_init(DirectoryStore* store) { store->owner = nullptr; }
void directory_store_class_init(DirectoryStoreClass*) {}

const NoteTreeModel* owner_of(GtkTreeModel* model) { return reinterpret_cast<DirectoryStore*>(model)->owner; }

// Fills `iter` with `node`, or marks it invalid and says no when there is none.
gboolean point_at(GtkTreeModel* model, GtkTreeIter* iter, const Node* node)
{
    if (!node) {
        iter->stamp = 0;
        return FALSE;
    }
    owner_of(model)->fill_iter(iter, node);
    return TRUE;
}

Node* node_at(GtkTreeModel* model, GtkTreeIter* iter)
{
    const NoteTreeModel* owner = owner_of(model);
    return owner ? owner->node_at(iter) : nullptr;
}

GtkTreeModelFlags store_get_flags(GtkTreeModel*) { return GTK_TREE_MODEL_ITERS_PERSIST; }
gint store_get_n_columns(GtkTreeModel*) { return 1; }
GType store_get_column_type(GtkTreeModel*, gint) { return G_TYPE_STRING; }

gboolean store_get_iter(GtkTreeModel* model, GtkTreeIter* iter, GtkTreePath* path)
{
    const NoteTreeModel* owner = owner_of(model);
    return point_at(model, iter, owner ? owner->node_at(path) : nullptr);
}

GtkTreePath* store_get_path(GtkTreeModel* model, GtkTreeIter* iter)
{
    const Node* node = node_at(model, iter);
    return node ? path_of(node) : nullptr;
}

void store_get_value(GtkTreeModel* model, GtkTreeIter* iter, gint, GValue* value)
{
    g_value_init(value, G_TYPE_STRING);
    if (const Node* node = node_at(model, iter))
        g_value_set_string(value, node->label.utf8_str());
}

gboolean store_iter_next(GtkTreeModel* model, GtkTreeIter* iter)
{
    const Node* node = node_at(model, iter);
    const Node* parent = node ? node->parent : nullptr;
    const bool has_next = parent && node->index + 1 < parent->children.size();
    return point_at(model, iter, has_next ? parent->children[node->index + 1].get() : nullptr);
}

gboolean store_iter_previous(GtkTreeModel* model, GtkTreeIter* iter)
{
    const Node* node = node_at(model, iter);
    const Node* parent = node ? node->parent : nullptr;
    const bool has_previous = parent && node->index > 0;
    return point_at(model, iter, has_previous ? parent->children[node->index - 1].get() : nullptr);
}

// The children of `parent`, or the top rows (the root alone) when it is none.
const Node* nth_child(GtkTreeModel* model, GtkTreeIter* parent, gint n)
{
    const NoteTreeModel* owner = owner_of(model);
    if (!owner || n < 0)
        return nullptr;
    if (!parent)
        return n == 0 ? owner->root() : nullptr;
    const Node* node = owner->node_at(parent);
    if (!node || static_cast<std::size_t>(n) >= node->children.size())
        return nullptr;
    return node->children[static_cast<std::size_t>(n)].get();
}

gboolean store_iter_children(GtkTreeModel* model, GtkTreeIter* iter, GtkTreeIter* parent)
{
    return point_at(model, iter, nth_child(model, parent, 0));
}

gboolean store_iter_has_child(GtkTreeModel* model, GtkTreeIter* iter)
{
    const Node* node = node_at(model, iter);
    return node && !node->children.empty();
}

gint store_iter_n_children(GtkTreeModel* model, GtkTreeIter* iter)
{
    const NoteTreeModel* owner = owner_of(model);
    if (!owner)
        return 0;
    if (!iter)
        return owner->root() ? 1 : 0;
    const Node* node = owner->node_at(iter);
    return node ? static_cast<gint>(node->children.size()) : 0;
}

gboolean store_iter_nth_child(GtkTreeModel* model, GtkTreeIter* iter, GtkTreeIter* parent, gint n)
{
    return point_at(model, iter, nth_child(model, parent, n));
}

gboolean store_iter_parent(GtkTreeModel* model, GtkTreeIter* iter, GtkTreeIter* child)
{
    const Node* node = node_at(model, child);
    return point_at(model, iter, node ? node->parent : nullptr);
}

void directory_store_model_init(GtkTreeModelIface* iface)
{
    iface->get_flags = store_get_flags;
    iface->get_n_columns = store_get_n_columns;
    iface->get_column_type = store_get_column_type;
    iface->get_iter = store_get_iter;
    iface->get_path = store_get_path;
    iface->get_value = store_get_value;
    iface->iter_next = store_iter_next;
    iface->iter_previous = store_iter_previous;
    iface->iter_children = store_iter_children;
    iface->iter_has_child = store_iter_has_child;
    iface->iter_n_children = store_iter_n_children;
    iface->iter_nth_child = store_iter_nth_child;
    iface->iter_parent = store_iter_parent;
}

} // namespace

NoteTreeModel::NoteTreeModel()
    : gtk_(GTK_TREE_MODEL(g_object_new(directory_store_get_type(), nullptr))),
      stamp_(static_cast<gint>(g_random_int()) | 1)
{
    reinterpret_cast<DirectoryStore*>(gtk_)->owner = this;
}

NoteTreeModel::~NoteTreeModel()
{
    reinterpret_cast<DirectoryStore*>(gtk_)->owner = nullptr;
    g_object_unref(gtk_);
}

void NoteTreeModel::tell(void (*signal)(GtkTreeModel*, GtkTreePath*, GtkTreeIter*), const Node* node) const
{
    GtkTreeIter iter;
    fill_iter(&iter, node);
    GtkTreePath* path = path_of(node);
    signal(gtk_, path, &iter);
    gtk_tree_path_free(path);
}

void NoteTreeModel::row_inserted(const Node* node) const
{
    tell(gtk_tree_model_row_inserted, node);
    if (node->parent && node->parent->children.size() == 1) // its parent gets an expander
        tell(gtk_tree_model_row_has_child_toggled, node->parent);
}

void NoteTreeModel::row_changed(const Node* node) const { tell(gtk_tree_model_row_changed, node); }

void NoteTreeModel::row_deleted(const Node* parent, GtkTreePath* old_path) const
{
    gtk_tree_model_row_deleted(gtk_, old_path);
    if (parent && parent->children.empty()) // it loses its expander
        tell(gtk_tree_model_row_has_child_toggled, parent);
}

void NoteTreeModel::rows_reordered(const Node* parent, std::vector<gint>& old_places) const
{
    GtkTreeIter iter;
    fill_iter(&iter, parent);
    GtkTreePath* path = path_of(parent);
    gtk_tree_model_rows_reordered_with_length(gtk_, path, &iter, old_places.data(),
                                              static_cast<gint>(old_places.size()));
    gtk_tree_path_free(path);
}

namespace {

GtkTreeView* tree_view_of(const NoteTree* tree) { return GTK_TREE_VIEW(tree->GtkGetTreeView()); }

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

NoteTree::NoteTree(wxWindow* parent, wxWindowID id) : model_(std::make_unique<NoteTreeModel>())
{
    if (!PreCreation(parent, wxDefaultPosition, wxDefaultSize) ||
        !CreateBase(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_DEFAULT, wxDefaultValidator, "notetree")) {
        wxFAIL_MSG("the directory tree could not be made");
        return;
    }
    m_widget = gtk_scrolled_window_new(nullptr, nullptr);
    g_object_ref(m_widget);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(m_widget), GTK_SHADOW_IN);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(m_widget), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);

    view_ = gtk_tree_view_new_with_model(model_->gtk());
    GtkTreeView* view = GTK_TREE_VIEW(view_);
    gtk_tree_view_set_headers_visible(view, FALSE);
    // A plain text cell: a screen reader reads each row as one cell named by its label.
    GtkTreeViewColumn* column =
        gtk_tree_view_column_new_with_attributes("", gtk_cell_renderer_text_new(), "text", 0, nullptr);
    gtk_tree_view_column_set_expand(column, TRUE);
    // Every row is one line of the same font. Left to measure each row itself, GTK rebuilds the
    // row's path from the top for every row of a chain of nested directories, which cost
    // seconds at a few thousand levels; the column is widened here instead, as rows are shown.
    gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
    gtk_tree_view_append_column(view, column);
    gtk_tree_view_set_fixed_height_mode(view, TRUE);
    column_ = column;
    // GTK's search pops up a window and can leave nothing selected; type-ahead is ours.
    gtk_tree_view_set_enable_search(view, FALSE);
    GtkTreeSelection* selection = gtk_tree_view_get_selection(view);
    gtk_tree_selection_set_mode(selection, GTK_SELECTION_SINGLE);
    gtk_tree_selection_set_select_function(selection, keep_cursor_row_selected, nullptr, nullptr);
    gtk_container_add(GTK_CONTAINER(m_widget), view_);
    gtk_widget_show(view_);

    m_focusWidget = view_;
    m_parent->DoAddChild(this);
    PostCreation(wxDefaultSize);

    g_signal_connect(view, "cursor-changed", G_CALLBACK(keep_selection_on_cursor), this);
    g_signal_connect(selection, "changed", G_CALLBACK(on_selection_changed), this);
    g_signal_connect(view, "row-activated", G_CALLBACK(on_row_activated), this);
    g_signal_connect(view, "row-expanded", G_CALLBACK(on_row_expanded), this);
    g_signal_connect(view, "row-collapsed", G_CALLBACK(on_row_collapsed), this);
    g_signal_connect(view, "style-updated", G_CALLBACK(on_style_updated), this);
    // A screen reader hears the current item whenever the tree gets the focus, also at start,
    // when it is current without being selected.
    caret_on_focus_ = std::make_unique<AfterFocusIn>(view_, [this] {
        if (const Node* current = node_of(GetFocusedItem()))
            report_caret_row(tree_view_of(this), shown_row(current));
    });
    // Bound first, so a key-down handler that the window binds later runs before this one.
    Bind(wxEVT_KEY_DOWN, &NoteTree::on_key_down, this);
}

NoteTree::~NoteTree()
{
    // The widget is torn down after this, by the base class: GTK's signals must not reach this
    // half-destroyed object, and the view lets go of the rows while the nodes still live.
    if (!view_)
        return;
    g_signal_handlers_disconnect_by_data(gtk_tree_view_get_selection(tree_view_of(this)), this);
    g_signal_handlers_disconnect_by_data(view_, this);
    caret_on_focus_.reset();
    gtk_tree_view_set_model(tree_view_of(this), nullptr);
    if (measure_)
        g_object_unref(measure_);
    Unbind(wxEVT_KEY_DOWN, &NoteTree::on_key_down, this);
}

// Grows the column, never shrinks it, to the room a shown row needs at `depth` (the root is at
// 1): its indentation, its expander and its label, so that a long or deep one can be scrolled to.
void NoteTree::widen_for(const Node* node, int depth)
{
    if (!measure_) {
        // One layout for every label and GTK's sizes read once: an opening of thousands of
        // levels measures each of their rows.
        measure_ = gtk_widget_create_pango_layout(view_, nullptr);
        gint expander = 0;
        gtk_widget_style_get(view_, "expander-size", &expander, "horizontal-separator", &row_extra_, nullptr);
        constexpr int expander_padding = 4; // GTK's own room around each level's expander
        constexpr int cell_padding = 8;     // the cell's padding and focus line, both sides
        level_width_ = expander + expander_padding;
        row_extra_ += cell_padding;
    }
    pango_layout_set_text(measure_, node->label.utf8_str(), -1);
    int text_width = 0;
    pango_layout_get_pixel_size(measure_, &text_width, nullptr);
    const int needed = depth * level_width_ + row_extra_ + text_width;
    if (needed <= column_width_)
        return;
    column_width_ = needed;
    // Each new width has GTK lay every row out again: an opening of many levels sets it once.
    if (!opening_rows_)
        gtk_tree_view_column_set_fixed_width(column_, needed);
}

// A new font or theme: rows are measured afresh from now on.
void NoteTree::on_style_updated(GtkWidget*, void* self)
{
    auto* tree = static_cast<NoteTree*>(self);
    if (tree->measure_) {
        g_object_unref(tree->measure_);
        tree->measure_ = nullptr;
    }
}

void NoteTree::done_opening(bool was_opening)
{
    opening_rows_ = was_opening;
    if (!opening_rows_ && gtk_tree_view_column_get_fixed_width(column_) < column_width_)
        gtk_tree_view_column_set_fixed_width(column_, column_width_);
}

int NoteTree::depth_of(const Node* node)
{
    int depth = 1;
    for (; node->parent; node = node->parent)
        ++depth;
    return depth;
}

GdkWindow* NoteTree::GTKGetWindow(wxArrayGdkWindows&) const
{
    return gtk_tree_view_get_bin_window(tree_view_of(this));
}

TreeItem NoteTree::item_at(GtkTreePath* path) const { return item_of(model_->node_at(path)); }

TreeItem NoteTree::AddRoot(const wxString& text)
{
    wxCHECK_MSG(!model_->root(), TreeItem(), "the tree has a root already");
    Node* root = model_->add_root(text);
    if (bulk_fills_ == 0)
        model_->row_inserted(root);
    widen_for(root, 1);
    place_cursor_quietly(root);
    return item_of(root);
}

// The root is current from the start, so commands have a directory before the user moves,
// but nothing is selected: the list stays empty until the user chooses, and choosing the
// root itself (a click, Space) is a change that fills it. With a cursor in place, GTK's
// focus-in selects nothing either.
void NoteTree::place_cursor_quietly(Node* node)
{
    ScopedCount quiet(quiet_selection_);
    GtkTreeSelection* selection = gtk_tree_view_get_selection(tree_view_of(this));
    gtk_tree_selection_set_select_function(selection, refuse_selection, nullptr, nullptr);
    move_cursor(node);
    gtk_tree_selection_set_select_function(selection, keep_cursor_row_selected, nullptr, nullptr);
}

// The view lets go of the model meanwhile, and reads every row in one pass when it gets it back.
NoteTree::BulkFill::BulkFill(NoteTree& tree) : tree_(tree)
{
    if (tree_.bulk_fills_++ > 0)
        return;
    ScopedCount quiet(tree_.quiet_selection_);
    gtk_tree_view_set_model(tree_view_of(&tree_), nullptr);
}

NoteTree::BulkFill::~BulkFill()
{
    if (--tree_.bulk_fills_ > 0)
        return;
    {
        ScopedCount quiet(tree_.quiet_selection_);
        gtk_tree_view_set_model(tree_view_of(&tree_), tree_.model_->gtk());
    }
    if (Node* root = tree_.model_->root())
        tree_.place_cursor_quietly(root);
}

TreeItem NoteTree::GetRootItem() const { return item_of(model_->root()); }

TreeItem NoteTree::AppendItem(const TreeItem& parent, const wxString& text)
{
    wxCHECK_MSG(parent.IsOk(), TreeItem(), "no parent item");
    Node* child = model_->insert_sorted(node_of(parent), text);
    if (bulk_fills_ == 0) {
        model_->row_inserted(child);
        if (is_shown(child))
            widen_for(child, depth_of(child));
    }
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
    if (bulk_fills_ == 0) {
        model_->row_changed(node);
        if (is_shown(node))
            widen_for(node, depth_of(node));
    }
}

void NoteTree::SortChildren(const TreeItem& parent)
{
    wxCHECK_RET(parent.IsOk(), "no item");
    // Removing and adding rows again would collapse the tree and move the selection;
    // reordering keeps them in place.
    std::vector<gint> old_places = NoteTreeModel::sort_children(node_of(parent));
    if (!old_places.empty() && bulk_fills_ == 0)
        model_->rows_reordered(node_of(parent), old_places);
}

TreeItem NoteTree::GetFocusedItem() const
{
    GtkTreePath* path = nullptr;
    gtk_tree_view_get_cursor(tree_view_of(this), &path, nullptr);
    if (!path)
        return TreeItem();
    const TreeItem item = item_at(path);
    gtk_tree_path_free(path);
    return item;
}

TreeItem NoteTree::GetSelection() const
{
    GtkTreeIter iter;
    if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(tree_view_of(this)), nullptr, &iter))
        return TreeItem();
    return item_of(model_->node_at(&iter));
}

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
    Node* node = node_of(item);
    node->expanded = false;
    GtkTreePath* path = path_of(node);
    gtk_tree_view_collapse_row(tree_view_of(this), path);
    gtk_tree_path_free(path);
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
    GtkTreePath* old_path = path_of(node);
    std::unique_ptr<Node> taken = model_->detach(node);
    if (bulk_fills_ == 0) {
        // The rows that go are neither selected nor current now: any selection news from
        // the view while they leave is not a change.
        ScopedCount quiet(quiet_selection_);
        model_->row_deleted(parent, old_path);
    }
    gtk_tree_path_free(old_path);
    if (parent && parent->children.empty())
        parent->expanded = false; // GTK closes a row that lost its last child
    if (!parent)
        last_reported_ = TreeItem();
}

void NoteTree::on_selection_changed(GtkTreeSelection*, void* self)
{
    auto* tree = static_cast<NoteTree*>(self);
    if (tree->quiet_selection_ == 0)
        tree->report_selection(tree->GetSelection());
}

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

// A double click; the keys that activate are the tree control's own, below.
void NoteTree::on_row_activated(GtkTreeView*, GtkTreePath* path, GtkTreeViewColumn*, void* self)
{
    auto* tree = static_cast<NoteTree*>(self);
    tree->report_activation(tree->item_at(path));
}

void NoteTree::report_activation(const TreeItem& item)
{
    if (!item.IsOk())
        return;
    wxTreeEvent event(wxEVT_TREE_ITEM_ACTIVATED, GetId());
    event.SetEventObject(this);
    event.SetItem(wxTreeItemId(item.GetID()));
    HandleWindowEvent(event);
}

void NoteTree::on_row_expanded(GtkTreeView*, GtkTreeIter* iter, GtkTreePath* path, void* self)
{
    auto* tree = static_cast<NoteTree*>(self);
    Node* node = tree->model_->node_at(iter);
    if (!node)
        return;
    const int children_depth = gtk_tree_path_get_depth(path) + 1;
    for (const auto& child : node->children)
        tree->widen_for(child.get(), children_depth);
    node->expanded = true;
    if (tree->opening_rows_)
        return; // the opening under way shows what was open below
    // GTK forgets what was open below a collapsed row; the tree control shows it again.
    std::vector<Node*> remembered;
    for (const auto& child : node->children)
        if (child->expanded && !child->children.empty())
            remembered.push_back(child.get());
    tree->open_rows(remembered);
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
    done_opening(was_opening);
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
    GtkTreePath* parent_path = path_of(node->parent);
    gtk_tree_view_expand_to_path(tree_view_of(this), parent_path);
    gtk_tree_path_free(parent_path);
    for (std::size_t i = first; i < hidden.size(); ++i) {
        hidden[i]->expanded = true;
        Node* next_on_the_way = i + 1 < hidden.size() ? hidden[i + 1] : nullptr;
        for (const auto& child : hidden[i]->children)
            if (child.get() != next_on_the_way && child->expanded && !child->children.empty())
                remembered.push_back(child.get());
    }
    open_rows(remembered);
    done_opening(was_opening);
}

void NoteTree::on_row_collapsed(GtkTreeView*, GtkTreeIter* iter, GtkTreePath*, void* self)
{
    if (Node* node = static_cast<NoteTree*>(self)->model_->node_at(iter))
        node->expanded = false;
}

void NoteTree::move_cursor(Node* node)
{
    GtkTreePath* path = path_of(node);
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

int NoteTree::shown_row(const Node* node) const
{
    if (!is_shown(node))
        return -1;
    int row = 0;
    for (Node* shown = model_->root(); shown && shown != node; shown = shown_after(shown))
        ++row;
    return row;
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
    done_opening(was_opening);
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
