// The in-process benchmarks of the main window: ingest (a flood of answer lines), line rate
// (the same lines at what 115200 baud carries), polling (ADC and register reads against the
// simulated board, with the timer's accuracy), an idle window, the delay from an answer to the
// paint that shows it, and start-up. The window is built as the program builds it, shown,
// activated and driven through its controls; the port is a pseudo-terminal linked as COM1.
//
//     quorlin_bench_driver ingest [--seconds 20] [--page debug|adc]
//     quorlin_bench_driver linerate [--seconds 20] [--chunk-ms 0]
//     quorlin_bench_driver polling [--seconds 60]
//     quorlin_bench_driver idle [--seconds 60]
//     quorlin_bench_driver latency [--seconds 20]
//     quorlin_bench_driver startup [--runs 9]
//
// Each prints one line of text and one line of JSON.
#include "display_latency.h"
#include "figures.h"
#include "flood_writer.h"
#include "heartbeat_meter.h"
#include "process_stats.h"
#include "simulated_board.h"
#include "window_session.h"
#ifdef QUORLIN_BENCH_X11
#include "wm_ping.h"
#endif

#include "controls/combo_list.h"
#include "controls/led_check.h"
#include "controls/log_pane.h"
#include "link/board_link.h"
#include "link/protocol.h"
#include "timer/prec_timer.h"
#include "ui/Main_Form.h"
#include "ui/main_pages.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

