#pragma once
// The end of the session closes the main window as the user's close does, so that the settings
// are saved: SIGTERM, SIGINT and SIGHUP, the session manager's logout, and the application being
// told to quit by anything else. A signal or a logout waits for no click: a save that is refused
// then is said on stderr, not in a box. A lost display connection ends the program without a close;
// the settings are saved on the way out then.
#include <QObject>

class QSocketNotifier;

namespace quorvin {

class TForm1;

class SessionEnd : public QObject {
    Q_OBJECT
public:
    // Installs the signal handlers; at most one instance may exist at a time.
    explicit SessionEnd(TForm1& form);
    // Restores the previous signal dispositions.
    ~SessionEnd() override;
    SessionEnd(const SessionEnd&) = delete;
    SessionEnd& operator=(const SessionEnd&) = delete;

private:
    void onSignal();
    void closeMainWindow();

    TForm1& form_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace quorvin
