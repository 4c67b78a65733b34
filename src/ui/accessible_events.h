// What a screen reader is told beyond what GTK tells it on its own.
#pragma once

#include <functional>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkTreeView GtkTreeView;
typedef struct _AtkObject AtkObject;

namespace marlowen {

// While one lives, each time GTK tells a screen reader that the widget has the focus, `report`
// follows, from an idle callback, if the widget has the focus still. GTK tells of one focus
// more than once, some of it from its own idle callbacks; a reader acts on the last of equal
// focus news it has, so what must come after the news comes after the last of it.
class AfterFocusIn {
public:
    AfterFocusIn(GtkWidget* widget, std::function<void()> report);
    ~AfterFocusIn();
    AfterFocusIn(const AfterFocusIn&) = delete;
    AfterFocusIn& operator=(const AfterFocusIn&) = delete;

private:
    static void on_state_change(AtkObject* accessible, char* state, int set, void* self);
    static int run(void* self);

    GtkWidget* widget_;
    AtkObject* accessible_;
    std::function<void()> report_;
    unsigned long handler_ = 0;
    unsigned int pending_ = 0; // the idle callback that will run `report_`, if any
};

// A screen reader presents a tree view that takes the focus by its selected row; with the
// caret on a row that is not selected (the tree's root at start, the list's caret after each
// of the program's moves) it names none. This tells it the caret's row as the view's active
// descendant, which it follows inside a focused view. `row` counts the rows shown above it;
// below 0 nothing is told. Told before GTK's own news of the focus, the reader would take
// the view itself for the focus again: call it after a focus-in from an AfterFocusIn.
void report_caret_row(GtkTreeView* view, int row);

// Tells a screen reader again where the caret of a focused text view is. A reader that
// meets a caret move of the text view's filling after the view took the focus but before
// the news of that focus takes the view as focused in silence; a later caret move makes it
// pass over the earlier one, and the focus is then presented with the label and the text.
void report_caret_offset(GtkWidget* text_view);

// Makes `label` the accessible label of `widget`, so a screen reader names the widget by the
// label's text.
void label_accessibly(GtkWidget* widget, GtkWidget* label);

} // namespace marlowen
