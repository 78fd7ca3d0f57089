// The Linux ballast bitmaps: their size rule, their pixels, and the memory they really hold.
#include "platform/errors.h"
#include "platform/linux/file_reads.h"
#include "platform/linux/linux_bitmaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace quorvin;

namespace {

constexpr std::int64_t MiB = 1024 * 1024;

std::int64_t procKiB(const char* file, const char* field) {
    char buffer[16384];
    const std::optional<std::size_t> n = readSmallFile(file, buffer, sizeof buffer - 1);
    if (!n)
        return -1;
    buffer[*n] = '\0';
    const char* at = std::strstr(buffer, field);
    return at ? std::strtoll(at + std::strlen(field), nullptr, 10) : -1;
}
std::int64_t rssAnonKiB() {
    return procKiB("/proc/self/status", "RssAnon:");
}
std::int64_t hugeKiB() {
    return procKiB("/proc/self/smaps_rollup", "AnonHugePages:");
}

std::string tree(const char* name) {
    return std::string(QUORVIN_TEST_DATA_DIR) + "/cgroup/" + name;
}

const LinuxBitmap& asLinux(const std::unique_ptr<Bitmap>& b) {
    return dynamic_cast<const LinuxBitmap&>(*b);
}

std::vector<std::uint8_t> bytesOf(const std::unique_ptr<Bitmap>& b) {
    const std::span<const std::uint8_t> p = asLinux(b).pixels();
    return {p.begin(), p.end()};
}

bool allBytes(const std::unique_ptr<Bitmap>& b, std::uint8_t value) {
    const std::span<const std::uint8_t> p = asLinux(b).pixels();
    return std::all_of(p.begin(), p.end(), [value](std::uint8_t x) { return x == value; });
}

} // namespace

TEST(LinuxBitmaps, BytesFollowWidthTimesHeightTimesDepthOverEight) {
    struct Row {
        const char* why;
        std::int64_t w, h;
        int d;
        std::optional<std::uint64_t> bytes;
    };
    const Row rows[] = {
        {"a one-megabyte strip at depth 32", 1024, 256, 32, 1048576},
        {"a tenth at depth 8", 7168, 103, 8, 738304},
        {"depth 24 rounds the megabyte down", 1024, 341, 24, 1047552},
        {"a depth below a byte rounds up", 3, 3, 1, 2},
        {"four bits per pixel", 3, 1, 4, 2},
        {"no width holds nothing", 0, 8192, 32, 0},
        {"no height holds nothing", 9216, 0, 32, 0},
        {"widths beyond 16 bits are plain numbers", 418816, 256, 32, 428867584},
        {"a negative width is refused", -1, 10, 8, std::nullopt},
        {"a depth of 0 is refused", 10, 10, 0, std::nullopt},
        {"a product past 64 bits is refused", INT64_MAX, 3, 8, std::nullopt},
    };
    for (const Row& r : rows)
        EXPECT_EQ(packedBitmapBytes(r.w, r.h, r.d), r.bytes) << r.why;
}

TEST(LinuxBitmaps, HugePagesOfferedByTheKernelSetting) {
    EXPECT_TRUE(parseHugePagesOffered("always [madvise] never\n"));
    EXPECT_TRUE(parseHugePagesOffered("[always] madvise never\n"));
    EXPECT_FALSE(parseHugePagesOffered("always madvise [never]\n"));
    EXPECT_FALSE(parseHugePagesOffered(""));
}

TEST(LinuxBitmaps, FillRectWritesExactlyTheClippedRectangle) {
    LinuxBitmapFactory factory;
    {
        // 8 x 2 at one bit: pixels 2..4 of row 0 are bits 2..4 from the top of byte 0.
        auto b = factory.create(8, 2, 1);
        EXPECT_EQ(bytesOf(b), (std::vector<std::uint8_t>{0xFF, 0xFF})) << "made white";
        b->fillRect(2, 0, 5, 1, 0x00);
        EXPECT_EQ(bytesOf(b), (std::vector<std::uint8_t>{0xC7, 0xFF}));
    }
    {
        // 4 x 2 at four bits: pixels 1 and 2 of row 1 are nibbles 5 and 6.
        auto b = factory.create(4, 2, 4);
        b->fillRect(1, 1, 3, 2, 0x00);
        EXPECT_EQ(bytesOf(b), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xF0, 0x0F}));
    }
    {
        // 3 x 3 at 32 bits: only the middle pixel, bytes 16..19.
        auto b = factory.create(3, 3, 32);
        b->fillRect(1, 1, 2, 2, 0x12);
        std::vector<std::uint8_t> want(36, 0xFF);
        std::fill(want.begin() + 16, want.begin() + 20, 0x12);
        EXPECT_EQ(bytesOf(b), want);

        b->fillRect(2, 2, 1, 3, 0x00); // right before left: nothing
        b->fillRect(0, 5, 3, 9, 0x00); // below the bitmap: nothing
        EXPECT_EQ(bytesOf(b), want);

        b->fillRect(-5, -5, 100, 100, 0x00); // clipped to the whole bitmap
        EXPECT_TRUE(allBytes(b, 0x00));
    }
    {
        // Rows end to end at 3 pixels of one bit: rows 1..2 are bits 3..8.
        auto b = factory.create(3, 3, 1);
        b->fillRect(0, 1, 3, 3, 0x00);
        EXPECT_EQ(bytesOf(b), (std::vector<std::uint8_t>{0xE0, 0x7F}));
    }
}

