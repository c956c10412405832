// The real programs on a real X display: Quorlin in a window of its own on a private Xvfb,
// the simulated board on a pseudo-terminal, driven by X input events from xdotool and
// checked by what the board receives and by the window's pixels.

#include "controls/box_line.h"
#include "controls/combo_list.h"
#include "controls/led_check.h"
#include "controls/log_pane.h"
#include "serial/tty_device.h"
#include "support/xvfb_display.h"
#include "ui/Main_Form.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLibrary>
#include <QLineEdit>
#include <QMap>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#if __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>
#define QUORLIN_HAVE_XCB 1
#endif

namespace {

constexpr int StepTimeoutMs = 20000;
// Wide and tall enough for the window at its design place, 358, 213, and size.
constexpr auto ScreenGeometry = "1280x1024x24";

// Where controls lie, in the window's client coordinates, by their names: a widget's
// objectName; "PC_Main:n" for tab n; "DDR_A:n" and "IO_A:n" for box n of a bit row; a log
// pane's name for the part that shows its lines.
using Places = QMap<QString, QRect>;

// The places are read from a window of the same build laid out off screen: the fonts and
// the style are those of the program under test, so the tab widths and heights match.
Places mapPlaces()
{
    TForm1 form;
    form.setAttribute(Qt::WA_DontShowOnScreen);
    form.show();
    QApplication::processEvents();
    Places places;
    auto add = [&](const QWidget *widget, const QRect &rect, const QString &name) {
        places.insert(name, rect.translated(widget->mapTo(&form, QPoint(0, 0))));
    };
    auto addWidget
        = [&](const QWidget *widget) { add(widget, widget->rect(), widget->objectName()); };

    const QTabBar *tabBar = form.PC_Main->tabBar();
    for (int index = 0; index < tabBar->count(); ++index)
        add(tabBar, tabBar->tabRect(index), QStringLiteral("PC_Main:%1").arg(index));
    // Pages are laid out when they are first shown.
    auto showPage = [&form](int index) {
        form.PC_Main->setCurrentIndex(index);
        QApplication::processEvents();
    };
    showPage(0);
    for (const QWidget *widget : { form.PC_Main->currentWidget(),
             static_cast<QWidget *>(form.LED_Comport), static_cast<QWidget *>(form.StatusPanels[0]),
             static_cast<QWidget *>(form.Btn_ComOpen) })
        addWidget(widget);

    showPage(1);
    for (const TBoxLine *row : { form.DDR[0], form.IO[0] }) {
        for (int box = 0; box < TBoxLine::BoxCount; ++box)
            add(row, row->boxRect(box),
                row->objectName() + QLatin1Char(':') + QString::number(box));
    }
    addWidget(form.V_DDR[0]);
    addWidget(form.V_IO[0]);
    addWidget(form.CB_IO_Start);

    showPage(2);
    for (int channel = 0; channel < Quorlin::AdcChannelCount; ++channel) {
        addWidget(form.CB_A[channel]);
        addWidget(form.PB[channel]);
        addWidget(form.V_ADC[channel]);
    }
    addWidget(form.CB_ADC_Speed);

    showPage(3);
    addWidget(form.CB_TX_en);
    addWidget(form.CB_RX_en);
    addWidget(form.Btn_Send);
    add(form.Memo_TX->viewport(), form.Memo_TX->viewport()->rect(), form.Memo_TX->objectName());
    add(form.Memo_RX->viewport(), form.Memo_RX->viewport()->rect(), form.Memo_RX->objectName());
    return places;
}

bool sameRegion(const QImage &a, const QImage &b, const QRect &region)
{
    return !a.isNull() && !b.isNull() && a.copy(region) == b.copy(region);
}

// Pixels of the region that are a bright green, as the lit lamp is drawn.
int limePixels(const QImage &image, const QRect &region)
{
    int count = 0;
    const QRect inside = region.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.green() > 200 && c.red() < 120 && c.blue() < 120)
                ++count;
        }
    }
    return count;
}

// Pixels of the region as dark as text, its edges (where frames are drawn) left out.
int inkPixels(const QImage &image, const QRect &region)
{
    int count = 0;
    const QRect inside = region.adjusted(4, 4, -4, -4).intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (image.pixelColor(x, y).lightness() < 90)
                ++count;
        }
    }
    return count;
}

