#pragma once

#include <QObject>

class QSocketNotifier;

// Ends the event loop when the process is asked to stop (SIGTERM, as a session's logout or a service
// manager sends it; SIGINT, Ctrl+C on the terminal; SIGHUP, the terminal closed), so the player goes
// down as after File ▸ Quit: what the library still holds is written, a recording is finished, mpv is
// shut down. A second signal of the same kind ends the process at once, as if this object were not
// there, for a quit that hangs.
//
// The handler only writes the signal's number to a pipe; a socket notifier on the main thread reads it
// and quits. Main thread only; one object per process, made after the application object.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

    // Whether the handlers are in place (the pipe could be made).
    bool isInstalled() const { return notifier_ != nullptr; }

private:
    void onSignalArrived();

    QSocketNotifier *notifier_ = nullptr;
};
