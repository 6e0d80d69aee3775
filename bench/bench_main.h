// The main() of a benchmark program: the Qt application its code needs, then Google Benchmark.
#pragma once

#include <QLoggingCategory>
#include <QtGlobal>
#include <benchmark/benchmark.h>

namespace tavrin {

// `Application`: QCoreApplication, QGuiApplication or QApplication; the two with a window system
// run offscreen unless QT_QPA_PLATFORM says otherwise. `loggingRules` quiets what the measured
// code logs.
template <typename Application>
int runBenchmarks(int argc, char **argv, const char *loggingRules = nullptr) {
  if constexpr (requires { Application::platformName(); })
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
      qputenv("QT_QPA_PLATFORM", "offscreen");
  Application app(argc, argv);
  if (loggingRules)
    QLoggingCategory::setFilterRules(QString::fromLatin1(loggingRules));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

} // namespace tavrin
