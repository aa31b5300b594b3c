// The window's input: mouse, touch and keys reach the stage at stage coordinates.

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "shell/qt/stage_widget.h"
#include "support/test_app.h"

namespace {

using testing_support::TestApp;

struct Touch {
  bool began;
  int id;
  ui::Point p;
};

// Records every touch point the stage sees, as the game's swipe controller does.
struct TouchLog {
  explicit TouchLog(ui::Stage& s) : stage(s) {
    handle = stage.addTouchListener(
        [this](int id, ui::Point p) {
          seen.push_back({true, id, p});
        },
        [this](int id, ui::Point p) {
          seen.push_back({false, id, p});
        });
  }
  ~TouchLog() { stage.removeTouchListener(handle); }
  ui::Stage& stage;
  int handle;
  std::vector<Touch> seen;
};

void mouse(QWidget& w, QEvent::Type type, QPointF pos) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, pos, w.mapToGlobal(pos), Qt::LeftButton, held, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &e);
}

void key(QWidget& w, int k) {
  QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &press);
  QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &release);
}

// Stands on the title as a player who has seen it: the notice closed, the press guard passed.
void closeNotice(TestApp& t) {
  if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
  t.waitForPresses();
}

struct MappingCase {
  QSize window;
  QPointF windowPoint;
  ui::Point stage;
};

TEST(ShellInput, MouseMapsToStageCoordinatesUnderLetterboxing) {
  const MappingCase cases[] = {
      {{480, 800}, {100, 200}, {100, 200}},      // exact size
      {{960, 800}, {340, 200}, {100, 200}},      // bars left and right of 240
      {{480, 1600}, {100, 600}, {100, 200}},     // bars above and below of 400
      {{240, 400}, {50, 100}, {100, 200}},       // half scale
      {{1000, 700}, {377.5, 175}, {100, 200}},   // scale 0.875, bars of 290
      {{1440, 2400}, {1440, 2400}, {480, 800}},  // triple scale, far corner
  };
  for (const MappingCase& c : cases) {
    TestApp t("ja");
    t.start();
    shell::StageWidget w(*t.app);
    w.resize(c.window);
    TouchLog log(t.app->stageMC);
    mouse(w, QEvent::MouseButtonPress, c.windowPoint);
    mouse(w, QEvent::MouseButtonRelease, c.windowPoint);
    ASSERT_EQ(log.seen.size(), 2u) << c.window.width() << "x" << c.window.height();
    for (const Touch& s : log.seen) {
      EXPECT_EQ(s.id, shell::StageWidget::kMouseTouchId);
      EXPECT_NEAR(s.p.x, c.stage.x, 1e-6) << c.window.width() << "x" << c.window.height();
      EXPECT_NEAR(s.p.y, c.stage.y, 1e-6) << c.window.width() << "x" << c.window.height();
    }
    EXPECT_TRUE(log.seen[0].began);
    EXPECT_FALSE(log.seen[1].began);
  }
}

TEST(ShellInput, ClickOnAButtonThroughABarredWindowTapsIt) {
  TestApp t("en");
  t.startToTitle();
  closeNotice(t);
  shell::StageWidget w(*t.app);
  w.resize(960, 800);
  const ui::Rect r = t.find("btnStart")->stageRect();
  const QPointF at(240 + r.x + r.w / 2, r.y + r.h / 2);
  mouse(w, QEvent::MouseButtonPress, at);
  // Held down: drawn pressed; dragged off: drawn released; back on and let go: tapped.
  EXPECT_EQ(w.pressedUid(), t.find("btnStart")->uid());
  mouse(w, QEvent::MouseMove, {10, 10});
  EXPECT_EQ(w.pressedUid(), 0u);
  mouse(w, QEvent::MouseMove, at);
  EXPECT_EQ(w.pressedUid(), t.find("btnStart")->uid());
  mouse(w, QEvent::MouseButtonRelease, at);
  EXPECT_EQ(t.scene(), "select");
  EXPECT_EQ(w.pressedUid(), 0u);
}

TEST(ShellInput, TouchPointsKeepTheirIds) {
  TestApp t("ja");
  t.start();
  shell::StageWidget w(*t.app);
  w.resize(960, 800);
  w.show();  // touch events are delivered through the window
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  TouchLog log(t.app->stageMC);
  const std::unique_ptr<QPointingDevice> touchscreen(QTest::createTouchDevice());
  QPointingDevice* dev = touchscreen.get();
  QTest::touchEvent(&w, dev).press(7, QPoint(340, 200));
  QTest::touchEvent(&w, dev).move(7, QPoint(400, 250));
  QTest::touchEvent(&w, dev).release(7, QPoint(400, 250));
  ASSERT_EQ(log.seen.size(), 2u);
  EXPECT_EQ(log.seen[0].id, 7);
  EXPECT_TRUE(log.seen[0].began);
  EXPECT_NEAR(log.seen[0].p.x, 100, 1e-6);
  EXPECT_EQ(log.seen[1].id, 7);
  EXPECT_FALSE(log.seen[1].began);
  EXPECT_NEAR(log.seen[1].p.x, 160, 1e-6);
  EXPECT_NEAR(log.seen[1].p.y, 250, 1e-6);
}

