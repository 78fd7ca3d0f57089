#pragma once
// Ballast bitmaps on Linux. Each bitmap is an anonymous mapping of its own (never the malloc heap,
// which would keep freed memory for itself), written white byte by byte so that every page is
// really committed, and unmapped when the bitmap is destroyed so the memory goes back at once.
// Large bitmaps are laid on transparent huge pages where the kernel offers them and filled by the
// fill pool (fill_pool.h) inside the synchronous call.
#include "platform/bitmaps.h"
#include "platform/linux/commit_budget.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace quorvin {

// Where transparent huge pages are used for a bitmap. Measured with the page cache filling memory
// and targets above MemFree, where huge-page faults may compact memory on the spot, huge pages
// still committed faster than small ones and released many times faster, so they are used there
// too.
enum class HugePages {
    Never,  // small pages only
    Always, // every bitmap of 2 MiB or more, where the kernel offers them
};

// One ballast bitmap: its pixels packed row after row with no padding between rows, the bits of
// each byte used from the most significant down, so that it holds exactly its bytes.
class LinuxBitmap : public Bitmap {
public:
    // Maps and whitens the memory; throws OutOfResources when the kernel refuses the mapping.
    LinuxBitmap(std::int64_t width, std::int64_t height, int depth, std::uint64_t bytes,
                bool hugePages);
    ~LinuxBitmap() override; // unmaps
    LinuxBitmap(const LinuxBitmap&) = delete;
    LinuxBitmap& operator=(const LinuxBitmap&) = delete;

    std::int64_t width() const override { return width_; }
    std::int64_t height() const override { return height_; }
    void fillRect(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
                  std::uint8_t value) override;

    std::span<const std::uint8_t> pixels() const {
        return {data_, static_cast<std::size_t>(bytes_)};
    }

private:
    void mapPlain(std::size_t length);
    void mapAligned(std::size_t length, std::size_t hugeLength);
    void writeBits(std::uint64_t firstBit, std::uint64_t endBit, std::uint8_t value);
    void fillBits(std::uint64_t firstBit, std::uint64_t endBit, std::uint8_t value);
    void merge(std::uint64_t byte, std::uint8_t mask, std::uint8_t value);

    std::int64_t width_;
    std::int64_t height_;
    int depth_;
    std::uint64_t bytes_;
    void* mapping_ = nullptr;
    std::size_t mappingLength_ = 0;
    std::uint8_t* data_ = nullptr;
    std::optional<std::uint8_t> uniform_; // the value of every byte, while one value fills it
};

class LinuxBitmapFactory : public BitmapFactory {
public:
    // root: the folder /proc and /sys are read under ("/" on a real system).
    explicit LinuxBitmapFactory(std::string root = "/", HugePages hugePages = HugePages::Always);

    // Refuses (OutOfResources) a negative size, a depth below 1, a size whose bytes overflow, a
    // bitmap beyond the commit budget, and a mapping the kernel refuses.
    std::unique_ptr<Bitmap> create(std::int64_t width, std::int64_t height, int depth) override;
    bool fits(std::uint64_t bytes) override;

    // Whether the kernel offers transparent huge pages to mappings that ask for them.
    bool hugePagesOffered() const { return hugePagesOffered_; }

private:
    CommitBudgetReader budget_;
    bool hugePagesOffered_;
};

// The bytes a packed bitmap of width x height pixels at the given depth holds: width * height *
// depth / 8, rounded up to a whole byte (planBytes, the reclaim plan's figure, drops the
// remainder). Nothing for negative sizes, a depth below 1, or overflow.
std::optional<std::uint64_t> packedBitmapBytes(std::int64_t width, std::int64_t height, int depth);

// Whether the text of /sys/kernel/mm/transparent_hugepage/enabled offers huge pages to mappings
// that ask for them ("[always]" or "[madvise]" selected).
bool parseHugePagesOffered(std::string_view text);

} // namespace quorvin