// Where the program's standard error goes.
enum class StandardError {
    Kept,
    // Closed, as by `quorlin 2>&-`.
    Closed,
    // A pipe whose reader has ended, as by `quorlin 2>&1 | head -c1` after its first byte.
    ReaderGone,
};

// Asks the window to close as a window manager's close box does, with WM_DELETE_WINDOW.
// xdotool of Debian 12 can only destroy a window, which leaves its program running.
QString requestClose(const QString &display, quint32 window)
{
#ifdef QUORLIN_HAVE_XCB
    // libxcb is loaded at run time, so the test links nothing beyond Qt.
    QLibrary xcb(QStringLiteral("xcb"), 1);
    using Connect = xcb_connection_t *(*)(const char *, int *);
    using HasError = int (*)(xcb_connection_t *);
    using InternAtom
        = xcb_intern_atom_cookie_t (*)(xcb_connection_t *, uint8_t, uint16_t, const char *);
    using InternAtomReply = xcb_intern_atom_reply_t *(*)(xcb_connection_t *,
        xcb_intern_atom_cookie_t, xcb_generic_error_t **);
    using SendEvent
        = xcb_void_cookie_t (*)(xcb_connection_t *, uint8_t, xcb_window_t, uint32_t, const char *);
    using Flush = int (*)(xcb_connection_t *);
    using Disconnect = void (*)(xcb_connection_t *);
    const auto connect = reinterpret_cast<Connect>(xcb.resolve("xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(xcb.resolve("xcb_connection_has_error"));
    const auto internAtom = reinterpret_cast<InternAtom>(xcb.resolve("xcb_intern_atom"));
    const auto internAtomReply
        = reinterpret_cast<InternAtomReply>(xcb.resolve("xcb_intern_atom_reply"));
    const auto sendEvent = reinterpret_cast<SendEvent>(xcb.resolve("xcb_send_event"));
    const auto flush = reinterpret_cast<Flush>(xcb.resolve("xcb_flush"));
    const auto disconnect = reinterpret_cast<Disconnect>(xcb.resolve("xcb_disconnect"));
    if (!connect || !hasError || !internAtom || !internAtomReply || !sendEvent || !flush
        || !disconnect)
        return QStringLiteral("libxcb: ") + xcb.errorString();

    xcb_connection_t *connection = connect(qPrintable(display), nullptr);
    if (hasError(connection)) {
        disconnect(connection);
        return QStringLiteral("cannot connect to display ") + display;
    }
    auto atom = [&](const char *name) {
        xcb_intern_atom_reply_t *reply = internAtomReply(
            connection, internAtom(connection, 0, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    };
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    sendEvent(
        connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    // A request with a reply is a round trip: the server has handled the event before the
    // connection closes, which could otherwise drop it.
    atom("WM_PROTOCOLS");
    flush(connection);
    disconnect(connection);
    return {};
#else
    Q_UNUSED(display);
    Q_UNUSED(window);
    return QStringLiteral("built without the XCB headers (libxcb1-dev)");
#endif
}

// Opens the terminal raw, sends one line and returns the answer up to its carriage return.
QByteArray askBoard(const QString &link, QByteArrayView line)
{
    const int fd = ::open(QFile::encodeName(link).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return QByteArray("open failed: ") + std::strerror(errno);
    termios tio = {};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    QByteArray answer;
    if (::write(fd, line.data(), size_t(line.size())) == line.size()) {
        QDeadlineTimer deadline(StepTimeoutMs);
        while (!answer.contains('\r') && !deadline.hasExpired()) {
            pollfd p = { fd, POLLIN, 0 };
            if (::poll(&p, 1, int(deadline.remainingTime())) <= 0)
                continue;
            char buffer[256];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            answer.append(buffer, n);
        }
    }
    ::close(fd);
    return answer.left(answer.indexOf('\r'));
}

} // namespace

Q_DECLARE_METATYPE(StandardError)

// One run of both programs, step by step: each test function goes on from where the one
// before it left the window, so a step is skipped once one before it has failed.
class tst_RealWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void startsActivated();
    void openPort();
    void digitalIoReadsAndWrites();
    void adcPollsAndShows();
    void debugSendsAndLogs();
    void closeEndsProgram();
    void signalEndsProgramAndFreesThePort_data();
    void signalEndsProgramAndFreesThePort();
    void missingStandardErrorKeepsTheDisplay_data();
    void missingStandardErrorKeepsTheDisplay();
    // Last: it takes the display away.
    void displayGoingAwayFreesThePort();

private:
    bool startBoard(QString *error);
    // With standard error other than kept, the program's port diagnostics are on.
    bool startQuorlin(QString *error, StandardError standardError = StandardError::Kept);
    // Starts the program afresh and opens COM1 in it: device is the device COM1 stands for,
    // lock its lock file (empty without a lock folder this user may write), which exists.
    bool openInFreshProgram(QString *device, QString *lock, QString *error);
    bool run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr);
    bool click(const QRect &control);
    QImage shot(const QString &name);
    bool waitUntil(const std::function<bool()> &done, int timeoutMs = StepTimeoutMs);
    bool waitForShot(const QString &name, const std::function<bool(const QImage &)> &done,
        QImage *last = nullptr);
    void readBoard();
    // Waits until the window shows its activation's status text, or its port lamp lit.
    bool activated(QImage *image = nullptr);
    bool portLampLit();
    // The lines the board received ('<') or sent ('>'), in their order.
    QList<QByteArray> boardLines(char direction) const;
    int received(QByteArrayView line) const { return int(boardLines('<').count(line)); }
    void stop(QProcess &process, bool terminateFirst);
    void keepEvidence(const QString &step);
    QRect at(const char *name) const
    {
        Q_ASSERT_X(m_places.contains(QLatin1String(name)), "at", name);
        return m_places.value(QLatin1String(name));
    }

    QString m_xdotool;
    QString m_import;
    std::unique_ptr<XvfbDisplay> m_x;
    QProcess m_board;
    QProcess m_quorlin;
    StandardError m_standardError = StandardError::Kept;
    QString m_window;
    std::unique_ptr<QTemporaryDir> m_runtime;
    QString m_evidence;
    QByteArray m_boardLog;
    Places m_places;
    bool m_stepFailed = false;
    bool m_evidenceKept = false;
};

void tst_RealWindow::initTestCase()
{
    // Should this process die before its clean-up, the display, the board and the program
    // go with it. The program meets the signals as a user's terminal hands them on, even
    // when this test runs in the background or under nohup, which ignore some of them.
    m_board.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_quorlin.setChildProcessModifier([this] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGHUP, SIG_DFL);
        std::signal(SIGPIPE, SIG_DFL);
        if (m_standardError == StandardError::Closed)
            ::close(STDERR_FILENO);
        int pipeFds[2];
        if (m_standardError == StandardError::ReaderGone && ::pipe(pipeFds) == 0) {
            ::dup2(pipeFds[1], STDERR_FILENO);
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
        }
    });
    m_xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    m_import = QStandardPaths::findExecutable(QStringLiteral("import"));
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        QSKIP("Xvfb is not installed (Debian: xvfb)");
    if (m_xdotool.isEmpty())
        QSKIP("xdotool is not installed (Debian: xdotool)");
    if (m_import.isEmpty())
        QSKIP("import is not installed (Debian: imagemagick)");
    if (QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
        QSKIP("xprop is not installed (Debian: x11-utils)");

    m_stepFailed = true;
    m_evidence = QDir::tempPath() + QStringLiteral("/quorlin-e2e-")
        + QString::number(QCoreApplication::applicationPid());
    QVERIFY(QDir().mkpath(m_evidence));
    m_runtime = std::make_unique<QTemporaryDir>();
    QVERIFY(m_runtime->isValid());
    QVERIFY(QFile::setPermissions(
        m_runtime->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The board and the program take it from this environment; the copy of the window in
    // this process looks there too, and must find no COM links yet.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path()));
    m_places = mapPlaces();

    m_x = std::make_unique<XvfbDisplay>();
    QVERIFY2(m_x->start(QLatin1String(ScreenGeometry)), qPrintable(m_x->error()));
    QString error;
    QVERIFY2(startBoard(&error), qPrintable(error));
    QVERIFY2(startQuorlin(&error), qPrintable(error));
    m_stepFailed = false;
}

void tst_RealWindow::init()
{
    if (m_stepFailed)
        QSKIP("an earlier step failed");
}

void tst_RealWindow::cleanup()
{
    if (QTest::currentTestFailed()) {
        m_stepFailed = true;
        keepEvidence(QString::fromLatin1(QTest::currentTestFunction()));
    }
}

void tst_RealWindow::cleanupTestCase()
{
    if (m_stepFailed && !m_evidenceKept && !m_evidence.isEmpty())
        keepEvidence(QStringLiteral("initTestCase"));
    stop(m_quorlin, false);
    stop(m_board, true);
    m_x.reset();
    if (!m_stepFailed && !m_evidence.isEmpty())
        QDir(m_evidence).removeRecursively();
}

bool tst_RealWindow::startBoard(QString *error)
{
    m_board.setProcessEnvironment(m_x->environment());
    m_board.start(QStringLiteral(QUORLIN_BOARD_BIN),
        { QStringLiteral("--com"), QStringLiteral("1"), QStringLiteral("--log") });
    if (!m_board.waitForStarted(StepTimeoutMs)) {
        *error = QStringLiteral("the board did not start: ") + m_board.errorString();
        return false;
    }
    if (!waitUntil(
            [this] { return m_boardLog.contains('\n') || m_board.state() != QProcess::Running; })
        || !m_boardLog.startsWith("quorlin-board: COM1")) {
        *error = QStringLiteral("the board did not start: ") + QString::fromLocal8Bit(m_boardLog)
            + QString::fromLocal8Bit(m_board.readAllStandardError());
        return false;
    }
    return true;
}

bool tst_RealWindow::startQuorlin(QString *error, StandardError standardError)
{
    QProcessEnvironment environment = m_x->environment();
    if (standardError != StandardError::Kept)
        environment.insert(
            QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("quorlin.comport.debug=true"));
    m_standardError = standardError;
    m_quorlin.setProcessEnvironment(environment);
    m_quorlin.setProcessChannelMode(QProcess::MergedChannels);
    m_quorlin.start(QStringLiteral(QUORLIN_BIN), QStringList());
    if (!m_quorlin.waitForStarted(StepTimeoutMs)) {
        *error = QStringLiteral("quorlin did not start: ") + m_quorlin.errorString();
        return false;
    }
    // Qt keeps a few windows of its own that are never mapped; the main window is the
    // visible one whose title begins with the program's name.
    QByteArray found;
    if (!run(m_xdotool,
            { QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                QStringLiteral("--name"), QStringLiteral("^Quorlin  \\|") },
            &found)
        || found.trimmed().isEmpty()) {
        *error = QStringLiteral("no window of Quorlin appeared: ")
            + QString::fromLocal8Bit(m_quorlin.readAll());
        return false;
    }
    m_window = QString::fromLatin1(found.trimmed().split('\n').first());
    QByteArray geometry;
    run(m_xdotool, { QStringLiteral("getwindowgeometry"), m_window }, &geometry);
    qInfo("window %s on display %s:\n%s", qPrintable(m_window), qPrintable(m_x->display()),
        geometry.constData());
    return true;
}

bool tst_RealWindow::openInFreshProgram(QString *device, QString *lock, QString *error)
{
    stop(m_quorlin, true);
    if (!startQuorlin(error))
        return false;
    if (!activated()) {
        *error = QStringLiteral("the status bar never showed the port's state");
        return false;
    }
    if (!click(at("Btn_ComOpen")) || !portLampLit()) {
        *error = QStringLiteral("the port lamp did not light up");
        return false;
    }
    *device = QFileInfo(m_runtime->path() + QStringLiteral("/quorlin/COM1")).canonicalFilePath();
    // Without a lock folder this user may write, there is no lock to see go.
    *lock = TtyDevice::lockPath(*device);
    if (!lock->isEmpty() && !QFile::exists(*lock)) {
        *error = QStringLiteral("no lock %1").arg(*lock);
        return false;
    }
    return true;
}

bool tst_RealWindow::run(const QString &program, const QStringList &arguments, QByteArray *output)
{
    const QByteArray out = m_x->tool(program, arguments, StepTimeoutMs);
    if (output)
        *output = out;
    return !out.isNull();
}

bool tst_RealWindow::click(const QRect &control)
{
    const QPoint at = control.center();
    return run(m_xdotool,
        { QStringLiteral("mousemove"), QStringLiteral("--window"), m_window,
            QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
            QStringLiteral("1") });
}

// A picture of the window alone, in its own coordinates; kept in the evidence folder.
QImage tst_RealWindow::shot(const QString &name)
{
    const QString path = m_evidence + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!run(m_import, { QStringLiteral("-window"), m_window, QStringLiteral("png:") + path }))
        return {};
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

// Polls until done() holds, reading the board's log between the checks.
bool tst_RealWindow::waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        readBoard();
        if (done())
            return true;
        if (deadline.hasExpired())
            return false;
        if (m_board.state() == QProcess::Running)
            m_board.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 50)));
    }
}

