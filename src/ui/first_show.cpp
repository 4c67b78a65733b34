// Gives a frame's GTK window its size before the window manager first maps it.
#include "ui/first_show.h"

#include <wx/toplevel.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace marlowen {

void take_own_size_before_first_show(wxTopLevelWindow& frame)
{
#ifdef __WXGTK__
    GtkWidget* widget = frame.GetHandle();
    if (widget == nullptr || gtk_widget_get_realized(widget))
        return; // the X window exists already, at whatever size it has
    // What GTK will request when the window is shown: the frame's size, as wx has set it.
    GtkAllocation allocation{0, 0, 0, 0};
    gtk_window_get_size(GTK_WINDOW(widget), &allocation.width, &allocation.height);
    gtk_widget_set_allocation(widget, &allocation);
#else
    (void)frame;
#endif
}

} // namespace marlowen
