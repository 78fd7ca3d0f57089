// A whole day of ticks on doubles, run in seconds: the timer reclaims once a minute, the level
// trigger on its schedule, every reclaim gives back all it took before the tick ends, and the
// program's own heap does not grow from one hour to the next.
#include "memory/reclaim.h"
#include "settings/settings_file_handlers.h"
#include "support/test_platform.h"

#include <gtest/gtest.h>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
#define QUORVIN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVIN_ASAN 1
#endif
#endif
#ifdef QUORVIN_ASAN
// The sanitizer runtime's own count (GCC ships the runtime without this header).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace quorvin;
using namespace quorvin::test;

namespace {

// Bytes the heap holds for the program right now.
std::int64_t heapInUse() {
#ifdef QUORVIN_ASAN
    return std::int64_t(__sanitizer_get_current_allocated_bytes());
#else
    return std::int64_t(mallinfo2().uordblks);
#endif
}

constexpr int kTicksPerDay = 86'400;
constexpr int kLevelEvery = 600; // the level is undercut once every ten minutes...
constexpr int kLevelAt = 30;     // ...half a minute past the timer's own moments

TEST(Soak, ADayOfTicksReclaimsOnScheduleAndGivesEverythingBack) {
    TestApp app(false);
    auto& p = app.p;
    p.memory.pages = {8000, 16384, 1024}; // 1 KB pages: any free figure can be set exactly
    for (const auto& [ident, value] : {std::pair{"Target_Free_RAM1", "12"},
                                       {"Target_Free_RAM2", "7"},
                                       {"Auto Recover Level1", "4"},
                                       {"Auto Recover Level2", "0"},
                                       {"Auto Recover Timer", "1"}})
        p.profiles.set(kSettingsFile, kSettingsSection, ident, value);
    const TDateTime start = p.clock.value;
    app.start();
    ASSERT_TRUE(p.errorBox.boxes.empty()) << p.errorBox.texts().join('\n').toStdString();

    TForm1& form = *app.form1;
    int tick = 0;
    std::vector<int> reclaimTicks;
    reclaimTicks.reserve(2 * kTicksPerDay / 60);
    form.Button1->OnClick = [&] {
        reclaimTicks.push_back(tick);
        form.Button1Click();
    };
    const std::int64_t planBytes = reclaimPlan(12, 7, 8)->heldBytes();
    std::int64_t heapAfterFirstHour = 0;
    int unreleased = 0, wrongPeak = 0;

    for (tick = 1; tick <= kTicksPerDay; ++tick) {
        // From the start each time rather than by adding a second, so no rounding piles up.
        p.clock.value = start + tick / 86'400.0;
        p.memory.pages.availablePages =
            tick % kLevelEvery == kLevelAt ? 3900 : 5000 + (tick * 37) % 10'000;
        const std::size_t before = reclaimTicks.size();
        app.tick();
        const std::size_t reclaims = reclaimTicks.size() - before;
        unreleased += p.bitmaps.heldBytes != 0;
        wrongPeak += p.bitmaps.peakBytes != (reclaims ? planBytes : 0);
        p.bitmaps.clearRecords();
        if (tick == 3600)
            heapAfterFirstHour = heapInUse();
    }
    const std::int64_t heapGrowth = heapInUse() - heapAfterFirstHour;

    std::vector<int> expected;
    for (int t = 1; t <= kTicksPerDay; ++t) {
        if (t % 60 == 0 || t % kLevelEvery == kLevelAt)
            expected.push_back(t);
    }
    ASSERT_EQ(expected.size(), 1440u + 144u);
    EXPECT_EQ(reclaimTicks, expected);
    EXPECT_EQ(unreleased, 0) << "ticks that ended with ballast still held";
    EXPECT_EQ(wrongPeak, 0) << "ticks whose reclaim did not take the whole target, or took some "
                               "without a reclaim";
    EXPECT_TRUE(p.errorBox.boxes.empty()) << p.errorBox.texts().join('\n').toStdString();
    EXPECT_EQ(p.title.value, QStringLiteral("%1% - %2KB Free")
                                 .arg(p.memory.pages.availablePages * 100 / 16384)
                                 .arg(p.memory.pages.availablePages));
    // A leak of a few bytes per tick over the remaining 23 hours would pass this bound many times.
    EXPECT_LT(heapGrowth, 64 * 1024)
        << "heap grew by " << heapGrowth << " bytes after the first hour";
    RecordProperty("heap_growth_bytes", std::to_string(heapGrowth));
}

} // namespace