bool tst_RealWindow::waitForShot(
    const QString &name, const std::function<bool(const QImage &)> &done, QImage *last)
{
    QImage image;
    const bool ok = waitUntil([&] {
        image = shot(name);
        return done(image);
    });
    if (last)
        *last = image;
    return ok;
}

void tst_RealWindow::readBoard()
{
    if (m_board.state() != QProcess::NotRunning || m_board.bytesAvailable() > 0)
        m_boardLog.append(m_board.readAllStandardOutput());
}

bool tst_RealWindow::activated(QImage *image)
{
    return waitForShot(
        QStringLiteral("started"),
        [this](const QImage &i) { return inkPixels(i, at("StatusPanel0")) > 0; }, image);
}

bool tst_RealWindow::portLampLit()
{
    return waitForShot(QStringLiteral("opened"),
        [this](const QImage &i) { return limePixels(i, at("LED_Comport")) > 20; });
}

QList<QByteArray> tst_RealWindow::boardLines(char direction) const
{
    // "   12.345 < RD_DDRA": seconds, direction, the line as received or sent.
    static const QRegularExpression logLine(QStringLiteral("^\\s*\\d+\\.\\d+ ([<>]) (.*)$"));
    QList<QByteArray> lines;
    for (const QByteArray &row : m_boardLog.split('\n')) {
        const QRegularExpressionMatch match = logLine.match(QString::fromLatin1(row));
        if (match.hasMatch() && match.captured(1) == QLatin1Char(direction))
            lines.append(match.captured(2).toLatin1());
    }
    return lines;
}

