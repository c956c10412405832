#include "link/frame_clock.h"
#include "pty/pty_pair.h"
#include "serial/com_port.h"
#include "serial/port_names.h"
#include "serial/tty_device.h"
#include "support/process_cpu.h"
#include "support/pty_fixture.h"
#include "support/require_pty.h"
#include "support/session_terminal.h"
#include "support/test_files.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The child's part in exitWithTheDeviceOpenGivesItBack: opens the device and ends the process
// from its event loop with the device still open, as Qt does when the display goes away.
constexpr char OpenAndExit[] = "--open-and-exit";

int openAndExit(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    TtyDevice device;
    if (!device.open(QFile::decodeName(argv[2]), 115200)) {
        std::fprintf(stderr, "%s\n", qPrintable(device.errorString()));
        return 3;
    }
    QTimer::singleShot(0, [] { std::exit(1); });
    return app.exec();
}

} // namespace

// The serial component over a real pseudo-terminal.
class tst_ComPort : public QObject
{
    Q_OBJECT

private slots:
    void devicePathTable_data();
    void devicePathTable();
    void withoutRuntimeDirTheDefaultTableApplies();
    void opensWithFixedLineSettings_data();
    void opensWithFixedLineSettings();
    void baudRateIsTakenAtNextOpen();
    void openIsExclusive_data();
    void openIsExclusive();
    void anotherProgramsLockIsHonoured_data();
    void anotherProgramsLockIsHonoured();
    void badNameOpensNothing_data();
    void badNameOpensNothing();
    void absentDeviceFailsWithReason_data();
    void absentDeviceFailsWithReason();
    void linkToNoSerialPortIsRefused_data();
    void linkToNoSerialPortIsRefused();
    void closeTwiceIsHarmless();
    void writesArriveByteForByte_data();
    void writesArriveByteForByte();
    void deviceLeftCookedIsRawWhileOpen();
    void exitWithTheDeviceOpenGivesItBack();
    void writeRefusedWhenNotOpen();
    void receivedBytesAreCountedAndRead();
    void trickleArrivesWholeInFewerEvents();
    void polledAnswersRideOnTheFrames();
    void lossIsReportedOnceWithoutSpinning();
    void lossDuringHeldFrameIsReported();
};

void tst_ComPort::devicePathTable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");

    QTest::newRow("COM1 first serial port") << "COM1"
                                            << "/dev/ttyS0";
    QTest::newRow("COM4 last serial port") << "COM4"
                                           << "/dev/ttyS3";
    QTest::newRow("COM5 first USB adapter") << "COM5"
                                            << "/dev/ttyUSB0";
    QTest::newRow("COM12 last USB adapter") << "COM12"
                                            << "/dev/ttyUSB7";
    QTest::newRow("COM13 first ACM device") << "COM13"
                                            << "/dev/ttyACM0";
    QTest::newRow("COM20 last ACM device") << "COM20"
                                           << "/dev/ttyACM7";
    QTest::newRow("COM7 linked in runtime dir") << "COM7"
                                                << "link";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("COM0") << "COM0"
                          << "";
    QTest::newRow("COM21") << "COM21"
                           << "";
    QTest::newRow("COM01 leading zero") << "COM01"
                                        << "";
    QTest::newRow("lower case") << "com1"
                                << "";
    QTest::newRow("relative path") << "../COM1"
                                   << "";
    QTest::newRow("device path") << "/dev/ttyS0"
                                 << "";
    QTest::newRow("trailing blank") << "COM1 "
                                    << "";
}

void tst_ComPort::devicePathTable()
{
    QFETCH(QString, name);
    QFETCH(QString, path);
    // The fixture makes the runtime directory ours, holding only COM7.
    PtyFixture pty(7);
    REQUIRE_PTY(pty);
    if (path == QLatin1String("link"))
        path = pty.linkPath();
    QCOMPARE(Quorlin::devicePath(name), path);
}

