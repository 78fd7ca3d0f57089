#pragma once
// The main window on the session bus: FreeNow is a click on "&Free Now!" (or a reclaim of an
// amount of its own, which leaves the window's amounts alone), Show restores the window, the
// properties are the figures and amounts the window shows, announced only when they change (the
// available figure, which moves nearly every second, only along with another change), and every
// finished reclaim is announced with its record.
#include "memory/reclaim_record.h"
#include "platform/monotonic_clock.h"
#include "platform/session_bus.h"

#include <QObject>
#include <QVariantMap>
#include <cstdint>
#include <optional>

namespace quorvin {

class TForm1;

class WindowBus : public QObject, public BusServer {
    Q_OBJECT
public:
    // The memory figures alone (available, percentage, total, pressure) are announced at most
    // this often; a later tick announces what they are by then. Reading them is always current.
    static constexpr std::int64_t kFiguresEveryMs = 5'000;

    // Follows the form from now on; serves nothing until serve() is called on the bus.
    WindowBus(TForm1& form, SessionBus& bus, MonotonicClock& clock);

    void freeNow(const std::optional<QString>& amountMB, const Reply& reply) override;
    BusOutcome show() override;
    QVariantMap properties() const override;

    // Compares the properties with the last announced values and announces those that changed.
    void announce();

private:
    TForm1& form_;
    SessionBus& bus_;
    MonotonicClock& clock_;
    // What the announced properties were made from, but the available figure: while they stay
    // the same, a tick has nothing to announce and builds no properties.
    struct Inputs {
        std::int64_t percent = -1;
        std::int64_t totalKB = -1;
        QString captions[5];
        std::optional<double> pressureSome, pressureFull;
        bool operator==(const Inputs&) const = default;
    };
    Inputs inputs() const;
    std::optional<Inputs> announcedInputs_;
    QVariantMap announced_;
    std::optional<std::int64_t> figuresAnnouncedMs_;
};

} // namespace quorvin
