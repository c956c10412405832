#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>

// The main() of a benchmark program whose benchmarks need widgets: an application on the
// offscreen platform, then Google Benchmark's own steps. A program that needs more before the
// application defines main() itself and calls runWidgetBenchmarks() from it.
inline int runWidgetBenchmarks(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
