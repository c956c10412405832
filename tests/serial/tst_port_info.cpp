// Which device a COM name stands for, as the list's tooltips and --list-ports show it: the
// default table and the link folder, presence, and a USB adapter's strings from sysfs, over
// a tree of /dev and /sys of the test's own.

#include "serial/port_info.h"
#include "support/pty_fixture.h"
#include "support/require_pty.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace Quorlin;

namespace {

const QString UsbBus = QStringLiteral("/sys/devices/pci0000:00/0000:00:14.0/usb1");

bool makeLink(const QString &target, const QString &link)
{
    QDir().mkpath(QFileInfo(link).path());
    return QFile::link(target, link);
}

// A tree with what a PC with two adapters shows: ttyS0 with a UART, ttyS1 without one, an
// FTDI adapter on ttyUSB0, a board on ttyACM0, an adapter whose strings are hostile on
// ttyUSB3, and on ttyUSB4 a device link that leaves the sysfs tree.
bool buildTree(const QString &root)
{
    bool ok = true;
    for (const char *node : { "ttyS0", "ttyS1", "ttyUSB0", "ttyACM0", "ttyUSB3", "ttyUSB4" })
        ok = ok && writeFile(root + QLatin1String("/dev/") + QLatin1String(node), {});

    const QString platform = QStringLiteral("/sys/devices/platform/serial8250/tty/");
    for (const auto &[tty, type] : { std::pair { "ttyS0", "4\n" }, std::pair { "ttyS1", "0\n" } }) {
        const QString dir = platform + QLatin1String(tty);
        ok = ok && writeFile(root + dir + QLatin1String("/type"), type)
            && makeLink(
                QLatin1String("../../devices/platform/serial8250/tty/") + QLatin1String(tty),
                root + QLatin1String("/sys/class/tty/") + QLatin1String(tty));
    }

    // usb-serial: the tty's device is the port, below the interface, below the device.
    auto usbSerial = [&](const char *tty, const char *device, const QByteArray &product,
                         const QByteArray &manufacturer, const QByteArray &serial) {
        const QString dev = UsbBus + QLatin1Char('/') + QLatin1String(device);
        const QString port = dev + QLatin1Char('/') + QLatin1String(device) + QLatin1String(":1.0/")
            + QLatin1String(tty);
        const QString classDir = port + QLatin1String("/tty/") + QLatin1String(tty);
        return writeFile(root + dev + QLatin1String("/product"), product)
            && writeFile(root + dev + QLatin1String("/manufacturer"), manufacturer)
            && writeFile(root + dev + QLatin1String("/serial"), serial)
            && QDir().mkpath(root + classDir)
            && makeLink(QLatin1String("../../../") + QLatin1String(tty),
                root + classDir + QLatin1String("/device"))
            && makeLink(QLatin1String("../..") + classDir.mid(4),
                root + QLatin1String("/sys/class/tty/") + QLatin1String(tty));
    };
    ok = ok && usbSerial("ttyUSB0", "1-2", "FT232R USB UART\n", "FTDI\n", "A50285BI\n");
    ok = ok
        && usbSerial("ttyUSB3", "1-5", "Evil\n\x1b[31mred\xe2\x80\xae", "Evil\n", "12\r\n34\x07");

    // cdc-acm: the tty's device is the interface itself.
    const QString acm = UsbBus + QLatin1String("/1-3");
    const QString acmClass = acm + QLatin1String("/1-3:1.0/tty/ttyACM0");
    ok = ok && writeFile(root + acm + QLatin1String("/product"), "myAVR MK3 USB\n")
        && writeFile(root + acm + QLatin1String("/serial"), "0001\n")
        && QDir().mkpath(root + acmClass)
        && makeLink(QStringLiteral("../../../1-3:1.0"), root + acmClass + QLatin1String("/device"))
        && makeLink(QLatin1String("../..") + acmClass.mid(4),
            root + QLatin1String("/sys/class/tty/ttyACM0"));

    // A device link that points out of /sys/devices, at strings that must not be read.
    ok = ok && writeFile(root + QLatin1String("/elsewhere/product"), "Not from sysfs\n")
        && QDir().mkpath(root + QLatin1String("/sys/devices/virtual/tty/ttyUSB4"))
        && makeLink(root + QLatin1String("/elsewhere"),
            root + QLatin1String("/sys/devices/virtual/tty/ttyUSB4/device"))
        && makeLink(QStringLiteral("../../devices/virtual/tty/ttyUSB4"),
            root + QLatin1String("/sys/class/tty/ttyUSB4"));
    return ok;
}

} // namespace

class tst_PortInfo : public QObject
{
    Q_OBJECT

private slots:
    void lookUp_data();
    void lookUp();
    void tableHoldsAllTwentyInOrder();
};

