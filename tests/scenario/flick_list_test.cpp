// The flick-scrolled list driven by pointer events and frames, on a plain list of fixed-height
// rows laid out the way every list screen lays them out.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/app_controller.h"
#include "support/test_app.h"

using testing_support::TestApp;

namespace {

constexpr double kWindowTop = 145;
constexpr double kWindowH = 480;

// A window at defaultY with `rows` rows of 80 inside, each row with a button; stands on a
// screen without a list of its own.
struct ListFixture {
  explicit ListFixture(int rows) {
    t.startToTitle();
    t.app->flow.gotoScene(app::SceneId::Other);
    app::FlickList& f = t.app->flick;
    f.listBaseX = 22;
    f.listBaseY = 10;
    f.listHeight = 80;
    f.defaultY = static_cast<int>(kWindowTop);
    ui::Control& scene = t.app->stageMC.scene();
    ui::Control& mask = scene.add("listMaskMC", ui::Kind::Mask, {0, kWindowTop, 480, kWindowH});
    ui::Control& base = mask.add("listBaseMC", ui::Kind::Scrolled, {0, 0, 480, 10.0 + 80.0 * rows});
    for (int i = 0; i < rows; ++i) {
      const ui::Point at = f.rowPos(i);
      ui::Control& row = base.add(std::to_string(i), ui::Kind::Container, {at.x, at.y, 436, 72});
      ui::Control& b = row.add("btnRow", ui::Kind::Button, {300, 8, 120, 56});
      b.onTap = [this, i] { tapped = i; };
    }
    f.setList(base, mask);
    f.setContentHeight(80.0 * rows);
    frameBaseline = t.scheduler.frameCallbacks();
  }
  double y() const { return t.app->flick.contentY(); }
  double target() const { return t.app->flick.position.y; }
  bool moving() { return t.scheduler.frameCallbacks() > frameBaseline; }
  // Frames until the list rests, at most `limit`; the frames it took.
  int settle(int limit = 200) {
    int n = 0;
    while (moving() && n < limit) {
      t.frames(1);
      ++n;
    }
    return n;
  }
  // Press at `from`, move to `to`, release there.
  void dragRelease(double from, double to) {
    t.press({240, from});
    t.drag({240, to});
    t.release({240, to});
  }

  TestApp t;
  std::size_t frameBaseline = 0;
  int tapped = -1;
};

}  // namespace

TEST(FlickList, ThirtyRowsRangeAndStartPosition) {
  ListFixture l(30);
  EXPECT_EQ(l.t.app->flick.listMaxHeight, 80 * 30 - 480 - 145);
  EXPECT_EQ(l.y(), kWindowTop);
  EXPECT_FALSE(l.moving()) << "a still list registers no frame callback";
}

TEST(FlickList, DragThenEaseAndSnap) {
  ListFixture l(30);
  // The point grabbed 155 below the content's top stays under the pointer: target 245 - 155.
  l.t.press({240, 300});
  l.t.drag({240, 245});
  EXPECT_DOUBLE_EQ(l.target(), 90);
  EXPECT_DOUBLE_EQ(l.y(), kWindowTop) << "the drag moves the target; frames move the content";
  // A fifth of the remaining distance per frame: 55 -> 44 -> 35.2 ...
  double expected = kWindowTop;
  for (int i = 0; i < 5; ++i) {
    l.t.frames(1);
    expected += (90 - expected) * 0.2;
    EXPECT_NEAR(l.y(), expected, 1e-9) << "frame " << i + 1;
  }
  l.t.release({240, 245});
  const int frames = l.settle();
  EXPECT_EQ(l.y(), 90) << "snapped exactly onto the target";
  EXPECT_FALSE(l.moving());
  // 55 * 0.8^n < 0.5 first at n = 22; five frames were already run.
  EXPECT_EQ(frames, 22 - 5);
}

TEST(FlickList, TenUnitsAwayMovesTwoThenOnePointSixThenSnaps) {
  ListFixture l(30);
  l.t.press({240, 400});
  l.t.drag({240, 390});  // target 135, ten units above the content
  l.t.release({240, 390});
  const double steps[] = {2, 1.6, 1.28};
  double last = l.y();
  for (double step : steps) {
    l.t.frames(1);
    EXPECT_NEAR(last - l.y(), step, 1e-9);
    last = l.y();
  }
  l.settle();
  EXPECT_EQ(l.y(), 135);
}

