// The editor's whole text as UTF-8, without the round trip through wxString.
#pragma once

#include <string>

class wxTextCtrl;

namespace marlowen {

// A 10 MB note passed through wxString costs two conversions each way (about a second);
// on GTK the text buffer takes and gives UTF-8 directly.
void set_editor_text(wxTextCtrl* editor, const std::string& utf8);
std::string editor_text(const wxTextCtrl* editor);

} // namespace marlowen
