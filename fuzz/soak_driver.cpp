/*
 * Runs the real main window against a board simulator in a child process and measures long
 * polling, an unplugged port and a board that stalls. Each run sets up the polling, starts the
 * simulator, opens its port through the form's own controls and then lets the event loop turn
 * while lines, message boxes, memory and CPU time are recorded. The counts of lines and boxes grow
 * over the driver's whole life, so a run takes their values at its start and reports differences.
 * Waiting is mostly done by turning the event loop, since the form and the timer that closes
 * message boxes depend on it.
 */
#include "soak_driver.h"

#include "controls/combo_list.h"
#include "controls/led_check.h"
#include "serial/com_port.h"
#include "timer/prec_timer.h"
#include "ui/Main_Form.h"
#include "ui/main_pages.h"

#ifdef QUORLIN_BENCH_X11
#include "wm_ping.h"
#endif

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <optional>
#include <sys/prctl.h>
#include <time.h>

namespace {

using Quorlin::AdcPage;
using Quorlin::ComSettingsPage;
// The entry "25ms" of the interval list.
constexpr int FastestInterval = 0;

} // namespace

SoakDriver::SoakDriver(const QString &boardProgram, int com, QObject *parent)
    : QObject(parent)
    , m_boardProgram(boardProgram)
    , m_com(com)
    , m_form(std::make_unique<TForm1>())
{
    // Started before the form is shown, so a message box that appears early is closed as well. The
    // timer also fires inside a box's own event loop, which is what lets a run without a user go
    // on.
    connect(&m_boxTimer, &QTimer::timeout, this, &SoakDriver::closeBoxes);
    m_boxTimer.start(10);
    connect(m_form->link(), &BoardLink::received, this,
        [this](const Quorlin::ReceiveResult &result) { m_lines += result.lineCount; });
    m_form->show();
    m_form->activateWindow();
    // Waits at most two seconds and goes on either way.
    waitFor([this] { return m_form->activated(); }, 2000);
}

// Defined here, where TForm1 is a complete type, as deleting the form through its unique_ptr
// requires.
SoakDriver::~SoakDriver() = default;

// Reads the process's resident memory in KiB, or -1 if it cannot be found. From "VmRSS:   12345
// kB" the part after the colon is trimmed and cut at the space, leaving 12345.
qint64 SoakDriver::residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // An empty result means the end of the file; a blank line would still hold its line feed.
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Counts the CPU time of all threads of this process; the simulator, a process of its own, is not
// included.
double SoakDriver::cpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Accepts the active modal widget only if it is a visible message box; other dialogs stay open.
// The count goes up before accept(), so it is already right when the code that opened the box
// resumes.
void SoakDriver::closeBoxes()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return;
    ++m_boxes;
    box->accept();
}

template<typename Done> bool SoakDriver::waitFor(Done done, int ms)
{
    const QDeadlineTimer deadline(ms);
    // The condition is tested before the deadline, so one that already holds succeeds even with 0
    // ms, and one met during the last 5 ms slice still counts.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        processEventsFor(5);
    }
    return true;
}

// Turns the event loop instead of sleeping, so timers, port and window stay served. If a handler
// opens a modal box, this returns only after that box has closed, which can take longer than ms.
void SoakDriver::processEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

bool SoakDriver::startBoard(QProcess &board, const QStringList &extra, QString &note)
{
    board.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    board.setProgram(m_boardProgram);
    // The simulator goes when we go, also when we crash or are killed.
    board.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    board.setArguments(QStringList { QStringLiteral("--com"), QString::number(m_com) } + extra);
    board.start();
    if (!board.waitForStarted(5000)) {
        note = QStringLiteral("simulator did not start: ") + board.errorString();
        return false;
    }
    // The arrow is part of the text looked for, so that "COM1 ->" is not found in "COM12 ->".
    const QByteArray offered = QByteArrayLiteral("COM") + QByteArray::number(m_com) + " ->";
    QByteArray out;
    const bool up = waitFor(
        [&] {
            // Output is collected across calls because the text may arrive in parts. The wait also
            // ends when the simulator exits, hence the second look at the text afterwards.
            out += board.readAllStandardOutput();
            return out.contains(offered) || board.state() != QProcess::Running;
        },
        10000);
    if (up && out.contains(offered))
        return true;
    note = QStringLiteral("simulator offered no port: ")
        + QString::fromLocal8Bit(board.readAllStandardError()).trimmed();
    stopBoard(board);
    return false;
}