// The speed of a release is the pointer's over its last moves before it, in units a frame of
// 1/60 s; above 5 it throws the target ten frames on. A lifted finger reports nothing after.
TEST(FlickList, AReleaseThrowsAtTheSpeedOfItsLastMoves) {
  struct Step {
    std::int64_t afterMs;  // since the step before (the first: since the press)
    double y;
  };
  struct Case {
    const char* what;
    std::vector<Step> moves;  // the press at 500, then these moves; the release at the last
    std::int64_t restMs;      // still between the last move and the release
    double speed;
  } cases[] = {
      {"a finger's throw", {{10, 480}, {10, 460}, {10, 440}, {10, 420}}, 0, -80 * 1000.0 / 2400},
      {"5 a frame does not throw", {{60, 482}}, 0, -5},
      {"6.7 a frame throws", {{60, 476}}, 0, -24 * 1000.0 / 3600},
      {"a slow drag",
       {{20, 498},
        {20, 496},
        {20, 494},
        {20, 492},
        {20, 490},
        {20, 488},
        {20, 486},
        {20, 484},
        {20, 482},
        {20, 480}},
       0,
       -8 * 1000.0 / 4800},
      {"fast, then slow over the last 80 ms",
       {{10, 300}, {30, 299}, {30, 298}, {30, 297}},
       0,
       -2 * 1000.0 / 3600},
      {"a rest as long as kRestMs still throws", {{10, 460}, {10, 420}}, 40, -80 * 1000.0 / 3600},
      {"a longer rest does not", {{10, 460}, {10, 420}}, 41, 0},
      {"a pause before the release", {{10, 460}, {10, 420}}, 300, 0},
      {"no time at all tells no speed", {{0, 420}}, 0, 0},
  };
  for (const Case& c : cases) {
    ListFixture l(30);
    l.t.press({240, 500});
    for (const Step& s : c.moves) {
      l.t.advance(s.afterMs);  // frames run meanwhile, as on a device
      l.t.drag({240, s.y});
    }
    l.t.advance(c.restMs);
    const double last = c.moves.back().y;
    const double dragged = last - (500 - kWindowTop);  // where the drag alone leaves the target
    l.t.release({240, last});
    EXPECT_NEAR(l.t.app->flick.velocity.y, c.speed, 1e-9) << c.what;
    const bool thrown = std::abs(c.speed) > app::FlickList::kFlickMinSpeed;
    const double target = dragged + (thrown ? c.speed * app::FlickList::kFlickThrow : 0);
    EXPECT_NEAR(l.target(), target, 1e-9) << c.what;
    l.settle();
    EXPECT_NEAR(l.y(), target, 1e-9) << c.what;
  }
}

// The pointer's moves after the release (a mouse travelling on) throw nothing.
TEST(FlickList, MovesAfterTheReleaseThrowNothing) {
  ListFixture l(30);
  l.t.press({240, 500});
  l.t.advance(500);
  l.t.drag({240, 440});
  l.t.release({240, 440});
  for (int i = 0; i < 5; ++i) {
    l.t.advance(10);
    l.t.hover({240, 400.0 - 100 * i});
  }
  l.settle();
  EXPECT_EQ(l.target(), 440 - 355);
  EXPECT_EQ(l.y(), 440 - 355);
}

