// The ADC history's picture at the fastest polling, eight channels every 25 ms: one step of
// a pixel of time with the points that came in it, on its own and with the paint of the plot
// area that follows it, and drawing the whole picture afresh from a full ring.
#include "adc/adc_history.h"
#include "controls/trace_plot.h"

#include "widgets_benchmark_main.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int PollMs = 25;

// The plot of the window at 600 × 300 and its history, recorded up to nowMs.
struct Scene
{
    explicit Scene(int spanMs)
        : plot(std::make_unique<TracePlot>(&history))
    {
        plot->setSpanMs(spanMs);
        plot->resize(584, 252);
        plot->show();
        QCoreApplication::processEvents();
    }

    // Records the answers up to ms, one channel after the other.
    void recordUntil(qint64 ms)
    {
        Quorlin::AdcChannels all;
        all.fill(true);
        for (; recordedMs < ms; recordedMs += PollMs) {
            const int channel = int(recordedMs / PollMs % 8);
            const int value = int((recordedMs / 7 + channel * 128) % 1024);
            history.record(recordedMs, { Quorlin::AdcAnswer { channel, value } }, all);
        }
    }

    AdcHistory history;
    std::unique_ptr<TracePlot> plot;
    qint64 recordedMs = 0;
};

void advance(benchmark::State &state, bool paint)
{
    Scene scene(int(state.range(0)));
    scene.recordUntil(scene.history.Capacity * PollMs);
    scene.plot->advanceTo(scene.recordedMs);
    scene.plot->repaint();
    for (auto _ : state) {
        const qint64 next = *scene.plot->nextChangeMs();
        scene.recordUntil(next);
        scene.plot->advanceTo(next);
        if (paint)
            scene.plot->repaint(scene.plot->plotArea());
    }
    state.counters["points_per_step"]
        = double(state.range(0)) / scene.plot->plotArea().width() / PollMs;
}

void BM_AdvanceOnePixel(benchmark::State &state)
{
    advance(state, false);
}
BENCHMARK(BM_AdvanceOnePixel)->Arg(10000)->Arg(60000)->Arg(600000)->Unit(benchmark::kMicrosecond);

void BM_AdvanceOnePixelAndPaint(benchmark::State &state)
{
    advance(state, true);
}
BENCHMARK(BM_AdvanceOnePixelAndPaint)
    ->Arg(10000)
    ->Arg(60000)
    ->Arg(600000)
    ->Unit(benchmark::kMicrosecond);

void BM_RedrawFullRing(benchmark::State &state)
{
    Scene scene(600000);
    scene.recordUntil(scene.history.Capacity * PollMs);
    scene.plot->advanceTo(scene.recordedMs);
    int width = 584;
    for (auto _ : state) {
        // A resize draws the picture anew at its next paint.
        width = width == 584 ? 583 : 584;
        scene.plot->resize(width, 252);
        scene.plot->repaint();
    }
}
BENCHMARK(BM_RedrawFullRing)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runWidgetBenchmarks(argc, argv);
}
