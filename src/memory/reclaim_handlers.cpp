#include "memory/reclaim_handlers.h"

#include "app/form1.h"
#include "app/form3.h"
#include "memory/reclaim.h"
#include "platform/errors.h"
#include "settings/convert.h"

#include <algorithm>
#include <chrono>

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

std::optional<std::int64_t> ReclaimMemory(TForm1& form, std::int32_t wholeMB, std::int32_t tenths) {
    // Ticks go on while an error box from start-up is open, before the About window exists;
    // there are no ballast images to fill yet.
    if (!form.Form3)
        return std::nullopt;
    TForm3& form3 = *form.Form3;

    const std::optional<ReclaimPlan> plan = reclaimPlan(wholeMB, tenths, ScreenBitsPerPixel(form));
    // A run that cannot complete is refused before it squeezes the whole system.
    if (!plan || !form.platform.bitmaps.fits(static_cast<std::uint64_t>(plan->heldBytes())))
        throw OutOfResources();

    std::int64_t heldBytes = 0;
    try {
        for (int n = 1; n <= kBallastImages; ++n) {
            TImage& image = form3.Image(n);
            fillImage(image, plan->images[n - 1], static_cast<int>(plan->depth));
            // What the bitmap really holds: one kept from before has its own size.
            heldBytes +=
                bitmapBytes({image.Canvas().width(), image.Canvas().height()}, plan->depth);
        }
    } catch (...) {
        // Holding what was taken until some later run would keep the system squeezed for
        // nothing: give it all back before the error is reported.
        releaseAll(form3);
        throw;
    }
    releaseAll(form3);
    return heldBytes;
}

void TForm1::Button1Click() {
    const std::int32_t whole = StrToInt(Label10->Caption());
    const std::int32_t tenths = StrToInt(Label11->Caption());

    // The figures are read around the run only, so they cost nothing while nobody listens
    // beyond two reads of the memory summary per reclaim.
    ReclaimRecord record;
    record.askedBytes = (std::int64_t{whole} * 10 + tenths) * 1024 * 1024 / 10;
    if (reclaimMethod == ReclaimMethod::Kernel) {
        // Where the session no longer offers it, the ballast does the work as it always did.
        const KernelReclaimState state = platform.kernel.state();
        if (state.available) {
            ReclaimByKernel(*this, record, reclaimCacheOnly && state.cacheOnlyOffered);
            return;
        }
    }
    record.before = platform.memory.snapshot();
    const auto start = std::chrono::steady_clock::now();
    const std::optional<std::int64_t> held = ReclaimMemory(*this, whole, tenths);
    const auto end = std::chrono::steady_clock::now();
    if (!held)
        return;
    record.after = platform.memory.snapshot();
    record.peakBytes = *held;
    record.elapsedMicros =
        std::chrono::duration_cast<std::chrono::microseconds>(end - start).count();
    emit reclaimed(record);
}

void ReclaimByKernel(TForm1& form, ReclaimRecord& record, bool cacheOnly) {
    record.method = QStringLiteral("kernel");
    record.before = form.platform.memory.snapshot();
    const auto start = std::chrono::steady_clock::now();
    // A refusal throws with the kernel's reason; a request it could fill only in part is still
    // a reclaim, and the record says how much it took.
    const KernelReclaimResult result = form.platform.kernel.reclaim(
        static_cast<std::uint64_t>(std::max<std::int64_t>(record.askedBytes, 0)), cacheOnly);
    const auto end = std::chrono::steady_clock::now();
    record.after = form.platform.memory.snapshot();
    record.peakBytes = 0; // nothing is held
    record.cgroupBeforeBytes = static_cast<std::int64_t>(result.currentBeforeBytes);
    record.cgroupAfterBytes = static_cast<std::int64_t>(result.currentAfterBytes);
    record.elapsedMicros =
        std::chrono::duration_cast<std::chrono::microseconds>(end - start).count();
    emit form.reclaimed(record);
}

} // namespace quorvin
