// Unicode lower-casing that does not depend on the process's locale.
#include "ui/names.h"

#include <glib.h>
#include <memory>

namespace marlowen {

std::string unicode_lower(const wxString& typed)
{
    const std::string utf8 = typed.utf8_string();
    std::unique_ptr<gchar, decltype(&g_free)> lowered(g_utf8_strdown(utf8.data(), static_cast<gssize>(utf8.size())),
                                                      &g_free);
    return lowered ? std::string(lowered.get()) : utf8;
}

} // namespace marlowen
