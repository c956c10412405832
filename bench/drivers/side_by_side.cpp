// Quorlin and another serial terminal (CuteCom) side by side, each as its own process on
// the X display in $DISPLAY, each opening a pseudo-terminal as a user would: the line rate
// of 115200 baud for a while, then a flood of answer lines. Measured from outside the same
// way for both: CPU time from /proc/<pid>/stat, resident memory from /proc/<pid>/status,
// and how long the window takes to answer a _NET_WM_PING during the flood.
//
//     quorlin_side_by_side [--seconds 20] [--peer cutecom] [--only quorlin|peer]
//
// Prints one line of text and one line of JSON.
#include "bench_pty.h"
#include "figures.h"
#include "flood_writer.h"
#include "process_stats.h"
#include "wm_ping.h"

#include "ui/Main_Form.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <optional>

namespace {

constexpr int LineBytes = 12;

int fail(const QString &message)
{
    std::fprintf(stderr, "quorlin_side_by_side: %s\n", qPrintable(message));
    return 1;
}

void note(const QString &message)
{
    std::fprintf(stderr, "side_by_side: %s\n", qPrintable(message));
}

QString option(const QStringList &args, const QString &name, const QString &fallback)
{
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
}

void sleepMs(int ms)
{
    QThread::msleep(ulong(ms));
}

bool xdotool(const QStringList &args)
{
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

QByteArray answerFlood(int lines)
{
    QByteArray bytes;
    for (int n = 0; n < lines; ++n) {
        char text[32];
        if (n % 2 == 0)
            std::snprintf(text, sizeof text, "RD_ADC%d=%03X\r", (n / 2) % 8, (n * 37) % 1024);
        else
            std::snprintf(
                text, sizeof text, "RD_PORT%c=%02X\r", "ABCDEFGHJKL"[(n / 2) % 11], (n * 53) % 256);
        bytes.append(text, LineBytes);
    }
    return bytes;
}

// Whether the process holds the device open.
bool holdsOpen(qint64 pid, const QString &device)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString &fd : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files)) {
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == device)
            return true;
    }
    return false;
}

bool waitHoldsOpen(qint64 pid, const QString &device, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        if (holdsOpen(pid, device))
            return true;
        sleepMs(50);
    }
    return false;
}

struct Measured
{
    QString name;
    double lineRateCpuShare = 0;
    double cpuPerMb = 0;
    double floodLinesPerS = 0;
    double memPer100kLinesMb = 0;
    double pingIdleMs = 0;
    double pingP95Ms = 0;
    double pingMaxMs = 0;
    qint64 floodLines = 0;
};

// Where the model window has the centre of a widget, in window coordinates.
QPoint centreIn(QWidget *window, QWidget *widget, QRect rect = {})
{
    if (rect.isNull())
        rect = widget->rect();
    return widget->mapTo(window, rect.center());
}

// Opens the port in a running Quorlin as a user would: the window gets the focus (and with
// it runs its start-up steps), "Open" is clicked, then the page "Debug" and its receive
// enable box. The places come from a window of the same build laid out at the same size.
bool openInQuorlin(unsigned long window, qint64 pid, const QString &device)
{
    const QString id = QString::number(window);
    xdotool({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), id });
    sleepMs(300);
    QString geometry;
    {
        QProcess info;
        info.start(QStringLiteral("xdotool"), { QStringLiteral("getwindowgeometry"), id });
        info.waitForFinished();
        geometry = QString::fromLatin1(info.readAllStandardOutput());
    }
    const QString sizeText
        = geometry.section(QStringLiteral("Geometry: "), 1).section(QLatin1Char('\n'), 0, 0);
    const QSize size(sizeText.section(QLatin1Char('x'), 0, 0).toInt(),
        sizeText.section(QLatin1Char('x'), 1).toInt());

    TForm1 model;
    model.setAttribute(Qt::WA_DontShowOnScreen);
    if (size.isValid())
        model.resize(size);
    model.show();
    QCoreApplication::processEvents();
    const QPoint open = centreIn(&model, model.Btn_ComOpen);
    const QPoint debugTab
        = centreIn(&model, model.PC_Main->tabBar(), model.PC_Main->tabBar()->tabRect(3));
    model.PC_Main->setCurrentIndex(3);
    QCoreApplication::processEvents();
    const QPoint rxEnable = centreIn(&model, model.CB_RX_en);

    const auto click = [&id](QPoint at) {
        xdotool(
            { QStringLiteral("mousemove"), QStringLiteral("--window"), id, QString::number(at.x()),
                QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1") });
        sleepMs(300);
    };
    click(open);
    if (!waitHoldsOpen(pid, device, 3000))
        return false;
    click(debugTab);
    click(rxEnable);
    return true;
}

bool openInCuteCom(unsigned long window, qint64 pid, const QString &device)
{
    const QString id = QString::number(window);
    xdotool({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), id });
    sleepMs(300);
    // "Open" is the button with the mnemonic O.
    xdotool({ QStringLiteral("key"), QStringLiteral("alt+o") });
    return waitHoldsOpen(pid, device, 3000);
}