void tst_ComPort::withoutRuntimeDirTheDefaultTableApplies()
{
    PtyFixture pty(7);
    REQUIRE_PTY(pty);
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const auto restore = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", runtime); });
    qunsetenv("XDG_RUNTIME_DIR");
    // Quietly: no made-up folder, and no warning about it.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));

    QCOMPARE(Quorlin::linkFolder(), QString());
    QCOMPARE(Quorlin::devicePath(QStringLiteral("COM7")), QStringLiteral("/dev/ttyUSB2"));
}

void tst_ComPort::opensWithFixedLineSettings_data()
{
    QTest::addColumn<int>("baud");
    for (const int baud : { 4800, 9600, 14400, 19200, 38400, 57600, 115200 })
        QTest::addRow("%d bd", baud) << baud;
}

void tst_ComPort::opensWithFixedLineSettings()
{
    QFETCH(int, baud);
    PtyFixture pty;
    REQUIRE_PTY(pty);
    TComPortN port;
    port.setPort(pty.comName());
    port.setBaudRate(baud);
    QVERIFY2(port.open(), qPrintable(port.errorString()));
    QVERIFY(port.connected());
    QVERIFY(port.errorString().isEmpty());

    const LineSettings line = pty.lineSettings();
    QVERIFY(line.valid);
    QCOMPARE(line.baud, baud);
    QCOMPARE(line.inputBaud, baud);
    QCOMPARE(line.dataBits, 8);
    QCOMPARE(line.parity, false);
    QCOMPARE(line.stopBits, 1);
    QCOMPARE(line.hardwareFlow, false);
    QCOMPARE(line.softwareFlow, false);
}

void tst_ComPort::baudRateIsTakenAtNextOpen()
{
    PtyFixture pty;
    REQUIRE_PTY(pty);
    TComPortN port;
    port.setPort(pty.comName());
    port.setBaudRate(4800);
    QVERIFY2(port.open(), qPrintable(port.errorString()));

    port.setBaudRate(19200);
    QCOMPARE(pty.lineSettings().baud, 4800);
    port.setBaudRate(12345); // no rate of the list: ignored
    QCOMPARE(port.baudRate(), 19200);

    port.close();
    QVERIFY2(port.open(), qPrintable(port.errorString()));
    QCOMPARE(pty.lineSettings().baud, 19200);
}

void tst_ComPort::openIsExclusive_data()
{
    QTest::addColumn<int>("secondCom");
    QTest::newRow("same COM name") << 1;
    QTest::newRow("other link to the same device") << 2;
}

void tst_ComPort::openIsExclusive()
{
    QFETCH(int, secondCom);
    PtyFixture pty(1);
    REQUIRE_PTY(pty);
    QVERIFY(pty.addLink(2));

    TComPortN first;
    first.setPort(QStringLiteral("COM1"));
    QVERIFY2(first.open(), qPrintable(first.errorString()));

    TComPortN second;
    second.setPort(QStringLiteral("COM%1").arg(secondCom));
    QVERIFY(!second.open());
    QVERIFY(!second.connected());
    QVERIFY(!second.errorString().isEmpty());
    QVERIFY(first.connected());

    first.close();
    QVERIFY2(second.open(), qPrintable(second.errorString()));
}

void tst_ComPort::anotherProgramsLockIsHonoured_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("opens");
    QTest::newRow("number alone, running") << "number" << true << false;
    QTest::newRow("binary, running") << "binary" << true << false;
    QTest::newRow("minicom's, running") << "minicom" << true << false;
    QTest::newRow("Qt's, running") << "qt" << true << false;
    QTest::newRow("number alone, ended") << "number" << false << true;
    QTest::newRow("binary, ended") << "binary" << false << true;
    QTest::newRow("minicom's, ended") << "minicom" << false << true;
    QTest::newRow("Qt's, ended") << "qt" << false << true;
}

