// Direct access to the multi-line text control's buffer.
#include "ui/editor_text.h"

#include <wx/textctrl.h>
#include <wx/weakref.h>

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
    } else {
        // A file written by other means may hold bytes that are not UTF-8: show them replaced
        // rather than nothing at all.
        gchar* valid = g_utf8_make_valid(utf8.data(), static_cast<gssize>(utf8.size()));
        gtk_text_buffer_set_text(buffer, valid, -1);
        g_free(valid);
    }
    // The buffer leaves its insertion point after what it was given, at the end.
    GtkTextIter start;
    gtk_text_buffer_get_start_iter(buffer, &start);
    gtk_text_buffer_place_cursor(buffer, &start);
    GtkTextView* view = GTK_TEXT_VIEW(editor->GetConnectWidget());
    gtk_text_view_scroll_to_mark(view, gtk_text_buffer_get_insert(buffer), 0.0, TRUE, 0.0, 0.0);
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

void refocus_before_next_input(wxTextCtrl* editor)
{
    // Input events are dispatched at the default priority; a source of high priority runs
    // first, right after the handling that is going on now.
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
            wxTextCtrl* target = *static_cast<wxWeakRef<wxTextCtrl>*>(data);
            if (target && target->IsShown())
                target->SetFocus();
            return G_SOURCE_REMOVE;
        },
        new wxWeakRef<wxTextCtrl>(editor), [](gpointer data) { delete static_cast<wxWeakRef<wxTextCtrl>*>(data); });
}

#else

void set_editor_text(wxTextCtrl* editor, const std::string& utf8)
{
    editor->SetValue(wxString::FromUTF8(utf8));
    editor->SetInsertionPoint(0);
    editor->ShowPosition(0);
}

void refocus_before_next_input(wxTextCtrl* editor)
{
    editor->CallAfter([ref = wxWeakRef<wxTextCtrl>(editor)] {
        if (ref && ref->IsShown())
            ref->SetFocus();
    });
}
std::string editor_text(const wxTextCtrl* editor) { return editor->GetValue().utf8_string(); }

#endif

} // namespace marlowen
