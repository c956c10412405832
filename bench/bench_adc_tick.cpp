// One ADC tick of the main window with all eight channels polled, and the answer to it taking
// the path a received answer takes: written by the far end of a pseudo-terminal standing in
// for the board on COM1, read by the serial port, framed and dispatched by the board link, and
// shown by the window.
#include "bench_pty.h"
#include "controls/combo_list.h"
#include "controls/led_check.h"
#include "ui/Main_Form.h"
#include "ui/main_pages.h"

#include "widgets_benchmark_main.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QTabWidget>

#include <unistd.h>

namespace {

void BM_AdcTickAndAnswer(benchmark::State &state)
{
    BenchPty pty;
    if (!pty.isValid() || !pty.linkAs(benchRuntimeDir(), 1)) {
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
    form.PC_Main->setCurrentIndex(Quorlin::AdcPage);
    for (QCheckBox *box : form.CB_A)
        box->setChecked(true);
    qint64 results = 0;
    QObject::connect(form.link(), &BoardLink::received, &form, [&] { ++results; });

    const QByteArray answer = "RD_ADC3=1FF\r";
    qint64 written = 0;
    for (auto _ : state) {
        form.Timer_ADCTimer();
        const qint64 before = results;
        if (::write(pty.masterFd(), answer.constData(), size_t(answer.size())) != answer.size()) {
            state.SkipWithError("the far end could not write");
            break;
        }
        while (results == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        written += pty.drainMaster();
    }
    benchmark::DoNotOptimize(written);
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes_out"]
        = benchmark::Counter(double(written), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AdcTickAndAnswer)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // The runtime folder is exported before the application reads it.
    if (benchRuntimeDir().isEmpty())
        return 1;
    return runWidgetBenchmarks(argc, argv);
}
