#pragma once

// The entry point every shell benchmark shares: offscreen unless the caller chose a platform,
// under the application object that text layout and fonts need.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdlib>

namespace shellbench {

inline int runBenchmarks(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace shellbench
