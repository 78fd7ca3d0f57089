#include "app/session_end.h"

#include "app/command_line.h"
#include "app/form1.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace quorvin {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction previous[std::size(kSignals)];

// The signal handler only writes the signal's number into this pipe; the event loop reads it.
int signalPipe[2] = {-1, -1};

// The window whose settings are saved if the program is ended without closing it.
TForm1* liveForm = nullptr;

extern "C" void onTerminationSignal(int signal) {
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a wake-up; losing this byte loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

// A lost display connection makes the toolkit call exit() from inside the event loop: the window
// is never closed, so its settings are saved here. Nothing can be shown any more, so an error is
// said on stderr.
void saveOnExit() {
    TForm1* form = liveForm;
    liveForm = nullptr;
    if (!form || form->closing())
        return;
    try {
        form->FormClose();
    } catch (const std::exception& e) {
        print(stderr, errorLine(QString::fromStdString(e.what())));
    } catch (...) {
    }
}

} // namespace

SessionEnd::SessionEnd(TForm1& form) : form_(form) {
    liveForm = &form;
    static const bool exitHookInstalled = std::atexit(saveOnExit) == 0;
    (void)exitHookInstalled;

    if (::pipe2(signalPipe, O_NONBLOCK | O_CLOEXEC) == 0) {
        notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &SessionEnd::onSignal);
        struct sigaction action = {};
        action.sa_handler = onTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &action, &previous[i]);
    }

    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager&) { form_.endSession(); });
        connect(app, &QCoreApplication::aboutToQuit, this, &SessionEnd::closeMainWindow);
    }
}

SessionEnd::~SessionEnd() {
    liveForm = nullptr;
    if (notifier_) {
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &previous[i], nullptr);
        delete notifier_;
        ::close(signalPipe[0]);
        ::close(signalPipe[1]);
        signalPipe[0] = signalPipe[1] = -1;
    }
}

void SessionEnd::onSignal() {
    unsigned char bytes[16];
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    form_.endSession();
}

void SessionEnd::closeMainWindow() {
    if (!form_.closing())
        form_.close();
}

} // namespace quorvin
