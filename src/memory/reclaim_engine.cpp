#include "memory/reclaim_engine.h"

#include "memory/reclaim.h"
#include "platform/errors.h"

#include <optional>

namespace quorvin {

namespace {

void releaseAll(const BallastImages& images) {
    for (TImage* image : images)
        image->ClearPicture();
}

// Sizes one image, makes its bitmap and writes every pixel of the control's rectangle. A bitmap
// the image already holds is used as it is, at its own size.
void fillImage(TImage& image, ImageSize size, int depth) {
    image.SetDepth(depth);
    image.SetWidth(size.width);
    image.SetHeight(size.height);
    const std::int64_t right = image.Width();
    const std::int64_t bottom = image.Height();
    image.Canvas().fillRect(0, 0, right, bottom, 0xFF);
}

} // namespace

std::int64_t runReclaim(const BallastImages& images, BitmapFactory& bitmaps, std::int32_t wholeMB,
                        std::int32_t tenths, std::int64_t depth) {
    const std::optional<ReclaimPlan> plan = reclaimPlan(wholeMB, tenths, depth);
    // A run that cannot complete is refused before it squeezes the whole system.
    if (!plan || !bitmaps.fits(static_cast<std::uint64_t>(plan->heldBytes())))
        throw OutOfResources();

    std::int64_t heldBytes = 0;
    try {
        for (int n = 0; n < kBallastImages; ++n) {
            TImage& image = *images[n];
            fillImage(image, plan->images[n], static_cast<int>(plan->depth));
            // What the bitmap really holds: one kept from before has its own size.
            heldBytes += planBytes({image.Canvas().width(), image.Canvas().height()}, plan->depth);
        }
    } catch (...) {
        // Holding what was taken until some later run would keep the system squeezed for
        // nothing: give it all back before the error is reported.
        releaseAll(images);
        throw;
    }
    releaseAll(images);
    return heldBytes;
}

} // namespace quorvin
