#pragma once
// Test doubles for the platform services. Each records what was asked of it and can be steered.
#include "platform/monotonic_clock.h"
#include "platform/notifications.h"
#include "platform/platform.h"

#include <QHash>
#include <QStringList>
#include <deque>
#include <functional>

namespace quorvin::test {

class FakeMemory : public MemoryManager {
public:
    MemoryPages pages{1250, 4096, 4096};
    bool fail = false;
    int calls = 0;
    std::optional<MemoryPages> memManInfo() override {
        ++calls;
        if (fail)
            return std::nullopt;
        return pages;
    }
    void setAvailableKB(std::int64_t kb) { pages.availablePages = kb * 1024 / pages.pageSize; }
    // The report figures: the queued ones first, one a call; then snapshotValue; by default the
    // available figure of `pages`, all of it free, no swap.
    std::deque<std::optional<MemorySnapshot>> snapshotQueue;
    std::optional<MemorySnapshot> snapshotValue;
    int snapshots = 0;
    std::optional<MemorySnapshot> snapshot() override {
        ++snapshots;
        if (!snapshotQueue.empty()) {
            const std::optional<MemorySnapshot> next = snapshotQueue.front();
            snapshotQueue.pop_front();
            return next;
        }
        if (fail)
            return std::nullopt;
        if (snapshotValue)
            return snapshotValue;
        const std::int64_t kib = pages.availablePages * pages.pageSize / 1024;
        return MemorySnapshot{kib, kib, 0};
    }
};

class FakeClock : public Clock {
public:
    TDateTime value = 45000.0; // some day in 2023, at midnight
    TDateTime now() override { return value; }
    void advanceMs(double ms) { value += ms / 86'400'000.0; }
};

class FakeDisplay : public Display {
public:
    QSize size{640, 480}; // of the primary screen
    QPoint at{0, 0};      // where the primary screen sits on the desktop
    QRect desktop;        // empty: the primary screen alone
    int planeCount = 1;
    int bits = 8;
    QRect primaryScreen() override { return QRect(at, size); }
    QRect desktopGeometry() override { return desktop.isEmpty() ? QRect(at, size) : desktop; }
    int planes() override { return planeCount; }
    int bitsPerPixel() override { return bits; }
};

// Records the boxes instead of showing them. onShow runs while the "box" is open, as if the
// event loop of a modal box were running.
class RecordingErrorBox : public ErrorBox {
public:
    struct Box {
        QString caption;
        QString text;
    };
    std::vector<Box> boxes;
    std::vector<Box> fatals;
    std::function<void()> onShow;
    void show(const QString& caption, const QString& text) override {
        boxes.push_back({caption, text});
        open_ = true;
        if (onShow)
            onShow();
        open_ = false;
    }
    bool isOpen() const override { return open_; }
    void fatal(const QString& className, const QString& message) override {
        fatals.push_back({className, message});
    }
    QStringList texts() const {
        QStringList l;
        for (const auto& b : boxes)
            l << b.text;
        return l;
    }

private:
    bool open_ = false;
};

class FakeTitle : public ApplicationTitle {
public:
    QString value = QStringLiteral("Velto Quorvin 3.x");
    int changes = 0;
    QString title() const override { return value; }
    void setTitle(const QString& t) override {
        if (t != value) {
            value = t;
            ++changes;
        }
    }
};

class FakeProgram : public ProgramInfo {
public:
    QString path = QStringLiteral("/opt/velto-quorvin/bin/quorvin");
    QString programPath() override { return path; }
};

class FakeMonotonicClock : public MonotonicClock {
public:
    std::int64_t ms = 1'000'000;
    std::int64_t nowMs() override { return ms; }
};

// Records the notifications instead of showing them; with serviceAnswers off it acts as a
// desktop without a notification service and runs the fallback at once.
class RecordingNotifications : public Notifications {
public:
    struct Shown {
        QString summary;
        QString body;
    };
    std::vector<Shown> shown;
    bool serviceAnswers = true;
    void notify(const QString& summary, const QString& body,
                std::function<void()> onNoService) override {
        if (!serviceAnswers) {
            if (onNoService)
                onNoService();
            return;
        }
        shown.push_back({summary, body});
    }
};

} // namespace quorvin::test