void tst_RealWindow::stop(QProcess &process, bool terminateFirst)
{
    if (process.state() == QProcess::NotRunning)
        return;
    if (terminateFirst) {
        process.terminate();
        if (process.waitForFinished(5000))
            return;
    }
    process.kill();
    process.waitForFinished(5000);
}

void tst_RealWindow::keepEvidence(const QString &step)
{
    if (m_x && m_x->running())
        run(m_import,
            { QStringLiteral("-window"), QStringLiteral("root"),
                QStringLiteral("png:%1/%2-screen.png").arg(m_evidence, step) });
    readBoard();
    QFile boardLog(m_evidence + QStringLiteral("/board.log"));
    if (boardLog.open(QIODevice::WriteOnly))
        boardLog.write(m_boardLog);
    QFile quorlinLog(m_evidence + QStringLiteral("/quorlin.log"));
    if (m_quorlin.isOpen() && quorlinLog.open(QIODevice::Append))
        quorlinLog.write(m_quorlin.readAll());
    m_evidenceKept = true;
    qWarning(
        "step %s failed; screenshots and logs are in %s", qPrintable(step), qPrintable(m_evidence));
}

void tst_RealWindow::startsActivated()
{
    // The activation writes the port's state into the status bar; until then it is empty,
    // and a click that came first would find the start values not yet set.
    QImage image;
    QVERIFY2(activated(&image), "the status bar never showed the port's state");
    QCOMPARE(limePixels(image, at("LED_Comport")), 0);
    QVERIFY2(boardLines('<').isEmpty(), m_boardLog.constData());
}

