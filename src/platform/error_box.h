#pragma once
// The standard error box, and the fatal box shown when a window cannot be built.
#include <QString>

namespace quorvin {

class ErrorBox {
public:
    virtual ~ErrorBox() = default;
    // A modal box with an OK button and the stop icon. Returns when the user has closed it;
    // timers and other events go on meanwhile.
    virtual void show(const QString& caption, const QString& text) = 0;
    // Whether a box is open right now (so a repeating error does not pile up boxes).
    virtual bool isOpen() const = 0;
    // The fatal box "Application Error", naming the error's class and message.
    virtual void fatal(const QString& className, const QString& message) = 0;
};

} // namespace quorvin
