#include "serial/tty_device.h"
#include "support/fake_tty_driver.h"
#include "support/pty_fixture.h"
#include "support/require_pty.h"

#include <QFile>
#include <QTest>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Puts the device at the rate it had before the program came, as an adapter has 9600 baud
// when it is plugged in.
bool setRate(const QString &path, speed_t speed)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    termios tio {};
    const bool done = ::tcgetattr(fd, &tio) == 0 && ::cfsetspeed(&tio, speed) == 0
        && ::tcsetattr(fd, TCSANOW, &tio) == 0;
    ::close(fd);
    return done;
}

} // namespace

// The system's serial device as a USB adapter's driver treats it, beyond what a
// pseudo-terminal shows.
class tst_TtyDevice : public QObject
{
    Q_OBJECT

private slots:
    void closeLetsTheLastLineOut_data();
    void closeLetsTheLastLineOut();
    void lineTheDriverDidNotSetFailsTheOpen_data();
    void lineTheDriverDidNotSetFailsTheOpen();
};

void tst_TtyDevice::closeLetsTheLastLineOut_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<bool>("sends");
    QTest::addColumn<int>("chipBytes");
    QTest::addColumn<bool>("dropped");
    QTest::newRow("4800 bd, the driver counts all it holds") << 4800 << true << 0 << false;
    QTest::newRow("4800 bd, the adapter's chip holds the line") << 4800 << true << 64 << false;
    QTest::newRow("115200 bd, the adapter's chip holds the line") << 115200 << true << 64 << false;
    // Neither garbled nor waited for: the close would wait half a minute for bytes that do
    // not go out.
    QTest::newRow("a board that stopped reading") << 115200 << false << 0 << true;
}

void tst_TtyDevice::closeLetsTheLastLineOut()
{
    QFETCH(int, baud);
    QFETCH(bool, sends);
    QFETCH(int, chipBytes);
    QFETCH(bool, dropped);
    PtyFixture pty;
    REQUIRE_PTY(pty);
    QVERIFY(setRate(pty.slavePath(), B9600));
    FakeTtyDriver driver(pty.slavePath(), { sends, chipBytes });
    TtyDevice device;
    QVERIFY2(device.open(pty.slavePath(), baud), qPrintable(device.errorString()));
    QCOMPARE(pty.lineSettings().baud, baud);

    // Closed while the line is still on its way.
    const QByteArray line("RD_ADC3\r");
    QCOMPARE(device.write(line.constData(), line.size()), qint64(line.size()));
    device.close();

    QCOMPARE(driver.garbled(), qint64(0));
    QCOMPARE(driver.heldAtClose(), qint64(0));
    QCOMPARE(driver.dropped(), dropped ? qint64(line.size()) : qint64(0));
    QCOMPARE(device.droppedOutput(), dropped);
    QCOMPARE(pty.lineSettings().baud, 9600);
}

void tst_TtyDevice::lineTheDriverDidNotSetFailsTheOpen_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("setBaud");
    QTest::addColumn<bool>("opens");
    // As the serial core does with a rate its port cannot make.
    QTest::newRow("14400 bd, the driver falls back to 9600") << 14400 << 9600 << false;
    QTest::newRow("115200 bd, the driver sets 230400") << 115200 << 230400 << false;
    // As an adapter's divisor makes it: near enough for both ends.
    QTest::newRow("57600 bd, the adapter makes 57142") << 57600 << 57142 << true;
}

void tst_TtyDevice::lineTheDriverDidNotSetFailsTheOpen()
{
    QFETCH(int, baud);
    QFETCH(int, setBaud);
    QFETCH(bool, opens);
    PtyFixture pty;
    REQUIRE_PTY(pty);
    QVERIFY(setRate(pty.slavePath(), B19200));
    FakeTtyDriver::Model model;
    model.askedRate = unsigned(baud);
    model.setRate = unsigned(setBaud);
    FakeTtyDriver driver(pty.slavePath(), model);
    TtyDevice device;

    QCOMPARE(device.open(pty.slavePath(), baud), opens);
    QCOMPARE(device.isOpen(), opens);
    if (opens) {
        QCOMPARE(pty.lineSettings().baud, setBaud);
        return;
    }
    QVERIFY2(device.errorString().contains(QStringLiteral("%1 Baud").arg(setBaud))
            && device.errorString().contains(QStringLiteral("%1 Baud").arg(baud)),
        qPrintable(device.errorString()));
    // The device as it was, free for the next open.
    QCOMPARE(pty.lineSettings().baud, 19200);
    const QString lock = TtyDevice::lockPath(pty.slavePath());
    QVERIFY2(lock.isEmpty() || !QFile::exists(lock), qPrintable(lock));
    QVERIFY2(device.open(pty.slavePath(), 9600), qPrintable(device.errorString()));
}

QTEST_GUILESS_MAIN(tst_TtyDevice)
#include "tst_tty_device.moc"
