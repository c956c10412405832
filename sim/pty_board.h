#pragma once

#include "board_session.h"
#include "com_link.h"
#include "pty/pty_pair.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QRandomGenerator>
#include <QString>
#include <QTimer>

class QSocketNotifier;

namespace QuorlinSim {

// The board on a pseudo-terminal: offers the terminal's device under a COM name, hands what
// the far end writes to a BoardSession and writes its answers back, late or disturbed on
// request, and on request stops reading for a while now and then.
class PtyBoard : public QObject
{
    Q_OBJECT
public:
    // How the board behaves on the line, from the command line.
    struct Settings
    {
        int com = 1; // 1..20
        bool force = false; // replace a link that points to a live device (never anything else)
        bool noise = false; // mix droppable bytes into answers and split them up
        int latencyMs = 0; // delay before each answer
        bool log = false; // the dialogue on standard output
        // With stallForMs above 0, the terminal is not read for stallForMs at the start of
        // every stallEveryMs window, the first after one stallEveryMs - stallForMs of service.
        int stallForMs = 0;
        int stallEveryMs = 0;
    };

    PtyBoard(BoardSession &session, const Settings &settings, QObject *parent = nullptr);
    // Closes the terminal and removes the link if it is still ours.
    ~PtyBoard() override;

    // Opens the pseudo-terminal and makes the link. False, with errorString() set, when
    // either fails; nothing is left behind then.
    bool start();
    // Closes the terminal as if the cable were pulled and removes the link.
    void unplug();

    // The terminal's device ("/dev/pts/5"), the link made for it, and what went wrong.
    QString devicePath() const { return m_devicePath; }
    QString linkPath() const { return m_link.path(); }
    QString errorString() const { return m_errorString; }

private:
    struct Piece
    {
        qint64 dueMs = 0;
        QByteArray bytes;
        QByteArray logText; // logged once the piece is out
    };

    bool openTerminal();
    void closeTerminal();
    void readMaster();
    void watchOpens();
    void countOpens();
    void portClosed();
    void beginStall();
    void endStall();
    int msUntil(qint64 clockMs) const;
    void queue(const QByteArray &bytes, qint64 dueMs);
    void writeDue();
    void log(char direction, QByteArrayView text);
    void logEvent(const QString &text);

    BoardSession &m_session;
    Settings m_settings;
    PtyPair m_pty;
    QSocketNotifier *m_readNotifier = nullptr;
    // The opens and closes of the terminal's device by others, from inotify.
    int m_openWatch = -1;
    QSocketNotifier *m_openNotifier = nullptr;
    int m_openCount = 0;
    QString m_devicePath;
    ComLink m_link;
    QString m_errorString;
    QElapsedTimer m_clock;
    QList<Piece> m_queue;
    qsizetype m_queuedBytes = 0;
    bool m_overflowReported = false;
    QTimer m_writeTimer;
    QRandomGenerator m_random { 0x5eed };
    QTimer m_stallTimer;
    qint64 m_stallStartMs = 0; // of the stall under way or the next one
    bool m_stalled = false;
    bool m_readBroken = false;
};

} // namespace QuorlinSim
