// GTK publishes the widget tree over AT-SPI itself; the bridge has nothing to do here.
#include "platform/screen_reader.h"

namespace marlowen::platform {

void load_screen_reader() noexcept {}

} // namespace marlowen::platform
