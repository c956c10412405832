// The log pane under load: the cost of one appended line with the pane showing a batch per
// pass of the event loop, the memory a line costs, the cost of one pass once the log is long,
// the load of a steady flood of lines, and saving a long log to a file.
#include "controls/log_model.h"
#include "controls/log_pane.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include "widgets_benchmark_main.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <ctime>
#include <memory>

namespace {

constexpr int LinesPerPass = 1000;
const QString Line = QStringLiteral("RD_ADC3=1FF");

std::unique_ptr<LogPane> shownPane()
{
    auto pane = std::make_unique<LogPane>();
    QFont font = pane->font();
    font.setPixelSize(16);
    pane->setFont(font);
    pane->resize(468, 300);
    pane->show();
    QCoreApplication::processEvents();
    return pane;
}

// Lets the pane show what was appended, as the event loop would after a pass.
void runPass()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void waitForRows(LogPane &pane)
{
    while (pane.model()->rowCount() < pane.lineCount())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

void BM_AppendLine(benchmark::State &state)
{
    auto pane = shownPane();
    int inPass = 0;
    for (auto _ : state) {
        pane->appendLine(Line);
        if (++inPass == LinesPerPass) {
            inPass = 0;
            runPass();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendLine);

void BM_AppendLineUtf8(benchmark::State &state)
{
    auto pane = shownPane();
    const QByteArray bytes = Line.toUtf8();
    int inPass = 0;
    for (auto _ : state) {
        pane->appendLine(QByteArrayView(bytes));
        if (++inPass == LinesPerPass) {
            inPass = 0;
            runPass();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendLineUtf8);

// A million 11-character lines, shown in passes of LinesPerPass; reports the bytes a line
// costs by the store's own count and by the heap.
void BM_MillionLines(benchmark::State &state)
{
    constexpr int Lines = 1000000;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        const size_t before = heapInUse();
        auto pane = shownPane();
        state.ResumeTiming();

        for (int i = 0; i < Lines; ++i) {
            pane->appendLine(Line);
            if ((i + 1) % LinesPerPass == 0)
                runPass();
        }
        waitForRows(*pane);

        state.PauseTiming();
        const size_t after = heapInUse();
        const auto *model = qobject_cast<const LogModel *>(pane->model());
        state.counters["store_bytes_per_line"] = double(model->storageBytes()) / Lines;
        state.counters["heap_bytes_per_line"] = (double(after) - double(before)) / Lines;
        pane.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Lines);
}
BENCHMARK(BM_MillionLines)->Unit(benchmark::kMillisecond)->Iterations(1);

// One line per pass into a log that already holds a million: what a pass costs the window
// once the log is long (showing, scrolling and painting the new row).
void BM_PassOnLongLog(benchmark::State &state)
{
    auto pane = shownPane();
    for (int i = 0; i < 1000000; ++i)
        pane->appendLine(Line);
    waitForRows(*pane);
    for (auto _ : state) {
        state.PauseTiming();
        // Past the longest spacing of the program's frame clock (33 ms), so that the line is
        // shown in the very next pass.
        QThread::msleep(34);
        state.ResumeTiming();
        pane->appendLine(Line);
        runPass();
        if (pane->model()->rowCount() != pane->lineCount()) {
            state.SkipWithError("the line was not shown in the next pass");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PassOnLongLog)->Unit(benchmark::kMicrosecond)->Iterations(100);

// Ten lines every millisecond for a second, as a flood from the link would bring them: the
// share of one core that the pane takes meanwhile, and that the event loop keeps up.
void BM_TenThousandLinesPerSecond(benchmark::State &state)
{
    auto pane = shownPane();
    for (auto _ : state) {
        QEventLoop loop;
        QTimer feed;
        feed.setTimerType(Qt::PreciseTimer);
        QElapsedTimer wall;
        int ticks = 0;
        QObject::connect(&feed, &QTimer::timeout, &loop, [&] {
            for (int i = 0; i < 10; ++i)
                pane->appendLine(Line);
            if (++ticks == 1000)
                loop.quit();
        });
        const std::clock_t cpuBefore = std::clock();
        wall.start();
        feed.start(1);
        loop.exec();
        waitForRows(*pane);
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        state.counters["cpu_share"] = double(std::clock() - cpuBefore) / CLOCKS_PER_SEC / seconds;
        state.counters["lines_per_second"] = 10.0 * ticks / seconds;
    }
}
BENCHMARK(BM_TenThousandLinesPerSecond)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// "Speichern unter…" on a log of a million 11-character lines: from the call until the file
// stands complete under its name, in wall time, since the writing runs on a worker thread.
// One iteration is one save of the million lines.
void BM_SaveMillionLines(benchmark::State &state)
{
    constexpr int Lines = 1000000;
    auto pane = shownPane();
    for (int i = 0; i < Lines; ++i)
        pane->appendLine(Line);
    waitForRows(*pane);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    QString failure;
    QObject::connect(
        pane.get(), &LogPane::saveFailed, [&failure](const QString &reason) { failure = reason; });
    qint64 wallNs = 0;
    for (auto _ : state) {
        QElapsedTimer wall;
        wall.start();
        if (!pane->saveLines(path)) {
            state.SkipWithError("a save was still running");
            break;
        }
        pane->waitForSaved();
        wallNs += wall.nsecsElapsed();
        if (!failure.isEmpty()) {
            state.SkipWithError(qPrintable(failure));
            break;
        }
    }
    // The figure itself: the main thread's CPU time says nothing about a worker's save.
    state.counters["ms_per_million_lines"]
        = double(wallNs) / 1e6 / double(qMax<benchmark::IterationCount>(1, state.iterations()));
    // Lines of 11 characters and a line feed.
    if (QFileInfo(path).size() != qint64(Lines) * (Line.size() + 1))
        state.SkipWithError("the file does not hold the lines");
    state.SetItemsProcessed(state.iterations() * Lines);
    state.SetBytesProcessed(state.iterations() * Lines * (Line.size() + 1));
}
BENCHMARK(BM_SaveMillionLines)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return runWidgetBenchmarks(argc, argv);
}
