#include "app/form1.h"
#include "memory/recovery.h"
#include "platform/convert.h"

#include <QScopedValueRollback>

namespace quorvin {

void TForm1::LevelTrigger(std::int64_t availableKB) {
    const std::int32_t tenths = StrToInt(Label14->Caption());
    const std::int32_t whole = StrToInt(Label12->Caption());
    if (!levelFires(availableKB, whole, tenths)) {
        levelHoldOff.lifted();
        return;
    }
    if (reclaimMethod == ReclaimMethod::Kernel) {
        // The run under way is this tick's answer; after one, the hold-off.
        if (kernelReclaims->busy() || !levelHoldOff.mayFire(reclaimClock()))
            return;
    }
    const QScopedValueRollback level(reclaimTrigger, QStringLiteral("level"));
    levelClick_ = true;
    RecoveryClick();
    levelClick_ = false;
}

void TForm1::TimerTrigger() {
    if (StrToInt(Label15->Caption()) <= 0)
        return;
    const TDateTime now = platform.clock.now();
    const std::int64_t elapsedMs = elapsedMilliseconds(now, LastTimerRecovery);
    switch (timerStep(elapsedMs, StrToInt(Label15->Caption()))) {
    case TimerStep::Wait:
        return;
    case TimerStep::Restart:
        // The clock was set back past the last recovery: waiting for it to catch up could stop
        // timed recovery for hours, so the period starts again from now.
        LastTimerRecovery = now;
        return;
    case TimerStep::Fire:
        // Stamped before the reclaim, so the reclaim's own time counts toward the next period.
        LastTimerRecovery = platform.clock.now();
        {
            const QScopedValueRollback timer(reclaimTrigger, QStringLiteral("timer"));
            RecoveryClick();
        }
        return;
    }
}

void TForm1::RecoveryClick() {
    const QScopedValueRollback automatic(recoveryClick_, true);
    Button1->Click();
}

} // namespace quorvin
