// Reading the list's and the tree's state from GTK.
#include "ui/support/gtk_probe.h"

#include <algorithm>
#include <vector>

namespace marlowen::testing {

// For the list, the widget wx connects its events to is the GtkTreeView itself.
GtkTreeView* view_of(NoteList* list) { return GTK_TREE_VIEW(list->GetConnectWidget()); }

GtkTreeView* view_of(NoteTree* tree) { return GTK_TREE_VIEW(tree->GtkGetTreeView()); }

// GTK hands back a newly allocated path, or null when there is no cursor.
int gtk_cursor(NoteList* list)
{
    GtkTreePath* path = nullptr;
    gtk_tree_view_get_cursor(view_of(list), &path, nullptr);
    if (path == nullptr)
        return -1;
    // The list is flat, so the path's first index is the row.
    const int row = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
    return row;
}

int gtk_selected_rows(NoteList* list)
{
    return gtk_tree_selection_count_selected_rows(gtk_tree_view_get_selection(view_of(list)));
}

int gtk_selected_rows(NoteTree* tree)
{
    return gtk_tree_selection_count_selected_rows(gtk_tree_view_get_selection(view_of(tree)));
}

// Column 0 holds the label text. gtk_tree_model_get gives a copy, which is freed here; a null text
// becomes "".
std::optional<std::string> gtk_label(GtkTreeView* view, GtkTreePath* path)
{
    GtkTreeModel* model = gtk_tree_view_get_model(view);
    GtkTreeIter iter;
    if (model == nullptr || !gtk_tree_model_get_iter(model, &iter, path))
        return std::nullopt;
    gchar* text = nullptr;
    gtk_tree_model_get(model, &iter, 0, &text, -1);
    std::string label = text ? text : "";
    g_free(text);
    return label;
}

// The path is built from the item upward. At each level the item's place among its parent's
// children is put in front, and the parentless root adds 0. For example, work as the root's first
// child gives {0, 0}: first work's place {0}, then the root's 0 in front.
bool gtk_shows_expanded(NoteTree* tree, const TreeItem& item)
{
    std::vector<gint> indices;
    for (TreeItem at = item; at.IsOk();) {
        const TreeItem parent = tree->GetItemParent(at);
        if (!parent.IsOk()) {
            indices.insert(indices.begin(), 0);
            break;
        }
        const auto siblings = tree->GetChildren(parent);
        const auto place = std::find(siblings.begin(), siblings.end(), at);
        indices.insert(indices.begin(), static_cast<gint>(place - siblings.begin()));
        at = parent;
    }
    // The vector's size is the path's depth.
    GtkTreePath* path = gtk_tree_path_new_from_indicesv(indices.data(), indices.size());
    const bool expanded = gtk_tree_view_row_expanded(view_of(tree), path);
    gtk_tree_path_free(path);
    return expanded;
}

wxPoint gtk_row_left_edge(GtkTreeView* view, GtkTreePath* path, GtkTreeViewColumn* column)
{
    GdkRectangle cell{};
    gtk_tree_view_get_cell_area(view, path, column, &cell); // no column: x is 0
    int x = 0;
    int y = 0;
    // The cell area is measured within the bin window, and the bin window's origin is on the
    // screen, so their sum is a point on the screen. Half the cell height puts the point half-way
    // down the row.
    gdk_window_get_origin(gtk_tree_view_get_bin_window(view), &x, &y);
    return {x + cell.x, y + cell.y + cell.height / 2};
}

wxPoint gtk_row_left_edge(NoteList* list, int row)
{
    // The path is the single index `row`; the -1 ends GTK's variable argument list.
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    const wxPoint edge = gtk_row_left_edge(view_of(list), path);
    gtk_tree_path_free(path);
    return edge;
}

} // namespace marlowen::testing
