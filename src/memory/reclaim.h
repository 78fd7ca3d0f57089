#pragma once
// The reclaim plan: how the twelve ballast images are sized for a target amount and the display's
// colour depth, and how many bytes their bitmaps hold together. Pure arithmetic, all in 64 bits.
#include <array>
#include <cstdint>
#include <optional>

namespace quorvin {

inline constexpr int kBallastImages = 12;

struct ImageSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool operator==(const ImageSize&) const = default;
};

struct ReclaimPlan {
    std::int64_t depth = 0; // bits per pixel
    // Image1 .. Image10 take q = whole / 10 megabytes each, Image11 the remaining r = whole % 10
    // megabytes, Image12 the tenths; a strip 1024 pixels wide per megabyte or tenth.
    std::array<ImageSize, kBallastImages> images{};
    // What the twelve bitmaps hold together at the peak of a run.
    std::int64_t heldBytes() const;
};

// numerator / denominator rounded to the nearest integer, a half going to the even neighbour.
// Both must be non-negative and the denominator positive.
std::int64_t roundHalfToEven(std::int64_t numerator, std::int64_t denominator);

// The bytes the plan counts for one image of w x h pixels at depth d: w * h * d / 8, the remainder
// dropped. (The bitmap the platform makes holds whole bytes, so below a byte per pixel it can hold
// one more; see packedBitmapBytes.)
std::int64_t planBytes(ImageSize size, std::int64_t depth);

// The sizes for a target of whole.tenths megabytes at a depth of bits per pixel. Nothing when no
// bitmap could be made at those sizes: a depth below 1 or past what a bitmap can carry, or a
// negative target that would give negative widths.
std::optional<ReclaimPlan> reclaimPlan(std::int32_t wholeMB, std::int32_t tenths,
                                       std::int64_t depth);

} // namespace quorvin