TEST(LinuxBitmaps, WholeFillAfterAPartialOneWritesAgain) {
    // A whole fill may be skipped only while the bitmap is still uniformly that value.
    LinuxBitmapFactory factory;
    auto b = factory.create(64, 64, 8);
    b->fillRect(10, 10, 11, 11, 0x00);
    b->fillRect(0, 0, 64, 64, 0xFF);
    EXPECT_TRUE(allBytes(b, 0xFF));
    b->fillRect(0, 0, 64, 64, 0x55);
    b->fillRect(0, 0, 64, 64, 0xFF);
    EXPECT_TRUE(allBytes(b, 0xFF));
}

TEST(LinuxBitmaps, LargeFillsOnSeveralThreadsWriteEveryByte) {
    // 24 MiB: above the size where the fill is shared out among threads.
    LinuxBitmapFactory factory;
    const std::int64_t w = 6 * 1024, h = 1024;
    auto b = factory.create(w, h, 32);
    EXPECT_TRUE(allBytes(b, 0xFF));
    b->fillRect(0, 0, w, h, 0x00);
    EXPECT_TRUE(allBytes(b, 0x00));

    // Columns 1..w-2 of every row: each row keeps its first and last pixel.
    b->fillRect(1, 0, w - 1, h, 0xAB);
    const std::span<const std::uint8_t> p = asLinux(b).pixels();
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    bool rowsRight = true;
    for (std::size_t y = 0; y < static_cast<std::size_t>(h) && rowsRight; ++y) {
        const std::uint8_t* r = p.data() + y * row;
        rowsRight = std::all_of(r, r + 4, [](std::uint8_t x) { return x == 0; }) &&
                    std::all_of(r + 4, r + row - 4, [](std::uint8_t x) { return x == 0xAB; }) &&
                    std::all_of(r + row - 4, r + row, [](std::uint8_t x) { return x == 0; });
    }
    EXPECT_TRUE(rowsRight);
}

TEST(LinuxBitmaps, HoldsItsMemoryUntilDestroyed) {
    for (const HugePages pages : {HugePages::Always, HugePages::Never}) {
        LinuxBitmapFactory factory("/", pages);
        const std::int64_t before = rssAnonKiB();
        const std::int64_t hugeBefore = hugeKiB();
        auto b = factory.create(1024, 256 * 96, 32); // 96 MiB
        const std::int64_t held = rssAnonKiB() - before;
        const std::int64_t huge = hugeKiB() - hugeBefore;
        EXPECT_GE(held, 95 * 1024) << "every page committed";
        EXPECT_LE(held, 100 * 1024);
        if (pages == HugePages::Never || !factory.hugePagesOffered())
            EXPECT_EQ(huge, 0);
        else
            EXPECT_GE(huge, 48 * 1024) << "huge pages offered but not used";
        b.reset();
        EXPECT_LE(rssAnonKiB() - before, 2 * 1024) << "given back at once";
    }
}

TEST(LinuxBitmaps, RefusesWhatTheBudgetCannotHoldAndHoldsNothing) {
    LinuxBitmapFactory factory;
    const std::int64_t before = rssAnonKiB();
    EXPECT_THROW(factory.create(1 << 20, 1 << 20, 32), OutOfResources); // 4 TiB
    EXPECT_THROW(factory.create(-1024, 256, 32), OutOfResources);
    EXPECT_THROW(factory.create(1024, 256, 0), OutOfResources);
    EXPECT_THROW(factory.create(INT64_MAX, INT64_MAX, 32), OutOfResources);
    EXPECT_FALSE(factory.fits(std::uint64_t{1} << 42));
    EXPECT_TRUE(factory.fits(MiB));
    EXPECT_LE(rssAnonKiB() - before, 1024);

    // The v1 tree leaves 380 MiB under its parent's limit.
    LinuxBitmapFactory limited(tree("v1_nested"));
    EXPECT_TRUE(limited.fits(380 * MiB));
    EXPECT_FALSE(limited.fits(380 * MiB + 1));
    EXPECT_THROW(limited.create(1024, 256 * 381, 32), OutOfResources);
    EXPECT_NO_THROW(limited.create(1024, 256, 32));

    // With no figures to go by, only bitmaps that hold nothing are made.
    LinuxBitmapFactory blind(tree("missing"));
    EXPECT_THROW(blind.create(1, 1, 8), OutOfResources);
    auto empty = blind.create(0, 8192, 32);
    EXPECT_EQ(empty->width(), 0);
    EXPECT_EQ(empty->height(), 8192);
    empty->fillRect(0, 0, 0, 8192, 0xFF); // draws on nothing
}
