// How typed names are compared with stored ones.
#pragma once

#include <string>
#include <wx/string.h>

namespace marlowen {

// The typed text lowered by the full Unicode mapping, as UTF-8. It is compared with the
// engine's lower() of the stored name, which folds A to Z only: a stored accented capital
// therefore matches no typed text, while a stored lower-case one matches any capitals.
std::string unicode_lower(const wxString& typed);

inline std::string to_utf8(const wxString& text) { return text.utf8_string(); }
inline wxString from_utf8(const std::string& text) { return wxString::FromUTF8(text); }

} // namespace marlowen
