// Micro-benchmarks of the receive path's rules: framing plus dispatch, hex decoding and the
// ADC round robin.
#include "adc/round_robin.h"
#include "link/line_buffer.h"
#include "link/protocol.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

namespace {

// Three kinds of line take turns, 12 bytes each and one of them ending in CR LF, so 1000 lines
// make 12000 bytes.
QByteArray answerFlood(int lines)
{
    QByteArray bytes;
    for (int i = 0; i < lines; ++i)
        bytes += (i % 3 == 0) ? "RD_ADC3=1FF\r" : (i % 3 == 1 ? "RD_DDRB=3F\r\n" : "RD_PORTL=a5\r");
    return bytes;
}

void BM_FrameAndDispatch(benchmark::State &state)
{
    const QByteArray bytes = answerFlood(1000);
    // One buffer serves all iterations; the flood's last line ends in CR, so each feed stops at a
    // complete line.
    LineBuffer buffer;
    long applied = 0;
    for (auto _ : state) {
        buffer.feed(
            bytes, [&](QByteArrayView line) { applied += Quorlin::command(line).index() != 0; });
    }
    benchmark::DoNotOptimize(applied);
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_FrameAndDispatch);

void BM_HexToInt(benchmark::State &state)
{
    const QByteArray digits = "1fF";
    int sum = 0;
    for (auto _ : state) {
        sum += Quorlin::HexToInt(digits, 3);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_HexToInt);

void BM_RoundRobin(benchmark::State &state)
{
    const Quorlin::AdcChannels checked = { true, false, false, true, false, true, false, true };
    int index = 0;
    for (auto _ : state) {
        // Each result is the next start, so the calls go round the checked channels 3, 5, 7, 0 in
        // steps of 3, 2, 2 and 1.
        index = Quorlin::nextAdcIndex(checked, index);
        benchmark::DoNotOptimize(index);
    }
}
BENCHMARK(BM_RoundRobin);

} // namespace

BENCHMARK_MAIN();
