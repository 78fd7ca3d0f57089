#pragma once
// The About window. Made hidden at start-up and never shown by a command; it also carries the
// twelve invisible ballast images that a reclaim fills and empties.
#include "app/widgets/controls.h"
#include "memory/timage.h"
#include "platform/platform.h"

#include <QWidget>
#include <array>
#include <memory>

namespace quorvin {

class TForm3 : public QWidget {
    Q_OBJECT
public:
    TForm3(Platform& platform, Guard guard);
    ~TForm3() override;

    Platform& platform;
    std::array<std::unique_ptr<TImage>, 12> Images; // Image1 .. Image12
    TImage& Image(int n) { return *Images.at(n - 1); }

    TButton* Button2; // "&Help"
    TButton* Button1; // "&Close"

    void Button1Click();
    void Button2Click();
};

} // namespace quorvin