void tst_ComPort::anotherProgramsLockIsHonoured()
{
    QFETCH(QString, form);
    QFETCH(bool, running);
    QFETCH(bool, opens);
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    if (sleep.isEmpty())
        QSKIP("no sleep(1) to stand in for the other program");
    PtyFixture pty(1);
    REQUIRE_PTY(pty);
    const QString lock = TtyDevice::lockPath(pty.slavePath());
    if (lock.isEmpty())
        QSKIP("no lock folder this user may write");

    QProcess other;
    other.start(sleep, { running ? QStringLiteral("60") : QStringLiteral("0") });
    QVERIFY(other.waitForStarted(10000));
    const qint64 pid = other.processId();
    const auto stop = qScopeGuard([&] {
        other.kill();
        other.waitForFinished(10000);
    });
    if (!running)
        QVERIFY(other.waitForFinished(10000));

    QByteArray contents = QByteArray::number(pid).rightJustified(10, ' ') + '\n';
    if (form == QLatin1String("binary")) {
        contents = binaryPid(qint32(pid));
    } else if (form == QLatin1String("minicom")) {
        contents = QByteArray::number(pid).rightJustified(10, ' ') + " minicom student\n";
    } else if (form == QLatin1String("qt")) {
        contents
            = QByteArray::number(pid) + "\nsleep\n" + QSysInfo::machineHostName().toUtf8() + '\n';
    }
    QVERIFY2(writeFile(lock, contents), qPrintable(lock));
    const auto removeLock = qScopeGuard([&] { QFile::remove(lock); });
    // The other program has had the port for an hour: age alone makes no lock stale.
    QFile aged(lock);
    QVERIFY(aged.open(QIODevice::ReadWrite));
    QVERIFY(aged.setFileTime(
        QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    aged.close();

    TComPortN port;
    port.setPort(pty.comName());
    QCOMPARE(port.open(), opens);
    QFile file(lock);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray after = file.readAll();
    if (opens) {
        // The lock of a process that has ended is taken over.
        QVERIFY(after.startsWith(QByteArray::number(QCoreApplication::applicationPid()) + '\n'));
        port.close();
        QVERIFY(!QFileInfo::exists(lock));
    } else {
        QCOMPARE(port.errorString(), TtyDevice::LockFailure);
        QCOMPARE(after, contents);
    }
}

void tst_ComPort::badNameOpensNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << "";
    QTest::newRow("COM0") << "COM0";
    QTest::newRow("COM21") << "COM21";
    QTest::newRow("lower case") << "com1";
    QTest::newRow("relative path to a link") << "../COM1";
    QTest::newRow("device path") << "/dev/ttyS0";
    QTest::newRow("trailing blank") << "COM1 ";
    QTest::newRow("link path") << "linkpath";
}

void tst_ComPort::badNameOpensNothing()
{
    QFETCH(QString, name);
    // COM1 is present, so a name that were taken as a path would find a device.
    PtyFixture pty(1);
    REQUIRE_PTY(pty);
    if (name == QLatin1String("linkpath"))
        name = pty.linkPath();

    TComPortN port;
    port.setPort(name);
    QVERIFY(!port.open());
    QVERIFY(!port.connected());
    QVERIFY(!port.errorString().isEmpty());
    QCOMPARE(port.write("x"), qint64(-1));

    // The real device stays free.
    TComPortN good;
    good.setPort(pty.comName());
    QVERIFY2(good.open(), qPrintable(good.errorString()));
}

void tst_ComPort::absentDeviceFailsWithReason_data()
{
    QTest::addColumn<bool>("viaLink");
    QTest::newRow("link to a device that is gone") << true;
    QTest::newRow("default device not present") << false;
}

void tst_ComPort::absentDeviceFailsWithReason()
{
    QFETCH(bool, viaLink);
    PtyFixture pty(9);
    REQUIRE_PTY(pty);
    QString name = QStringLiteral("COM20");
    // A link to a device that is gone. Not a closed pty: its number is soon another's.
    const QString link = PtyFixture::linkPath(10);
    QFile::remove(link);
    const auto removeLink = qScopeGuard([&] { QFile::remove(link); });
    if (viaLink) {
        QVERIFY(QFile::link(pty.linkPath() + QLatin1String("-gone"), link));
        name = QStringLiteral("COM10");
    } else if (QFile::exists(Quorlin::devicePath(name))) {
        QSKIP("this machine has a device for COM20");
    }
    TComPortN port;
    port.setPort(name);
    QVERIFY(!port.open());
    QVERIFY(!port.connected());
    QCOMPARE(port.errorString(), QStringLiteral("No such file or directory"));
}

void tst_ComPort::linkToNoSerialPortIsRefused_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("throughALink");
    QTest::newRow("pseudo-terminal master") << "/dev/ptmx" << false;
    QTest::newRow("pseudo-terminal master through a second link") << "/dev/ptmx" << true;
    QTest::newRow("controlling terminal") << "/dev/tty" << false;
    QTest::newRow("controlling terminal through a second link") << "/dev/tty" << true;
    QTest::newRow("a device that is no terminal") << "/dev/null" << false;
    QTest::newRow("a device that is no terminal through a second link") << "/dev/urandom" << true;
    QTest::newRow("plain file") << "file" << false;
    QTest::newRow("folder") << "folder" << false;
    // A link a board could not remove, whose pseudo-terminal went to a terminal window since.
    QTest::newRow("a session's terminal") << "session" << false;
}

