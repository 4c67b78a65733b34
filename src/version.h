// The program's version; nothing shows it.
#pragma once

namespace marlowen {

inline constexpr const char* appVersion = "0.0.3";

} // namespace marlowen
