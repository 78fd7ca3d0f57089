#include "memory/reclaim_handlers.h"

#include "app/form1.h"
#include "app/form3.h"
#include "memory/reclaim.h"
#include "platform/convert.h"
#include "platform/errors.h"

namespace quorvin {

namespace {

void releaseAll(TForm3& form3) {
    for (int n = 1; n <= kBallastImages; ++n)
        form3.Image(n).ClearPicture();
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

std::int64_t ScreenBitsPerPixel(TForm1& form) {
    Display& display = form.platform.display;
    return std::int64_t{display.planes()} * display.bitsPerPixel();
}

void ReclaimMemory(TForm1& form, std::int32_t wholeMB, std::int32_t tenths) {
    // Ticks go on while an error box from start-up is open, before the About window exists;
    // there are no ballast images to fill yet.
    if (!form.Form3)
        return;
    TForm3& form3 = *form.Form3;

    const std::optional<ReclaimPlan> plan = reclaimPlan(wholeMB, tenths, ScreenBitsPerPixel(form));
    // A run that cannot complete is refused before it squeezes the whole system.
    if (!plan || !form.platform.bitmaps.fits(static_cast<std::uint64_t>(plan->heldBytes())))
        throw OutOfResources();

    try {
        for (int n = 1; n <= kBallastImages; ++n)
            fillImage(form3.Image(n), plan->images[n - 1], static_cast<int>(plan->depth));
    } catch (...) {
        // Holding what was taken until some later run would keep the system squeezed for
        // nothing: give it all back before the error is reported.
        releaseAll(form3);
        throw;
    }
    releaseAll(form3);
}

void TForm1::Button1Click() {
    const std::int32_t whole = StrToInt(Label10->Caption());
    const std::int32_t tenths = StrToInt(Label11->Caption());
    ReclaimMemory(*this, whole, tenths);
}

} // namespace quorvin