// Does nothing for a simulator that has already gone. Otherwise it asks it to end, keeps serving
// events for up to five seconds, and only then kills it.
void SoakDriver::stopBoard(QProcess &board)
{
    if (board.state() == QProcess::NotRunning)
        return;
    board.terminate();
    if (!waitFor([&] { return board.state() == QProcess::NotRunning; }, 5000)) {
        board.kill();
        board.waitForFinished(2000);
    }
}

bool SoakDriver::openBoardPort(int baudEntry)
{
    TForm1 &form = *m_form;
    form.PC_Main->setCurrentIndex(ComSettingsPage);
    // The list starts at COM1, so COM3 is entry 2.
    form.CB_ComPort->setItemIndex(m_com - 1);
    form.CB_Baud->setItemIndex(baudEntry);
    form.Btn_ComOpen->click();
    // The ADC page must be in front for the polling; stall() also counts full ticks only while it
    // is.
    form.PC_Main->setCurrentIndex(AdcPage);
    // Read straight after the click, so the result covers an opening completed within the click's
    // handler.
    return form.LED_Comport->isChecked();
}

void SoakDriver::pollEveryChannel(bool logs)
{
    TForm1 &form = *m_form;
    // click() toggles the box and emits clicked(), as a user would, which setChecked() does not.
    // It is therefore used only where the state has to change.
    if (form.CB_TX_en->isChecked() != logs)
        form.CB_TX_en->click();
    if (form.CB_RX_en->isChecked() != logs)
        form.CB_RX_en->click();
    for (QCheckBox *box : form.CB_A) {
        if (!box->isChecked())
            box->click();
    }
    // What picking the entry from the drop-down does.
    form.CB_ADC_Speed->setItemIndex(FastestInterval);
    emit form.CB_ADC_Speed->changed();
}

SoakDriver::PullResult SoakDriver::pull(double unplugAfterSeconds)
{
    PullResult result;
    TForm1 &form = *m_form;
    pollEveryChannel(true);
    // Taken before the port is opened, so a box shown by a failed opening is counted too.
    const int boxesBefore = m_boxes;

    QProcess board;
    if (!startBoard(board,
            { QStringLiteral("--unplug-after"), QString::number(unplugAfterSeconds) },
            result.note)) {
        result.hung = true;
        return result;
    }
    if (!openBoardPort()) {
        result.note = QStringLiteral("the port did not open");
        result.boxes = m_boxes - boxesBefore;
        stopBoard(board);
        return result;
    }
    result.opened = true;
    const qint64 linesBefore = m_lines;
    // The time until the unplug plus five seconds of grace: 2.5 s gives 7500 ms. Each of the two
    // waits below may use it in full.
    const int lossMs = int(unplugAfterSeconds * 1000) + 5000;
    if (!waitFor([&] { return m_lines > linesBefore; }, lossMs))
        result.note = QStringLiteral("no answer before the unplug");
    if (!waitFor([&] { return m_boxes > boxesBefore; }, lossMs)) {
        result.hung = true;
        result.note = QStringLiteral("the loss was not reported");
    }

    // One more second after the loss shows whether the program keeps the processor busy, and
    // whether more boxes follow the first; that is why the boxes are counted after it.
    const double cpuBefore = cpuSeconds();
    processEventsFor(1000);
    result.cpuSeconds = cpuSeconds() - cpuBefore;
    result.boxes = m_boxes - boxesBefore;
    // LED, port and status text must all say closed, so a state updated only in part does not
    // pass.
    result.closed = !form.LED_Comport->isChecked() && !form.ComPort->connected()
        && form.StatusPanels[0]->text() == QLatin1String("Comport = closed");

    // The simulator is expected to exit by itself after unplugging; it is stopped here only if it
    // has not done so in five seconds.
    if (!waitFor([&] { return board.state() == QProcess::NotRunning; }, 5000)) {
        result.note = QStringLiteral("the simulator did not exit after unplugging");
        stopBoard(board);
    }
    return result;
}

