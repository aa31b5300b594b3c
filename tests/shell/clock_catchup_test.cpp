// A still screen lets the window sleep, so the scheduler's time stops with it; whatever an event
// starts after that must be timed from the present.

#include <gtest/gtest.h>
#include <QTest>

#include "app/service_client.h"
#include "support/test_app.h"
#include "window_harness.h"

namespace {

using testing_support::TestApp;

constexpr const char* kNewsPath = "information/maze/jp.xml";

TEST(ShellClock, ATapAfterALongStillTitleTimesItsRequestFromNow) {
  TestApp t("en");
  t.startToTitle();
  if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
  shelltest::Window win(t);
  // Two minutes on a still title: the window sleeps (the title's badge request times out on
  // the way, which is a wake-up of its own).
  win.run(120000);
  const std::int64_t now = t.clock.monotonicMs();
  ASSERT_LT(t.scheduler.now(), now) << "the window woke by itself: nothing is still";

  QTest::mouseClick(&win.w, Qt::LeftButton, {}, QPoint(345, 552));
  win.deliver();
  ASSERT_EQ(t.scene(), "news");
  ASSERT_EQ(t.pendingCount(kNewsPath), 1);
  const auto due = t.scheduler.nextDue();
  ASSERT_TRUE(due.has_value());
  EXPECT_GE(*due, now + app::ServiceClient::kTimeoutMs);

  // The request waits its full time-out before the screen says there is no connection.
  win.run(app::ServiceClient::kTimeoutMs - 1000);
  EXPECT_EQ(t.pendingCount(kNewsPath), 1);
  EXPECT_FALSE(t.visible("menuErrorSystem"));
  win.run(2000);
  EXPECT_TRUE(t.visible("menuErrorSystem"));
}

}  // namespace
