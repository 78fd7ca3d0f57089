#pragma once
// Bitmaps that hold no real memory: the factory records what was made and released, and can be
// told to refuse a chosen bitmap.
#include "platform/bitmaps.h"
#include "platform/errors.h"

#include <vector>

namespace quorvin::test {

class FakeBitmapFactory : public BitmapFactory {
public:
    struct Made {
        std::int64_t width, height;
        int depth;
    };
    std::vector<Made> made;
    std::int64_t heldBytes = 0;
    std::int64_t peakBytes = 0;
    int released = 0;
    int refuseAt = 0; // refuse the n-th create() (1-based), 0: never
    bool fitsAnswer = true;

    std::unique_ptr<Bitmap> create(std::int64_t width, std::int64_t height, int depth) override;
    bool fits(std::uint64_t) override { return fitsAnswer; }
};

} // namespace quorvin::test