TEST(ShellInput, ArrowKeysSwipeFromTheCentrePastTheThreshold) {
  const double threshold = std::floor(ui::Stage::kWidth / 3);
  struct Case {
    int key;
    int dx, dy;  // expected sign of the swipe on each axis
  };
  const Case cases[] = {
      {Qt::Key_Left, -1, 0}, {Qt::Key_Right, 1, 0}, {Qt::Key_Up, 0, -1}, {Qt::Key_Down, 0, 1}};
  TestApp t("ja");
  t.start();
  shell::StageWidget w(*t.app);
  w.resize(700, 900);  // the window size plays no part in a key swipe
  for (const Case& c : cases) {
    TouchLog log(t.app->stageMC);
    key(w, c.key);
    ASSERT_EQ(log.seen.size(), 2u) << c.key;
    const Touch& b = log.seen[0];
    const Touch& e = log.seen[1];
    EXPECT_TRUE(b.began);
    EXPECT_FALSE(e.began);
    EXPECT_EQ(b.id, e.id);
    EXPECT_DOUBLE_EQ(b.p.x, 240);
    EXPECT_DOUBLE_EQ(b.p.y, 400);
    const double dx = e.p.x - b.p.x, dy = e.p.y - b.p.y;
    if (c.dx != 0) {
      EXPECT_GT(dx * c.dx, threshold) << c.key;
      EXPECT_EQ(dy, 0) << c.key;
    } else {
      EXPECT_GT(dy * c.dy, threshold) << c.key;
      EXPECT_EQ(dx, 0) << c.key;
    }
  }
}

TEST(ShellInput, EscapeAndBackAreTheHardwareBackKey) {
  for (int k : {int(Qt::Key_Escape), int(Qt::Key_Back)}) {
    TestApp t("ja");
    t.startToTitle();
    closeNotice(t);
    ASSERT_TRUE(t.tap("btnStart"));
    ASSERT_EQ(t.scene(), "select");
    shell::StageWidget w(*t.app);
    w.resize(480, 800);
    key(w, k);
    EXPECT_EQ(t.scene(), "title") << k;
    // On the title the back key does nothing: the app stays.
    key(w, k);
    EXPECT_EQ(t.scene(), "title") << k;
  }
}

TEST(ShellInput, TextInputsGetANativeLineEditKeptInSync) {
  TestApp t("ja");
  t.startToTitle();
  shell::StageWidget w(*t.app);
  w.resize(960, 1600);  // twice the stage, no bars
  w.show();
  ui::Control& in =
      t.app->stageMC.overlay().add("nameInput", ui::Kind::TextInput, {40, 300, 400, 56});
  in.text = "もとの名前";
  in.maxLength = 10;
  std::vector<std::string> changes;
  in.onTextChanged = [&changes](const std::string& s) { changes.push_back(s); };
  w.syncTextInputs();
  ASSERT_EQ(w.textInputCount(), 1u);
  QLineEdit* ed = w.textInputFor(in.uid());
  ASSERT_NE(ed, nullptr);
  EXPECT_EQ(ed->geometry(), QRect(80, 600, 800, 112));
  EXPECT_EQ(ed->text(), QString::fromUtf8("もとの名前"));

  // Typing reaches the control and its handler.
  ed->clear();
  QTest::keyClicks(ed, "Taro");
  EXPECT_EQ(in.text, "Taro");
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.back(), "Taro");

  // The maximum counts characters, as the core and the service do: an emoji is one, and what
  // goes past the maximum is refused.
  ed->clear();
  QTest::keyClicks(ed, "abcdefghijkl");
  EXPECT_EQ(in.text, "abcdefghij");
  ed->clear();
  for (int i = 0; i < 12; ++i) {
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("\U0001F600"));
    QCoreApplication::sendEvent(ed, &commit);
  }
  EXPECT_EQ(ed->text().toUcs4().size(), 10);
  EXPECT_EQ(in.text.size(), 40u);

  // The program's text reaches the field.
  in.text = "花子";
  w.syncTextInputs();
  EXPECT_EQ(ed->text(), QString::fromUtf8("花子"));

  // A resize moves it; hiding the control removes it.
  w.resize(480, 800);
  EXPECT_EQ(w.textInputFor(in.uid())->geometry(), QRect(40, 300, 400, 56));
  in.visible = false;
  w.syncTextInputs();
  EXPECT_EQ(w.textInputCount(), 0u);
  EXPECT_EQ(w.textInputFor(in.uid()), nullptr);

  // Shown again, then removed from the tree altogether.
  in.visible = true;
  w.syncTextInputs();
  EXPECT_EQ(w.textInputCount(), 1u);
  t.app->stageMC.overlay().remove(in);
  w.syncTextInputs();
  EXPECT_EQ(w.textInputCount(), 0u);
}

