#pragma once
// What the program needs to know of the display: its size for placing the main window and its
// colour depth for sizing bitmaps.
#include <QRect>

namespace quorvin {

class Display {
public:
    virtual ~Display() = default;
    // The primary screen (the one the main window is centred on): where it sits on the desktop
    // and its size in pixels, in the same coordinates as window positions. Beside another
    // monitor it need not start at 0,0.
    virtual QRect primaryScreen() = 0;
    // The whole desktop over all monitors, in the same coordinates as window positions.
    virtual QRect desktopGeometry() = 0;
    // Colour planes of the display and bits per pixel in each plane.
    virtual int planes() = 0;
    virtual int bitsPerPixel() = 0;
};

} // namespace quorvin
