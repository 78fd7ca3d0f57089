/*
 * Hands out bitmaps that store no pixels and logs their creation, fills and release in the
 * factory, with the bytes held now and at the peak. Each bitmap reports through a reference, even
 * from its destructor, so the factory must outlive it.
 */
#include "support/fake_bitmaps.h"

#include <algorithm>

namespace quorvin::test {

namespace {
class FakeBitmap : public Bitmap {
public:
    FakeBitmap(FakeBitmapFactory& f, int number, std::int64_t w, std::int64_t h, std::int64_t bytes)
        : f_(f), number_(number), w_(w), h_(h), bytes_(bytes) {
        f_.heldBytes += bytes_;
        f_.peakBytes = std::max(f_.peakBytes, f_.heldBytes);
        f_.events.push_back("make " + std::to_string(number_));
    }
    ~FakeBitmap() override {
        f_.heldBytes -= bytes_;
        ++f_.released;
        f_.events.push_back("free " + std::to_string(number_));
    }
    std::int64_t width() const override { return w_; }
    std::int64_t height() const override { return h_; }
    void fillRect(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
                  std::uint8_t value) override {
        f_.fills.push_back({number_, left, top, right, bottom, value});
        f_.events.push_back("fill " + std::to_string(number_));
    }

private:
    FakeBitmapFactory& f_;
    int number_;
    std::int64_t w_, h_, bytes_;
};
} // namespace

std::unique_ptr<Bitmap> FakeBitmapFactory::create(std::int64_t width, std::int64_t height,
                                                  int depth) {
    made.push_back({width, height, depth});
    const int number = static_cast<int>(made.size());
    // The request is already recorded, so a refused one still uses up its number; numbers start at
    // 1, so 0 refuses none.
    if (refuseAt != 0 && number == refuseAt)
        throw OutOfResources();
    // Size without row padding: 10 by 10 at depth 24 counts 300 bytes.
    return std::make_unique<FakeBitmap>(*this, number, width, height, width * height * depth / 8);
}

void FakeBitmapFactory::clearRecords() {
    made.clear();
    fills.clear();
    events.clear();
    fitsAsked.clear();
    // Bitmaps still alive keep counting, so the peak restarts from what they hold, not from 0.
    peakBytes = heldBytes;
    released = 0;
}

} // namespace quorvin::test
