// The everyday cost of Quorlin as a user pays it, each program started as its own process on
// the X display in $DISPLAY, set up by clicks and typing with xdotool, and measured from
// outside: the CPU time of /proc/<pid>/stat over a while, the median of several runs. Nothing
// of the driver talks to the measured process meanwhile.
//
//     quorlin_everyday CASE [--seconds 60] [--runs 3] [--peer cutecom]
//
// CASE is one of
//   line-rate-chunked  960 answer lines a second in 10 ms chunks, page "Debug" with the
//                      receive log on; Quorlin and the peer (port open), run by run in turn
//   line-rate          the same rate one line a write (Quorlin)
//   polling-adc        the simulated board, both logs on, eight ADC channels at 25ms, page
//                      "ADC" in view
//   polling-io         the same with cyclic register reads at 25ms, page "Digital-IO" in view
//   polling-plot       polling-adc with the window "ADC-Verlauf" open beside the main window
//   idle               the port open on "COM-Settings", nothing asked or arriving; Quorlin and
//                      the peer in turn
//
// Prints one line of text and one line of JSON.
#include "answer_lines.h"
#include "bench_pty.h"
#include "figures.h"
#include "flood_writer.h"
#include "process_stats.h"
#include "program_under_test.h"
#include "quorlin_user.h"
#include "simulated_board.h"
#include "xdo.h"

#include "ui/Main_Form.h"
#include "ui/main_pages.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <optional>