// CuteCom takes its device, line settings and terminator from its settings file.
bool writeCuteComSettings(const QString &home, const QString &device)
{
    const QString dir = home + QStringLiteral("/.config/CuteCom");
    if (!QDir().mkpath(dir))
        return false;
    QFile file(dir + QStringLiteral("/CuteCom5.conf"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray text = "[CuteCom]\n"
                            "CharacterDelay=0\n"
                            "LineTerminator=1\n"
                            "Protocol=0\n"
                            "session=Default\n"
                            "\n"
                            "[sessions]\n"
                            "1\\BaudRate=115200\n"
                            "1\\DataBits=8\n"
                            "1\\Device="
        + device.toUtf8()
        + "\n"
          "1\\FlowControl=0\n"
          "1\\OpenMode=3\n"
          "1\\Parity=0\n"
          "1\\StopBits=1\n"
          "1\\autoReconnect=false\n"
          "1\\name=Default\n"
          "1\\showCtrlCharacters=false\n"
          "1\\showTimestamp=false\n"
          "size=1\n";
    return file.write(text) == text.size();
}

std::optional<Measured> measure(const QString &name, double seconds, const QString &peerShim)
{
    BenchPty pty;
    if (!pty.isValid()) {
        note(QStringLiteral("no pseudo-terminal: %1").arg(pty.error()));
        return std::nullopt;
    }
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/quorlin-peer-home-XXXXXX"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess program;
    const bool quorlin = name == QLatin1String("quorlin");
    if (quorlin) {
        if (!pty.linkAs(benchRuntimeDir(), 1)) {
            note(pty.error());
            return std::nullopt;
        }
        program.setProgram(QStringLiteral(QUORLIN_BIN));
    } else {
        if (!writeCuteComSettings(home.path(), pty.slavePath())) {
            note(QStringLiteral("cannot write the settings of %1").arg(name));
            return std::nullopt;
        }
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
        env.insert(QStringLiteral("LD_PRELOAD"), peerShim);
        program.setProgram(name);
    }
    program.setProcessEnvironment(env);
    program.setStandardOutputFile(QProcess::nullDevice());
    program.setStandardErrorFile(QProcess::nullDevice());
    program.start();
    if (!program.waitForStarted()) {
        note(QStringLiteral("%1 did not start").arg(name));
        return std::nullopt;
    }
    const qint64 pid = program.processId();
    const auto stop = [&program] {
        program.terminate();
        if (!program.waitForFinished(3000)) {
            program.kill();
            program.waitForFinished(3000);
        }
    };

    WmPing ping;
    const unsigned long window = ping.findWindow(pid_t(pid), 10000);
    if (!window) {
        note(QStringLiteral("no window of %1").arg(name));
        stop();
        return std::nullopt;
    }
    sleepMs(500);
    const bool opened = quorlin ? openInQuorlin(window, pid, pty.slavePath())
                                : openInCuteCom(window, pid, pty.slavePath());
    if (!opened) {
        note(QStringLiteral("%1 did not open %2").arg(name, pty.slavePath()));
        stop();
        return std::nullopt;
    }
    sleepMs(500);
    pty.drainMaster();

    Measured m;
    m.name = name;
    std::vector<double> idle;
    for (int n = 0; n < 10; ++n) {
        idle.push_back(ping.pingMs(window, 5000));
        sleepMs(20);
    }
    m.pingIdleMs = percentile(idle, 50);

    const QByteArray pattern = answerFlood(4096);
    {
        FloodWriter paced(pty.masterFd(), pattern, LineBytes);
        const double cpu0 = ProcessStats::cpuSecondsOf(pid_t(pid));
        const double t0 = ProcessStats::now();
        paced.start(seconds, 960);
        const qint64 written = paced.wait(int(seconds * 1000) + 30000);
        sleepMs(200);
        const double t1 = ProcessStats::now();
        const double cpu1 = ProcessStats::cpuSecondsOf(pid_t(pid));
        const qint64 taken = written - pty.queuedTowardsSlave();
        m.lineRateCpuShare = (cpu1 - cpu0) / (t1 - t0);
        m.cpuPerMb = (cpu1 - cpu0) / (double(taken) / 1e6);
        pty.drainMaster();
    }
    {
        FloodWriter flood(pty.masterFd(), pattern, LineBytes);
        PingSampler sampler(window, 20, 20000);
        const qint64 rss0 = ProcessStats::residentBytes(pid_t(pid));
        sampler.start();
        flood.start(seconds);
        const qint64 written = flood.wait(int(seconds * 1000) + 30000);
        const std::vector<double> pings = sampler.stop();
        // What the reader has taken by the end of the flood, once the queue stops shrinking.
        int queued = pty.queuedTowardsSlave();
        for (int n = 0; n < 30 && queued > 0; ++n) {
            sleepMs(100);
            queued = pty.queuedTowardsSlave();
        }
        const qint64 rss1 = ProcessStats::residentBytes(pid_t(pid));
        m.floodLines = (written - queued) / LineBytes;
        m.floodLinesPerS = double(m.floodLines) / seconds;
        m.memPer100kLinesMb
            = double(rss1 - rss0) / 1e6 / double(qMax<qint64>(1, m.floodLines)) * 1e5;
        m.pingP95Ms = percentile(pings, 95);
        m.pingMaxMs = percentile(pings, 100);
    }
    stop();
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
    if (ours && theirs) {
        figures.add(QStringLiteral("peer_cpu_per_mb_ratio"), ours->cpuPerMb / theirs->cpuPerMb, 3);
        figures.add(QStringLiteral("peer_memory_ratio"),
            ours->memPer100kLinesMb / theirs->memPer100kLinesMb, 3);
        figures.add(
            QStringLiteral("peer_responsiveness_ratio"), ours->pingP95Ms / theirs->pingP95Ms, 3);
    }
    figures.print();
    return ours && theirs ? 0 : 1;
}
