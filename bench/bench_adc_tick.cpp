// One ADC tick of the main window with all eight channels polled, plus the handling of one
// answer line, against a pseudo-terminal standing in for the board on COM1.
#include "platform/combo_list.h"
#include "platform/led_check.h"
#include "ui/Main_Form.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The runtime directory in which the serial component looks for quorlin/COMn; Qt takes it
// only when it is ours and has mode 0700.
QString g_runtimeDir;

// A pseudo-terminal pair whose slave is linked as COM1; the slave stays open here so that
// the master reads no error while the window has not opened it yet.
class BenchPty
{
public:
    BenchPty()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        char name[128] = {};
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0
            || ::ptsname_r(m_master, name, sizeof name) != 0)
            return;
        m_slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios tio {};
        if (m_slave < 0 || ::tcgetattr(m_slave, &tio) != 0)
            return;
        ::cfmakeraw(&tio);
        ::tcsetattr(m_slave, TCSANOW, &tio);
        m_link = g_runtimeDir + QStringLiteral("/quorlin/COM1");
        QFile::remove(m_link);
        m_valid = QFile::link(QString::fromLocal8Bit(name), m_link);
    }
    ~BenchPty()
    {
        QFile::remove(m_link);
        if (m_slave >= 0)
            ::close(m_slave);
        if (m_master >= 0)
            ::close(m_master);
    }
    BenchPty(const BenchPty &) = delete;
    BenchPty &operator=(const BenchPty &) = delete;

    bool isValid() const { return m_valid; }

    // Throws away what the window wrote; returns the number of bytes.
    long drain()
    {
        long total = 0;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(m_master, buf, sizeof buf)) > 0)
            total += long(n);
        return total;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_link;
    bool m_valid = false;
};

void BM_AdcTickAndAnswer(benchmark::State &state)
{
    BenchPty pty;
    if (!pty.isValid()) {
        state.SkipWithError("no pseudo-terminal linked as COM1");
        return;
    }
    TForm1 form;
    form.CB_ComPort->setItemIndex(form.CB_ComPort->findText(QStringLiteral("COM1")));
    form.Btn_ComOpenClick();
    if (!form.LED_Comport->isChecked()) {
        state.SkipWithError("COM1 did not open");
        return;
    }
    form.PC_Main->setCurrentIndex(2);
    for (QCheckBox *box : form.CB_A)
        box->setChecked(true);

    const QByteArray answer = "RD_ADC3=1FF\r";
    long written = 0;
    long iterations = 0;
    for (auto _ : state) {
        form.Timer_ADCTimer();
        form.link()->receiveBytes(answer);
        // The serial layer writes its buffer out from the event loop; let it, now and then,
        // and empty the far end so that it never fills.
        if ((++iterations & 63) == 0) {
            QCoreApplication::processEvents();
            written += pty.drain();
        }
    }
    QCoreApplication::processEvents();
    written += pty.drain();
    benchmark::DoNotOptimize(written);
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes_out"]
        = benchmark::Counter(double(written), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AdcTickAndAnswer)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir runtime(QDir::tempPath() + QStringLiteral("/quorlin-bench-XXXXXX"));
    if (!runtime.isValid() || !QDir(runtime.path()).mkpath(QStringLiteral("quorlin")))
        return 1;
    QFile::setPermissions(
        runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    g_runtimeDir = runtime.path();
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(g_runtimeDir));

    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
