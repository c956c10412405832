// The soak driver: "quorlin_soak pulls COUNT" pulls the cable COUNT times, one line per pull;
// "quorlin_soak poll SECONDS" polls for that long and prints one line of figures;
// "quorlin_soak stall SECONDS" does the same against a board that stops reading now and then.
// A stalled event loop ends the program with exit code 3.

#include "soak_driver.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {

constexpr int StallSeconds = 15;
constexpr int StalledExitCode = 3;

// Time of the last beat in milliseconds of the steady clock. The main thread writes it and the
// watching thread reads it, so it is atomic.
std::atomic<qint64> lastBeatMs { 0 };

// The steady clock never jumps, so setting the system time cannot look like a stall.
qint64 steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Ends the process when the event loop has not turned for StallSeconds: a hang.
void watchTheEventLoop()
{
    // Set before the thread starts: measured from the initial 0, the first check could already
    // exceed the limit.
    lastBeatMs = steadyMs();
    // Detached, the thread runs until the process ends; it touches nothing but the atomic and
    // constants.
    std::thread([] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            // Checked once a second, so the exit comes about 15 to 16 s after the last beat.
            if (steadyMs() - lastBeatMs > StallSeconds * 1000) {
                std::fprintf(
                    stderr, "quorlin_soak: the event loop stalled for %d s\n", StallSeconds);
                // _exit runs no destructors or exit handlers, which could wait for the stalled
                // main thread. It flushes no stdio buffers either.
                _exit(StalledExitCode);
            }
        }
    }).detach();
}

const char *yesNo(bool b)
{
    return b ? "yes" : "no";
}

} // namespace

