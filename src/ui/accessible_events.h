// What a screen reader is told beyond what GTK tells it: the caret's row of a focused tree
// view, the focus of a text view before its text changes, and the text view's label.
#pragma once

#include <functional>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkTreeView GtkTreeView;
typedef struct _GdkEventFocus GdkEventFocus;

namespace marlowen {

// GTK reports a tree view that takes the focus as focused, and a screen reader then presents
// its selected row; with the caret on a row that is not selected (the tree's root at start,
// the list's caret after every move of the program's) it names no row at all. While one
// lives, each focus-in of the view is followed by the caret's row as the view's active
// descendant, which is what a reader follows inside a focused view. GTK tells of the focus
// from an idle callback, so the row is told from a later one: the other way round the reader
// would take the view itself for the focus again.
class CaretRowOnFocus {
public:
    // `caret_row` gives the caret's row counted among the rows shown, or -1 for none.
    CaretRowOnFocus(GtkTreeView* view, std::function<int()> caret_row);
    ~CaretRowOnFocus();
    CaretRowOnFocus(const CaretRowOnFocus&) = delete;
    CaretRowOnFocus& operator=(const CaretRowOnFocus&) = delete;

private:
    static int on_focus_in(GtkWidget* widget, GdkEventFocus* event, void* self);
    static int report(void* self);

    GtkTreeView* view_;
    std::function<int()> caret_row_;
    unsigned long handler_ = 0;
    unsigned int pending_ = 0; // the idle callback that will tell the row, if any
};

// Tells a screen reader at once that `widget` has the focus, when it has. GTK tells it only
// from an idle callback, after whatever the current handler does next: a reader that meets
// a text view's caret move before its focus takes the view as focused in silence.
void report_focus_now(GtkWidget* widget);

// Makes `label` the accessible label of `widget`, so a screen reader names the widget by the
// label's text.
void label_accessibly(GtkWidget* widget, GtkWidget* label);

} // namespace marlowen
