// What a screen reader reads of this process, asked over the accessibility bus.
#pragma once

#include <string>

namespace marlowen::testing {

// The accessible tree of this process's showing objects, one line an object (role "name"
// [states]), dumped by another process (tools/atspi_dump.py) while this one keeps its loop
// running to answer. `failure` says why, when the dump could not be had; the test needs a
// session D-Bus with the AT-SPI bus (dbus-run-session, without NO_AT_BRIDGE=1).
std::string atspi_dump(std::string& failure);

} // namespace marlowen::testing
