#pragma once
// The main window: the memory figures, the three amounts with their spin buttons, the three
// check boxes and the buttons. Its handlers are spread over the subsystem folders
// (memory/*_handlers.cpp, settings/*_handlers.cpp); this file holds the window itself.
#include "app/widgets/controls.h"
#include "app/widgets/gauge.h"
#include "app/widgets/spin_button.h"
#include "memory/kernel_reclaim_run.h"
#include "memory/reclaim_record.h"
#include "platform/clock.h"
#include "platform/platform.h"

#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <utility>

namespace quorvin {

class HistoryRing;
class TForm3;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 228;
    static constexpr int kClientHeight = 288;
    // The frame assumed until the window manager has framed the window (outer 236 x 315).
    static constexpr int kAssumedFrameWidth = 236 - kClientWidth;
    static constexpr int kAssumedFrameHeight = 315 - kClientHeight;

    // Builds the window's layout and timer; runs no handler. Call FormCreate() next.
    explicit TForm1(Platform& platform);
    ~TForm1() override;

    Platform& platform;
    TForm3* Form3 = nullptr; // the About window, set once it has been made

    // Program state that lives beside the window.
    std::int64_t TotalRamMB = 0;
    std::int64_t TotalRamTenths = 0;
    bool SettingsLoaded = false;
    int SettingsLoadDepth = 0; // runs of LoadSettings under way (nested ones included)
    TDateTime LastTimerRecovery = 0;
    std::int64_t lastFreeKB = 0; // kept for a tick on which the figures cannot be read
    // The free percentage the last tick put in the title; none before the first tick.
    std::optional<std::int64_t> lastFreePercent;
    // The chosen way of reclaiming (an extra, ballast unless switched) and whether the kernel is
    // to take page cache only.
    ReclaimMethod reclaimMethod = ReclaimMethod::Ballast;
    bool reclaimCacheOnly = false;
    // Why the reclaim about to run runs: a click unless whoever clicks Button1 from code says
    // otherwise for the length of that click (ReclaimTrigger below).
    QString reclaimTrigger = QStringLiteral("click");
    // The memory history the ticks add to, where one is kept.
    HistoryRing* history = nullptr;

    TPanel* Panel1;
    TGauge* Gauge1;
    TLabel* Label3;
    TButton* Button3;
    TButton* Button1;
    TButton* Button4;
    TCheckBox* CheckBox3;
    TCheckBox* CheckBox2;
    TCheckBox* CheckBox1;
    TLabel* Label6;
    TLabel* Label4;
    TLabel* Label8;
    TPanel* Panel2;
    TLabel* Label1;
    QTimer* Timer3;
    TLabel* Label2;
    TLabel* Label5;
    TLabel* Label7;
    TButton* Button5;
    TSpinButton* SpinButton1;
    TLabel* Label9;
    TLabel* Label10;
    TLabel* Label11;
    TLabel* Label12;
    TLabel* Label13;
    TLabel* Label14;
    TSpinButton* SpinButton2;
    TLabel* Label15;
    TSpinButton* SpinButton3;
    TLabel* Label16;

    // Handlers.
    void FormCreate();
    void Timer3Timer();
    void Button1Click();
    void CheckBox1Click();
    void CheckBox2Click();
    void FormClose();
    void FormDestroy();
    void Button3Click();
    void FormActivate();
    void Button4Click();
    void Button5Click();
    void SpinButton1UpClick();
    void SpinButton1DownClick();
    void SpinButton2DownClick();
    void SpinButton2UpClick();
    void SpinButton3DownClick();
    void SpinButton3UpClick();

    // The two recovery steps that end each tick, after the display step.
    void LevelTrigger(std::int64_t freeKB);
    void TimerTrigger();

    // Runs a handler for an event from outside (user, timer, window system): an error ends the
    // handler and is shown in the error box; nothing escapes into the event loop.
    void guard(const Handler& handler);

    // FormDestroy, once the event loop has ended. A refused save is reported, unless the close
    // has already reported that very failure while the window was still on the screen: the user
    // has been told, and a box after the window has gone would only repeat it.
    void endRun();

    // Window placement in outer (frame) coordinates.
    int Top() const;
    int Left() const;
    void SetTop(int top);
    void SetLeft(int left);
    // Moves the window's outer top-left, keeping the size hints the window was mapped with.
    void MoveFrame(QPoint place);
    int OuterWidth() const;
    int OuterHeight() const;

    // Minimises the application unless it is minimised already.
    void ApplicationMinimize();
    // Brings the window back from minimised or hidden and puts it in front, as asked from
    // outside the window (the tray, a second start of the program).
    void Restore();
    // Puts the window above others or back among them, keeping its place and size.
    void SetStayOnTop(bool onTop);
    bool StaysOnTop() const;

    // Set when the window is being closed for good, so closing runs FormClose once.
    bool closing() const { return closing_; }

signals:
    // After every guarded handler, failed or not: what the window shows may have changed.
    void eventHandled();
    // After eventHandled, when the handler failed: its message, before the error box opens.
    void handlerFailed(const QString& message);
    // After every reclaim that ran to its end, by a click or from the automatic recovery: what
    // it did. Emitted inside the handler, before it returns.
    void reclaimed(const quorvin::ReclaimRecord& record);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void layoutPanels();
    void KeepOuterPlace(QPoint place);
    // Runs a handler; the message of the error that ended it, if one did.
    std::optional<QString> attempt(const Handler& handler);
    // Shows an error's message in the standard error box.
    void report(const QString& message);
    bool closing_ = false;
    std::optional<QString> closeError_; // what the close's save reported
};

// Names the trigger of the reclaims started while it lives, then gives back the one before.
class ReclaimTrigger {
public:
    ReclaimTrigger(TForm1& form, const QString& trigger)
        : form_(form), saved_(std::exchange(form.reclaimTrigger, trigger)) {}
    ~ReclaimTrigger() { form_.reclaimTrigger = saved_; }
    ReclaimTrigger(const ReclaimTrigger&) = delete;
    ReclaimTrigger& operator=(const ReclaimTrigger&) = delete;

private:
    TForm1& form_;
    QString saved_;
};

} // namespace quorvin