void tst_RealWindow::openPort()
{
    QVERIFY(click(at("Btn_ComOpen")));
    QVERIFY2(portLampLit(), "the port lamp did not light up");
    // Opening alone sends nothing; that the port really is open shows in the next steps.
    QVERIFY2(boardLines('<').isEmpty(), m_boardLog.constData());
}

void tst_RealWindow::digitalIoReadsAndWrites()
{
    const QImage before = shot(QStringLiteral("dio-before"));
    QVERIFY(click(at("PC_Main:1")));
    QVERIFY2(waitUntil([this] { return received("RD_DDRA") == 1 && received("RD_PORTA") == 1; }),
        m_boardLog.constData());

    QImage shown;
    QVERIFY(waitForShot(
        QStringLiteral("dio-shown"),
        [&](const QImage &i) { return !sameRegion(i, before, at("TabSheet1")); }, &shown));
    // Box 7 is the leftmost one; each click toggles one bit and writes the whole register.
    QVERIFY(click(at("DDR_A:7")));
    QVERIFY2(waitUntil([this] { return received("WR_DDRA=80") == 1; }), m_boardLog.constData());
    QVERIFY(click(at("DDR_A:0")));
    QVERIFY2(waitUntil([this] { return received("WR_DDRA=81") == 1; }), m_boardLog.constData());
    QVERIFY2(waitForShot(QStringLiteral("dio-written"),
                 [&](const QImage &i) { return !sameRegion(i, shown, at("V_DDR_A")); }),
        "the DDR_A field did not change");
}

