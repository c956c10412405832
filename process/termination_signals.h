#pragma once

#include <QObject>

class QSocketNotifier;

namespace Quorlin {

// Turns SIGINT, SIGTERM and SIGHUP into a Qt signal on the event loop's thread: the handler
// only writes the signal's number into a pipe that a socket notifier watches. A signal that
// was ignored when the program started (nohup, a job in the background) stays ignored. Each
// is caught once: the same signal again ends the program at once, as if nothing watched,
// should its clean end hang.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // Installs the handlers; false when the pipe cannot be made. Only one instance may be
    // installed at a time.
    bool install();

signals:
    // One of the three signals arrived.
    void received(int signalNumber);

private:
    void drain();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace Quorlin