void tst_ComPort::linkToNoSerialPortIsRefused()
{
    QFETCH(QString, target);
    QFETCH(bool, throughALink);
    PtyFixture pty(1);
    REQUIRE_PTY(pty);
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    if (target == QLatin1String("file")) {
        target = scratch.filePath(QStringLiteral("plain"));
        QFile plain(target);
        QVERIFY(plain.open(QIODevice::WriteOnly));
    } else if (target == QLatin1String("folder")) {
        target = scratch.path();
    }
    PtyPair terminal;
    std::optional<SessionOnTerminal> session;
    if (target == QLatin1String("session")) {
        QVERIFY2(terminal.open(B115200), qPrintable(terminal.errorString()));
        target = terminal.slavePath();
        session.emplace(target);
        QVERIFY(session->started());
        QVERIFY(::tcgetsid(terminal.master()) > 0);
    }
    if (!QFileInfo::exists(target))
        QSKIP(qPrintable(target + QStringLiteral(" is not there on this machine")));
    // The kind of a device is read from the device tree, which a container may lack.
    if ((target == QLatin1String("/dev/null") || target == QLatin1String("/dev/urandom"))
        && !QFileInfo::exists(QStringLiteral("/sys/dev/char")))
        QSKIP("no /sys/dev/char on this machine");
    const QString link = PtyFixture::linkPath(11);
    QFile::remove(link);
    const auto removeLink = qScopeGuard([&] { QFile::remove(link); });
    QString first = target;
    if (throughALink) {
        first = scratch.filePath(QStringLiteral("hop"));
        QVERIFY(QFile::link(target, first));
    }
    QVERIFY(QFile::link(first, link));

    TComPortN port;
    port.setPort(QStringLiteral("COM11"));
    QVERIFY(!port.open());
    QVERIFY(!port.connected());
    QVERIFY2(port.errorString().contains(QStringLiteral("keine serielle Schnittstelle")),
        qPrintable(port.errorString()));
    QVERIFY2(port.errorString().contains(QFileInfo(target).canonicalFilePath()),
        qPrintable(port.errorString()));
    QCOMPARE(port.write("x"), qint64(-1));
}

void tst_ComPort::closeTwiceIsHarmless()
{
    PtyFixture pty;
    REQUIRE_PTY(pty);
    TComPortN port;
    port.close();
    port.setPort(pty.comName());
    QVERIFY2(port.open(), qPrintable(port.errorString()));
    QVERIFY(port.open()); // already open: nothing happens
    port.close();
    port.close();
    QVERIFY(!port.connected());
    QVERIFY2(port.open(), qPrintable(port.errorString()));
}

void tst_ComPort::writesArriveByteForByte_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Bytes the device takes at once are on the wire before the event loop runs again.
    QTest::addColumn<bool>("atOnce");
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    QTest::newRow("command line with CR") << QByteArray("RD_ADC3\r") << true;
    QTest::newRow("every byte value, CR and LF unchanged") << all << true;
    QTest::newRow("more than the tty buffer") << all.repeated(40) << false;
}

void tst_ComPort::writesArriveByteForByte()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, atOnce);
    PtyFixture pty;
    REQUIRE_PTY(pty);
    TComPortN port;
    port.setPort(pty.comName());
    QVERIFY2(port.open(), qPrintable(port.errorString()));

    QCOMPARE(port.write(bytes), qint64(bytes.size()));
    const auto events
        = atOnce ? PtyFixture::EventHandling::Skip : PtyFixture::EventHandling::Process;
    QCOMPARE(pty.readExactly(int(bytes.size()), 5000, events), bytes);
    QCOMPARE(pty.readAvailable(), QByteArray());
}

