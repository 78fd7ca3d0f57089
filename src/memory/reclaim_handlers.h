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

// Asks the kernel to reclaim the record's asked bytes from the session (page cache only when
// `cacheOnly`), fills in the record (method, figures, the session's memory.current around it)
// and announces it. Throws KernelReclaimError when the kernel refuses.
void ReclaimByKernel(TForm1& form, ReclaimRecord& record, bool cacheOnly);

} // namespace quorvin
