// Quorlin and another serial terminal (CuteCom) side by side, each as its own process on
// the X display in $DISPLAY, each opening a pseudo-terminal as a user would: the line rate
// of 115200 baud for a while, then a flood of answer lines. Measured from outside the same
// way for both: CPU time from /proc/<pid>/stat, resident memory from /proc/<pid>/status,
// and how long the window takes to answer a _NET_WM_PING during the flood.
//
//     quorlin_side_by_side [--seconds 20] [--peer cutecom] [--only quorlin|peer]
//
// Prints one line of text and one line of JSON.
#include "answer_lines.h"
#include "bench_pty.h"
#include "figures.h"
#include "flood_writer.h"
#include "process_stats.h"
#include "program_under_test.h"
#include "quorlin_user.h"
#include "wm_ping.h"

#include <QApplication>
#include <QThread>

#include <cstdio>
#include <optional>

namespace {

constexpr int LineBytes = AnswerLineBytes;

int fail(const QString &message)
{
    // The returned 1 serves main as its exit code.
    std::fprintf(stderr, "quorlin_side_by_side: %s\n", qPrintable(message));
    return 1;
}

void note(const QString &message)
{
    // Tells why one program could not be measured without ending the run, so the other still gets
    // its turn.
    std::fprintf(stderr, "side_by_side: %s\n", qPrintable(message));
}

void sleepMs(int ms)
{
    QThread::msleep(ulong(ms));
}

struct Measured
{
    QString name;
    // CPU seconds per second of wall time: 0.25 is a quarter of one core.
    double lineRateCpuShare = 0;
    // CPU seconds per million bytes that the program took from the terminal.
    double cpuPerMb = 0;
    double floodLinesPerS = 0;
    double memPer100kLinesMb = 0;
    double pingIdleMs = 0;
    double pingP95Ms = 0;
    double pingMaxMs = 0;
    qint64 floodLines = 0;
};

std::optional<Measured> measure(const QString &name, double seconds, const QString &peerShim)
{
    // Declared before the program, so that on each return the program is destroyed first, while
    // its terminal still exists.
    BenchPty pty;
    if (!pty.isValid()) {
        note(QStringLiteral("no pseudo-terminal: %1").arg(pty.error()));
        return std::nullopt;
    }
    const bool quorlin = name == QLatin1String("quorlin");
    // Only Quorlin gets the numbered link in the runtime directory; both programs are handed the
    // slave path at their start.
    if (quorlin && !pty.linkAs(benchRuntimeDir(), 1)) {
        note(pty.error());
        return std::nullopt;
    }
    ProgramUnderTest program(name, quorlin ? QStringLiteral(QUORLIN_BIN) : name, peerShim);
    if (!program.start(pty.slavePath())) {
        note(program.error());
        return std::nullopt;
    }
    const qint64 pid = program.pid();
    const unsigned long window = program.window();
    // Quorlin: "Open", then the page "Debug" and its receive enable box.
    if (!openAsUser(program, pty.slavePath(), true)) {
        note(QStringLiteral("%1 did not open %2").arg(name, pty.slavePath()));
        return std::nullopt;
    }
    sleepMs(500);
    // Reads away what the program sent while opening, so that it does not stay queued during the
    // measurement.
    pty.drainMaster();

    WmPing ping;
    Measured m;
    m.name = name;
    std::vector<double> idle;
    for (int n = 0; n < 10; ++n) {
        idle.push_back(ping.pingMs(window, 5000));
        sleepMs(20);
    }
    // The median of ten pings before any load, so that one slow answer does not shift the figure.
    m.pingIdleMs = percentile(idle, 50);

    const QByteArray pattern = answerLines(4096);
    {
        FloodWriter paced(pty.masterFd(), pattern, LineBytes);
        const double cpu0 = ProcessStats::cpuSecondsOf(pid_t(pid));
        const double t0 = ProcessStats::now();
        // The second argument sets the pace of this run; the flood below is started without one.
        paced.start(seconds, 960);
        // The writer gets 30 seconds beyond its planned time: 20 seconds give a limit of 50000 ms.
        const qint64 written = paced.wait(int(seconds * 1000) + 30000);
        // Gives the program time to take the last bytes before the second reading. The pause
        // counts in t1 - t0 as well: 0.505 CPU seconds over 20.2 seconds are a share of 0.025.
        sleepMs(200);
        const double t1 = ProcessStats::now();
        const double cpu1 = ProcessStats::cpuSecondsOf(pid_t(pid));
        // Bytes still queued were not read by the program. With 230400 written and 400 queued,
        // 230000 were taken, and 0.46 CPU seconds make 2.0 per megabyte.
        const qint64 taken = written - pty.queuedTowardsSlave();
        m.lineRateCpuShare = (cpu1 - cpu0) / (t1 - t0);
        m.cpuPerMb = (cpu1 - cpu0) / (double(taken) / 1e6);
        pty.drainMaster();
    }
    {
        FloodWriter flood(pty.masterFd(), pattern, LineBytes);
        PingSampler sampler(window, 20, 20000);
        // Read before the sampler and the flood start, so that the growth covers the whole flood.
        const qint64 rss0 = ProcessStats::residentBytes(pid_t(pid));
        sampler.start();
        flood.start(seconds);
        const qint64 written = flood.wait(int(seconds * 1000) + 30000);
        // The sampler stops before the wait for the queue, so the pings describe the flood and not
        // the time after it.
        const std::vector<double> pings = sampler.stop();
        // What the reader has taken by the end of the flood, once the queue stops shrinking.
        int queued = pty.queuedTowardsSlave();
        // Waits at most three seconds and ends early once the queue is empty. What is left then
        // counts as not taken.
        for (int n = 0; n < 30 && queued > 0; ++n) {
            sleepMs(100);
            queued = pty.queuedTowardsSlave();
        }
        const qint64 rss1 = ProcessStats::residentBytes(pid_t(pid));
        // The integer division drops a line taken only in part.
        m.floodLines = (written - queued) / LineBytes;
        m.floodLinesPerS = double(m.floodLines) / seconds;
        // Growth scaled to 100000 lines: 30 MB over 600000 lines give 5. The lower bound of 1
        // avoids a division by zero when no line was taken.
        m.memPer100kLinesMb
            = double(rss1 - rss0) / 1e6 / double(qMax<qint64>(1, m.floodLines)) * 1e5;
        m.pingP95Ms = percentile(pings, 95);
        m.pingMaxMs = percentile(pings, 100);
    }
    program.stop();
    return m;
}

} // namespace

