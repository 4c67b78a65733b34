// Direct access to the multi-line text control's buffer.
#include "ui/editor_text.h"

#include <wx/textctrl.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace marlowen {

#ifdef __WXGTK__

namespace {

GtkTextBuffer* buffer_of(const wxTextCtrl* editor)
{
    return gtk_text_view_get_buffer(GTK_TEXT_VIEW(const_cast<wxTextCtrl*>(editor)->GetConnectWidget()));
}

} // namespace

void set_editor_text(wxTextCtrl* editor, const std::string& utf8)
{
    GtkTextBuffer* buffer = buffer_of(editor);
    if (g_utf8_validate(utf8.data(), static_cast<gssize>(utf8.size()), nullptr)) {
        gtk_text_buffer_set_text(buffer, utf8.data(), static_cast<gint>(utf8.size()));
        return;
    }
    // A file written by other means may hold bytes that are not UTF-8: show them replaced
    // rather than nothing at all.
    gchar* valid = g_utf8_make_valid(utf8.data(), static_cast<gssize>(utf8.size()));
    gtk_text_buffer_set_text(buffer, valid, -1);
    g_free(valid);
}

std::string editor_text(const wxTextCtrl* editor)
{
    GtkTextBuffer* buffer = buffer_of(editor);
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
    std::string utf8(text);
    g_free(text);
    return utf8;
}

#else

void set_editor_text(wxTextCtrl* editor, const std::string& utf8) { editor->SetValue(wxString::FromUTF8(utf8)); }
std::string editor_text(const wxTextCtrl* editor) { return editor->GetValue().utf8_string(); }

#endif

} // namespace marlowen
