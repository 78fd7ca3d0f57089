#include "memory/reclaim.h"

#include <limits>

namespace quorvin {

namespace {
// A strip this many pixels wide stands for one megabyte (or one tenth) of the target.
constexpr std::int64_t kStripWidth = 1024;
// Height x depth of a megabyte strip and of a tenth strip, in bits per column:
// 1024 x 8192 bits is 1 MiB, 1024 x 824 bits is 103 KiB.
constexpr std::int64_t kMegabyteBits = 8192;
constexpr std::int64_t kTenthBits = 824;
} // namespace

std::int64_t roundHalfToEven(std::int64_t numerator, std::int64_t denominator) {
    const std::int64_t quotient = numerator / denominator;
    const std::int64_t twiceRest = 2 * (numerator % denominator);
    if (twiceRest > denominator || (twiceRest == denominator && quotient % 2 != 0))
        return quotient + 1;
    return quotient;
}

std::int64_t planBytes(ImageSize size, std::int64_t depth) {
    return size.width * size.height * depth / 8;
}

std::int64_t ReclaimPlan::heldBytes() const {
    std::int64_t total = 0;
    for (const ImageSize& s : images)
        total += planBytes(s, depth);
    return total;
}

std::optional<ReclaimPlan> reclaimPlan(std::int32_t wholeMB, std::int32_t tenths,
                                       std::int64_t depth) {
    if (depth < 1 || depth > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    if (wholeMB < 0 || tenths < 0)
        return std::nullopt;
    const std::int64_t q = wholeMB / 10;
    const std::int64_t r = wholeMB % 10;
    const std::int64_t h1 = roundHalfToEven(kMegabyteBits, depth);
    const std::int64_t h2 = roundHalfToEven(kTenthBits, depth);

    ReclaimPlan plan;
    plan.depth = depth;
    for (int i = 0; i < 10; ++i)
        plan.images[i] = {q * kStripWidth, h1};
    plan.images[10] = {r * kStripWidth, h1};
    plan.images[11] = {std::int64_t{tenths} * kStripWidth, h2};
    return plan;
}

} // namespace quorvin
