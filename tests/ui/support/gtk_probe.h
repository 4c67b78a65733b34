// What GTK itself holds for the note list and the tree (their cursor, their selection, where a
// row is drawn), read from GTK rather than from the classes under test.
#pragma once

#include <gtk/gtk.h>
#include <optional>
#include <string>
#include <wx/gdicmn.h>

#include "ui/note_list.h"
#include "ui/note_tree.h"

namespace marlowen::testing {

GtkTreeView* view_of(NoteList* list);
GtkTreeView* view_of(NoteTree* tree);

// The row of GTK's cursor (the focus box a screen reader follows), -1 for none.
int gtk_cursor(NoteList* list);

int gtk_selected_rows(NoteList* list);

// The label GTK's model gives the row at `path`; none when there is no row there.
std::optional<std::string> gtk_label(GtkTreeView* view, GtkTreePath* path);
// Whether GTK's view shows the item's row expanded; the path comes from the tree's parents and
// its children's order.
bool gtk_shows_expanded(NoteTree* tree, const TreeItem& item);
int gtk_selected_rows(NoteTree* tree);

// On the screen: the left edge of the row's cell in `column`, half-way down the row. With no
// column, the left edge of the row itself.
wxPoint gtk_row_left_edge(GtkTreeView* view, GtkTreePath* path, GtkTreeViewColumn* column = nullptr);
wxPoint gtk_row_left_edge(NoteList* list, int row);

} // namespace marlowen::testing
