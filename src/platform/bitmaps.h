#pragma once
// Display-compatible bitmaps used as ballast: a bitmap of w x h pixels at depth d holds
// w * h * d / 8 bytes of committed memory from the moment it is made until it is destroyed, and
// destroying it gives that memory back to the system at once.
#include <cstdint>
#include <memory>

namespace quorvin {

class Bitmap {
public:
    virtual ~Bitmap() = default; // releases the memory before returning
    virtual std::int64_t width() const = 0;
    virtual std::int64_t height() const = 0;
    // Writes every pixel inside [left, right) x [top, bottom), clipped to the bitmap, with the
    // given byte pattern (0xFF: white).
    virtual void fillRect(std::int64_t left, std::int64_t top, std::int64_t right,
                          std::int64_t bottom, std::uint8_t value) = 0;
};

class BitmapFactory {
public:
    virtual ~BitmapFactory() = default;
    // A new bitmap with every pixel white, its memory committed (every byte written).
    // A width or height of 0 gives a bitmap that holds no memory.
    // Throws OutOfResources when the bitmap cannot be committed safely.
    virtual std::unique_ptr<Bitmap> create(std::int64_t width, std::int64_t height, int depth) = 0;
    // Whether this many more bytes can be committed now without endangering the system
    // (the same budget create() applies to each bitmap).
    virtual bool fits(std::uint64_t bytes) = 0;
};

} // namespace quorvin
