#pragma once
// The reclaim engine on its own: sizes and fills twelve ballast images for a target, then empties
// them. The window runs it on the About window's images at the display's depth; the command line
// runs it without a window on images of its own.
#include "memory/reclaim.h"
#include "memory/timage.h"
#include "platform/bitmaps.h"

#include <array>
#include <cstdint>

namespace quorvin {

using BallastImages = std::array<TImage*, kBallastImages>;

// Occupies whole.tenths megabytes of bitmaps at `depth` bits per pixel in the images, writes
// every pixel, then releases them all; returns what the bitmaps held at the peak, once it is
// given back.
// Throws OutOfResources, with nothing made, when the target cannot be held at all (no valid
// sizes, or more than `bitmaps` can safely commit); a bitmap refused on the way also throws
// OutOfResources, after every bitmap already made has been released.
std::int64_t runReclaim(const BallastImages& images, BitmapFactory& bitmaps, std::int32_t wholeMB,
                        std::int32_t tenths, std::int64_t depth);

} // namespace quorvin
