// The options answered before any window: which one an argument list asks for, and the
// built program answering --help, --version and --list-ports with no display at all.

#include "serial/port_info.h"
#include "support/pty_fixture.h"
#include "support/require_pty.h"
#include "ui/command_line.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

using CommandLine::Request;

// The tests work at two levels. parse(), helpText() and portTableText() are called directly with
// made-up input, while the built program, QUORLIN_BIN, is run as a process and judged by its
// output and exit code. Where ports matter, PtyFixture supplies a link to a pseudo-terminal, so
// the expected rows do not depend on the hardware plugged in.
class tst_CommandLine : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void answersWithoutADisplay_data();
    void answersWithoutADisplay();
    void helpFitsATerminal();
    void answerThatCannotBeWrittenFails();
    void portTableTellsARefusedLinkNoPort();
    void portTableRows_data();
    void portTableRows();
};

// The first argument that is exactly a known option decides, and all others are passed over:
// "--version", "--help" gives Version, and "-style", "fusion", "--list-ports" gives ListPorts.
// Prefixes and forms with "=" are not recognised and lead to the window.
void tst_CommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Request>("request");
    QTest::newRow("none") << QStringList() << Request::Window;
    QTest::newRow("help") << QStringList { "--help" } << Request::Help;
    QTest::newRow("short help") << QStringList { "-h" } << Request::Help;
    QTest::newRow("version") << QStringList { "--version" } << Request::Version;
    QTest::newRow("port table") << QStringList { "--list-ports" } << Request::ListPorts;
    QTest::newRow("unknown option is ignored") << QStringList { "--frobnicate" } << Request::Window;
    QTest::newRow("Qt's own option is left to Qt")
        << QStringList { "-platform", "offscreen" } << Request::Window;
    QTest::newRow("after Qt's own option")
        << QStringList { "-style", "fusion", "--list-ports" } << Request::ListPorts;
    QTest::newRow("the first option counts")
        << QStringList { "--version", "--help" } << Request::Version;
    QTest::newRow("a prefix is no option") << QStringList { "--hel" } << Request::Window;
    QTest::newRow("an option with a value is none")
        << QStringList { "--help=yes" } << Request::Window;
    QTest::newRow("a COM name is no option") << QStringList { "COM3" } << Request::Window;
}

void tst_CommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(Request, request);
    QCOMPARE(CommandLine::parse(arguments), request);
}

// A lineCount of -1 leaves the number of lines unchecked. The expected lines are compared as
// beginnings only, so the row for COM12 holds whether or not that device is present on the
// machine.
void tst_CommandLine::answersWithoutADisplay_data()
{
    QTest::addColumn<QString>("option");
    // Lines the output must hold; $LINK and $PTY stand for the fixture's link and terminal.
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("lineCount");
    QTest::newRow("--help") << "--help"
                            << QStringList { "Usage: quorlin [--list-ports | --help | --version]",
                                   "  -h, --help    print this help and exit" }
                            << -1;
    QTest::newRow("--version") << "--version" << QStringList { "quorlin 1.4" } << 1;
    QTest::newRow("--list-ports") << "--list-ports"
                                  << QStringList { "COM3  $LINK -> $PTY  present",
                                         "COM12 /dev/ttyUSB7" }
                                  << 20;
}

void tst_CommandLine::answersWithoutADisplay()
{
    QFETCH(QString, option);
    QFETCH(QStringList, lines);
    QFETCH(int, lineCount);
    // Provides the link for COM3, which the --list-ports row names by $LINK and $PTY.
    PtyFixture pty(3);
    REQUIRE_PTY(pty);
    // The child gets the usual environment without the variables that could lead Qt to a display
    // or a platform plugin. QT_QPA_PLATFORM has to go as well, or a setting made for the test run
    // would hide a program that needs a display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
        env.remove(QLatin1String(name));
    QProcess quorlin;
    quorlin.setProcessEnvironment(env);
    quorlin.start(QStringLiteral(QUORLIN_BIN), { option });
    // Also fails when the program could not be started or runs for more than 20 seconds.
    QVERIFY(quorlin.waitForFinished(20000));

    QCOMPARE(quorlin.exitStatus(), QProcess::NormalExit);
    QCOMPARE(quorlin.exitCode(), 0);
    // Any complaint, such as one about a missing display, would show up here even with an exit
    // code of 0.
    QCOMPARE(quorlin.readAllStandardError(), QByteArray());
    const QString out = QString::fromLocal8Bit(quorlin.readAllStandardOutput());
    QVERIFY(out.endsWith(QLatin1Char('\n')));
    // The last newline is taken off before the split; otherwise an empty piece would follow and
    // "--version" would count 2 lines instead of 1.
    const QStringList printed = out.chopped(1).split(QLatin1Char('\n'));
    if (lineCount >= 0)
        QCOMPARE(printed.size(), lineCount);
    // Taken by value, because the placeholders are replaced in the copy.
    for (QString line : lines) {
        line.replace(QLatin1String("$LINK"), pty.linkPath());
        line.replace(QLatin1String("$PTY"), pty.slavePath());
        const bool found = std::any_of(printed.cbegin(), printed.cend(),
            [&](const QString &row) { return row.startsWith(line); });
        QVERIFY2(found, qPrintable(line + QStringLiteral(" not in:\n") + out));
    }
}

