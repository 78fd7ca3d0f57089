#pragma once
// The main window: the memory figures, the three amounts with their spin buttons, the three
// check boxes and the buttons. Its handlers are spread over the subsystem folders
// (memory/*_handlers.cpp, settings/*_handlers.cpp); this file holds the window itself. The names
// of the window, its controls and its handlers are the given ones, PascalCase and numbered;
// docs/ARCHITECTURE.md says why.
#include "app/widgets/controls.h"
#include "app/widgets/gauge.h"
#include "app/widgets/spin_button.h"
#include "memory/kernel_reclaim_run.h"
#include "memory/reclaim_record.h"
#include "memory/reclaim_worker.h"
#include "memory/recovery.h"
#include "platform/clock.h"
#include "platform/platform.h"

#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

namespace quorvin {

class HistoryRing;
class TForm3;
struct TypedAmount;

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
    std::int64_t lastAvailableKB = 0; // kept for a tick on which the figures cannot be read
    // The available percentage the last tick put in the title; none before the first tick.
    std::optional<std::int64_t> lastAvailablePercent;
    // The chosen way of reclaiming (an extra, ballast unless switched) and whether the kernel is
    // to take page cache only.
    ReclaimMethod reclaimMethod = ReclaimMethod::Ballast;
    bool reclaimCacheOnly = false;
    // Why the reclaim about to run runs: a click unless whoever clicks Button1 from code says
    // otherwise for the length of that click (with a QScopedValueRollback).
    QString reclaimTrigger = QStringLiteral("click");
    // The memory history the ticks add to, where one is kept.
    HistoryRing* history = nullptr;
    // The session's memory pressure as last read (around a reclaim, or by the loop that keeps
    // the session lean); its figures are absent where the kernel keeps none.
    PressureFigures lastPressure;
    // Emits reclaimed() for a record, with the session's pressure now in it where it is known.
    void announceReclaim(ReclaimRecord record);
    // The kernel's reclaim blocks for seconds: it runs on a worker, one run at a time, and the
    // level trigger holds off after one while memory stays below the level. The clock and the
    // settling pause are the real ones unless a test sets its own.
    ReclaimWorker* kernelReclaims;
    LevelHoldOff levelHoldOff;
    MicrosTimer reclaimClock = steadyMicros;
    Pause reclaimPause = sleepMillis;

    // The controls, in the given order; each line says what the user sees in it.
    TPanel* Panel1;       // the upper panel: the amounts, the check boxes, the buttons, the total
    TGauge* Gauge1;       // available memory as a bar and a percentage of the total
    TLabel* Label3;       // "Total Windows RAM: 16.0 MB"
    TButton* Button3;     // hidden "&Minimize" that FormActivate clicks once for Start Minimized
    TButton* Button1;     // "&Free Now!": one reclaim of the Target Free RAM
    TButton* Button4;     // "&Minimize": minimises the application
    TCheckBox* CheckBox3; // "Start Minimized"
    TCheckBox* CheckBox2; // "Always on Top"
    TCheckBox* CheckBox1; // "Run at windows Startup": the login entry
    TLabel* Label6;       // "Target Free RAM", the first row's name
    TLabel* Label4;       // "Auto Recover Level", the second row's name
    TLabel* Label8;       // "Auto Recover Timer", the third row's name
    TPanel* Panel2;       // the lower panel, holding Label1
    TLabel* Label1;       // "Available RAM: 4.8 MB", written every tick
    QTimer* Timer3;       // the one-second tick (Timer3Timer)
    TLabel* Label2;       // "MB" after the target
    TLabel* Label5;       // "MB" after the level
    TLabel* Label7;       // "MIN'S" after the timer
    TButton* Button5;     // "&Help": clicks the About window's Help
    TSpinButton* SpinButton1; // steps the Target Free RAM
    TLabel* Label9;           // "." between the target's two parts
    TLabel* Label10;          // the target's whole megabytes (a setting)
    TLabel* Label11;          // the target's tenths digit (a setting)
    TLabel* Label12;          // the level's whole megabytes (a setting)
    TLabel* Label13;          // "." between the level's two parts
    TLabel* Label14;          // the level's tenths digit (a setting)
    TSpinButton* SpinButton2; // steps the Auto Recover Level
    TLabel* Label15;          // the timer's minutes (a setting)
    TSpinButton* SpinButton3; // steps the Auto Recover Timer
    TLabel* Label16;          // empty filler that widens the timer row to match the others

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

    // Amounts typed in, one after the other: each as the clicks of its spin button from its
    // caption to it would take it, the level's rule and the settings file included. An error
    // leaves the five captions as they were before the first.
    void typeAmounts(const std::vector<TypedAmount>& typed);

    // The two recovery steps that end each tick, after the display step.
    void LevelTrigger(std::int64_t availableKB);
    void TimerTrigger();

    // A reclaim of whole.tenths megabytes by the chosen method, as a click runs it: the ballast
    // in this handler; the kernel's on the worker, reported by `reclaimed` (or the error box)
    // when it ends. A request while a kernel run is under way joins that run.
    void Reclaim(std::int32_t wholeMB, std::int32_t tenths);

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

    // The session is ending (a signal, a logout): the window closes as a close does and the
    // settings are saved, but nothing waits for a click: what could not be saved is said on
    // stderr, never in a box, also by the save that ends the run.
    void endSession();

signals:
    // After every guarded handler, failed or not: what the window shows may have changed.
    void eventHandled();
    // After eventHandled, when the handler failed: its message, before the error box opens.
    void handlerFailed(const QString& message);
    // After every reclaim that ran to its end, by a click or from the automatic recovery: what
    // it did. Emitted inside the handler, before it returns; for the kernel's reclaim, when its
    // run on the worker has ended.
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
    // Shows an error's message in the standard error box, now or once the event being handled
    // has ended.
    enum class BoxOpens { Now, AfterThisEvent };
    void report(const QString& message, BoxOpens when = BoxOpens::Now);
    // The automatic recovery's click on "&Free Now!", which marks the reclaim it runs as its own.
    void RecoveryClick();
    void kernelReclaimEnded(const ReclaimOutcome& outcome, bool byLevel, bool automatic);
    // Tells the user of a refused save: in the box, or on stderr once the session is ending.
    void reportSave(const QString& message);
    bool closing_ = false;
    bool sessionEnding_ = false;
    bool levelClick_ = false;           // the click under way is the level trigger's
    bool recoveryClick_ = false;        // the click under way is the automatic recovery's
    bool boxPending_ = false;           // a box is to open once the current event has ended
    std::optional<QString> closeError_; // what the close's save reported
};

} // namespace quorvin
