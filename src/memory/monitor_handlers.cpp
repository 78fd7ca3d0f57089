#include "memory/monitor_handlers.h"

#include "app/form1.h"
#include "memory/memory_history.h"
#include "memory/monitor.h"

namespace quorvin {

std::int64_t FreeKilobytes(TForm1& form) {
    if (const auto pages = form.platform.memory.memManInfo()) {
        form.lastAvailableKB = availableKiBOf(*pages);
        if (form.history)
            form.history->storeTick(*pages, form.platform.memory.lastSwapUsedKiB(),
                                    form.lastPressure.someAvg10);
    }
    return form.lastAvailableKB;
}

void TotalMemoryStep(TForm1& form) {
    // Unreadable figures leave the totals at zero: the amounts cannot be raised and the title
    // shows 0 %, rather than figures made up from nothing.
    const TotalFigures t = totalFigures(form.platform.memory.memManInfo().value_or(MemoryPages{}));
    form.TotalRamMB = t.wholeMB;
    form.TotalRamTenths = t.tenths;
    form.Gauge1->SetMaxValue(t.totalKB);
    form.Label3->SetCaption(t.text);
}

void TForm1::Timer3Timer() {
    const std::int64_t k = FreeKilobytes(*this);
    Label1->SetCaption(availableText(k));
    lastAvailablePercent = availablePercent(k, Gauge1->MaxValue());
    platform.title.setTitle(titleText(k, Gauge1->MaxValue()));
    Gauge1->SetProgress(k);
    LevelTrigger(k);
    TimerTrigger();
}

} // namespace quorvin