void tst_RealWindow::adcPollsAndShows()
{
    const QImage before = shot(QStringLiteral("adc-before"));
    QVERIFY(click(at("PC_Main:2")));
    QImage shown;
    QVERIFY(waitForShot(
        QStringLiteral("adc-shown"),
        [&](const QImage &i) { return !sameRegion(i, before, at("TabSheet1")); }, &shown));
    QCOMPARE(received("RD_ADC0"), 0);

    QVERIFY(click(at("CB_A0")));
    const auto answers = [this] {
        int count = 0;
        for (const QByteArray &line : boardLines('>'))
            count += line.startsWith("RD_ADC0=") ? 1 : 0;
        return count;
    };
    QVERIFY2(waitUntil([&] { return received("RD_ADC0") >= 3 && answers() >= 3; }),
        m_boardLog.constData());
    QVERIFY2(waitForShot(QStringLiteral("adc-polled"),
                 [&](const QImage &i) {
                     return !sameRegion(i, shown, at("V_ADC0")) && !sameRegion(i, shown, at("PB0"));
                 }),
        "the field and the bar of ADC-0 did not change");
}

void tst_RealWindow::debugSendsAndLogs()
{
    const QImage before = shot(QStringLiteral("debug-before"));
    QVERIFY(click(at("PC_Main:3")));
    QImage shown;
    QVERIFY(waitForShot(
        QStringLiteral("debug-shown"),
        [&](const QImage &i) { return !sameRegion(i, before, at("TabSheet1")); }, &shown));

    QVERIFY(click(at("CB_RX_en")));
    QImage enabled;
    QVERIFY2(waitForShot(
                 QStringLiteral("debug-enabled"),
                 [&](const QImage &i) { return !sameRegion(i, shown, at("CB_RX_en")); }, &enabled),
        "the receive log's enable box did not change");

    const int answersBefore = int(boardLines('>').size());
    QVERIFY(click(at("Btn_Send")));
    QVERIFY2(
        waitUntil([&] { return received("HELP") == 1 && boardLines('>').size() > answersBefore; }),
        m_boardLog.constData());
    QCOMPARE(inkPixels(enabled, at("Memo_RX")), 0);
    QImage logged;
    QVERIFY2(waitForShot(
                 QStringLiteral("debug-logged"),
                 [&](const QImage &i) { return inkPixels(i, at("Memo_RX")) > 0; }, &logged),
        "the receive log shows no text");
    // The send log's enable box is still clear, so nothing was logged there.
    QVERIFY(sameRegion(logged, enabled, at("Memo_TX")));
}

void tst_RealWindow::closeEndsProgram()
{
    const QString error = requestClose(m_x->display(), m_window.toUInt());
    if (!error.isEmpty())
        QSKIP(qPrintable(QStringLiteral("cannot ask the window to close: ") + error));
    QVERIFY2(
        m_quorlin.waitForFinished(StepTimeoutMs), "quorlin still runs after its window closed");
    QCOMPARE(m_quorlin.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_quorlin.exitCode(), 0);

    // The board outlives the program and answers whoever opens the port next, with the
    // register as the program left it.
    QCOMPARE(m_board.state(), QProcess::Running);
    const QString link = m_runtime->path() + QStringLiteral("/quorlin/COM1");
    QCOMPARE(askBoard(link, "RD_DDRA\r"), QByteArray("RD_DDRA=81"));
}

void tst_RealWindow::signalEndsProgramAndFreesThePort_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM, as at a logout") << int(SIGTERM);
    QTest::newRow("SIGINT, Ctrl+C in its terminal") << int(SIGINT);
    QTest::newRow("SIGHUP, its terminal closed") << int(SIGHUP);
}