SoakDriver::PollResult SoakDriver::poll(int seconds, int warmUpSeconds)
{
    PollResult result;
    TForm1 &form = *m_form;
    pollEveryChannel(false);
    const int boxesBefore = m_boxes;

    QProcess board;
    if (!startBoard(board, {}, result.note))
        return result;
    if (!openBoardPort()) {
        result.note = QStringLiteral("the port did not open");
        stopBoard(board);
        return result;
    }
    // Allocations made once (buffers reaching their working size) are not growth.
    processEventsFor(warmUpSeconds * 1000);
    result.rssStartKb = residentKb();
    const qint64 linesBefore = m_lines;
    const double cpuBefore = cpuSeconds();
    const QDeadlineTimer end(qint64(seconds) * 1000);
    QDeadlineTimer report(60 * 1000);
    while (!end.hasExpired() && form.LED_Comport->isChecked()) {
        // Slices of at most a second let a closed port end the run early; the last slice is cut to
        // the time left.
        processEventsFor(int(qMin<qint64>(end.remainingTime(), 1000)));
        if (report.hasExpired()) {
            std::printf("poll: %lld s, resident %lld KiB, %lld answers, CPU %.2f s\n",
                (long long)(seconds - end.remainingTime() / 1000), (long long)residentKb(),
                (long long)(m_lines - linesBefore), cpuSeconds() - cpuBefore);
            std::fflush(stdout);
            report.setRemainingTime(60 * 1000);
        }
    }
    result.cpuSeconds = cpuSeconds() - cpuBefore;
    result.rssEndKb = residentKb();
    result.answers = m_lines - linesBefore;
    result.boxes = m_boxes - boxesBefore;
    // Growth in memory is not judged here; the caller gets both figures.
    result.ok = form.LED_Comport->isChecked() && result.boxes == 0;
    if (!form.LED_Comport->isChecked())
        result.note = QStringLiteral("the port closed while polling");

    // The port is closed before the simulator stops, so that its end is not met as a loss of the
    // port. The results are taken earlier because this click turns the LED off.
    form.Btn_ComCLose->click();
    stopBoard(board);
    return result;
}

namespace {
constexpr int StallBaudEntry = 1;
}

SoakDriver::StallResult SoakDriver::stall(int seconds, double stallFor, double stallEvery)
{
    StallResult result;
    TForm1 &form = *m_form;
    pollEveryChannel(false);
    const int boxesBefore = m_boxes;

    // With every channel checked each tick moves the round robin on, unless its read found
    // the queue full.
    qint64 fullTicks = 0;
    int episodes = 0;
    bool wasFull = false;
    int lastIndex = form.ADC_Index;
    qsizetype queuePeak = 0;
    const QMetaObject::Connection ticks = connect(form.Timer_ADC, &TPrecTimer::timeout, this, [&] {
        const bool full = form.PC_Main->currentIndex() == AdcPage && form.LED_Comport->isChecked()
            && form.ADC_Index == lastIndex;
        lastIndex = form.ADC_Index;
        queuePeak = qMax(queuePeak, form.link()->queuedBytes());
        fullTicks += full ? 1 : 0;
        // Counts only the step from not full to full: full on ticks 5, 6, 7 and 12 makes four full
        // ticks and two episodes.
        episodes += full && !wasFull ? 1 : 0;
        wasFull = full;
    });

    QProcess board;
    if (!startBoard(board,
            { QStringLiteral("--stall-for"), QString::number(stallFor),
                QStringLiteral("--stall-every"), QString::number(stallEvery) },
            result.note))
        return result;
    // Starts once the simulator has offered its port, so the seconds counted here run close to
    // those of its stall cycle.
    QElapsedTimer sinceStart;
    sinceStart.start();
    // A slow line, "9600 bd": its output queue is the least there is (4 KiB), so that the
    // board's stall fills the pseudo-terminal and then the queue.
    if (!openBoardPort(StallBaudEntry)) {
        result.note = QStringLiteral("the port did not open");
        stopBoard(board);
        return result;
    }
#ifdef QUORLIN_BENCH_X11
    std::optional<PingSampler> pings;
    // The sampler needs an X11 window, so on other platforms the ping figures keep their initial
    // values.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        pings.emplace(form.winId());
        pings->start();
    }
