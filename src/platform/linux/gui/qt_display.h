#pragma once
#include "platform/display.h"

namespace quorvin {

// The display as Qt sees it: the primary screen's size, the virtual desktop, its colour depth.
class QtDisplay : public Display {
public:
    QSize screenSize() override;
    QRect desktopGeometry() override;
    int planes() override { return 1; }
    int bitsPerPixel() override;
};

} // namespace quorvin
