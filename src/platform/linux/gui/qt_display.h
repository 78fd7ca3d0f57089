#pragma once
#include "platform/display.h"

namespace quorvin {

// The display as Qt sees it: the primary screen, the virtual desktop, its colour depth.
class QtDisplay : public Display {
public:
    QRect primaryScreen() override;
    QRect desktopGeometry() override;
    int planes() override { return 1; }
    int bitsPerPixel() override;
};

} // namespace quorvin