void tst_ComPort::deviceLeftCookedIsRawWhileOpen()
{
    PtyFixture pty;
    REQUIRE_PTY(pty);
    // As a USB adapter comes up, or as a terminal program left it: line editing, echo, CR
    // read as LF, LF written as CR LF, ^C and ^S acted on.
    const QByteArray slave = QFile::encodeName(pty.slavePath());
    const auto settings = [&](termios *tio, bool set) {
        const int fd = ::open(slave.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        const bool done
            = fd >= 0 && (set ? ::tcsetattr(fd, TCSANOW, tio) : ::tcgetattr(fd, tio)) == 0;
        if (fd >= 0)
            ::close(fd);
        return done;
    };
    termios cooked {};
    QVERIFY(settings(&cooked, false));
    cooked.c_iflag |= ICRNL | IXON;
    cooked.c_oflag |= OPOST | ONLCR;
    cooked.c_lflag |= ECHO | ECHOE | ICANON | ISIG | IEXTEN;
    QVERIFY(settings(&cooked, true));

    TComPortN port;
    port.setPort(pty.comName());
    QVERIFY2(port.open(), qPrintable(port.errorString()));
    const QByteArray answer("\x03\x13\x7fRD_ADC3=1FF\r");
    QVERIFY(pty.write(answer));
    QTRY_COMPARE(port.inputCount(), qint64(answer.size()));
    QCOMPARE(port.read(100), answer);
    QCOMPARE(port.write("OK\n"), qint64(3));
    QCOMPARE(pty.readExactly(3), QByteArray("OK\n"));
    // Nothing echoed.
    QCOMPARE(pty.readAvailable(), QByteArray());

    // Closing gives the device back as it was.
    port.close();
    termios after {};
    QVERIFY(settings(&after, false));
    QCOMPARE(after.c_iflag, cooked.c_iflag);
    QCOMPARE(after.c_oflag, cooked.c_oflag);
    QCOMPARE(after.c_lflag, cooked.c_lflag);
}

void tst_ComPort::exitWithTheDeviceOpenGivesItBack()
{
    PtyFixture pty;
    REQUIRE_PTY(pty);
    const QByteArray slave = QFile::encodeName(pty.slavePath());
    const int fd = ::open(slave.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(fd >= 0);
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    termios cooked {};
    QVERIFY(::tcgetattr(fd, &cooked) == 0);
    cooked.c_iflag |= ICRNL;
    cooked.c_lflag |= ECHO | ICANON;
    QVERIFY(::tcsetattr(fd, TCSANOW, &cooked) == 0);
    const QString lock = TtyDevice::lockPath(pty.slavePath());

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(
        QCoreApplication::applicationFilePath(), { QLatin1String(OpenAndExit), pty.slavePath() });
    QVERIFY(child.waitForFinished(20000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 1);

    termios after {};
    QVERIFY(::tcgetattr(fd, &after) == 0);
    QCOMPARE(after.c_iflag, cooked.c_iflag);
    QCOMPARE(after.c_lflag, cooked.c_lflag);
    // A pseudo-terminal keeps its exclusive mode while its master is open; left on, it would
    // refuse every other user's open until the board's program restarts.
    int exclusive = -1;
    QVERIFY(::ioctl(fd, TIOCGEXCL, &exclusive) == 0);
    QCOMPARE(exclusive, 0);
    if (!lock.isEmpty())
        QVERIFY2(!QFile::exists(lock), qPrintable(QStringLiteral("%1 was left").arg(lock)));
}

void tst_ComPort::writeRefusedWhenNotOpen()
{
    PtyFixture pty;
    REQUIRE_PTY(pty);
    TComPortN port;
    port.setPort(pty.comName());
    QCOMPARE(port.write("RD_ADC0\r"), qint64(-1));
    QVERIFY(!port.errorString().isEmpty());

    QVERIFY2(port.open(), qPrintable(port.errorString()));
    port.close();
    QCOMPARE(port.write("RD_ADC0\r"), qint64(-1));
    QVERIFY(!port.errorString().isEmpty());
    QCOMPARE(pty.readAvailable(), QByteArray());
}

void tst_ComPort::receivedBytesAreCountedAndRead()
{
    PtyFixture pty;
    REQUIRE_PTY(pty);
    TComPortN port;
    QSignalSpy rx(&port, &TComPortN::rxChar);
    QVERIFY(rx.isValid());
    port.setPort(pty.comName());
    QVERIFY2(port.open(), qPrintable(port.errorString()));

    QVERIFY(pty.write("RD_ADC3=1FF\r"));
    QTRY_COMPARE(port.inputCount(), qint64(12));
    QVERIFY(rx.count() >= 1);
    QVERIFY(rx.first().at(0).toLongLong() >= 1);
    QCOMPARE(port.read(5), QByteArray("RD_AD"));
    QCOMPARE(port.inputCount(), qint64(7));
    QCOMPARE(port.read(100), QByteArray("C3=1FF\r"));
    QCOMPARE(port.inputCount(), qint64(0));
}

// A reader that takes everything at each receive event, as the link does.
struct Reader
{
    explicit Reader(TComPortN *port)
        : port(port)
    {
    }
    TComPortN *port;
    QByteArray bytes;
    int events = 0;
    void take()
    {
        ++events;
        bytes += port->read(port->inputCount());
    }
};

void tst_ComPort::trickleArrivesWholeInFewerEvents()
{
    PtyFixture pty;
    REQUIRE_PTY(pty);
    TComPortN port;
    Reader reader(&port);
    connect(&port, &TComPortN::rxChar, this, [&reader] { reader.take(); });
    port.setPort(pty.comName());
    QVERIFY2(port.open(), qPrintable(port.errorString()));

    // A line a millisecond, like an answer stream at 115200 baud: the bytes held back while a
    // frame lasts all arrive, in order, with the last line delivered although nothing follows.
    QByteArray sent;
    QElapsedTimer clock;
    clock.start();
    for (int n = 0; n < 120; ++n) {
        const QByteArray line = "RD_ADC" + QByteArray::number(n % 8) + '='
            + QByteArray::number(n, 16).rightJustified(3, '0') + '\r';
        QVERIFY(pty.write(line));
        sent += line;
        const qint64 due = n + 1;
        while (clock.elapsed() < due)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    QTRY_COMPARE(reader.bytes, sent);
    // 120 ms of lines come in a handful of frames, not 120 events; the bound leaves room for
    // a loaded machine whose writer stalls.
    QVERIFY2(reader.events <= 60, qPrintable(QStringLiteral("%1 events").arg(reader.events)));

    // After a quiet spell a line is delivered on its own.
    PtyFixture::processEventsFor(3 * Quorlin::FrameMs);
    const int before = reader.events;
    QVERIFY(pty.write("RD_PORTA=01\r"));
    QTRY_COMPARE(reader.events, before + 1);
    QVERIFY(reader.bytes.endsWith("RD_PORTA=01\r"));
}

void tst_ComPort::polledAnswersRideOnTheFrames()
{
    // Connected before the port, so that it runs before the port's own take at each frame.
    bool inFrame = false;
    const QMetaObject::Connection frameBegins
        = connect(FrameClock::instance(), &FrameClock::arrive, this, [&] { inFrame = true; });
    const auto disconnectFrameBegins = qScopeGuard([&] { disconnect(frameBegins); });
    PtyFixture pty;
    REQUIRE_PTY(pty);
    TComPortN port;
    Reader reader(&port);
    QList<bool> takenInFrame;
    connect(&port, &TComPortN::rxChar, this, [&] {
        takenInFrame.append(inFrame);
        reader.take();
    });
    port.setPort(pty.comName());
    QVERIFY2(port.open(), qPrintable(port.errorString()));

    // A polling tick writes its request as a frame ends, and the answer is there a moment
    // later: each answer waits for the next frame instead of waking the loop on its own.
    constexpr int Polls = 10;
    int written = 0;
    QByteArray sent;
    const auto poll = [&] {
        if (written == Polls)
            return;
        const QByteArray line = "RD_ADC" + QByteArray::number(written % 8) + "=1FF\r";
        // A failed write leaves the count short, which the wait below reports.
        if (!pty.write(line))
            return;
        sent += line;
        ++written;
    };
    int frames = 0;
    connect(FrameClock::instance(), &FrameClock::arrive, &port, [&] {
        inFrame = false;
        ++frames;
        poll();
    });
    poll();
    QTRY_COMPARE(written, Polls);
    QTRY_COMPARE(reader.bytes, sent);
    // The first answer, after a quiet spell, is taken at once; every later one in a frame.
    QCOMPARE(takenInFrame.size(), Polls);
    QCOMPARE(takenInFrame.first(), false);
    QCOMPARE(takenInFrame.count(true), Polls - 1);

    // With the answers over, the frames stop, and a line after the quiet spell is taken at
    // once again.
    PtyFixture::processEventsFor(4 * Quorlin::FrameMs);
    const int framesAfter = frames;
    PtyFixture::processEventsFor(4 * Quorlin::FrameMs);
    QCOMPARE(frames, framesAfter);
    QVERIFY(pty.write("RD_PORTA=01\r"));
    QTRY_COMPARE(takenInFrame.size(), Polls + 1);
    QCOMPARE(takenInFrame.last(), false);
}

void tst_ComPort::lossIsReportedOnceWithoutSpinning()
{
    PtyFixture pty;
    REQUIRE_PTY(pty);
    TComPortN port;
    QSignalSpy lost(&port, &TComPortN::lost);
    QVERIFY(lost.isValid());
    port.setPort(pty.comName());
    QVERIFY2(port.open(), qPrintable(port.errorString()));

    pty.closeMaster();
    QTRY_COMPARE(lost.count(), 1);
    QVERIFY(!port.connected());
    QVERIFY(!lost.first().at(0).toString().isEmpty());
    QCOMPARE(port.write("RD_ADC0\r"), qint64(-1));

    // A port left open on a hung-up device turns the event loop into a busy loop.
    const double before = processCpuSeconds();
    PtyFixture::processEventsFor(500);
    const double used = processCpuSeconds() - before;
    QVERIFY2(used < 0.25, qPrintable(QStringLiteral("%1 s CPU while idle").arg(used)));
    QCOMPARE(lost.count(), 1);

    port.close(); // after a loss too
    QVERIFY(pty.reopen());
    QVERIFY2(port.open(), qPrintable(port.errorString()));
    QCOMPARE(port.write("RD_ADC0\r"), qint64(8));
    QCOMPARE(pty.readExactly(8), QByteArray("RD_ADC0\r"));
    QCOMPARE(lost.count(), 1);
}

void tst_ComPort::lossDuringHeldFrameIsReported()
{
    PtyFixture pty;
    REQUIRE_PTY(pty);
    TComPortN port;
    QSignalSpy lost(&port, &TComPortN::lost);
    QVERIFY(lost.isValid());
    Reader reader(&port);
    // The second line follows the first at once and so falls into the frame the first
    // delivery opened: it waits in the device, unwatched, and the far end goes away meanwhile.
    connect(&port, &TComPortN::rxChar, this, [&] {
        reader.take();
        if (reader.events == 1) {
            QVERIFY(pty.write("RD_ADC1=002\r"));
            pty.closeMaster();
        }
    });
    port.setPort(pty.comName());
    QVERIFY2(port.open(), qPrintable(port.errorString()));

    QVERIFY(pty.write("RD_ADC1=001\r"));
    // The loss is found at the frame's end, when the port looks at the device again.
    QTRY_COMPARE(lost.count(), 1);
    QVERIFY(!port.connected());
    QVERIFY(reader.bytes.startsWith("RD_ADC1=001\r"));
    PtyFixture::processEventsFor(3 * Quorlin::FrameMs);
    QCOMPARE(lost.count(), 1);
}

int main(int argc, char *argv[])
{
    if (argc == 3 && std::strcmp(argv[1], OpenAndExit) == 0)
        return openAndExit(argc, argv);
    QCoreApplication app(argc, argv);
    tst_ComPort test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_com_port.moc"
