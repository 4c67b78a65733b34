// Modal dialogs: each is created, shown once, read and dropped.
#pragma once

#include <optional>
#include <wx/string.h>

class wxWindow;

namespace marlowen {

// A message box; returns what ShowModal returned.
int show_message(wxWindow* parent, const wxString& message, const wxString& caption, long style);
// A text-entry dialog; the typed text when it was closed with OK, else nothing.
std::optional<wxString> ask_text(wxWindow* parent, const wxString& message, const wxString& caption,
                                 const wxString& default_value = wxString());
// The discard question of the editor; true for Yes.
bool ask_discard(wxWindow* parent);

} // namespace marlowen
