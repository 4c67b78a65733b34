// Reading the list's and the tree's state from GTK.
#include "ui/support/gtk_probe.h"

namespace marlowen::testing {

GtkTreeView* view_of(NoteList* list) { return GTK_TREE_VIEW(list->GetConnectWidget()); }

GtkTreeView* view_of(NoteTree* tree) { return GTK_TREE_VIEW(tree->GtkGetTreeView()); }

int gtk_cursor(NoteList* list)
{
    GtkTreePath* path = nullptr;
    gtk_tree_view_get_cursor(view_of(list), &path, nullptr);
    if (path == nullptr)
        return -1;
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

wxPoint gtk_row_left_edge(GtkTreeView* view, GtkTreePath* path, GtkTreeViewColumn* column)
{
    GdkRectangle cell{};
    gtk_tree_view_get_cell_area(view, path, column, &cell); // no column: x is 0
    int x = 0;
    int y = 0;
    gdk_window_get_origin(gtk_tree_view_get_bin_window(view), &x, &y);
    return {x + cell.x, y + cell.y + cell.height / 2};
}

wxPoint gtk_row_left_edge(NoteList* list, int row)
{
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    const wxPoint edge = gtk_row_left_edge(view_of(list), path);
    gtk_tree_path_free(path);
    return edge;
}

} // namespace marlowen::testing