TEST(ShellInput, FocusLossDeactivatesAndOpensThePauseMenuInAGame) {
  TestApp t("ja");
  t.startToTitle();
  closeNotice(t);
  ASSERT_TRUE(t.tap("btnStart"));
  t.app->user.dispHelpFlag = 1;
  t.app->flow.gotoScene(app::SceneId::Count);
  t.advance(3000);
  ASSERT_EQ(t.scene(), "game");
  shell::StageWidget w(*t.app);
  w.resize(480, 800);
  ASSERT_FALSE(t.visible("menuMC"));
  QEvent activate(QEvent::WindowActivate);
  QCoreApplication::sendEvent(&w, &activate);
  EXPECT_FALSE(t.visible("menuMC"));  // gaining focus does nothing
  QEvent deactivate(QEvent::WindowDeactivate);
  QCoreApplication::sendEvent(&w, &deactivate);
  EXPECT_TRUE(t.visible("menuMC"));
  // Regaining focus leaves the game paused until the player continues.
  QCoreApplication::sendEvent(&w, &activate);
  EXPECT_TRUE(t.visible("menuMC"));
}

}  // namespace

namespace {

// A registered player on the friend list with `n` friends drawn.
void toFriendList(TestApp& t, int n) {
  t.startToTitle();
  closeNotice(t);
  t.app->user.secretID = "SECRET";
  t.app->user.lockLevel = 1;
  t.app->flow.gotoScene(app::SceneId::FriendList);
  std::string rows;
  for (int i = 0; i < n; ++i)
    rows += "<f><name>f" + std::to_string(i) + "</name><user_id>" + std::to_string(i) +
            "</user_id><status>1</status></f>";
  ASSERT_TRUE(t.reply("friend/list/", TestApp::envelope("true", rows)));
  t.waitForPresses();
}

void settleList(TestApp& t, shell::StageWidget& w) {
  for (int i = 0; i < 300 && t.scheduler.frameCallbacks() > 0; ++i) w.tick();
}

}  // namespace

TEST(ShellInput, TheWheelScrollsTheListUnderThePointer) {
  TestApp t("ja");
  ASSERT_NO_FATAL_FAILURE(toFriendList(t, 30));
  shell::StageWidget w(*t.app);
  w.resize(960, 1600);  // double scale: one notch is still kWheelStep stage units
  const QPointF over(480, 800);
  QWheelEvent down(over, w.mapToGlobal(over), QPoint(), QPoint(0, -120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&w, &down);
  EXPECT_GT(t.scheduler.frameCallbacks(), 0u) << "the list eases while it moves";
  settleList(t, w);
  EXPECT_EQ(t.app->flick.contentY(), 145 - shell::StageWidget::kWheelStep);
  EXPECT_EQ(t.scheduler.frameCallbacks(), 0u) << "and registers nothing once still";
  // Over the heading there is no list to scroll.
  const QPointF heading(480, 120);
  QWheelEvent up(heading, w.mapToGlobal(heading), QPoint(), QPoint(0, 120), Qt::NoButton,
                 Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&w, &up);
  EXPECT_EQ(t.scheduler.frameCallbacks(), 0u);
}

TEST(ShellInput, AMouseFlickAndThePointerLeavingTheWindow) {
  TestApp t("ja");
  ASSERT_NO_FATAL_FAILURE(toFriendList(t, 30));
  shell::StageWidget w(*t.app);
  w.resize(480, 800);
  // A quick stroke let go while moving: 200 in 40 ms, 83.3 units a frame, thrown ten frames on.
  const double thrown = 400 - 455 - 200 * 1000.0 / 2400 * 10;
  mouse(w, QEvent::MouseButtonPress, {100, 600});
  for (int i = 1; i <= 4; ++i) {
    t.advance(10);
    mouse(w, QEvent::MouseMove, {100, 600.0 - 50 * i});
  }
  mouse(w, QEvent::MouseButtonRelease, {100, 400});
  settleList(t, w);
  EXPECT_NEAR(t.app->flick.contentY(), thrown, 1e-9);
  // The same stroke with a pause before the release stays where it was let go.
  mouse(w, QEvent::MouseButtonPress, {100, 200});
  for (int i = 1; i <= 4; ++i) {
    t.advance(10);
    mouse(w, QEvent::MouseMove, {100, 200.0 + 50 * i});
  }
  t.advance(200);
  mouse(w, QEvent::MouseButtonRelease, {100, 400});
  settleList(t, w);
  EXPECT_NEAR(t.app->flick.contentY(), thrown + 200, 1e-9);

  // A drag that leaves the window ends as if released.
  mouse(w, QEvent::MouseButtonPress, {100, 600});
  ASSERT_TRUE(t.app->flick.pressed());
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&w, &leave);
  EXPECT_FALSE(t.app->flick.pressed());
  mouse(w, QEvent::MouseButtonRelease, {100, 600});
}