namespace {

constexpr int LineBytes = AnswerLineBytes;
constexpr double LinesPerSecond = 960;
// How long a program is left alone after its set-up before its CPU time is taken.
constexpr int SettleMs = 2000;

void note(const QString &message)
{
    std::fprintf(stderr, "note: %s\n", qPrintable(message));
}

// The bytes a process has written so far, from /proc/<pid>/io; -1 when unknown.
qint64 bytesWritten(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/io").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// One run of one program: its CPU share of one core (from /proc/<pid>/stat, and finer from
// the threads' schedstat), and a check that it did its work.
struct Run
{
    double cpuShare = qQNaN();
    double fineShare = qQNaN();
    double check = qQNaN();
};

// The program's CPU share over seconds, with nothing of the driver in between.
void measureCpu(const ProgramUnderTest &program, double seconds, Run &run)
{
    const double cpu0 = program.cpuSeconds();
    const ProcessStats::ThreadRunTimes ran0 = program.threadRunTimes();
    const double t0 = ProcessStats::now();
    QThread::usleep(qulonglong(seconds * 1e6));
    const double cpu1 = program.cpuSeconds();
    const ProcessStats::ThreadRunTimes ran1 = program.threadRunTimes();
    const double t1 = ProcessStats::now();
    if (cpu0 >= 0 && cpu1 >= 0)
        run.cpuShare = (cpu1 - cpu0) / (t1 - t0);
    if (!ran0.isEmpty() && !ran1.isEmpty())
        run.fineShare = ProcessStats::secondsRunBetween(ran0, ran1) / (t1 - t0);
}

struct Options
{
    double seconds = 60;
    int runs = 3;
    QString peer;
    QString shim;
};

// The program with its port open on a pseudo-terminal: Quorlin's COM1, or the peer's device.
std::optional<Run> openOnPty(const Options &o, bool quorlin, double chunkS, bool lines)
{
    BenchPty pty;
    if (!pty.isValid() || (quorlin && !pty.linkAs(benchRuntimeDir(), 1))) {
        note(QStringLiteral("no pseudo-terminal: %1").arg(pty.error()));
        return std::nullopt;
    }
    ProgramUnderTest program(quorlin ? QStringLiteral("quorlin") : o.peer,
        quorlin ? QStringLiteral(QUORLIN_BIN) : o.peer, o.shim);
    if (!program.start(pty.slavePath())) {
        note(program.error());
        return std::nullopt;
    }
    if (!openAsUser(program, pty.slavePath(), lines)) {
        note(QStringLiteral("%1 did not open %2").arg(program.name(), pty.slavePath()));
        return std::nullopt;
    }
    Xdo::pointerAway();
    QThread::msleep(SettleMs);
    pty.drainMaster();
    Run run;
    if (!lines) {
        measureCpu(program, o.seconds, run);
        return run;
    }
    FloodWriter writer(pty.masterFd(), answerLines(4096), LineBytes);
    if (!writer.start(o.seconds + 3, LinesPerSecond, chunkS)) {
        note(QStringLiteral("no writer process"));
        return std::nullopt;
    }
    QThread::msleep(1000);
    measureCpu(program, o.seconds, run);
    writer.wait(int(o.seconds * 1000) + 30000);
    QThread::msleep(200);
    // What the program had not taken by the end, in lines.
    run.check = double(pty.queuedTowardsSlave()) / LineBytes;
    return run;
}

enum class Polling { Adc, Io, Plot };

// Quorlin against the simulated board, set up as the case says; check: the board's answers a
// second.
std::optional<Run> polling(const Options &o, Polling what, bool *skipped)
{
    SimulatedBoard board(QStringLiteral(QUORLIN_BOARD_BIN));
    if (!board.start()) {
        note(QStringLiteral("the simulated board did not come up"));
        return std::nullopt;
    }
    const QString device = board.device();
    ProgramUnderTest program(QStringLiteral("quorlin"), QStringLiteral(QUORLIN_BIN), {});
    if (!program.start()) {
        note(program.error());
        return std::nullopt;
    }
    QuorlinUser user(program);
    TForm1 &model = user.model();
    if (!user.openPort(device)) {
        note(QStringLiteral("quorlin did not open %1").arg(device));
        return std::nullopt;
    }
    user.showPage(Quorlin::DebugPage);
    user.click(model.CB_TX_en);
    user.click(model.CB_RX_en);
    if (what == Polling::Io) {
        user.showPage(Quorlin::DigitalIoPage);
        user.type(model.CB_IO_Speed, QStringLiteral("25"));
        user.click(model.CB_IO_Start);
    } else {
        user.showPage(Quorlin::AdcPage);
        for (QCheckBox *box : model.CB_A)
            user.click(box);
        user.type(model.CB_ADC_Speed, QStringLiteral("25"));
    }
    if (what == Polling::Plot) {
        QString why;
        bool spanSet = false;
        if (!user.openHistory(QSize(600, 300), 60, &why, &spanSet)) {
            note(QStringLiteral("polling_plot skipped: %1").arg(why));
            *skipped = true;
            return std::nullopt;
        }
        if (!spanSet)
            note(QStringLiteral("ADC-Verlauf: no span of 60 s found, left as it opened"));
    }
    Xdo::pointerAway();
    QThread::msleep(SettleMs);
    const qint64 answered0 = bytesWritten(board.pid());
    const double t0 = ProcessStats::now();
    Run run;
    measureCpu(program, o.seconds, run);
    const qint64 answered1 = bytesWritten(board.pid());
    const double t1 = ProcessStats::now();
    // Every answer of these reads is 12 bytes long, its carriage return included.
    if (answered0 >= 0 && answered1 >= 0)
        run.check = double(answered1 - answered0) / LineBytes / (t1 - t0);
    return run;
}

double median(const std::vector<double> &values)
{
    return values.empty() ? qQNaN() : percentile(values, 50);
}

double worst(const std::vector<double> &values)
{
    return values.empty() ? qQNaN() : percentile(values, 100);
}

} // namespace

int main(int argc, char *argv[])
{
    if (benchRuntimeDir().isEmpty()) {
        std::fprintf(stderr, "quorlin_everyday: no runtime directory\n");
        return 1;
    }
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString what = args.value(1);
    Options o;
    o.seconds = option(args, QStringLiteral("--seconds"), QStringLiteral("60")).toDouble();
    o.runs = qMax(1, option(args, QStringLiteral("--runs"), QStringLiteral("3")).toInt());
    o.peer = option(args, QStringLiteral("--peer"), QStringLiteral("cutecom"));
    o.shim = option(args, QStringLiteral("--shim"), QStringLiteral(QUORLIN_PEER_SHIM));
    const QString name = QString(what).replace(QLatin1Char('-'), QLatin1Char('_'));
    const bool twoPrograms
        = what == QLatin1String("line-rate-chunked") || what == QLatin1String("idle");
    const bool known = twoPrograms || what == QLatin1String("line-rate")
        || what.startsWith(QLatin1String("polling-"));
    if (!known) {
        std::fprintf(stderr,
            "usage: quorlin_everyday line-rate-chunked | line-rate | polling-adc | polling-io | "
            "polling-plot | idle [--seconds 60] [--runs 3] [--peer cutecom]\n");
        return 2;
    }

    // Run by run, the programs in turn, so that the machine's changing load falls on both.
    std::vector<double> ours;
    std::vector<double> theirs;
    std::vector<double> ourFine;
    std::vector<double> theirFine;
    std::vector<double> ourChecks;
    std::vector<double> theirChecks;
    bool skipped = false;
    int failed = 0;
    for (int r = 0; r < o.runs && !skipped; ++r) {
        for (const bool quorlin : { true, false }) {
            if (!quorlin && !twoPrograms)
                continue;
            std::optional<Run> run;
            if (what == QLatin1String("line-rate-chunked"))
                run = openOnPty(o, quorlin, 0.010, true);
            else if (what == QLatin1String("line-rate"))
                run = openOnPty(o, quorlin, 0, true);
            else if (what == QLatin1String("idle"))
                run = openOnPty(o, quorlin, 0, false);
            else if (what == QLatin1String("polling-adc"))
                run = polling(o, Polling::Adc, &skipped);
            else if (what == QLatin1String("polling-io"))
                run = polling(o, Polling::Io, &skipped);
            else
                run = polling(o, Polling::Plot, &skipped);
            // A program that ended before its measurement was done leaves no share: the run
            // failed, and its not-a-number stays out of the median.
            if (!run || qIsNaN(run->cpuShare)) {
                failed += skipped ? 0 : 1;
                continue;
            }
            (quorlin ? ours : theirs).push_back(run->cpuShare);
            (quorlin ? ourFine : theirFine).push_back(run->fineShare);
            (quorlin ? ourChecks : theirChecks).push_back(run->check);
        }
    }

    Figures figures(name);
    figures.add(QStringLiteral("seconds"), o.seconds, 0);
    figures.add(QStringLiteral("runs"), double(o.runs), 0);
    // A run that could not be set up or measured is left out of the median and counted here.
    figures.add(QStringLiteral("failed_runs"), double(failed), 0);
    if (skipped)
        figures.add(QStringLiteral("skipped"), QStringLiteral("no window ADC-Verlauf"));
    figures.add(QStringLiteral("cpu_share"), median(ours), 5);
    figures.addList(QStringLiteral("cpu_shares"), ours, 5);
    figures.add(QStringLiteral("fine_cpu_share"), median(ourFine), 6);
    const QString checkName = what.startsWith(QLatin1String("polling"))
        ? QStringLiteral("answers_per_s")
        : QStringLiteral("lines_not_taken");
    if (what != QLatin1String("idle"))
        figures.add(checkName,
            what.startsWith(QLatin1String("polling")) ? median(ourChecks) : worst(ourChecks), 1);
    if (twoPrograms) {
        figures.add(QStringLiteral("peer_name"), o.peer);
        figures.add(QStringLiteral("peer_cpu_share"), median(theirs), 5);
        figures.addList(QStringLiteral("peer_cpu_shares"), theirs, 5);
        figures.add(QStringLiteral("peer_fine_cpu_share"), median(theirFine), 6);
        if (what != QLatin1String("idle"))
            figures.add(QStringLiteral("peer_") + checkName, worst(theirChecks), 1);
        figures.add(QStringLiteral("peer_cpu_ratio"), median(ours) / median(theirs), 3);
    }
    figures.print();
    const bool measured = skipped || (!ours.empty() && (!twoPrograms || !theirs.empty()));
    return measured ? 0 : 1;
}
