// Events and relations for a screen reader, on top of GTK's own.
#include "ui/accessible_events.h"

#include <utility>
#include <gtk/gtk.h>

namespace marlowen {

// Without an accessible object no handler is connected, and report never runs.
AfterFocusIn::AfterFocusIn(GtkWidget* widget, std::function<void()> report)
    : widget_(widget), accessible_(gtk_widget_get_accessible(widget)), report_(std::move(report))
{
    if (accessible_)
        handler_ = g_signal_connect(accessible_, "state-change::focused", G_CALLBACK(on_state_change), this);
}

AfterFocusIn::~AfterFocusIn()
{
    // Both are undone so that neither the signal nor the idle callback reaches this object after
    // it is gone.
    if (handler_ != 0)
        g_signal_handler_disconnect(accessible_, handler_);
    if (pending_ != 0)
        g_source_remove(pending_);
}

void AfterFocusIn::on_state_change(AtkObject*, gchar*, gboolean set, gpointer self)
{
    auto* after = static_cast<AfterFocusIn*>(self);
    // A callback still pending runs after this news as well.
    if (set && after->pending_ == 0)
        after->pending_ = g_idle_add_full(G_PRIORITY_LOW, run, self, nullptr);
}

gboolean AfterFocusIn::run(gpointer self)
{
    auto* after = static_cast<AfterFocusIn*>(self);
    // Cleared before report runs, so focus news during report can queue a new callback.
    after->pending_ = 0;
    // The focus may have moved on between the news and this callback.
    if (gtk_widget_has_focus(after->widget_))
        after->report_();
    return G_SOURCE_REMOVE;
}

void report_caret_row(GtkTreeView* view, int row)
{
    AtkObject* table = gtk_widget_get_accessible(GTK_WIDGET(view));
    if (row < 0 || !table || !ATK_IS_TABLE(table))
        return;
    // The cell comes with a reference of its own, released once the signal is emitted.
    if (AtkObject* cell = atk_table_ref_at(ATK_TABLE(table), row, 0)) {
        g_signal_emit_by_name(table, "active-descendant-changed", cell);
        g_object_unref(cell);
    }
}

void report_caret_offset(GtkWidget* text_view)
{
    AtkObject* text = gtk_widget_get_accessible(text_view);
    if (!text || !ATK_IS_TEXT(text))
        return;
    g_signal_emit_by_name(text, "text-caret-moved", atk_text_get_caret_offset(ATK_TEXT(text)));
}

void label_accessibly(GtkWidget* widget, GtkWidget* label)
{
    AtkObject* labelled = gtk_widget_get_accessible(widget);
    AtkObject* labelling = gtk_widget_get_accessible(label);
    if (!labelled || !labelling)
        return;
    // The relation is set in both directions, labelled-by on the widget and label-for on the
    // label.
    atk_object_add_relationship(labelled, ATK_RELATION_LABELLED_BY, labelling);
    atk_object_add_relationship(labelling, ATK_RELATION_LABEL_FOR, labelled);
}

} // namespace marlowen
