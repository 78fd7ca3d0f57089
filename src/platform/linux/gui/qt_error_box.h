#pragma once
#include "platform/error_box.h"

#include <QPointer>
#include <QWidget>

namespace quorvin {

// Message boxes owned by the application: modal for all its windows, the stop icon, one OK button.
class QtErrorBox : public ErrorBox {
public:
    void show(const QString& caption, const QString& text) override;
    bool isOpen() const override { return open_; }
    void fatal(const QString& className, const QString& message) override;

    // The window that stands for the application. Its boxes are its transients, so the window
    // manager keeps them above it, also while it stays on top of everything else.
    void setOwner(QWidget* owner) { owner_ = owner; }

private:
    bool open_ = false;
    QPointer<QWidget> owner_;
};

} // namespace quorvin
