#include "support/fake_bitmaps.h"

#include <algorithm>

namespace quorvin::test {

namespace {
class FakeBitmap : public Bitmap {
public:
    FakeBitmap(FakeBitmapFactory& f, std::int64_t w, std::int64_t h, std::int64_t bytes)
        : f_(f), w_(w), h_(h), bytes_(bytes) {
        f_.heldBytes += bytes_;
        f_.peakBytes = std::max(f_.peakBytes, f_.heldBytes);
    }
    ~FakeBitmap() override {
        f_.heldBytes -= bytes_;
        ++f_.released;
    }
    std::int64_t width() const override { return w_; }
    std::int64_t height() const override { return h_; }
    void fillRect(std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::uint8_t) override {}

private:
    FakeBitmapFactory& f_;
    std::int64_t w_, h_, bytes_;
};
} // namespace

std::unique_ptr<Bitmap> FakeBitmapFactory::create(std::int64_t width, std::int64_t height,
                                                  int depth) {
    made.push_back({width, height, depth});
    if (refuseAt != 0 && static_cast<int>(made.size()) == refuseAt)
        throw OutOfResources();
    return std::make_unique<FakeBitmap>(*this, width, height, width * height * depth / 8);
}

} // namespace quorvin::test
