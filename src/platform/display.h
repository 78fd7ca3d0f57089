#pragma once
// What the program needs to know of the display: its size for placing the main window and its
// colour depth for sizing bitmaps.
#include <QRect>
#include <QSize>

namespace quorvin {

class Display {
public:
    virtual ~Display() = default;
    // Size of the primary screen in pixels (the screen the main window is centred on).
    virtual QSize screenSize() = 0;
    // The whole desktop over all monitors, in the same coordinates as window positions.
    virtual QRect desktopGeometry() = 0;
    // Colour planes of the display and bits per pixel in each plane.
    virtual int planes() = 0;
    virtual int bitsPerPixel() = 0;
};

} // namespace quorvin
