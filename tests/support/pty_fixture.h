#pragma once

#include "pty/pty_pair.h"
#include "support/line_settings.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <limits>

// A pseudo-terminal standing in for the board on a COM port. The program under test opens
// the slave side through the link <runtime dir>/quorlin/COMn; the test talks through the
// master side. The runtime directory is a private temporary one, shared by all fixtures of
// the process and exported as XDG_RUNTIME_DIR.
//
//     PtyFixture pty(3);
//     if (!pty.isValid())
//         QSKIP(qPrintable(pty.error()));
//     TComPortN port;
//     port.setPort(pty.comName());   // "COM3"
//
// Declare the fixture before the port, so that the port is closed first.
class PtyFixture
{
public:
    // A new pair, its slave linked as COMn (1..20).
    explicit PtyFixture(int comNumber = 1);
    ~PtyFixture();
    PtyFixture(const PtyFixture &) = delete;
    PtyFixture &operator=(const PtyFixture &) = delete;

    // False when no pseudo-terminal could be had, or after closeMaster(); error() says why.
    bool isValid() const { return m_pty.master() >= 0; }
    QString error() const { return m_error; }

    QString comName() const;
    // The device node of the slave, e.g. "/dev/pts/4".
    QString slavePath() const { return m_pty.slavePath(); }
    // <runtime dir>/quorlin/COMn for this fixture's COM number.
    QString linkPath() const { return linkPath(m_comNumber); }
    static QString linkPath(int comNumber);

    // The line settings the program put on the slave.
    LineSettings lineSettings() const { return readLineSettings(m_pty.slave()); }

    // Links one more COM name to the same slave (removed with the fixture).
    bool addLink(int comNumber);

    // Bytes the program wrote that have reached the master, without waiting; at most
    // maxBytes of them, so that a test can play a far end that reads slowly.
    QByteArray readAvailable(qsizetype maxBytes = std::numeric_limits<qsizetype>::max());
    // Waits up to timeoutMs for n bytes, processing Qt events meanwhile so that a serial port
    // on this thread flushes its writes (unless told not to, to show that the bytes left
    // without the event loop); returns what came, which is short on time-out.
    enum class EventHandling { Process, Skip };
    QByteArray readExactly(
        int n, int timeoutMs = 5000, EventHandling events = EventHandling::Process);

    // Bytes towards the program, all of them or false; false too when the program takes none
    // of them for half a minute.
    bool write(QByteArrayView bytes);
    // Writes the chunks in order, waiting after each (up to a bound) until the reader has
    // taken it, so that they usually arrive as separate reads. Order is all that is promised.
    bool writeChunks(const QList<QByteArray> &chunks);

    // The far end goes away, like a cable pulled: the program's open port sees a hang-up
    // and the device node disappears.
    void closeMaster();
    // A fresh pair behind the same links: the device is back.
    bool reopen();

    // Runs the event loop for about ms milliseconds, sleeping while nothing happens.
    static void processEventsFor(int ms);

private:
    bool openPair();
    bool link(int comNumber);

    int m_comNumber = 1;
    QList<int> m_links;
    // The slave is held open there, so the master reads no EIO while the program has it closed.
    PtyPair m_pty;
    QString m_error;
};
