#include "platform/linux/linux_bitmaps.h"

#include "platform/errors.h"
#include "platform/linux/file_reads.h"
#include "platform/linux/fill_pool.h"

#include <algorithm>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace quorvin {
namespace {

constexpr std::size_t hugePageBytes = 2 * 1024 * 1024;
std::size_t pageBytes() {
    static const std::size_t size = [] {
        const long n = ::sysconf(_SC_PAGESIZE);
        return n > 0 ? static_cast<std::size_t>(n) : std::size_t{4096};
    }();
    return size;
}

std::size_t roundUp(std::size_t n, std::size_t unit) {
    return (n + unit - 1) / unit * unit;
}

// The first write over fresh memory. Small pages are faulted in by the kernel a run at a time
// before they are written (measured 1.3-1.7 times quicker than taking a fault on every page);
// huge pages gain nothing from it. Each run is written at once, while its zeroed pages are still
// in the cache.
void commitWhite(std::uint8_t* data, std::size_t bytes, std::size_t hugeBytes) {
    constexpr std::size_t run = 256 * 1024;
    parallelRanges(bytes, kFillGrainBytes, fillThreadCount(bytes),
                   [=](std::size_t begin, std::size_t end) {
                       for (std::size_t at = begin; at < end;) {
                           const std::size_t n = std::min(run, end - at);
                           if (at >= hugeBytes)
                               ::madvise(data + at, roundUp(n, pageBytes()), MADV_POPULATE_WRITE);
                           std::memset(data + at, 0xFF, n);
                           at += n;
                       }
                   });
}

bool readHugePagesOffered(const std::string& root) {
    char buffer[256];
    const std::string path = root + "/sys/kernel/mm/transparent_hugepage/enabled";
    const std::optional<std::size_t> n = readSmallFile(path.c_str(), buffer, sizeof buffer);
    return n && parseHugePagesOffered(std::string_view(buffer, *n));
}

} // namespace

LinuxBitmap::LinuxBitmap(std::int64_t width, std::int64_t height, int depth, std::uint64_t bytes,
                         bool hugePages)
    : width_(width), height_(height), depth_(depth), bytes_(bytes) {
    if (bytes_ == 0)
        return;
    if (bytes_ > SIZE_MAX / 2)
        throw OutOfResources();
    const std::size_t length = roundUp(static_cast<std::size_t>(bytes_), pageBytes());
    const std::size_t hugeLength = length / hugePageBytes * hugePageBytes;
    if (hugePages && hugeLength > 0)
        mapAligned(length, hugeLength);
    else
        mapPlain(length);
    commitWhite(data_, static_cast<std::size_t>(bytes_), hugePages ? hugeLength : 0);
    uniform_ = 0xFF;
}

LinuxBitmap::~LinuxBitmap() {
    if (mapping_ != nullptr)
        ::munmap(mapping_, mappingLength_);
}

void LinuxBitmap::fillRect(std::int64_t left, std::int64_t top, std::int64_t right,
                           std::int64_t bottom, std::uint8_t value) {
    left = std::max<std::int64_t>(left, 0);
    top = std::max<std::int64_t>(top, 0);
    right = std::min(right, width_);
    bottom = std::min(bottom, height_);
    if (data_ == nullptr || left >= right || top >= bottom)
        return;
    const bool whole = left == 0 && top == 0 && right == width_ && bottom == height_;
    if (whole && uniform_ == value)
        return; // already every byte that value: writing it again changes nothing
    const std::uint64_t d = static_cast<std::uint64_t>(depth_);
    const std::uint64_t w = static_cast<std::uint64_t>(width_);
    if (left == 0 && right == width_) {
        // Whole rows lie end to end: one span.
        fillBits(static_cast<std::uint64_t>(top) * w * d,
                 static_cast<std::uint64_t>(bottom) * w * d, value);
    } else {
        const std::size_t rows = static_cast<std::size_t>(bottom - top);
        const std::uint64_t rowBits = static_cast<std::uint64_t>(right - left) * d;
        const std::size_t rowsPerGrain = std::max<std::size_t>(1, kFillGrainBytes * 8 / rowBits);
        parallelRanges(rows, rowsPerGrain, fillThreadCount(rows * rowBits / 8),
                       [&](std::size_t begin, std::size_t end) {
                           for (std::size_t r = begin; r < end; ++r) {
                               const std::uint64_t y = static_cast<std::uint64_t>(top) + r;
                               const std::uint64_t first =
                                   (y * w + static_cast<std::uint64_t>(left)) * d;
                               writeBits(first, first + rowBits, value);
                           }
                       });
    }
    if (whole)
        uniform_ = value;
    else if (uniform_ != value)
        uniform_.reset();
}

