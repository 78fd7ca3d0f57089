#pragma once
#include "memory/reclaim_record.h"

#include <cstdint>
#include <optional>

namespace quorvin {

class TForm1;

// Bits one pixel of the display takes over all its colour planes; read afresh on every call.
std::int64_t ScreenBitsPerPixel(TForm1& form);

// Occupies whole.tenths megabytes of display bitmaps in the About window's twelve ballast images,
// writes every pixel, then releases them all; returns once the memory is given back.
// Throws OutOfResources, with nothing made, when the target cannot be held at all (no valid
// sizes, or more than the system can safely commit); a bitmap refused on the way also throws
// OutOfResources, after every bitmap already made has been released.
// Returns the bytes the bitmaps held at the peak, or nothing when there was nothing to run (no
// About window yet, so no ballast images).
std::optional<std::int64_t> ReclaimMemory(TForm1& form, std::int32_t wholeMB, std::int32_t tenths);

// ReclaimMemory measured: what the run did, or nothing when there was nothing to run. Errors pass
// through as from ReclaimMemory.
std::optional<ReclaimRecord> RecordedReclaim(TForm1& form, std::int32_t wholeMB,
                                             std::int32_t tenths);

} // namespace quorvin