TEST(FlickList, TargetsClampedWithTheUpperBoundLast) {
  // The window spans 145 to 625; a press at `from` grabs the content `from` - 145 below its top.
  // The pointer moves to `to` in one step `ms` after the press.
  struct Case {
    int rows;
    double from, to;
    std::int64_t ms;
    double target;
  } cases[] = {
      {30, 600, 160, 1000, -295},  // inside the range
      {30, 600, 150, 10, -1775},   // thrown past the end: the lower bound
      {30, 200, 600, 1000, 145},   // pulled below the start: defaultY
      {30, 400, 300, 1000, 145 - 100},
      {30, 300, 500, 10, 145},  // thrown back past the start
      {3, 300, 200, 10, 145},   // shorter than its window: the upper bound wins
      {3, 300, 600, 10, 145},
      {8, 600, 160, 1000, -15},  // 640 of rows in a window of 480 below 145
  };
  for (const Case& c : cases) {
    ListFixture l(c.rows);
    l.t.press({240, c.from});
    l.t.advanceTimeOnly(c.ms);
    l.t.drag({240, c.to});
    l.t.release({240, c.to});
    l.settle();
    EXPECT_EQ(l.target(), c.target) << c.rows << " rows, " << c.from << " -> " << c.to;
    EXPECT_EQ(l.y(), c.target);
  }
}

TEST(FlickList, EveryWayOfLettingGoEndsTheDrag) {
  enum class End { OverList, Outside, LeaveWindow, Cancel };
  for (End end : {End::OverList, End::Outside, End::LeaveWindow, End::Cancel}) {
    ListFixture l(30);
    l.t.press({240, 300});
    l.t.drag({240, 250});
    switch (end) {
      case End::OverList:
        l.t.release({240, 250});
        break;
      case End::Outside:
        l.t.drag({240, 760});  // below the window
        l.t.release({240, 760});
        break;
      case End::LeaveWindow:
        l.t.leaveWindow();
        break;
      case End::Cancel:
        l.t.app->stageMC.touchCancel(TestApp::kPointer);
        break;
    }
    EXPECT_FALSE(l.t.app->flick.pressed());
    const double target = l.target();
    l.t.frames(1);
    l.t.drag({240, 600});  // moves after the end no longer drag
    EXPECT_EQ(l.target(), target);
    l.settle();
    EXPECT_FALSE(l.moving());
  }
}

TEST(FlickList, PressAndReleaseWithoutMovementChangesNothing) {
  ListFixture l(30);
  l.t.app->flick.position.y = -400;  // left over from an earlier list
  l.t.press({240, 300});
  l.t.release({240, 300});
  l.t.frames(1);
  EXPECT_EQ(l.target(), -400);
  EXPECT_EQ(l.y(), kWindowTop);
  EXPECT_FALSE(l.moving());
}

TEST(FlickList, ARowTapsUnlessThePressBecameADrag) {
  struct Case {
    double moveBy;
    bool taps;
  } cases[] = {
      {0, true}, {app::FlickList::kDragSlop, true}, {app::FlickList::kDragSlop + 1, false}};
  for (const Case& c : cases) {
    ListFixture l(30);
    // Row 1's button: x 22 + 300 .. 420, y 145 + 90 + 8 .. + 56.
    const ui::Point on{22 + 360, 145 + 90 + 36};
    l.t.press(on);
    l.t.drag({on.x, on.y + c.moveBy});
    l.settle();
    l.t.release({on.x, on.y + c.moveBy});
    EXPECT_EQ(l.tapped == 1, c.taps) << "moved " << c.moveBy;
  }
}

TEST(FlickList, LeavingTheScreenEndsItsFrameCallbacks) {
  ListFixture l(30);
  l.t.press({240, 600});
  l.t.drag({240, 100});
  l.t.frames(2);
  ASSERT_TRUE(l.moving());
  l.t.app->flow.gotoScene(app::SceneId::Title);
  EXPECT_EQ(l.t.scheduler.frameCallbacks(), 0u);
  EXPECT_EQ(l.t.app->flick.listBaseMC(), nullptr);
  l.t.drag({240, 50});  // the old press no longer reaches a list
  l.t.frames(3);
  EXPECT_EQ(l.t.scheduler.frameCallbacks(), 0u);
}

TEST(FlickList, TheWheelScrollsWithinTheRange) {
  ListFixture l(30);
  ASSERT_TRUE(l.t.app->stageMC.wheel({240, 400}, -120));
  l.settle();
  EXPECT_EQ(l.y(), 25);
  for (int i = 0; i < 40; ++i) l.t.app->stageMC.wheel({240, 400}, -120);
  l.settle(400);
  EXPECT_EQ(l.y(), -1775);
  EXPECT_FALSE(l.t.app->stageMC.wheel({240, 60}, 120)) << "above the window: no list";
}