void tst_PortInfo::lookUp_data()
{
    QTest::addColumn<QString>("comName");
    // In the link column, a target for COMn in the link folder: "pty" for the fixture's
    // pseudo-terminal, "barred" for a node in a folder this user may not enter, else a path
    // (which need not exist).
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("serial");
    // $LINK is the link's path, $PTY the pseudo-terminal's, $BARRED the barred node's.
    QTest::addColumn<QString>("summary");

    QTest::newRow("legacy port with a UART")
        << "COM1" << QString() << true << QString() << QString() << "COM1: /dev/ttyS0, vorhanden";
    QTest::newRow("legacy port without a UART") << "COM2" << QString() << false << QString()
                                                << QString() << "COM2: /dev/ttyS1, nicht vorhanden";
    QTest::newRow("USB adapter") << "COM5" << QString() << true << "FT232R USB UART"
                                 << "A50285BI"
                                 << "COM5: /dev/ttyUSB0, vorhanden, FT232R USB UART, A50285BI";
    QTest::newRow("ACM board") << "COM13" << QString() << true << "myAVR MK3 USB"
                               << "0001"
                               << "COM13: /dev/ttyACM0, vorhanden, myAVR MK3 USB, 0001";
    QTest::newRow("adapter not plugged in") << "COM6" << QString() << false << QString()
                                            << QString() << "COM6: /dev/ttyUSB1, nicht vorhanden";
    QTest::newRow("hostile strings in sysfs")
        << "COM8" << QString() << true << "Evil\n\x1b[31mred\xe2\x80\xae"
        << "12\r\n34\x07"
        << QStringLiteral("COM8: /dev/ttyUSB3, vorhanden, Evil\uFFFD\uFFFD[31mred\uFFFD, "
                          "12\uFFFD\uFFFD34\uFFFD");
    QTest::newRow("device folder outside sysfs")
        << "COM9" << QString() << true << QString() << QString() << "COM9: /dev/ttyUSB4, vorhanden";
    QTest::newRow("link to a pseudo-terminal")
        << "COM3"
        << "pty" << true << QString() << QString() << "COM3: $LINK → $PTY, vorhanden";
    QTest::newRow("link to a device that is gone")
        << "COM4"
        << "/dev/quorlin-gone" << false << QString() << QString()
        << "COM4: $LINK → /dev/quorlin-gone, nicht vorhanden";
    // Whether it is there cannot be seen; the link does not lead to itself.
    QTest::newRow("link to a node behind a folder this user may not enter")
        << "COM11"
        << "barred" << false << QString() << QString() << "COM11: $LINK → $BARRED, nicht vorhanden";
    QTest::newRow("link to the pseudo-terminal master")
        << "COM7"
        << "/dev/ptmx" << true << QString() << QString()
        << "COM7: $LINK → /dev/ptmx, kein serieller Port";
    QTest::newRow("link whose target holds a line break")
        << "COM10"
        << "/dev/a\nb" << false << QString() << QString()
        << QStringLiteral("COM10: $LINK → /dev/a\uFFFDb, nicht vorhanden");
}

void tst_PortInfo::lookUp()
{
    QFETCH(QString, comName);
    QFETCH(QString, link);
    QFETCH(bool, present);
    QFETCH(QString, product);
    QFETCH(QString, serial);
    QFETCH(QString, summary);
    // The fixture's runtime folder is the link folder, holding only the links made here.
    PtyFixture pty(20);
    REQUIRE_PTY(pty);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(buildTree(root.path()));
    const QString linkPath = PtyFixture::linkPath(comNumber(comName));
    const auto removeLink = qScopeGuard([&] {
        if (!link.isEmpty())
            QFile::remove(linkPath);
    });
    const QString folder = root.filePath(QStringLiteral("private"));
    const QString barred = folder + QLatin1String("/ttyUSB0");
    // The tree goes at the end, the folder that was closed included.
    const auto openFolder = qScopeGuard([&] {
        QFile::setPermissions(
            folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });
    if (link == QLatin1String("barred")) {
        if (::geteuid() == 0)
            QSKIP("root enters any folder; the refusal needs an ordinary user");
        QVERIFY(writeFile(barred, {}));
        QVERIFY(QFile::link(barred, linkPath));
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    } else if (!link.isEmpty()) {
        QVERIFY(QFile::link(link == QLatin1String("pty") ? pty.slavePath() : link, linkPath));
    }

    const PortInfo info = portInfo(comName, root.path());

    QCOMPARE(info.comName, comName);
    QCOMPARE(info.device, link.isEmpty() ? defaultDevicePath(comName) : linkPath);
    QCOMPARE(info.isLink, !link.isEmpty());
    QCOMPARE(info.present, present);
    QCOMPARE(info.product, product.trimmed());
    QCOMPARE(info.serial, serial.trimmed());
    summary.replace(QLatin1String("$LINK"), linkPath)
        .replace(QLatin1String("$PTY"), pty.slavePath())
        .replace(QLatin1String("$BARRED"), barred);
    QCOMPARE(portSummary(info), summary);
}

void tst_PortInfo::tableHoldsAllTwentyInOrder()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QList<PortInfo> table = portTable(root.path());
    QCOMPARE(table.size(), 20);
    for (int n = 1; n <= 20; ++n) {
        QCOMPARE(table[n - 1].comName, QStringLiteral("COM%1").arg(n));
        QVERIFY(!table[n - 1].device.isEmpty());
    }
}

QTEST_GUILESS_MAIN(tst_PortInfo)
#include "tst_port_info.moc"