// A terminal of 80 columns shows every line of the help whole, with no word broken at its
// edge.
void tst_CommandLine::helpFitsATerminal()
{
    const QString help = CommandLine::helpText();
    for (const QString &line : help.split(QLatin1Char('\n')))
        QVERIFY2(line.size() <= 80, qPrintable(line));
}

// An answer that cannot be written, to a full disk or a closed pipe, is a failure, not a
// success with nothing printed.
void tst_CommandLine::answerThatCannotBeWrittenFails()
{
    // Writes to /dev/full fail with "no space left", which gives a full disk without filling one.
    // Systems that lack the device skip the test.
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full to stand for a full disk");
    QProcess quorlin;
    quorlin.setStandardOutputFile(QStringLiteral("/dev/full"));
    quorlin.start(QStringLiteral(QUORLIN_BIN), { QStringLiteral("--version") });
    QVERIFY(quorlin.waitForFinished(20000));
    // Checked apart from the code: the program has to notice the failed write and exit with 1, not
    // crash.
    QCOMPARE(quorlin.exitStatus(), QProcess::NormalExit);
    QCOMPARE(quorlin.exitCode(), 1);
}

// A link to a thing that is refused as a port is there, but no port: the table says so.
void tst_CommandLine::portTableTellsARefusedLinkNoPort()
{
    PtyFixture pty(3);
    REQUIRE_PTY(pty);
    const QString link = PtyFixture::linkPath(4);
    // QFile::link() does not replace an existing name, so a link left behind is removed first.
    QFile::remove(link);
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), link));
    // Runs however the test is left, also when a QVERIFY below returns early, so the link does not
    // stay for other tests.
    const auto removeLink = qScopeGuard([&link] { QFile::remove(link); });
    QProcess quorlin;
    quorlin.start(QStringLiteral(QUORLIN_BIN), { QStringLiteral("--list-ports") });
    QVERIFY(quorlin.waitForFinished(20000));
    QCOMPARE(quorlin.exitCode(), 0);
    const QStringList rows
        = QString::fromLocal8Bit(quorlin.readAllStandardOutput()).split(QLatin1Char('\n'));
    QStringList com4;
    for (const QString &row : rows) {
        // The space after the name keeps longer names that begin with COM4 out. simplified()
        // shrinks the padding between columns to single spaces, so the comparison does not depend
        // on their widths.
        if (row.startsWith(QLatin1String("COM4 ")))
            com4.append(row.simplified());
    }
    QCOMPARE(com4, QStringList { QStringLiteral("COM4 %1 -> /dev/null no port").arg(link) });
}

void tst_CommandLine::portTableRows_data()
{
    using Quorlin::PortInfo;
    QTest::addColumn<QList<PortInfo>>("table");
    QTest::addColumn<QString>("text");
    // Has product, maker and serial number. The expected text leaves the maker out, as it is shown
    // only where there is no product.
    PortInfo adapter;
    adapter.comName = QStringLiteral("COM5");
    adapter.device = QStringLiteral("/dev/ttyUSB0");
    adapter.present = true;
    adapter.product = QStringLiteral("FT232R USB UART");
    adapter.manufacturer = QStringLiteral("FTDI");
    adapter.serial = QStringLiteral("A50285BI");
    PortInfo bare;
    bare.comName = QStringLiteral("COM13");
    bare.device = QStringLiteral("/dev/ttyACM0");
    bare.present = true;
    bare.manufacturer = QStringLiteral("Arduino");
    // present is not set, and the expected row reads "absent" with nothing after it.
    PortInfo absent;
    absent.comName = QStringLiteral("COM20");
    absent.device = QStringLiteral("/dev/ttyACM7");
    QTest::newRow("an adapter: its product and serial number")
        << QList<PortInfo> { adapter }
        << "COM5  /dev/ttyUSB0  present  FT232R USB UART, serial A50285BI\n";
    // The device column as wide as its widest entry, so the states stand one under another.
    QTest::newRow("no product: the maker; no serial: none; columns aligned")
        << QList<PortInfo> { bare, absent, adapter }
        << "COM13 /dev/ttyACM0  present  Arduino\n"
           "COM20 /dev/ttyACM7  absent\n"
           "COM5  /dev/ttyUSB0  present  FT232R USB UART, serial A50285BI\n";
}

// The rows must come out in the order of the list, not sorted: COM13, COM20 and COM5 stay as
// given. The short name COM5 is padded to the width of COM13.
void tst_CommandLine::portTableRows()
{
    QFETCH(QList<Quorlin::PortInfo>, table);
    QFETCH(QString, text);
    QCOMPARE(CommandLine::portTableText(table), text);
}

// The guiless main creates no GUI application, so this test program needs no display either.
QTEST_GUILESS_MAIN(tst_CommandLine)
#include "tst_command_line.moc"