int main(int argc, char *argv[])
{
    // Must come before QApplication, which picks its platform plugin when constructed. A platform
    // set in the environment wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorlin"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Soak runs of the main window against the "
                                                    "board simulator."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("mode"), QStringLiteral("pulls, poll or stall"));
    parser.addPositionalArgument(
        QStringLiteral("n"), QStringLiteral("number of pulls, or seconds of polling"));
    const QCommandLineOption boardOption(QStringLiteral("board"),
        QStringLiteral("The quorlin-board program."), QStringLiteral("path"),
        QStringLiteral(QUORLIN_BOARD_BIN));
    const QCommandLineOption comOption(QStringLiteral("com"),
        QStringLiteral("COM number the simulator offers (default 5)."), QStringLiteral("n"),
        QStringLiteral("5"));
    const QCommandLineOption unplugOption(QStringLiteral("unplug-after"),
        QStringLiteral("Seconds of polling before each pull (default 0.6)."),
        QStringLiteral("seconds"), QStringLiteral("0.6"));
    const QCommandLineOption firstOption(QStringLiteral("first"),
        QStringLiteral("Number of the first pull, when a run is resumed (default 1)."),
        QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption stallForOption(QStringLiteral("stall-for"),
        QStringLiteral("Seconds the board stops reading in each stall (default 90)."),
        QStringLiteral("seconds"), QStringLiteral("90"));
    const QCommandLineOption stallEveryOption(QStringLiteral("stall-every"),
        QStringLiteral("Seconds from one stall to the next (default 120)."),
        QStringLiteral("seconds"), QStringLiteral("120"));
    parser.addOptions(
        { boardOption, comOption, unplugOption, firstOption, stallForOption, stallEveryOption });
    // Ends the program itself on --help or an unknown option.
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    bool okN = false;
    bool okCom = false;
    bool okUnplug = false;
    // args[1] is read only when there are exactly two arguments; otherwise okN stays false and the
    // check below refuses the call.
    const int n = args.size() == 2 ? args[1].toInt(&okN) : 0;
    const int com = parser.value(comOption).toInt(&okCom);
    const double unplugAfter = parser.value(unplugOption).toDouble(&okUnplug);
    const QString mode = args.value(0);
    // These two need no ok flag: text that is not a number gives 0, which the check refuses. With
    // "--stall-every x", 0 <= 90 holds and the usage text appears.
    const double stallFor = parser.value(stallForOption).toDouble();
    const double stallEvery = parser.value(stallEveryOption).toDouble();
    // The stall times are checked in every mode. A period must be longer than its stall: the
    // defaults leave 120 - 90 = 30 s of service in each.
    if (args.size() != 2
        || (mode != QLatin1String("pulls") && mode != QLatin1String("poll")
            && mode != QLatin1String("stall"))
        || !okN || n < 1 || !okCom || com < 1 || com > 20 || !okUnplug || unplugAfter < 0.1
        || stallFor <= 0 || stallEvery <= stallFor) {
        std::fprintf(
            stderr, "usage: quorlin_soak pulls COUNT | poll SECONDS | stall SECONDS [--com N]\n");
        // 2 stands for a wrong call, apart from 1 for a run that was not ok and 3 for a stalled
        // loop.
        return 2;
    }

    // Beats ten times a second whenever events are processed on this thread, nested loops
    // included, so a long wait in the driver is no stall while it keeps processing events.
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [] { lastBeatMs = steadyMs(); });
    beat.start(100);
    watchTheEventLoop();

    // Declared after app, so it is destroyed first, while the application its window needs still
    // exists.
    SoakDriver driver(parser.value(boardOption), com);
    if (mode == QLatin1String("pulls")) {
        // Only the numbering changes: --first 41 with COUNT 10 prints pulls 41 to 50. Text that is
        // not a number counts as 1.
        const int first = qMax(1, parser.value(firstOption).toInt());
        for (int i = first; i < first + n; ++i) {
            const SoakDriver::PullResult r = driver.pull(unplugAfter);
            std::printf("pull %d: opened=%s boxes=%d cpu_s=%.4f closed=%s hang=%s%s%s\n", i,
                yesNo(r.opened), r.boxes, r.cpuSeconds, yesNo(r.closed), yesNo(r.hung),
                r.note.isEmpty() ? "" : " note=", qPrintable(r.note));
            // Flushed after each pull, so the finished lines survive when the watching thread ends
            // the process by _exit.
            std::fflush(stdout);
        }
        // The exit code does not reflect the pulls; their outcome stands in the printed lines.
        return 0;
    }
    if (mode == QLatin1String("stall")) {
        const SoakDriver::StallResult r = driver.stall(n, stallFor, stallEvery);
        QStringList after;
        for (const qint64 answers : r.answersAfterStall)
            after.append(QString::number(answers));
        // The note comes last because it may contain spaces, and "none" keeps the list of answers
        // from being an empty field.
        std::printf("stall: seconds=%d boxes=%d full_ticks=%lld full_episodes=%d "
                    "queue_peak_bytes=%lld queue_capacity=%lld answers_after_stalls=%s "
                    "rss_start_kb=%lld rss_end_kb=%lld ping_max_ms=%.2f ping_p99_ms=%.2f "
                    "ok=%s%s%s\n",
            n, r.boxes, (long long)r.fullTicks, r.fullEpisodes, (long long)r.queuePeakBytes,
            (long long)r.queueCapacity,
            qPrintable(after.isEmpty() ? QStringLiteral("none") : after.join(QLatin1Char(','))),
            (long long)r.rssStartKb, (long long)r.rssEndKb, r.pingMaxMs, r.pingP99Ms, yesNo(r.ok),
            r.note.isEmpty() ? "" : " note=", qPrintable(r.note));
        std::fflush(stdout);
        return r.ok ? 0 : 1;
    }
    // Only "poll" is left here, as the mode was checked above. The warm-up keeps its default of 5
    // s.
    const SoakDriver::PollResult r = driver.poll(n);
    std::printf("poll: seconds=%d rss_start_kb=%lld rss_end_kb=%lld growth_kb=%lld answers=%lld "
                "cpu_s=%.2f boxes=%d ok=%s%s%s\n",
        n, (long long)r.rssStartKb, (long long)r.rssEndKb, (long long)(r.rssEndKb - r.rssStartKb),
        (long long)r.answers, r.cpuSeconds, r.boxes, yesNo(r.ok),
        r.note.isEmpty() ? "" : " note=", qPrintable(r.note));
    std::fflush(stdout);
    return r.ok ? 0 : 1;
}
