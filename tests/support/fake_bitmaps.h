#pragma once
// Bitmaps that hold no real memory: the factory records what was made, filled and released, and
// can be told to refuse a chosen bitmap or the whole budget.
#include "platform/bitmaps.h"
#include "platform/errors.h"

#include <string>
#include <vector>

namespace quorvin::test {

class FakeBitmapFactory : public BitmapFactory {
public:
    struct Made {
        std::int64_t width, height;
        int depth;
        bool operator==(const Made&) const = default;
    };
    struct Fill {
        int bitmap; // 1-based number of the create() that made it
        std::int64_t left, top, right, bottom;
        std::uint8_t value;
        bool operator==(const Fill&) const = default;
    };
    std::vector<Made> made; // every create() asked for, refused ones included
    std::vector<Fill> fills;
    // What happened in order: "make 3", "fill 3", "free 3" (numbers as in fills).
    std::vector<std::string> events;
    std::vector<std::uint64_t> fitsAsked;
    std::int64_t heldBytes = 0;
    std::int64_t peakBytes = 0;
    int released = 0;
    int refuseAt = 0; // refuse the n-th create() (1-based), 0: never
    bool fitsAnswer = true;

    std::unique_ptr<Bitmap> create(std::int64_t width, std::int64_t height, int depth) override;
    bool fits(std::uint64_t bytes) override {
        fitsAsked.push_back(bytes);
        return fitsAnswer;
    }
    // Forgets what was recorded, keeping the bitmaps still held and the settings.
    void clearRecords();
};

} // namespace quorvin::test