// A finger's throw: the touch moves, then lifts where it last was, reporting nothing after.
TEST(ShellInput, AFingerThrowKeepsTheListMoving) {
  TestApp t("ja");
  ASSERT_NO_FATAL_FAILURE(toFriendList(t, 30));
  shell::StageWidget w(*t.app);
  w.resize(480, 800);
  w.show();  // touch events are delivered through the window
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  t.waitForPresses();  // the window's first frame shows the screen anew
  const std::unique_ptr<QPointingDevice> touchscreen(QTest::createTouchDevice());
  QPointingDevice* dev = touchscreen.get();
  QTest::touchEvent(&w, dev).press(3, QPoint(100, 600));
  for (int i = 1; i <= 4; ++i) {
    t.advance(10);
    QTest::touchEvent(&w, dev).move(3, QPoint(100, 600 - 25 * i));
  }
  QTest::touchEvent(&w, dev).release(3, QPoint(100, 500));
  // 100 in 40 ms: 41.7 units a frame, the target thrown 417 beyond where the finger let go.
  const double letGo = 500 - (600 - 145);
  EXPECT_NEAR(t.app->flick.position.y, letGo - 100 * 1000.0 / 2400 * 10, 1e-9);
  EXPECT_GT(t.scheduler.frameCallbacks(), 0u) << "and eases there";
  settleList(t, w);
  EXPECT_NEAR(t.app->flick.contentY(), letGo - 100 * 1000.0 / 2400 * 10, 1e-9);
}

TEST(ShellInput, ADragOnARowButtonScrollsAndDoesNotTapIt) {
  TestApp t("ja");
  ASSERT_NO_FATAL_FAILURE(toFriendList(t, 30));
  shell::StageWidget w(*t.app);
  w.resize(480, 800);
  const ui::Rect b = t.find("listBaseMC/2/btnDelete")->stageRect();
  const QPointF at(b.x + b.w / 2, b.y + b.h / 2);
  mouse(w, QEvent::MouseButtonPress, at);
  EXPECT_EQ(w.pressedUid(), t.find("listBaseMC/2/btnDelete")->uid());
  mouse(w, QEvent::MouseMove, at - QPointF(0, 60));
  EXPECT_EQ(w.pressedUid(), 0u) << "a drag shows no button pushed in";
  mouse(w, QEvent::MouseButtonRelease, at - QPointF(0, 60));
  settleList(t, w);
  EXPECT_FALSE(t.visible("menuMC"));
  EXPECT_LT(t.app->flick.contentY(), 145);
}

// The friend search's ID and the new name are committed by an input method into the line edits
// over their fields, and sent as typed.
TEST(ShellInput, SearchIdAndNewNameAreTypedThroughTheLineEdits) {
  struct Case {
    app::SceneId scene;
    const char* field;
    const char* button;
    const char* path;
    const char* typed;
  } cases[] = {
      {app::SceneId::FriendSearch, "friendIDMC", "btnSearch", "friend/getname/", "100000042"},
      {app::SceneId::NameChange, "nameMC", "btnDecide", "changename/", "あたらしい名前"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    TestApp t("ja");
    t.startToTitle();
    closeNotice(t);
    t.app->user.secretID = "SECRET";
    t.app->user.userName = "まえ";
    t.app->flow.gotoScene(c.scene);
    shell::StageWidget w(*t.app);
    w.resize(480, 800);
    w.syncTextInputs();
    QLineEdit* ed = w.textInputFor(t.find(c.field)->uid());
    ASSERT_NE(ed, nullptr);
    // What an input method hands over when the player commits the text (Japanese among it).
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8(c.typed));
    QCoreApplication::sendEvent(ed, &commit);
    EXPECT_EQ(t.text(c.field), c.typed);
    ASSERT_TRUE(t.tap(c.button));
    const auto form = t.sentForm(c.path);
    ASSERT_FALSE(form.empty());
    EXPECT_EQ(form.back().second, c.typed);
  }
}
