// The native window of a frame made at the frame's own size, before the frame is first shown.
#pragma once

class wxTopLevelWindow;

namespace marlowen {

// Under a window manager, wxGTK holds a frame's first Show back until the manager has told
// it the size of its borders, and meanwhile creates the X window at 2 x 1 pixels. GTK then
// lays the frame out at that size, and at the toolkit's own minimum size after it, before
// the real size comes: the controls are allocated less than their minimum, and GTK says so
// with Gtk-CRITICAL and Gtk-WARNING lines on every start. Recording the size that GTK will
// ask the manager for as the window's allocation has the X window made at that size, so no
// layout at a smaller one happens. Call it once, after the frame's size is set and before
// its first Show; it allocates nothing and sends no size event.
void take_own_size_before_first_show(wxTopLevelWindow& frame);

} // namespace marlowen