namespace {

using Quorlin::AdcPage;
using Quorlin::ComSettingsPage;
using Quorlin::DebugPage;
using Quorlin::DigitalIoPage;

int fail(const QString &message)
{
    std::fprintf(stderr, "quorlin_bench_driver: %s\n", qPrintable(message));
    return 1;
}

int ingest(const QStringList &args)
{
    const double seconds
        = option(args, QStringLiteral("--seconds"), QStringLiteral("20")).toDouble();
    const bool adcPage
        = option(args, QStringLiteral("--page"), QStringLiteral("debug")) == QLatin1String("adc");
    const QString name = adcPage ? QStringLiteral("ingest_adc_page") : QStringLiteral("ingest");
    OpenWindow window;
    if (!window.open(adcPage ? AdcPage : DebugPage))
        return fail(window.error);
    TForm1 &form = *window.form;

    const QByteArray flood = answerLines(4096);
    qint64 dispatched = 0;
    QObject::connect(form.link(), &BoardLink::received, &form,
        [&](const Quorlin::ReceiveResult &result) { dispatched += result.lineCount; });
    HeartbeatMeter heartbeat;
#ifdef QUORLIN_BENCH_X11
    std::optional<PingSampler> pings;
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        pings.emplace(form.winId());
#endif
    FloodWriter writer(window.pty.masterFd(), flood, LineBytes);

    const qint64 rss0 = ProcessStats::residentBytes();
    const double cpu0 = ProcessStats::cpuSecondsSelf();
    const double t0 = ProcessStats::now();
    heartbeat.start();
#ifdef QUORLIN_BENCH_X11
    if (pings)
        pings->start();
#endif
    if (!writer.start(seconds))
        return fail(QStringLiteral("no writer process"));
    runUntilWritten(writer, seconds);
    const qint64 written = writer.wait();
    const qint64 lines = written / LineBytes;
    // Every line written is dispatched and logged before the figures are taken.
    const bool drained = runUntil([&] { return dispatched >= lines; }, 60000);
    const double t1 = ProcessStats::now();
    heartbeat.stop();
#ifdef QUORLIN_BENCH_X11
    std::vector<double> pingMs;
    if (pings)
        pingMs = pings->stop();
#endif
    const double cpu1 = ProcessStats::cpuSecondsSelf();
    // The pane shows its lines at the end of the pass; the bytes are stored already.
    runFor(50);
    const qint64 rss1 = ProcessStats::residentBytes();

    const double mb = double(written) / 1e6;
    const qint64 logged = form.Memo_RX->lineCount();
    Figures figures(name);
    figures.add(QStringLiteral("seconds"), t1 - t0, 2);
    figures.add(QStringLiteral("lines"), double(lines), 0);
    figures.add(QStringLiteral("lines_per_s"), double(dispatched) / (t1 - t0), 0);
    figures.add(QStringLiteral("cpu_s_per_mb"), (cpu1 - cpu0) / mb, 4);
    figures.add(QStringLiteral("cpu_share"), (cpu1 - cpu0) / (t1 - t0), 3);
    figures.add(QStringLiteral("bytes_per_logged_line"),
        double(rss1 - rss0) / double(qMax<qint64>(1, logged)), 1);
    figures.add(QStringLiteral("rss_mb_per_100k_lines"),
        double(rss1 - rss0) / 1e6 / double(qMax<qint64>(1, logged)) * 1e5, 2);
    figures.add(QStringLiteral("stall_p95_ms"), heartbeat.gapPercentileMs(95), 2);
    figures.add(QStringLiteral("stall_max_ms"), heartbeat.maxGapMs(), 2);
#ifdef QUORLIN_BENCH_X11
    if (!pingMs.empty()) {
        figures.add(QStringLiteral("ping_p95_ms"), percentile(pingMs, 95), 2);
        figures.add(QStringLiteral("ping_max_ms"), percentile(pingMs, 100), 2);
    }
#endif
    figures.addBool(QStringLiteral("all_dispatched"), drained && dispatched == lines);
    figures.addBool(QStringLiteral("all_logged"), logged == lines);
    figures.addBool(QStringLiteral("final_state_exact"), finalStateExact(form, flood, lines));
    figures.add(QStringLiteral("platform"), QGuiApplication::platformName());
    figures.print();
    return 0;
}

int lineRate(const QStringList &args)
{
    const double seconds
        = option(args, QStringLiteral("--seconds"), QStringLiteral("20")).toDouble();
    const int page = option(args, QStringLiteral("--page"), QString::number(DebugPage)).toInt();
    const bool receiveLog
        = option(args, QStringLiteral("--log"), QStringLiteral("on")) == QLatin1String("on");
    const double chunkS
        = option(args, QStringLiteral("--chunk-ms"), QStringLiteral("0")).toDouble() / 1000.0;
    OpenWindow window;
    if (!window.open(page, receiveLog))
        return fail(window.error);
    TForm1 &form = *window.form;
    const QByteArray flood = answerLines(4096);
    qint64 dispatched = 0;
    QObject::connect(form.link(), &BoardLink::received, &form,
        [&](const Quorlin::ReceiveResult &result) { dispatched += result.lineCount; });
    FloodWriter writer(window.pty.masterFd(), flood, LineBytes);

    const double cpu0 = ProcessStats::cpuSecondsSelf();
    const double t0 = ProcessStats::now();
    // 11,520 bytes a second: 115200 baud at ten bits a byte.
    if (!writer.start(seconds, 960, chunkS))
        return fail(QStringLiteral("no writer process"));
    runUntilWritten(writer, seconds);
    const qint64 lines = writer.wait() / LineBytes;
    runUntil([&] { return dispatched >= lines; }, 5000);
    const double t1 = ProcessStats::now();
    const double cpu1 = ProcessStats::cpuSecondsSelf();

    Figures figures(QStringLiteral("line_rate"));
    figures.add(QStringLiteral("seconds"), t1 - t0, 2);
    figures.add(QStringLiteral("lines"), double(lines), 0);
    figures.add(QStringLiteral("cpu_share"), (cpu1 - cpu0) / (t1 - t0), 4);
    figures.add(
        QStringLiteral("cpu_s_per_mb"), (cpu1 - cpu0) / (double(lines * LineBytes) / 1e6), 4);
    figures.addBool(QStringLiteral("all_dispatched"), dispatched == lines);
    figures.addBool(
        QStringLiteral("all_logged"), !receiveLog || form.Memo_RX->lineCount() == lines);
    figures.add(QStringLiteral("platform"), QGuiApplication::platformName());
    figures.print();
    return 0;
}

// The port open on the page "COM-Settings" with nothing asked and nothing arriving: what the
// window costs while it only waits.
int idle(const QStringList &args)
{
    const double seconds
        = option(args, QStringLiteral("--seconds"), QStringLiteral("60")).toDouble();
    OpenWindow window;
    if (!window.open(ComSettingsPage, false))
        return fail(window.error);
    runFor(1000);
    const double cpu0 = ProcessStats::cpuSecondsSelf();
    const double t0 = ProcessStats::now();
    runFor(int(seconds * 1000));
    const double t1 = ProcessStats::now();
    const double cpu1 = ProcessStats::cpuSecondsSelf();
    Figures figures(QStringLiteral("idle"));
    figures.add(QStringLiteral("seconds"), t1 - t0, 2);
    figures.add(QStringLiteral("cpu_share"), (cpu1 - cpu0) / (t1 - t0), 5);
    figures.add(QStringLiteral("platform"), QGuiApplication::platformName());
    figures.print();
    return 0;
}

int polling(const QStringList &args)
{
    const double seconds
        = option(args, QStringLiteral("--seconds"), QStringLiteral("60")).toDouble();
    if (benchRuntimeDir().isEmpty())
        return fail(QStringLiteral("no runtime directory"));
    SimulatedBoard board(QStringLiteral(QUORLIN_BOARD_BIN));
    if (!board.start())
        return fail(QStringLiteral("the simulated board did not come up"));

    TForm1 form;
    if (!showActivated(form))
        return fail(QStringLiteral("the window was never activated"));
    form.Btn_ComOpen->click();
    if (!form.LED_Comport->isChecked())
        return fail(QStringLiteral("the port did not open"));
    form.PC_Main->setCurrentIndex(DebugPage);
    form.CB_TX_en->click();
    form.CB_RX_en->click();

    qint64 answers = 0;
    QObject::connect(form.link(), &BoardLink::received, &form,
        [&](const Quorlin::ReceiveResult &result) { answers += result.lineCount; });

    const double cpu0 = ProcessStats::cpuSecondsSelf();
    const double t0 = ProcessStats::now();

    // The program polls the page in view only: first the ADC page, then the register page.
    struct Phase
    {
        std::vector<double> sentAt;
        std::vector<double> ticks;
        qsizetype lastCount = -1;
        qint64 answers = 0;
    };
    Phase adc;
    Phase io;
    // Connected after the window's own handlers: the request of a tick is logged by now.
    const auto track = [&form](TPrecTimer *timer, Phase &phase, const char *prefix) {
        return QObject::connect(timer, &TPrecTimer::timeout, &form, [&form, &phase, prefix] {
            const double t = ProcessStats::now();
            phase.ticks.push_back(t);
            const qsizetype n = form.Memo_TX->lineCount();
            if (n > 0 && n != phase.lastCount
                && form.Memo_TX->line(n - 1).startsWith(QLatin1String(prefix))) {
                phase.sentAt.push_back(t);
                phase.lastCount = n;
            }
        });
    };

    form.PC_Main->setCurrentIndex(AdcPage);
    for (QCheckBox *box : form.CB_A)
        box->click();
    form.CB_ADC_Speed->setItemIndex(0);
    form.CB_ADC_SpeedChange();
    const qint64 answersBefore = answers;
    QMetaObject::Connection adcWatch = track(form.Timer_ADC, adc, "RD_ADC");
    runFor(int(seconds * 500));
    QObject::disconnect(adcWatch);
    adc.answers = answers - answersBefore;

    form.PC_Main->setCurrentIndex(DigitalIoPage);
    form.CB_IO_Speed->setItemIndex(0);
    form.CB_IO_SpeedChange();
    form.CB_IO_Start->click();
    const qint64 answersMid = answers;
    QMetaObject::Connection ioWatch = track(form.Timer_IO, io, "RD_PORT");
    runFor(int(seconds * 500));
    QObject::disconnect(ioWatch);
    // The answers to the last requests are on their way.
    runFor(100);
    io.answers = answers - answersMid;
    const double t1 = ProcessStats::now();
    const double cpu1 = ProcessStats::cpuSecondsSelf();
    board.stop();

    const auto expected = [](const Phase &phase) -> qint64 {
        if (phase.sentAt.size() < 2)
            return qint64(phase.sentAt.size());
        return std::llround((phase.sentAt.back() - phase.sentAt.front()) / 0.025) + 1;
    };
    const qint64 sent = qint64(adc.sentAt.size() + io.sentAt.size());
    const qint64 due = expected(adc) + expected(io);
    Figures figures(QStringLiteral("polling"));
    figures.add(QStringLiteral("seconds"), t1 - t0, 2);
    figures.add(QStringLiteral("cpu_share"), (cpu1 - cpu0) / (t1 - t0), 4);
    figures.add(QStringLiteral("adc_requests_sent"), double(adc.sentAt.size()), 0);
    figures.add(QStringLiteral("adc_requests_expected"), double(expected(adc)), 0);
    figures.add(QStringLiteral("io_requests_sent"), double(io.sentAt.size()), 0);
    figures.add(QStringLiteral("io_requests_expected"), double(expected(io)), 0);
    figures.add(QStringLiteral("requests_missed"), double(qMax<qint64>(0, due - sent)), 0);
    // The page change itself sends a DDR and a PORT read, both answered too.
    figures.add(QStringLiteral("answers_applied"), double(adc.answers + io.answers), 0);
    figures.add(QStringLiteral("answers_missing"),
        double(qMax<qint64>(0, sent + 2 - adc.answers - io.answers)), 0);

    // The timer: the first 1000 periods of Timer_ADC at 25 ms.
    std::vector<double> errors;
    const size_t periods = qMin<size_t>(1000, adc.ticks.empty() ? 0 : adc.ticks.size() - 1);
    for (size_t n = 1; n <= periods; ++n)
        errors.push_back(std::abs((adc.ticks[n] - adc.ticks[n - 1]) * 1000.0 - 25.0));
    figures.add(QStringLiteral("timer_ticks"), double(periods), 0);
    figures.add(QStringLiteral("timer_median_error_ms"), percentile(errors, 50), 3);
    figures.add(QStringLiteral("timer_p99_error_ms"), percentile(errors, 99), 3);
    // Drift: how far the ticks have moved off their schedule by the end, against where
    // they stood at the start; the median of ten ticks each, so that one late tick at
    // either end is jitter, not drift.
    const auto offsetMs = [&](size_t from) {
        std::vector<double> offsets;
        for (size_t n = from; n < from + 10 && n <= periods; ++n)
            offsets.push_back((adc.ticks[n] - adc.ticks[0]) * 1000.0 - 25.0 * double(n));
        return percentile(offsets, 50);
    };
    figures.add(QStringLiteral("timer_drift_ms"),
        periods >= 20 ? std::abs(offsetMs(periods - 9) - offsetMs(0)) : 0, 3);
    figures.add(QStringLiteral("timer_end_to_end_ms"),
        periods ? std::abs((adc.ticks[periods] - adc.ticks[0]) * 1000.0 - 25.0 * double(periods))
                : 0,
        3);
    figures.add(QStringLiteral("platform"), QGuiApplication::platformName());
    figures.print();
    return 0;
}

// The child of a start-up run: from the parent's time stamp before it started this process
// to the end of the window's activation steps.
int startupChild(const QStringList &args, int argc, char **argv)
{
    const double started = option(args, QStringLiteral("--t0"), QStringLiteral("0")).toDouble();
    QApplication app(argc, argv);
    TForm1 form;
    if (!showActivated(form))
        return fail(QStringLiteral("the window was never activated"));
    // With a decimal point whatever the locale, as the parent reads it.
    std::printf(
        "%s\n", QByteArray::number((ProcessStats::now() - started) * 1000.0, 'f', 3).constData());
    return 0;
}

int startup(const QStringList &args)
{
    const int runs = option(args, QStringLiteral("--runs"), QStringLiteral("9")).toInt();
    std::vector<double> ms;
    for (int n = 0; n < runs; ++n) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const double t0 = ProcessStats::now();
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("startup-child"), QStringLiteral("--t0"),
                QString::number(t0, 'f', 6) });
        if (!child.waitForFinished(20000) || child.exitCode() != 0)
            return fail(QStringLiteral("a start-up run failed"));
        ms.push_back(child.readAllStandardOutput().trimmed().toDouble());
    }
    Figures figures(QStringLiteral("startup"));
    figures.add(QStringLiteral("runs"), double(runs), 0);
    figures.add(QStringLiteral("startup_ms"), percentile(ms, 50), 1);
    figures.add(QStringLiteral("startup_max_ms"), percentile(ms, 100), 1);
    figures.add(QStringLiteral("platform"), QGuiApplication::platformName());
    figures.print();
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList args;
    for (int n = 1; n < argc; ++n)
        args.append(QString::fromLocal8Bit(argv[n]));
    const QString mode = args.value(0);
    if (mode == QLatin1String("startup-child"))
        return startupChild(args, argc, argv);
    // Made before the application, so that Qt takes it as its runtime location.
    if (benchRuntimeDir().isEmpty())
        return fail(QStringLiteral("no runtime directory"));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorlin"));
    if (mode == QLatin1String("ingest"))
        return ingest(args);
    if (mode == QLatin1String("linerate"))
        return lineRate(args);
    if (mode == QLatin1String("polling"))
        return polling(args);
    if (mode == QLatin1String("idle"))
        return idle(args);
    if (mode == QLatin1String("latency"))
        return displayLatency(args);
    if (mode == QLatin1String("startup"))
        return startup(args);
    return fail(QStringLiteral("usage: ingest | linerate | polling | idle | latency | startup"));
}
