#include "memory/reclaim_handlers.h"

#include "app/form1.h"
#include "app/form3.h"
#include "memory/kernel_reclaim_run.h"
#include "memory/reclaim_engine.h"
#include "memory/reclaim_measure.h"
#include "platform/convert.h"

#include <utility>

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

std::optional<ReclaimRecord> RecordedReclaim(TForm1& form, std::int32_t wholeMB,
                                             std::int32_t tenths) {
    // The figures are read around the run only, so they cost nothing while nobody listens
    // beyond two reads of the memory summary per reclaim.
    std::optional<std::int64_t> held;
    const ReclaimRecord record =
        recordReclaim(form.platform.memory, steadyMicros, targetBytes(wholeMB, tenths), [&] {
            held = ReclaimMemory(form, wholeMB, tenths);
            return held.value_or(0);
        });
    if (!held)
        return std::nullopt;
    return record;
}

void TForm1::Button1Click() {
    const std::int32_t whole = StrToInt(Label10->Caption());
    const std::int32_t tenths = StrToInt(Label11->Caption());
    Reclaim(whole, tenths);
}

void TForm1::Reclaim(std::int32_t whole, std::int32_t tenths) {
    const bool byLevel = std::exchange(levelClick_, false);
    if (reclaimMethod == ReclaimMethod::Kernel) {
        // One run at a time: a request meanwhile gets that run's outcome (see join()).
        if (kernelReclaims->busy())
            return;
        // Where the session no longer offers it, the ballast does the work as it always did.
        if (platform.kernel.state().available) {
            MemoryManager& memory = platform.memory;
            KernelReclaimer& kernel = platform.kernel;
            const std::int64_t bytes = targetBytes(whole, tenths);
            const bool cacheOnly = reclaimCacheOnly;
            const Pause pause = reclaimPause;
            const QString trigger = reclaimTrigger; // the run ends after the trigger's scope
            kernelReclaims->start(
                [&memory, &kernel, bytes, cacheOnly, pause, trigger] {
                    ReclaimRecord record =
                        recordKernelReclaim(memory, kernel, steadyMicros, bytes, cacheOnly, pause);
                    record.trigger = trigger;
                    return record;
                },
                [this, byLevel, automatic = recoveryClick_](const ReclaimOutcome& outcome) {
                    kernelReclaimEnded(outcome, byLevel, automatic);
                });
            return;
        }
    }
    if (std::optional<ReclaimRecord> record = RecordedReclaim(*this, whole, tenths)) {
        record->automatic = recoveryClick_;
        record->trigger = reclaimTrigger;
        announceReclaim(*record);
    }
}

void TForm1::announceReclaim(ReclaimRecord record) {
    if (platform.pressure)
        lastPressure = platform.pressure->pressure();
    setPressure(record, lastPressure);
    emit reclaimed(record);
}

void TForm1::kernelReclaimEnded(const ReclaimOutcome& outcome, bool byLevel, bool automatic) {
    if (byLevel)
        levelHoldOff.ranBelow(reclaimClock());
    guard([&] {
        if (outcome.error)
            std::rethrow_exception(outcome.error);
        ReclaimRecord record = *outcome.record;
        record.automatic = automatic;
        announceReclaim(record);
    });
}

} // namespace quorvin
