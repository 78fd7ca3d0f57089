#pragma once
// Desktop notifications: the small bubble a desktop shows for a moment, with a summary line and a
// body. The program keeps one bubble: each notification replaces the one before while it is
// still on screen.
#include <QString>
#include <functional>

namespace quorvin {

class Notifications {
public:
    virtual ~Notifications() = default;
    // Hands the notification to the desktop's notification service and returns at once, without
    // waiting for the desktop. When no service answers, onNoService runs once instead, later from
    // the event loop or before this returns, so the caller can show the text another way.
    virtual void notify(const QString& summary, const QString& body,
                        std::function<void()> onNoService) = 0;
};

} // namespace quorvin
