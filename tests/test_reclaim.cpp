/*
 * Follows a reclaim from the rounding of bitmap heights, through the plan for twelve images, to
 * whole clicks on the main form. A click reads the target from two captions, takes the depth from
 * the display, asks once whether the whole amount fits, then makes and fills all twelve bitmaps
 * before releasing them and announcing a record. The fake bitmap factory logs each step and counts
 * the bytes held, and the tests judge a run by those logs. Its logs and its refusal setting carry
 * over from run to run, so a test that clicks twice must clear them or allow for them. The last
 * tests use one image control without the form.
 */
#include "memory/reclaim.h"
#include "memory/reclaim_handlers.h"
#include "support/test_platform.h"

#include <gtest/gtest.h>
#include <limits>

using namespace quorvin;
using namespace quorvin::test;

namespace {

using Made = FakeBitmapFactory::Made;

// The ties are 824 / 16 = 51.5, which goes up to 52, and 5 / 2 = 2.5, which goes down to 2. Plain
// rounding up at a half would give 3 for the second.
TEST(RoundHalfToEven, TiesGoToTheEvenNeighbour) {
    struct Case {
        const char* why;
        std::int64_t n, d, expected;
    } const cases[] = {
        {"exact", 8192, 8, 1024},
        {"below a half rounds down", 8192, 24, 341},
        {"above a half rounds up", 824, 32, 26},
        {"a half after an odd quotient goes up", 824, 16, 52},
        {"a half after an even quotient stays", 5, 2, 2},
        {"a half of nothing stays at 0", 1, 2, 0},
        {"a depth past 16,384 gives no rows", 8192, 16385, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(roundHalfToEven(c.n, c.d), c.expected) << c.why;
}

// What one megabyte and one tenth come to at each depth: the heights round to the even
// neighbour, so some depths hold a little more or less than the amount asked for.
TEST(ReclaimPlan, StripsAcrossDepths) {
    // A strip is 1024 pixels wide, so its bytes are 1024 * height * depth / 8. At 24 bits the
    // height 8192 / 24 rounds to 341 and a megabyte comes to 1,047,552 bytes, 1,024 short. At 16
    // bits a tenth has 52 rows and comes to 106,496.
    struct Case {
        std::int64_t depth, h1, h2, bytesPerMB, bytesPerTenth;
    } const cases[] = {
        {1, 8192, 824, 1'048'576, 105'472}, {4, 2048, 206, 1'048'576, 105'472},
        {8, 1024, 103, 1'048'576, 105'472}, {16, 512, 52, 1'048'576, 106'496},
        {24, 341, 34, 1'047'552, 104'448},  {32, 256, 26, 1'048'576, 106'496},
    };
    for (const auto& c : cases) {
        const auto mb = reclaimPlan(1, 0, c.depth);
        const auto tenth = reclaimPlan(0, 1, c.depth);
        ASSERT_TRUE(mb && tenth) << c.depth;
        // One megabyte leaves the first ten images with no width, yet they still get the full
        // height.
        EXPECT_EQ(mb->images[0].height, c.h1) << c.depth;
        EXPECT_EQ(mb->images[10].height, c.h1) << c.depth;
        EXPECT_EQ(mb->images[11].height, c.h2) << c.depth;
        EXPECT_EQ(mb->heldBytes(), c.bytesPerMB) << c.depth;
        EXPECT_EQ(tenth->heldBytes(), c.bytesPerTenth) << c.depth;
    }
}

TEST(ReclaimPlan, NoPlanWhenNoBitmapCouldBeMade) {
    struct Case {
        const char* why;
        std::int32_t whole, tenths;
        std::int64_t depth;
    } const cases[] = {
        {"a display without depth", 12, 7, 0},
        {"a negative depth", 12, 7, -8},
        {"a depth no bitmap carries", 1, 0, std::int64_t{1} << 40},
        {"negative megabytes", -12, 7, 8},
        {"a negative tenths digit", 12, -1, 8},
    };
    // An empty plan is how a target is refused; the click turns it into an error message. A depth
    // of 0 must be caught before anything is divided by it.
    for (const auto& c : cases)
        EXPECT_FALSE(reclaimPlan(c.whole, c.tenths, c.depth)) << c.why;
}

// The target splits into 214,748,364 tens, 7 ones and 9 tenths. The width of the first image alone
// is near 220 billion pixels, so widths and byte counts have to be computed in 64 bits.
TEST(ReclaimPlan, LargestThirtyTwoBitTargetStaysInRange) {
    const auto plan = reclaimPlan(std::numeric_limits<std::int32_t>::max(), 9, 1);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->images[0].width, std::int64_t{214'748'364} * 1024);
    EXPECT_EQ(plan->heldBytes(), std::int64_t{2'147'483'647} * 1'048'576 + 9 * 105'472);
}

// A TestApp whose clicks on "&Free Now!" go through the guard, as a user's do.
struct Engine {
    TestApp app;
    // Refers into app, so it must stay declared after it: members are initialised in the order of
    // their declaration.
    FakeBitmapFactory& bitmaps = app.p.bitmaps;
    void setDepth(int planes, int bits) {
        app.p.display.planeCount = planes;
        app.p.display.bits = bits;
    }
    // The captions are the real input of a run, and as plain text they can also hold something
    // that is no number.
    void setTarget(const QString& whole, const QString& tenths) {
        app.form1->Label10->SetCaption(whole);
        app.form1->Label11->SetCaption(tenths);
    }
    void click() {
        // The guard turns an exception from the click into an error box, which errors() then
        // lists.
        app.form1->guard([this] { app.form1->Button1->Click(); });
    }
    QStringList errors() const { return app.p.errorBox.texts(); }
    bool anyPicture() {
        // Images are numbered from 1, while the factory's lists start at 0, so Image(11) matches
        // made[10].
        for (int n = 1; n <= 12; ++n)
            if (app.form3->Image(n).HasPicture())
                return true;
        return false;
    }
};

// Each row runs the whole click: captions read, depth taken from the display, twelve bitmaps
// made at their sizes, the whole target held at once, everything given back.
TEST(Reclaim, SizesAndPeakForTargetsAndDepths) {
    // The tens digit and above set the width of each of the first ten images, the ones digit image
    // 11 and the tenths digit image 12, at 1024 pixels per step. 12.7 gives 1024, 2048 and 7168.
    // At 8 bits that is 12 * 1,048,576 + 7 * 105,472 = 13,321,216 bytes.
    struct Case {
        const char* target;
        int depth;
        std::int64_t first10Width, image11Width, image12Width, peakBytes;
    } const cases[] = {
        {"12.7", 4, 1024, 2048, 7168, 13'321'216},
        {"12.7", 8, 1024, 2048, 7168, 13'321'216},
        {"12.7", 16, 1024, 2048, 7168, 13'328'384},
        {"12.7", 24, 1024, 2048, 7168, 13'301'760},
        {"5.3", 4, 0, 5120, 3072, 5'559'296},
        {"5.3", 8, 0, 5120, 3072, 5'559'296},
        {"5.3", 16, 0, 5120, 3072, 5'562'368},
        {"5.3", 24, 0, 5120, 3072, 5'551'104},
        {"100.0", 4, 10240, 0, 0, 104'857'600},
        {"100.0", 8, 10240, 0, 0, 104'857'600},
        {"100.0", 16, 10240, 0, 0, 104'857'600},
        {"100.0", 24, 10240, 0, 0, 104'755'200},
        {"0.0", 8, 0, 0, 0, 0},
        {"0.5", 8, 0, 0, 5120, 527'360},
        {"9.9", 8, 0, 9216, 9216, 9'437'184 + 9 * 105'472},
        {"10.0", 8, 1024, 0, 0, 10'485'760},
        {"0.1", 16, 0, 0, 1024, 106'496},
        {"1.0", 24, 0, 1024, 0, 1'047'552},
        {"1.1", 32, 0, 1024, 1024, 1'048'576 + 106'496},
        {"319.9", 8, 31744, 9216, 9216, std::int64_t{319} * 1'048'576 + 9 * 105'472},
        // Past 32,767 pixels the same split simply goes on, in 64 bits.
        {"320.0", 8, 32768, 0, 0, std::int64_t{320} * 1'048'576},
        {"4096.3", 32, 418'816, 6144, 3072, std::int64_t{4096} * 1'048'576 + 3 * 106'496},
    };
    for (const auto& c : cases) {
        // A fresh engine for each row keeps the peak and the logs of one row out of the next.
        Engine e;
        e.setDepth(1, c.depth);
        const QString t = QString::fromLatin1(c.target);
        e.setTarget(t.section('.', 0, 0), t.section('.', 1, 1));
        e.click();
        const std::string row = std::string(c.target) + " at " + std::to_string(c.depth);
        EXPECT_TRUE(e.errors().isEmpty()) << row;
        // Images without width are made too, so even a target of 0.0 counts twelve.
        ASSERT_EQ(e.bitmaps.made.size(), 12u) << row;
        const std::int64_t h1 = roundHalfToEven(8192, c.depth);
        const std::int64_t h2 = roundHalfToEven(824, c.depth);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(e.bitmaps.made[i], (Made{c.first10Width, h1, c.depth})) << row << " #" << i;
        EXPECT_EQ(e.bitmaps.made[10], (Made{c.image11Width, h1, c.depth})) << row;
        EXPECT_EQ(e.bitmaps.made[11], (Made{c.image12Width, h2, c.depth})) << row;
        EXPECT_EQ(e.bitmaps.peakBytes, c.peakBytes) << row;
        // The question is asked once and for the whole target, and the amount asked for equals the
        // peak really reached.
        EXPECT_EQ(e.bitmaps.fitsAsked, std::vector<std::uint64_t>{std::uint64_t(c.peakBytes)})
            << row;
        EXPECT_EQ(e.bitmaps.heldBytes, 0) << row;
        EXPECT_FALSE(e.anyPicture()) << row;
    }
}

TEST(Reclaim, FillsEachImageCompletelyBeforeReleasingAny) {
    Engine e;
    e.setTarget("12", "7");
    e.click();

    std::vector<std::string> expected;
    // Making and filling alternate, and the first release follows the twelfth fill. Releasing any
    // image earlier would lower the peak below the target.
    for (int n = 1; n <= 12; ++n) {
        expected.push_back("make " + std::to_string(n));
        expected.push_back("fill " + std::to_string(n));
    }
    for (int n = 1; n <= 12; ++n)
        expected.push_back("free " + std::to_string(n));
    EXPECT_EQ(e.bitmaps.events, expected);

    // The rectangle is the control's size read back, painted white.
    ASSERT_EQ(e.bitmaps.fills.size(), 12u);
    // The values are the image number, the left and top corner, the size and the fill byte. At the
    // default depth of 8 the heights are 8192 / 8 = 1024 and 824 / 8 = 103.
    EXPECT_EQ(e.bitmaps.fills[0], (FakeBitmapFactory::Fill{1, 0, 0, 1024, 1024, 0xFF}));
    EXPECT_EQ(e.bitmaps.fills[10], (FakeBitmapFactory::Fill{11, 0, 0, 2048, 1024, 0xFF}));
    EXPECT_EQ(e.bitmaps.fills[11], (FakeBitmapFactory::Fill{12, 0, 0, 7168, 103, 0xFF}));

    // The controls keep the last sizes they were given; their pictures are empty.
    for (int n = 1; n <= 10; ++n) {
        EXPECT_EQ(e.app.form3->Image(n).Width(), 1024);
        EXPECT_EQ(e.app.form3->Image(n).Height(), 1024);
    }
    EXPECT_EQ(e.app.form3->Image(11).Width(), 2048);
    EXPECT_EQ(e.app.form3->Image(12).Width(), 7168);
    EXPECT_EQ(e.app.form3->Image(12).Height(), 103);
    EXPECT_FALSE(e.anyPicture());

    // The next run makes new bitmaps at its own sizes.
    e.bitmaps.clearRecords();
    e.setTarget("0", "5");
    e.click();
    ASSERT_EQ(e.bitmaps.made.size(), 12u);
    EXPECT_EQ(e.bitmaps.made[0], (Made{0, 1024, 8}));
    EXPECT_EQ(e.bitmaps.made[11], (Made{5120, 103, 8}));
    EXPECT_EQ(e.bitmaps.peakBytes, 527'360);
}

TEST(Reclaim, DepthIsPlanesTimesBitsReadOnEveryRun) {
    Engine e;
    e.setTarget("1", "0");
    // Four planes of one bit make the same depth as one plane of four bits. The height is then
    // 8192 / 4 = 2048, and 256 after the change to 32 bits, with one megabyte held either way.
    e.setDepth(4, 1);
    EXPECT_EQ(ScreenBitsPerPixel(*e.app.form1), 4);
    e.click();
    EXPECT_EQ(e.bitmaps.made[10], (Made{1024, 2048, 4}));

    e.bitmaps.clearRecords();
    e.setDepth(1, 32);
    e.click();
    EXPECT_EQ(e.bitmaps.made[10], (Made{1024, 256, 32}));
    EXPECT_EQ(e.bitmaps.peakBytes, 1'048'576);
}

TEST(Reclaim, CaptionErrorsComeBeforeAnyAllocation) {
    struct Case {
        const char* whole;
        const char* tenths;
        const char* message;
    } const cases[] = {
        {"12a", "7", "'12a' is not a valid integer value."},
        {"12", "", "'' is not a valid integer value."},
        {"x", "y", "'x' is not a valid integer value."}, // whole megabytes are read first
        {"12", "7 ", "'7 ' is not a valid integer value."},
    };
    for (const auto& c : cases) {
        Engine e;
        e.setTarget(QString::fromLatin1(c.whole), QString::fromLatin1(c.tenths));
        e.click();
        EXPECT_EQ(e.errors(), QStringList{QString::fromLatin1(c.message)}) << c.whole;
        EXPECT_TRUE(e.bitmaps.made.empty()) << c.whole;
        // The captions are converted before the system is even asked whether the amount fits.
        EXPECT_TRUE(e.bitmaps.fitsAsked.empty()) << c.whole;
    }
}

TEST(Reclaim, TargetsThatCannotBeHeldAreRefusedBeforeAnyBitmap) {
    struct Case {
        const char* why;
        const char* whole;
        int depth;
        // What the factory answers when asked whether the amount fits. The other two rows are
        // refused although the answer would be yes. "-3" converts as a valid integer, so its
        // refusal comes from the plan and not from the caption. All three end in the same message.
        bool fits;
    } const cases[] = {
        {"more than the system can commit", "12", 8, false},
        {"a display reporting no depth", "12", 0, true},
        {"a negative target from a settings file", "-3", 8, true},
    };
    for (const auto& c : cases) {
        Engine e;
        e.bitmaps.fitsAnswer = c.fits;
        e.setDepth(1, c.depth);
        e.setTarget(QString::fromLatin1(c.whole), "7");
        e.click();
        EXPECT_EQ(e.errors(), QStringList{"Out of system resources."}) << c.why;
        EXPECT_TRUE(e.bitmaps.made.empty()) << c.why;
    }
}

TEST(Reclaim, RefusedBitmapReleasesEverythingAndTheNextRunWorks) {
    Engine e;
    e.setTarget("12", "7");
    // The refused fourth attempt is logged in made but holds nothing. Three images of one megabyte
    // each were held by then, which explains the peak and the count of releases.
    e.bitmaps.refuseAt = 4;
    e.click();
    EXPECT_EQ(e.errors(), QStringList{"Out of system resources."});
    EXPECT_EQ(e.bitmaps.made.size(), 4u);
    EXPECT_EQ(e.bitmaps.peakBytes, 3 * 1'048'576);
    EXPECT_EQ(e.bitmaps.heldBytes, 0);
    EXPECT_EQ(e.bitmaps.released, 3);
    EXPECT_FALSE(e.anyPicture());

    // Zero means that no bitmap is refused.
    e.bitmaps.refuseAt = 0;
    e.bitmaps.clearRecords();
    e.click();
    // This is still the error of the first run; clearing the factory's records leaves the error
    // boxes alone.
    EXPECT_EQ(e.errors().size(), 1);
    EXPECT_EQ(e.bitmaps.made.size(), 12u);
    EXPECT_EQ(e.bitmaps.peakBytes, 13'321'216);
    EXPECT_EQ(e.bitmaps.heldBytes, 0);
}

TEST(Reclaim, WorksAfterTheAboutWindowIsClosed) {
    Engine e;
    e.app.form3->show();
    // This button closes the window that owns the images. Closing only hides it, so a later run
    // still finds them.
    e.app.form3->Button1->Click();
    EXPECT_FALSE(e.app.form3->isVisible());
    e.setTarget("5", "3");
    e.click();
    EXPECT_TRUE(e.errors().isEmpty());
    EXPECT_EQ(e.bitmaps.peakBytes, 5'559'296);
    EXPECT_EQ(e.bitmaps.heldBytes, 0);
}

TEST(Reclaim, NothingToFillBeforeTheAboutWindowExists) {
    // Before the start the main form exists but the window with the images does not. The handler
    // is called directly, without the guard, so an exception would reach the test.
    TestApp app(false);
    app.form1->Label10->SetCaption("12");
    EXPECT_NO_THROW(app.form1->Button1Click());
    EXPECT_TRUE(app.p.bitmaps.made.empty());
}

// The record a finished reclaim announces: the figures just before and once the memory is back,
// read from the memory manager and nowhere else; a run that fails announces nothing.
TEST(Reclaim, AnnouncesWhatEachFinishedRunDid) {
    Engine e;
    std::vector<ReclaimRecord> records;
    QObject::connect(e.app.form1.get(), &TForm1::reclaimed,
                     [&](const ReclaimRecord& r) { records.push_back(r); });
    const MemorySnapshot before{1'000'000, 200'000, 4'000};
    const MemorySnapshot after{1'900'000, 1'100'000, 3'000};

    e.setTarget("5", "3");
    // Snapshots are taken from the front, so the first is the state before the run and the second
    // the state after the release.
    e.app.p.memory.snapshotQueue = {before, after};
    e.click();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].before, before);
    EXPECT_EQ(records[0].after, after);
    EXPECT_EQ(records[0].peakBytes, e.bitmaps.peakBytes);
    // The amount asked for is 5.3 MB exactly, cut to 5,557,452 bytes. The peak is 5,559,296,
    // because heights are rounded to whole rows, so the record carries both.
    EXPECT_EQ(records[0].askedBytes, 53 * 1024 * 1024 / 10);
    EXPECT_GE(records[0].elapsedMicros, 0);
    EXPECT_TRUE(e.app.p.memory.snapshotQueue.empty()) << "one snapshot on each side";

    // Automatic runs go through the same click.
    e.app.form1->Label12->SetCaption("999");
    e.app.form1->guard([&] { e.app.form1->LevelTrigger(1024); });
    EXPECT_EQ(records.size(), 2u);

    // Failed runs: a refused target, a bitmap refused half way, a caption that is no number.
    const int snapshotsBefore = e.app.p.memory.snapshots;
    e.bitmaps.fitsAnswer = false;
    e.click();
    e.bitmaps.fitsAnswer = true;
    // The factory counts attempts across runs and the records were not cleared. Two full runs made
    // 24, so this refuses the third bitmap of the coming run.
    e.bitmaps.refuseAt = static_cast<int>(e.bitmaps.made.size()) + 3;
    e.click();
    e.bitmaps.refuseAt = 0;
    e.setTarget("x", "3");
    e.click();
    EXPECT_EQ(e.errors().size(), 3) << e.errors().join('|').toStdString();
    EXPECT_EQ(records.size(), 2u);
    // Three runs failed but at most two snapshots were taken: no failed run reads the figures
    // afterwards, and not all of them get as far as the first reading.
    EXPECT_LE(e.app.p.memory.snapshots - snapshotsBefore, 2)
        << "only the figures before each failed run";

    // The figures may be unreadable; the run is still announced.
    e.setTarget("1", "0");
    e.app.p.memory.snapshotQueue = {std::nullopt, std::nullopt};
    e.click();
    ASSERT_EQ(records.size(), 3u);
    // Unreadable figures are passed on as absent, not as zeros.
    EXPECT_FALSE(records[2].before || records[2].after);
}

TEST(TImage, HeldBitmapIsNotResizedWithTheControl) {
    FakeBitmapFactory factory;
    TImage image(factory);
    image.SetDepth(16);
    // The first use of the canvas makes the bitmap at the control's size of that moment, here the
    // initial 33 by 105. The reference is valid until the picture is cleared and must not be used
    // after that.
    Bitmap& first = image.Canvas();
    EXPECT_EQ(factory.made, std::vector<Made>{(Made{33, 105, 16})});

    image.SetWidth(1024);
    image.SetHeight(512);
    EXPECT_EQ(&image.Canvas(), &first);
    EXPECT_EQ(first.width(), 33);
    EXPECT_EQ(factory.made.size(), 1u);

    // Clearing releases the bitmap, so the next use of the canvas makes a new one at the current
    // size.
    image.ClearPicture();
    EXPECT_EQ(factory.heldBytes, 0);
    EXPECT_EQ(image.Canvas().width(), 1024);
}

TEST(TImage, RefusedBitmapLeavesThePictureEmpty) {
    FakeBitmapFactory factory;
    // Only the first attempt is refused, so the second use of the canvas below succeeds. The
    // failed one must leave no half-made picture behind that would block it.
    factory.refuseAt = 1;
    TImage image(factory);
    EXPECT_THROW(image.Canvas(), OutOfResources);
    EXPECT_FALSE(image.HasPicture());
    EXPECT_EQ(image.Canvas().width(), 33); // a later attempt may succeed
}

} // namespace