#endif
    processEventsFor(2000);
    result.rssStartKb = residentKb();

    // The answers of each second, to count those after each stall.
    QList<qint64> linesAt;
    const QDeadlineTimer end(qint64(seconds) * 1000);
    QDeadlineTimer report(60 * 1000);
    while (!end.hasExpired() && form.LED_Comport->isChecked()) {
        processEventsFor(int(qMin<qint64>(end.remainingTime(), 1000)));
        const qint64 second = sinceStart.elapsed() / 1000;
        // Entry s holds the total of lines when second s was first reached. Seconds passed over,
        // such as those of the settling time, get the same total, so the index stays equal to the
        // second.
        while (linesAt.size() <= second)
            linesAt.append(m_lines);
        if (report.hasExpired()) {
            std::printf("stall: %lld s, resident %lld KiB, %lld answers, queue full on %lld "
                        "ticks\n",
                (long long)second, (long long)residentKb(), (long long)m_lines,
                (long long)fullTicks);
            std::fflush(stdout);
            report.setRemainingTime(60 * 1000);
        }
    }
    result.rssEndKb = residentKb();
#ifdef QUORLIN_BENCH_X11
    if (pings) {
        std::vector<double> samples = pings->stop();
        if (!samples.empty()) {
            std::sort(samples.begin(), samples.end());
            result.pingMaxMs = samples.back();
            // The index is rounded down: of 200 samples it is 199 * 0.99 = 197.
            result.pingP99Ms = samples[size_t(double(samples.size() - 1) * 0.99)];
        }
    }
#endif
    disconnect(ticks);
    result.boxes = m_boxes - boxesBefore;
    result.fullTicks = fullTicks;
    result.fullEpisodes = episodes;
    result.queuePeakBytes = queuePeak;
    result.queueCapacity = form.link()->queueCapacity();
    // The time between two stalls in which the board answers. A cycle begins with it and ends with
    // the stall, so the first stall ends at stallEvery.
    const double service = stallEvery - stallFor;
    // Each count starts a second before the stall's end, when no answer can come, so that
    // the burst of answers to what piled up is counted even where the seconds of the two
    // clocks lie a little apart; it ends a second before the next stall.
    for (double stallEnd = stallEvery; stallEnd + service <= double(linesAt.size());
         stallEnd += stallEvery) {
        // With a stall of 5 s every 20 s, service is 15 and the first count is entry 34 less entry
        // 19, the next entry 54 less entry 39. The loop's condition keeps the later index inside
        // the list.
        result.answersAfterStall.append(
            linesAt[int(stallEnd + service) - 1] - linesAt[int(stallEnd) - 1]);
    }
    const bool answeredAfterEach = std::all_of(result.answersAfterStall.begin(),
        result.answersAfterStall.end(), [](qint64 answers) { return answers > 0; });
    // all_of() is true for an empty list, so a run too short to cover a stall and the service
    // after it has to be ruled out separately.
    result.ok = form.LED_Comport->isChecked() && result.boxes == 0 && answeredAfterEach
        && !result.answersAfterStall.isEmpty();
    // Only the first reason that applies is noted. If a message box alone spoiled the run, no note
    // is set here and the number of boxes tells it.
    if (!form.LED_Comport->isChecked())
        result.note = QStringLiteral("the port closed while polling");
    else if (!answeredAfterEach)
        result.note = QStringLiteral("no answers after a stall");
    else if (result.answersAfterStall.isEmpty())
        result.note = QStringLiteral("the run ended before a stall and the service after it");

    form.Btn_ComCLose->click();
    stopBoard(board);
    return result;
}
