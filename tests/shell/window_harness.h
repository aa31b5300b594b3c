#pragma once

// A shown game window whose wake-ups the test delivers by hand, over clock time that the test
// moves, so a loaded machine cannot change what a still screen is counted to cost.

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QTest>
#include <algorithm>
#include <cstdint>
#include <optional>

#include "shell/qt/stage_widget.h"
#include "support/test_app.h"

namespace shelltest {

constexpr std::int64_t kFrameMs = 16;

// Stands in for the window's Qt timers: remembers what the window asked for, and the test
// delivers it.
struct ManualWake : shell::WakeSource {
  explicit ManualWake(testing_support::FakeClock& c) : clock(c) {}
  void wakeAt(std::optional<std::int64_t> dueMs) override { due = dueMs; }
  void runFrames(bool on) override {
    // A periodic timer started now ticks one period from now.
    if (on && !frames) nextFrame = clock.monotonicMs() + kFrameMs;
    frames = on;
  }
  testing_support::FakeClock& clock;
  std::optional<std::int64_t> due;
  bool frames = false;
  std::int64_t nextFrame = 0;
};

// A shown window over a TestApp whose clock runs ahead of the scheduler, as a real one does.
struct Window {
  explicit Window(testing_support::TestApp& app) : t(app), wake(app.clock), w(app.controller()) {
    t.clock.fixedMs = t.scheduler.now();
    w.resize(480, 800);
    w.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.startTicking(&wake);
    deliver();
  }
  ~Window() { t.clock.fixedMs.reset(); }

  static void deliver() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }

  // One wake-up as the Qt timers would give it: the earlier of the next frame and the timer.
  // False when neither comes by `end`.
  bool step(std::int64_t end) {
    const std::int64_t now = t.clock.monotonicMs();
    std::optional<std::int64_t> at;
    bool frame = false;
    if (wake.frames) {
      at = wake.nextFrame;
      frame = true;
    }
    if (wake.due && (!at || *wake.due < *at)) {
      at = std::max(*wake.due, now);
      frame = false;
    }
    if (!at || *at > end) return false;
    t.clock.fixedMs = *at;
    if (frame) {
      wake.nextFrame += kFrameMs;
      w.tick();
    } else {
      wake.due.reset();
      w.timeDue();
    }
    deliver();
    return true;
  }

  // Runs `ms` of clock time.
  void run(std::int64_t ms) {
    const std::int64_t end = t.clock.monotonicMs() + ms;
    // Bounded: no screen may wake more often than every millisecond.
    for (std::int64_t i = 0; i <= ms && step(end); ++i) {
    }
    t.clock.fixedMs = end;
  }

  testing_support::TestApp& t;
  ManualWake wake;
  shell::StageWidget w;
};

// From the title straight into a game of `level`, past the countdown.
inline void toGame(testing_support::TestApp& t, int level) {
  t.startToTitle();
  if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
  t.user().lockLevel = 1;
  t.user().dispHelpFlag = 1;
  t.play().startPlay(level);
  t.advance(3000);
  ASSERT_EQ(t.scene(), "game");
}

}  // namespace shelltest
