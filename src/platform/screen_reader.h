// The screen-reader bridge: one call at start-up.
#pragma once

namespace marlowen::platform {

// Loads the bridge. On GTK the toolkit exposes every control to assistive technology over
// AT-SPI by itself, so there is nothing to load; a Windows build calls its bridge here.
void load_screen_reader() noexcept;

} // namespace marlowen::platform
