// Modal dialogs shared by the window's commands.
#include "ui/dialogs.h"

#include <gtk/gtk.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>

namespace marlowen {

namespace {

// GTK names a message box for its kind ("Question", "Error") and a screen reader speaks that
// name, never the title the box was given. While one lives, message boxes that are shown take
// their own title as their accessible name.
class MessageBoxesNamedByTitle {
public:
    MessageBoxesNamedByTitle()
        : signal_(g_signal_lookup("show", GTK_TYPE_WIDGET)),
          hook_(g_signal_add_emission_hook(signal_, 0, name_by_title, nullptr, nullptr))
    {
    }
    ~MessageBoxesNamedByTitle() { g_signal_remove_emission_hook(signal_, hook_); }
    MessageBoxesNamedByTitle(const MessageBoxesNamedByTitle&) = delete;
    MessageBoxesNamedByTitle& operator=(const MessageBoxesNamedByTitle&) = delete;

private:
    static gboolean name_by_title(GSignalInvocationHint*, guint, const GValue* params, gpointer)
    {
        auto* widget = static_cast<GtkWidget*>(g_value_get_object(&params[0]));
        if (!GTK_IS_MESSAGE_DIALOG(widget))
            return TRUE;
        const gchar* title = gtk_window_get_title(GTK_WINDOW(widget));
        AtkObject* accessible = gtk_widget_get_accessible(widget);
        if (title && *title && accessible)
            atk_object_set_name(accessible, title);
        return TRUE; // keep the hook for the next box
    }

    guint signal_;
    gulong hook_;
};

} // namespace

int show_message(wxWindow* parent, const wxString& message, const wxString& caption, long style)
{
    wxMessageDialog dialog(parent, message, caption, style);
    const MessageBoxesNamedByTitle named;
    return dialog.ShowModal();
}

std::optional<wxString> ask_text(wxWindow* parent, const wxString& message, const wxString& caption,
                                 const wxString& default_value)
{
    wxTextEntryDialog dialog(parent, message, caption, default_value);
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    return dialog.GetValue();
}

bool ask_discard(wxWindow* parent)
{
    return show_message(parent, "Are you sure you want to discarde this note?", "Discarde", wxYES | wxNO) == wxID_YES;
}

} // namespace marlowen
