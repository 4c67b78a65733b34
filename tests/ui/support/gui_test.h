// In-process GUI test helpers: the real frame in a fresh working directory, key events with
// the platform's raw codes, real keystrokes and clicks, and waiting on the live event loop.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <wx/defs.h>
#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include "support/temp_dir.h"
#include "ui/application.h"

namespace marlowen::testing {

// Runs the toolkit's loop until `done` holds or the time is up; returns whether it held.
bool yield_until(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));
// Runs the toolkit's loop for a while (lets GTK settle: idle handlers, redraws, focus).
void pump(std::chrono::milliseconds duration = std::chrono::milliseconds(100));

struct KeyPress {
    long raw_code = 0;   // what GetRawKeyCode() gives on this platform
    int key_code = 0;    // what GetKeyCode() gives
    bool control = false;
    bool shift = false;
    bool alt = false;
};

// Sends a key-down event to `window` through its event handlers, as the toolkit would;
// returns true when a handler passed it on (Skip) or no handler took it.
bool send_key_down(wxWindow* window, const KeyPress& key);

// Raw codes and key codes of the keys the tests press, on this platform.
namespace keys {
KeyPress del();
KeyPress f2();
KeyPress down();
KeyPress up();
KeyPress home();
KeyPress end();
KeyPress letter(char c, bool control = false, bool shift = false); // 'c', 's', …
KeyPress escape();
KeyPress enter();
} // namespace keys

// A real keystroke through the X server into whatever has the focus, as GTK gets it from a
// keyboard; then the loop runs for `settle`, long enough for its handlers to have run.
void press_for_real(int key, int modifiers = wxMOD_NONE,
                    std::chrono::milliseconds settle = std::chrono::milliseconds(250));
// A real left click through the X server at a point on the screen. The pointer moves there
// first and GTK is given time to see it arrive, or the click lands where the pointer was.
void click_for_real(const wxPoint& where);

// Sends a menu command (as a menu item or its accelerator would) to the frame.
void send_menu(wxFrame* frame, int id);

// A fresh working directory, then the real frame, built and shown.
class FrameFixture {
public:
    // `prepare` runs in the new directory before the frame exists (to write a db.dat).
    explicit FrameFixture(const std::function<void()>& prepare = {});
    ~FrameFixture();

    Application& frame() { return *frame_.get(); }
    bool gone() const { return !frame_; } // closed and deleted (the toolkit deletes at idle time)
    TempWorkingDir& dir() { return dir_; }

private:
    TempWorkingDir dir_;
    wxWeakRef<Application> frame_;
};

} // namespace marlowen::testing
