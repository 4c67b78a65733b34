// The editor's whole text as UTF-8, without the round trip through wxString.
#pragma once

#include <string>

class wxTextCtrl;

namespace marlowen {

// A 10 MB note passed through wxString costs two conversions each way (about a second);
// on GTK the text buffer takes and gives UTF-8 directly.
// Replaces the text, with the insertion point at its start and the view at its top, where
// a user who opens a note and types expects the keys to go.
void set_editor_text(wxTextCtrl* editor, const std::string& utf8);
std::string editor_text(const wxTextCtrl* editor);

// Gives the editor the focus again as soon as the event being handled is over, before the
// next key or click is handled. An opening key or click hands the focus back to the list
// once its own handling ends; a deferral at idle time would wait behind the layout of a
// long text (seconds), while the keys typed meanwhile went to the list.
void refocus_before_next_input(wxTextCtrl* editor);

} // namespace marlowen
