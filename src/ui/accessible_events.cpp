// Events and relations for a screen reader, on top of GTK's own.
#include "ui/accessible_events.h"

#include <utility>
#include <gtk/gtk.h>

namespace marlowen {

CaretRowOnFocus::CaretRowOnFocus(GtkTreeView* view, std::function<int()> caret_row)
    : view_(view), caret_row_(std::move(caret_row))
{
    handler_ = g_signal_connect_after(view_, "focus-in-event", G_CALLBACK(on_focus_in), this);
}

CaretRowOnFocus::~CaretRowOnFocus()
{
    g_signal_handler_disconnect(view_, handler_);
    if (pending_ != 0)
        g_source_remove(pending_);
}

gboolean CaretRowOnFocus::on_focus_in(GtkWidget*, GdkEventFocus*, gpointer self)
{
    auto* report_row = static_cast<CaretRowOnFocus*>(self);
    // Below the priority of GTK's own idle callback that tells of the focus.
    if (report_row->pending_ == 0)
        report_row->pending_ = g_idle_add_full(G_PRIORITY_LOW, report, self, nullptr);
    return FALSE;
}

gboolean CaretRowOnFocus::report(gpointer self)
{
    auto* report_row = static_cast<CaretRowOnFocus*>(self);
    report_row->pending_ = 0;
    GtkWidget* widget = GTK_WIDGET(report_row->view_);
    const int row = report_row->caret_row_();
    if (row < 0 || !gtk_widget_has_focus(widget))
        return G_SOURCE_REMOVE;
    AtkObject* table = gtk_widget_get_accessible(widget);
    if (!table || !ATK_IS_TABLE(table))
        return G_SOURCE_REMOVE;
    if (AtkObject* cell = atk_table_ref_at(ATK_TABLE(table), row, 0)) {
        g_signal_emit_by_name(table, "active-descendant-changed", cell);
        g_object_unref(cell);
    }
    return G_SOURCE_REMOVE;
}

void report_focus_now(GtkWidget* widget)
{
    if (!gtk_widget_has_focus(widget))
        return;
    if (AtkObject* accessible = gtk_widget_get_accessible(widget))
        atk_object_notify_state_change(accessible, ATK_STATE_FOCUSED, TRUE);
}

void label_accessibly(GtkWidget* widget, GtkWidget* label)
{
    AtkObject* labelled = gtk_widget_get_accessible(widget);
    AtkObject* labelling = gtk_widget_get_accessible(label);
    if (!labelled || !labelling)
        return;
    atk_object_add_relationship(labelled, ATK_RELATION_LABELLED_BY, labelling);
    atk_object_add_relationship(labelling, ATK_RELATION_LABEL_FOR, labelled);
}

} // namespace marlowen
