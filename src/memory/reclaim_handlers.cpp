#include "memory/reclaim_handlers.h"

#include "app/form1.h"
#include "app/form3.h"
#include "memory/reclaim_engine.h"
#include "settings/convert.h"

namespace quorvin {

std::int64_t ScreenBitsPerPixel(TForm1& form) {
    Display& display = form.platform.display;
    return std::int64_t{display.planes()} * display.bitsPerPixel();
}

std::optional<std::int64_t> ReclaimMemory(TForm1& form, std::int32_t wholeMB, std::int32_t tenths) {
    // Ticks go on while an error box from start-up is open, before the About window exists;
    // there are no ballast images to fill yet.
    if (!form.Form3)
        return std::nullopt;
    BallastImages images{};
    for (int n = 1; n <= kBallastImages; ++n)
        images[n - 1] = &form.Form3->Image(n);
    return runReclaim(images, form.platform.bitmaps, wholeMB, tenths, ScreenBitsPerPixel(form));
}

void TForm1::Button1Click() {
    const std::int32_t whole = StrToInt(Label10->Caption());
    const std::int32_t tenths = StrToInt(Label11->Caption());
    ReclaimMemory(*this, whole, tenths);
}

} // namespace quorvin
