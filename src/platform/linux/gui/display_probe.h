#pragma once
// Whether the toolkit will find a display to open windows on, asked before the GUI application
// is made: the toolkit aborts the process when it finds none.

namespace quorvin {

// Chooses the xcb platform where an X server is named and the user chose none (on a Wayland
// desktop that is XWayland: placing a window, keeping it on top and naming its icon need X11).
void preferX11Platform();

// False only where the toolkit would use X11 and no X server answers on DISPLAY. A platform the
// user chose (offscreen, wayland, ...) is the toolkit's to judge.
bool displayReachable();

} // namespace quorvin
