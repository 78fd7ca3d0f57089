#pragma once
#include "platform/error_box.h"

namespace quorvin {

// Message boxes owned by the application: modal for all its windows, the stop icon, one OK button.
class QtErrorBox : public ErrorBox {
public:
    void show(const QString& caption, const QString& text) override;
    bool isOpen() const override { return open_; }
    void fatal(const QString& className, const QString& message) override;

private:
    bool open_ = false;
};

} // namespace quorvin
