// Waiting for a real service's replies in end-to-end tests: the shell's HTTP client answers
// through the Qt event loop.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

#include "support/test_app.h"

namespace e2e {

// Runs the event loop until `done` holds; bounded so that a lost reply fails the test.
inline bool until(const std::function<bool()>& done, int boundMs = 20000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > boundMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Until no request of the game is still out.
inline bool idle(testing_support::TestApp& t) {
  return until([&] { return t.app->service.pending() == 0; });
}

}  // namespace e2e