void tst_RealWindow::signalEndsProgramAndFreesThePort()
{
    QFETCH(int, signalNumber);
    // Each row starts the program afresh (the window closed in the step before, unless this
    // step runs alone).
    QString device;
    QString lock;
    QString error;
    QVERIFY2(openInFreshProgram(&device, &lock, &error), qPrintable(error));

    QCOMPARE(::kill(pid_t(m_quorlin.processId()), signalNumber), 0);
    QVERIFY2(m_quorlin.waitForFinished(StepTimeoutMs), "quorlin still runs after the signal");
    QCOMPARE(m_quorlin.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_quorlin.exitCode(), 0);
    if (!lock.isEmpty())
        QVERIFY2(!QFile::exists(lock), qPrintable(QStringLiteral("%1 was left").arg(lock)));
    QCOMPARE(m_board.state(), QProcess::Running);
}

void tst_RealWindow::missingStandardErrorKeepsTheDisplay_data()
{
    QTest::addColumn<StandardError>("standardError");
    QTest::newRow("closed") << StandardError::Closed;
    QTest::newRow("a pipe nobody reads") << StandardError::ReaderGone;
}

void tst_RealWindow::missingStandardErrorKeepsTheDisplay()
{
    QFETCH(StandardError, standardError);
    // Opening the port writes a diagnostic to standard error. Had the display's connection
    // taken the number of the missing stream, the first descriptor opened, the text would
    // have gone into its requests, and the program would have hung waiting for an answer;
    // had the write to a pipe without a reader raised SIGPIPE, the program would have ended
    // at once, its lock left behind.
    stop(m_quorlin, true);
    QString error;
    QVERIFY2(startQuorlin(&error, standardError), qPrintable(error));
    QVERIFY2(activated(), "the status bar never showed the port's state");
    QVERIFY(click(at("Btn_ComOpen")));
    QVERIFY2(portLampLit(), "the port lamp did not light up");
    const QString lock = TtyDevice::lockPath(
        QFileInfo(m_runtime->path() + QStringLiteral("/quorlin/COM1")).canonicalFilePath());
    const int readsBefore = received("RD_DDRA");
    QVERIFY(click(at("PC_Main:1")));
    QVERIFY2(waitUntil([&] { return received("RD_DDRA") > readsBefore; }), m_boardLog.constData());

    const QString closing = requestClose(m_x->display(), m_window.toUInt());
    if (!closing.isEmpty())
        QSKIP(qPrintable(QStringLiteral("cannot ask the window to close: ") + closing));
    QVERIFY2(
        m_quorlin.waitForFinished(StepTimeoutMs), "quorlin still runs after its window closed");
    QCOMPARE(m_quorlin.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_quorlin.exitCode(), 0);
    if (!lock.isEmpty())
        QVERIFY2(!QFile::exists(lock), qPrintable(QStringLiteral("%1 was left").arg(lock)));
}

void tst_RealWindow::displayGoingAwayFreesThePort()
{
    // As at a logout on X11: the X server ends, and Qt ends the program with it.
    QString device;
    QString lock;
    QString error;
    QVERIFY2(openInFreshProgram(&device, &lock, &error), qPrintable(error));

    m_x.reset();
    QVERIFY2(m_quorlin.waitForFinished(StepTimeoutMs), "quorlin still runs without its display");
    QCOMPARE(m_quorlin.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_quorlin.exitCode(), 1);
    if (!lock.isEmpty())
        QVERIFY2(!QFile::exists(lock), qPrintable(QStringLiteral("%1 was left").arg(lock)));
    // The board's end stays open, and with it any exclusive mode left on the device, which
    // would refuse every later open but root's.
    const int fd
        = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY2(fd >= 0, std::strerror(errno));
    int exclusive = -1;
    const int got = ::ioctl(fd, TIOCGEXCL, &exclusive);
    ::close(fd);
    QCOMPARE(got, 0);
    QCOMPARE(exclusive, 0);
    QCOMPARE(m_board.state(), QProcess::Running);
}

int main(int argc, char *argv[])
{
    // This process only lays out a copy of the window to learn where its controls are; it
    // never needs a display. The program under test gets the private one.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // tools/screenshots.sh drives the window by the same places: "name left top width height".
    if (argc == 2 && qstrcmp(argv[1], "--places") == 0) {
        const Places places = mapPlaces();
        for (auto it = places.cbegin(); it != places.cend(); ++it) {
            std::printf("%s %d %d %d %d\n", qPrintable(it.key()), it->x(), it->y(), it->width(),
                it->height());
        }
        return 0;
    }
    tst_RealWindow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_real_window.moc"