void LinuxBitmap::mapPlain(std::size_t length) {
    void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw OutOfResources();
    mapping_ = p;
    mappingLength_ = length;
    data_ = static_cast<std::uint8_t*>(p);
}

// A mapping whose start lies on a huge-page boundary, so the kernel can back it with whole
// huge pages from the first byte; the tail past the last whole huge page stays small pages,
// so the bitmap commits no more than its own size.
void LinuxBitmap::mapAligned(std::size_t length, std::size_t hugeLength) {
    const std::size_t reserved = length + hugePageBytes;
    void* p = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw OutOfResources();
    const std::uintptr_t raw = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t aligned = roundUp(raw, hugePageBytes);
    if (aligned > raw)
        ::munmap(p, aligned - raw);
    const std::size_t tail = raw + reserved - (aligned + length);
    if (tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + length), tail);
    mapping_ = reinterpret_cast<void*>(aligned);
    mappingLength_ = length;
    data_ = static_cast<std::uint8_t*>(mapping_);
    // Advice only: where it is not taken the mapping works on small pages.
    ::madvise(mapping_, hugeLength, MADV_HUGEPAGE);
}

// Writes the value's bits over [firstBit, endBit), the bits of each byte from the most
// significant down, keeping the other bits of bytes cut by the span's ends.
void LinuxBitmap::writeBits(std::uint64_t firstBit, std::uint64_t endBit, std::uint8_t value) {
    std::uint64_t firstByte = firstBit / 8;
    const std::uint64_t endByte = endBit / 8;
    const unsigned headBits = static_cast<unsigned>(firstBit % 8);
    const unsigned tailBits = static_cast<unsigned>(endBit % 8);
    if (firstByte == endByte) { // the span lies within one byte
        const std::uint8_t mask =
            static_cast<std::uint8_t>((0xFFu >> headBits) & (0xFFu << (8 - tailBits)));
        merge(firstByte, mask, value);
        return;
    }
    if (headBits != 0) {
        merge(firstByte, static_cast<std::uint8_t>(0xFFu >> headBits), value);
        ++firstByte;
    }
    std::memset(data_ + firstByte, value, endByte - firstByte);
    if (tailBits != 0)
        merge(endByte, static_cast<std::uint8_t>(0xFFu << (8 - tailBits)), value);
}

// As writeBits, with the whole bytes in between spread over the fill threads.
void LinuxBitmap::fillBits(std::uint64_t firstBit, std::uint64_t endBit, std::uint8_t value) {
    const std::uint64_t firstWhole = (firstBit + 7) / 8;
    const std::uint64_t endWhole = endBit / 8;
    if (endWhole <= firstWhole) {
        writeBits(firstBit, endBit, value);
        return;
    }
    if (firstBit % 8 != 0)
        writeBits(firstBit, firstWhole * 8, value);
    fillBytes(data_ + firstWhole, endWhole - firstWhole, value);
    if (endBit % 8 != 0)
        writeBits(endWhole * 8, endBit, value);
}

void LinuxBitmap::merge(std::uint64_t byte, std::uint8_t mask, std::uint8_t value) {
    data_[byte] = static_cast<std::uint8_t>((data_[byte] & ~mask) | (value & mask));
}

std::optional<std::uint64_t> packedBitmapBytes(std::int64_t width, std::int64_t height, int depth) {
    if (width < 0 || height < 0 || depth < 1)
        return std::nullopt;
    std::uint64_t bits = 0;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(width),
                               static_cast<std::uint64_t>(height), &bits) ||
        __builtin_mul_overflow(bits, static_cast<std::uint64_t>(depth), &bits))
        return std::nullopt;
    return bits / 8 + (bits % 8 != 0 ? 1 : 0);
}

bool parseHugePagesOffered(std::string_view text) {
    return text.find("[always]") != std::string_view::npos ||
           text.find("[madvise]") != std::string_view::npos;
}

LinuxBitmapFactory::LinuxBitmapFactory(std::string root, HugePages hugePages)
    : budget_(root), hugePagesOffered_(hugePages == HugePages::Always &&
                                       readHugePagesOffered(root == "/" ? "" : root)) {}

std::unique_ptr<Bitmap> LinuxBitmapFactory::create(std::int64_t width, std::int64_t height,
                                                   int depth) {
    const std::optional<std::uint64_t> bytes = packedBitmapBytes(width, height, depth);
    if (!bytes)
        throw OutOfResources();
    if (*bytes > 0 && !fits(*bytes))
        throw OutOfResources();
    return std::make_unique<LinuxBitmap>(width, height, depth, *bytes, hugePagesOffered_);
}

bool LinuxBitmapFactory::fits(std::uint64_t bytes) {
    return bytes <= budget_.budgetBytes();
}

} // namespace quorvin
