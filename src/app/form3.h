#pragma once
// The About window: the program's name, a logo, a short notice and the two buttons "&Help" and
// "&Close". Made hidden at start-up and never shown by a command; it also carries the twelve
// invisible ballast images that a reclaim fills and empties, whether it is shown or not.
#include "app/widgets/controls.h"
#include "memory/timage.h"
#include "platform/platform.h"

#include <QWidget>
#include <array>
#include <memory>

class QPlainTextEdit;

namespace quorvin {

class TForm3 : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 476;
    static constexpr int kClientHeight = 325;
    static constexpr int kMemoWidth = 397;

    TForm3(Platform& platform, Guard guard);
    ~TForm3() override;

    Platform& platform;
    std::array<std::unique_ptr<TImage>, 12> Images; // Image1 .. Image12
    TImage& Image(int n) { return *Images.at(n - 1); }

    QLabel* Image14;       // the logo
    QPlainTextEdit* Memo1; // the notice, display only
    TButton* Button2;      // "&Help"
    TButton* Button1;      // "&Close"

    void Button1Click();
    void Button2Click();

    // The memo's lines, in order.
    static QStringList memoLines();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void centreOnScreen();
};

} // namespace quorvin