int main(int argc, char *argv[])
{
    if (benchRuntimeDir().isEmpty())
        return fail(QStringLiteral("no runtime directory"));
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const double seconds
        = option(args, QStringLiteral("--seconds"), QStringLiteral("20")).toDouble();
    const QString peer = option(args, QStringLiteral("--peer"), QStringLiteral("cutecom"));
    const QString only = option(args, QStringLiteral("--only"), QString());
    const QString shim = option(args, QStringLiteral("--shim"), QStringLiteral(QUORLIN_PEER_SHIM));

    std::optional<Measured> ours;
    std::optional<Measured> theirs;
    // The two runs follow each other, so the programs do not compete for the CPU. A value other
    // than "quorlin" or "peer", the empty default included, runs both.
    if (only != QLatin1String("peer"))
        ours = measure(QStringLiteral("quorlin"), seconds, shim);
    if (only != QLatin1String("quorlin"))
        theirs = measure(peer, seconds, shim);
    if (!ours && !theirs)
        return fail(QStringLiteral("neither program could be measured"));

    Figures figures(QStringLiteral("side_by_side"));
    figures.add(QStringLiteral("peer_name"), peer);
    figures.add(QStringLiteral("seconds"), seconds, 0);
    for (const std::optional<Measured> &m : { ours, theirs }) {
        if (!m)
            continue;
        // The peer's figures have the same keys whichever program it is; its name is a figure of
        // its own above.
        const QString p = m->name == QLatin1String("quorlin") ? QStringLiteral("quorlin_")
                                                              : QStringLiteral("peer_");
        figures.add(p + QStringLiteral("line_rate_cpu_share"), m->lineRateCpuShare, 4);
        figures.add(p + QStringLiteral("cpu_s_per_mb"), m->cpuPerMb, 3);
        figures.add(p + QStringLiteral("flood_lines_per_s"), m->floodLinesPerS, 0);
        figures.add(p + QStringLiteral("rss_mb_per_100k_lines"), m->memPer100kLinesMb, 2);
        figures.add(p + QStringLiteral("ping_idle_ms"), m->pingIdleMs, 2);
        figures.add(p + QStringLiteral("flood_ping_p95_ms"), m->pingP95Ms, 1);
        figures.add(p + QStringLiteral("flood_ping_max_ms"), m->pingMaxMs, 1);
    }
    // Quorlin's value over the peer's, so below 1 Quorlin needs less: 0.5 against 2.0 CPU seconds
    // per megabyte give 0.25.
    if (ours && theirs) {
        figures.add(QStringLiteral("peer_cpu_per_mb_ratio"), ours->cpuPerMb / theirs->cpuPerMb, 3);
        figures.add(QStringLiteral("peer_memory_ratio"),
            ours->memPer100kLinesMb / theirs->memPer100kLinesMb, 3);
        figures.add(
            QStringLiteral("peer_responsiveness_ratio"), ours->pingP95Ms / theirs->pingP95Ms, 3);
    }
    figures.print();
    // Exit code 0 says that both programs were measured; one alone still prints its figures and
    // gives 1.
    return ours && theirs ? 0 : 1;
}
