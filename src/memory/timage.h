#pragma once
// An invisible image control that holds at most one bitmap, made on first use of its canvas at
// the control's size and kept until its picture is emptied.
#include "platform/bitmaps.h"

#include <cstdint>
#include <memory>

namespace quorvin {

class TImage {
public:
    explicit TImage(BitmapFactory& factory, std::int64_t width = 33, std::int64_t height = 105)
        : factory_(factory), width_(width), height_(height) {}

    std::int64_t Width() const { return width_; }
    std::int64_t Height() const { return height_; }
    // Stored unchanged; resizing allocates nothing and does not resize a bitmap already held.
    void SetWidth(std::int64_t width) { width_ = width; }
    void SetHeight(std::int64_t height) { height_ = height; }

    // The picture's bitmap, made white at the current size when the picture is empty.
    // Throws OutOfResources when the bitmap is refused; the picture then stays empty.
    Bitmap& Canvas() {
        if (!picture_)
            picture_ = factory_.create(width_, height_, depthForNextBitmap_);
        return *picture_;
    }
    bool HasPicture() const { return picture_ != nullptr; }
    // Empties the picture; the bitmap's memory goes back to the system before this returns.
    void ClearPicture() { picture_.reset(); }

    // Bitmaps are made compatible with the display; the engine sets its depth before a run.
    void SetDepth(int depth) { depthForNextBitmap_ = depth; }

private:
    BitmapFactory& factory_;
    std::int64_t width_;
    std::int64_t height_;
    int depthForNextBitmap_ = 32;
    std::unique_ptr<Bitmap> picture_;
};

} // namespace quorvin
