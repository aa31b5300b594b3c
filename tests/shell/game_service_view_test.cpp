// The desktop game service's own views over the game window: the stored bests and unlocks as a
// player reads them, closed by their button or the back key, with nothing reaching the game
// beneath while one is open, and nothing to pay while it stands still.

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QPointingDevice>
#include <QTest>
#include <climits>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "app/game_service.h"
#include "game/result.h"
#include "rules/levels.h"
#include "rules/time_text.h"
#include "shell/qt/game_service_view.h"
#include "shell/qt/local_game_service.h"
#include "shot_util.h"
#include "support/test_app.h"
#include "window_harness.h"

namespace {

using shell::GameServiceView;
using shell::LocalGameService;
using shelltest::Window;
using testing_support::TestApp;

// A TestApp whose game service is the desktop's own, reading `file` as its stored records.
struct ServiceApp {
  explicit ServiceApp(const std::string& lang, const std::string& file = "") : t(lang) {
    // The temporary stream is closed at the end of this statement, so the records are complete on
    // disk before the service below is built on the same directory.
    if (!file.empty())
      std::ofstream(t.paths.priv / LocalGameService::kFileName, std::ios::binary) << file;
    service = std::make_unique<LocalGameService>(t.scheduler, t.paths.priv, false);
    // Everything but the game service is the TestApp's own, so its clock, scheduler and replies
    // still drive the app. The rebuild that follows makes the app run on this platform instead of
    // the one it started with.
    pf = std::make_unique<platform::Platform>(
        platform::Platform{t.clock, t.scheduler, t.random, t.sound, t.http, t.browser, t.webView,
                           t.appInfo, t.paths, t.textMeasure, t.textInput, *service});
    t.rebuild(*pf);
  }
  // Ends the app while the service and the platform still exist. The members go in reverse order,
  // pf and service before t, so without this call the app would outlive what it refers to.
  ~ServiceApp() { t.end(); }

  void toTitle() {
    t.startToTitle();
    if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
    t.waitForPresses();
  }
  // What the result reports of a finished play; the first report waits for the sign-in.
  void finished(int level, std::int64_t ms) {
    // Sends the same two reports as a result screen, with a fixed score of 100. The mark comes
    // from the level's own two time limits: 59,990 ms on level 2 earns three stars, while 70,000
    // ms on level 0 does not. The achievements test counts on both.
    const rules::Level& l = rules::kLevels[static_cast<std::size_t>(level)];
    t.gameLink().sendScoreGC(100, ms, level);
    t.gameLink().sendAchieveGPG(level, rules::markFor(ms, l.timeRanks[0], l.timeRanks[1]));
    // Goes just past the sign-in delay, so the reports are stored by the time this returns,
    // whether or not it was the first call.
    t.advanceTimeOnly(LocalGameService::kSignInDelayMs + 10);
  }
  // Taken from the app's configuration, so the tests ask for a board by the same identifier as the
  // app.
  const std::string& board(int level) const {
    return t.config().LeaderboardAndroid[static_cast<std::size_t>(level)];
  }

  // Declared first because the service and the platform are built from its parts and must be
  // destroyed before it.
  TestApp t;
  std::unique_ptr<LocalGameService> service;
  std::unique_ptr<platform::Platform> pf;
};

// The game window with the views over it, as main() puts them together.
struct ViewWindow {
  explicit ViewWindow(ServiceApp& s) : win(s.t), view(win.w, *s.service, s.t.controller()) {
    // Keys go to the focused widget of the active window, so the window is activated before any
    // test types. The result of the wait is dropped on purpose: a slow window system does not fail
    // the test here.
    win.w.activateWindow();
    (void)QTest::qWaitForWindowActive(&win.w);
  }
  // Looks in the view's own stage, not the game's, which is searched with t.find. The path is
  // split at the first slash: for "board1/timeMC" the scene is asked for board1, and board1 for
  // timeMC. A path without a slash is looked up whole.
  ui::Control* find(const std::string& path) {
    ui::Control* c = view.stage().scene().find(path.substr(0, path.find('/')));
    if (c && path.find('/') != std::string::npos) c = c->find(path.substr(path.find('/') + 1));
    return c;
  }
  // A control that does not exist counts as not shown, so an EXPECT_FALSE on this also passes for
  // a name that is not there.
  bool shown(const std::string& path) {
    ui::Control* c = find(path);
    return c && c->shown();
  }
  // Gives an empty string for a missing control too, so only a comparison with some real text
  // proves that the control exists.
  std::string text(const std::string& path) {
    ui::Control* c = find(path);
    return c ? c->text : "";
  }
  // Input as the window system gives it, to whatever widget Qt routes it to.
  void key(Qt::Key k) {
    QTest::keyClick(win.w.windowHandle(), k);
    Window::deliver();
  }
  void click(ui::Point stagePoint) {
    // Converts from stage units to window pixels through the letterbox. Points outside the stage
    // are allowed and land on the bars, which the resize test uses.
    const QPoint at = win.w.letterbox().toWindow(QPointF(stagePoint.x, stagePoint.y)).toPoint();
    QTest::mouseClick(win.w.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    Window::deliver();
  }
  void touch(ui::Point stagePoint) {
    // Made once and shared by every window of the run, so that repeated touches do not register a
    // new device each time.
    static QPointingDevice* device = QTest::createTouchDevice();
    const QPoint at = win.w.letterbox().toWindow(QPointF(stagePoint.x, stagePoint.y)).toPoint();
    // Each sequence is sent when its temporary object dies at the end of the statement, so the
    // press and the release arrive as two events. The shared id 0 makes them one finger.
    QTest::touchEvent(win.w.windowHandle(), device).press(0, at);
    QTest::touchEvent(win.w.windowHandle(), device).release(0, at);
    Window::deliver();
  }
  ui::Point centreOf(const ui::Control& c) {
    const ui::Rect r = c.stageRect();
    return {r.x + r.w / 2, r.y + r.h / 2};
  }
  // Grabs the whole game window, so the picture holds the view together with the dimmed game
  // around its card.
  QImage shot(const std::string& name) { return shelltest::keepShot(win.w.grab().toImage(), name); }

  // Must stay before the view, which is built over this window and has to be destroyed first.
  Window win;
  GameServiceView view;
};

TEST(GameServiceView, BoardValuesDecodeBackToTheirPlayOrAreRefused) {
  struct Case {
    std::int64_t value;
    bool valid;
    std::int64_t timeMs;
  };
  // A value is the score times 10,000,000 plus what the time leaves of an hour in ms. For 83,456
  // ms that is 1,000,000,000 + (3,600,000 - 83,456) = 1,003,516,544. The remainder must therefore
  // lie between 1 and 3,600,000: 0 would mean a whole hour, and 3,600,001 a time of -1.
  const Case cases[] = {
      {app::leadScoreFor(100, 0), true, 0},
      {app::leadScoreFor(100, 83456), true, 83456},
      {app::leadScoreFor(100, 3'599'999), true, 3'599'999},
      {app::leadScoreFor(100, 9'000'000), true, 3'599'999},  // an hour or more: the slowest
      {1'000'000'000, false, 0},                             // a time of a whole hour
      {1'003'600'001, false, 0},                             // a time below zero
      {999, false, 0},                                       // no score
      {0, false, 0},
      {-1'003'540'010, false, 0},
      {INT32_MIN, false, 0},
      {INT32_MAX, false, 0},  // score 214, but 7,483,647 left of an hour
  };
  for (const Case& c : cases) {
    const std::optional<shell::BoardRecord> r = shell::decodeBoardValue(c.value);
    ASSERT_EQ(r.has_value(), c.valid) << c.value;
    // A refused value has no record to read; the time given in its row of the table is not used.
    if (!r) continue;
    EXPECT_EQ(r->score, 100) << c.value;
    EXPECT_EQ(r->timeMs, c.timeMs) << c.value;
  }
}

TEST(GameServiceView, LeaderboardsShowEachLevelsBestFromRealPlays) {
  for (const std::string lang : {"ja", "en"}) {
    ServiceApp s(lang);
    // A real play of level 0 through to its result.
    shelltest::toGame(s.t, 0);
    ASSERT_GT(testing_support::solveMaze(s.t), 0);
    s.t.advance(3500);
    ASSERT_EQ(s.t.scene(), "result");
    // Read from the result screen because the time depends on how the maze was solved, so it
    // cannot be written down in advance.
    const int easyMs = s.t.scene<game::Result>().totalTime;
    s.t.advanceTimeOnly(LocalGameService::kSignInDelayMs + 10);
    s.finished(1, 83'456);
    s.finished(1, 90'000);  // slower: the best stays
    s.finished(2, 59'990);
    // Four plays but three boards: the two reports for level 1 share one entry. Level 3 was not
    // played and must show as having no record.
    ASSERT_EQ(s.service->best().size(), 3u) << lang;

    ViewWindow vw(s);
    // Taken before the view opens, as the bright side of the dimming check further down.
    const QImage under = vw.win.w.grab().toImage();
    s.t.gameLink().GPGshowAllLeaderboards();
    Window::deliver();
    ASSERT_TRUE(vw.view.isOpen());
    ASSERT_TRUE(vw.view.isVisible());

    const bool ja = lang == "ja";
    EXPECT_EQ(vw.text("headingMC"), ja ? "リーダーボード" : "Leaderboards");
    // The text has hundredths, cut and not rounded: 83,456 ms is 1 min 23 s 456 ms and reads
    // 01'23"45. The empty entry marks the level without a record.
    const std::string times[] = {rules::timeText(easyMs), "01'23\"45", "00'59\"99", ""};
    for (int level = 0; level < 4; ++level) {
      const std::string row = "board" + std::to_string(level);
      SCOPED_TRACE(lang + " " + row);
      EXPECT_EQ(vw.text(row + "/levelMC"), s.t.controller().levelName(level));
      EXPECT_EQ(vw.find(row + "/levelMC")->state, level + 1);
      const bool has = !times[level].empty();
      // Exactly one of timeMC and noneMC may show. badMC is for a stored value that cannot be
      // decoded, which real plays do not produce.
      EXPECT_EQ(vw.shown(row + "/timeMC"), has);
      EXPECT_EQ(vw.shown(row + "/noneMC"), !has);
      EXPECT_FALSE(vw.shown(row + "/badMC"));
      if (has) {
        EXPECT_EQ(vw.text(row + "/timeMC"), times[level]);
        EXPECT_EQ(vw.text(row + "/scoreMC"), ja ? "スコア 100" : "Score 100");
      } else {
        EXPECT_EQ(vw.text(row + "/noneMC"), ja ? "まだ記録がありません" : "No score yet");
      }
    }
    EXPECT_TRUE(vw.shown("btnClose"));

    const QImage img = vw.shot("service-leaderboards-" + lang);
    // The game beneath shows through dimmed around the card; the card itself is white.
    const ui::Rect card = vw.find("serviceMC")->stageRect();
    // A strip between the window's left edge and the card, measured in both pictures, so the only
    // difference is the view's cover.
    const ui::Rect margin{2, card.y + 40, 14, 200};
    EXPECT_LT(shelltest::luminance(shelltest::meanColour(img, margin)) + 60,
              shelltest::luminance(shelltest::meanColour(under, margin)));
    EXPECT_GT(shelltest::luminance(shelltest::pixelAt(img, card.x + 10, card.y + 30)), 240);
    // A row with a record carries the teal accent at its left edge; one without does not.
    const ui::Rect rec = vw.find("board1")->stageRect();
    const ui::Rect none = vw.find("board3")->stageRect();
    const QColor a = shelltest::pixelAt(img, rec.x + 3, rec.y + rec.h / 2);
    const QColor b = shelltest::pixelAt(img, none.x + 3, none.y + none.h / 2);
    EXPECT_GT(a.green() - a.red(), 80) << lang;
    EXPECT_LT(std::abs(b.green() - b.red()), 30) << lang;
    // A strip 50 high in the lower part of the row. Smooth-edged digits give many shades, where a
    // bare row would give only a few.
    EXPECT_GT(shelltest::distinctColours(img.copy(int(rec.x), int(rec.y + 56), int(rec.w), 50)), 8)
        << "the time is drawn";
  }
}

TEST(GameServiceView, LeaderboardsWithNoRecordsAndOneBoardByItsIdentifier) {
  for (const std::string lang : {"ja", "en"}) {
    ServiceApp s(lang);
    s.toTitle();
    ViewWindow vw(s);
    s.service->showLeaderboards("");
    Window::deliver();
    for (int level = 0; level < 4; ++level)
      EXPECT_TRUE(vw.shown("board" + std::to_string(level) + "/noneMC")) << lang << level;
    vw.shot("service-leaderboards-none-" + lang);

    // The record is stored while the view is open. The next call then replaces what the view
    // shows, with no need to close it first.
    s.finished(2, 59'990);
    s.service->showLeaderboards(s.board(2));
    Window::deliver();
    EXPECT_TRUE(vw.view.isOpen());
    EXPECT_EQ(vw.text("board2/timeMC"), "00'59\"99");
    // The other rows must be absent from the scene, not just hidden, so find has to give null.
    for (int other : {0, 1, 3}) EXPECT_EQ(vw.find("board" + std::to_string(other)), nullptr);
    // A single board makes a short card, still centred with its button inside.
    const ui::Rect card = vw.find("serviceMC")->stageRect();
    const ui::Rect close = vw.find("btnClose")->stageRect();
    EXPECT_LT(card.h, 400);
    // 400 is the middle of the stage's height, so a shorter card has to move down to stay centred.
    EXPECT_NEAR(card.y + card.h / 2, 400, 1);
    EXPECT_LT(close.y + close.h, card.y + card.h);
    vw.shot("service-leaderboard-one-" + lang);

    s.service->showLeaderboards("no.such.board");
    Window::deliver();
    EXPECT_TRUE(vw.shown("noBoardMC"));
    EXPECT_EQ(vw.find("board2"), nullptr);
  }
}

TEST(GameServiceView, AchievementsHighlightTheUnlockedOnesAndCountThem) {
  for (const std::string lang : {"ja", "en"}) {
    ServiceApp s(lang);
    s.toTitle();
    s.finished(0, 70'000);  // reached the result
    s.finished(2, 59'990);  // and three stars
    ViewWindow vw(s);
    s.t.gameLink().GPGshowAchievements();
    Window::deliver();
    ASSERT_TRUE(vw.view.isOpen());

    const bool ja = lang == "ja";
    EXPECT_EQ(vw.text("headingMC"), ja ? "実績" : "Achievements");
    EXPECT_EQ(vw.text("countMC"), "3 / 8");
    for (int i = 0; i < 8; ++i) {
      const std::string row = "achieve" + std::to_string(i);
      // Rows 0 to 3 are for clearing each level and rows 4 to 7 for three stars on it. Clearing
      // levels 0 and 2, the latter with three stars, gives rows 0, 2 and 4 + 2 = 6, hence "3 / 8".
      const bool done = i == 0 || i == 2 || i == 6;
      EXPECT_EQ(vw.find(row)->enabled, done) << lang << row;
      // State 0 is the locked badge, 1 the badge for a cleared level and 2 the one for three
      // stars.
      EXPECT_EQ(vw.find(row + "/iconMC")->state, done ? (i < 4 ? 1 : 2) : 0) << lang << row;
      EXPECT_NE(vw.text(row + "/titleMC"), "") << lang << row;
    }
    EXPECT_EQ(vw.text("achieve6/titleMC"), ja ? "「むずかしい」で星3つ" : "Three stars on Hard");
    EXPECT_EQ(vw.text("achieve7/descMC"),
              ja ? "「激むずかしい」を75秒未満でクリア" : "Clear Expert in under 75 seconds");
    EXPECT_EQ(vw.text("achieve1/titleMC"), ja ? "「ふつう」をクリア" : "Cleared Normal");

    const QImage img = vw.shot("service-achievements-" + lang);
    // Unlocked: a gold accent at the row's edge; locked: dimmed to a pale row.
    const ui::Rect on = vw.find("achieve2")->stageRect();
    const QColor gold = shelltest::pixelAt(img, on.x + 3, on.y + on.h / 2);
    EXPECT_GT(gold.red() - gold.blue(), 100) << lang;
    const ui::Rect onTitle = vw.find("achieve2/titleMC")->stageRect();
    const ui::Rect offTitle = vw.find("achieve3/titleMC")->stageRect();
    // The mean over the left half of the title, with 4 cut off above and below. Darker ink lowers
    // it, so the locked title must come out brighter by more than 8.
    const int onInk = shelltest::luminance(
        shelltest::meanColour(img, {onTitle.x, onTitle.y + 4, onTitle.w / 2, onTitle.h - 8}));
    const int offInk = shelltest::luminance(
        shelltest::meanColour(img, {offTitle.x, offTitle.y + 4, offTitle.w / 2, offTitle.h - 8}));
    EXPECT_GT(offInk, onInk + 8) << lang << ": a locked title reads paler";
    // Each icon is one badge, unlocked or locked, never a row of stars some of them unlit (a
    // rating): an unlocked one is gold with no grey, a locked one has no gold; the two kinds of
    // unlocked achievement have badges of their own.
    auto icon = [&](int i) {
      const ui::Rect r = vw.find("achieve" + std::to_string(i) + "/iconMC")->stageRect();
      return img.copy(int(r.x), int(r.y), int(r.w), int(r.h));
    };
    auto count = [](const QImage& im, auto pred) {
      int n = 0;
      for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x) n += pred(im.pixelColor(x, y));
      return n;
    };
    // Asks for strong red, fair green and little blue, which leaves out the white of the card and
    // the greys.
    auto golden = [](const QColor& c) { return c.red() > 200 && c.green() > 130 && c.blue() < 90; };
    // The colour of an unlit star and its edge.
    auto unlitStar = [](const QColor& c) {
      return shelltest::colourDistance(c, QColor(0xD5, 0xDB, 0xE5)) < 12 ||
             shelltest::colourDistance(c, QColor(0xB8, 0xC1, 0xD0)) < 12;
    };
    for (int i : {0, 2, 6}) {
      SCOPED_TRACE(i);
      EXPECT_GT(count(icon(i), golden), 300) << lang;
      EXPECT_EQ(count(icon(i), unlitStar), 0) << lang;
    }
    EXPECT_EQ(count(icon(1), golden), 0) << lang;
    // Rows 0 and 6 are of different kinds and must differ; rows 0 and 2 are both for clearing a
    // level, so their badges must match pixel for pixel.
    EXPECT_NE(icon(0), icon(6)) << lang;
    EXPECT_EQ(icon(0), icon(2)) << lang;
  }
  // A service with no finished play: every row is still listed, but none is enabled.
  ServiceApp s("ja");
  s.toTitle();
  ViewWindow vw(s);
  s.service->showAchievements();
  Window::deliver();
  EXPECT_EQ(vw.text("countMC"), "0 / 8");
  for (int i = 0; i < 8; ++i) EXPECT_FALSE(vw.find("achieve" + std::to_string(i))->enabled);
  vw.shot("service-achievements-none-ja");
}

TEST(GameServiceView, AHostileFileShowsWhatCanBeReadAndSkipsTheRest) {
  // The fields are separated by tabs. The first three values are whole numbers but do not decode:
  // 999 holds no score, the next stands for a whole hour, and the third leaves 7,483,647 after its
  // score. The fourth is a score of 100 with a time of exactly 0.
  const std::string file =
      "maze game service 1\n"
      "board\tmaze.leaderboard.easy\t999\n"
      "board\tmaze.leaderboard.normal\t1000000000\n"
      "board\tmaze.leaderboard.hard\t2147483647\n"
      "board\tmaze.leaderboard.expert\t1003600000\n"
      "board\tsomebody.elses.board\t1003000000\n"
      "achievement\tmaze.achievement.3\n"
      "achievement\tsomebody.elses.achievement\n";
  ServiceApp s("en", file);
  // Odd values and unknown names do not make the service refuse the file; each entry is judged by
  // itself when shown.
  ASSERT_TRUE(s.service->loaded());
  s.toTitle();
  ViewWindow vw(s);
  s.service->showLeaderboards("");
  Window::deliver();
  for (int level = 0; level < 3; ++level) {
    const std::string row = "board" + std::to_string(level);
    // A board with an unreadable value keeps its row and says so, instead of passing for a level
    // not yet played.
    EXPECT_TRUE(vw.shown(row + "/badMC")) << row;
    EXPECT_FALSE(vw.shown(row + "/timeMC")) << row;
  }
  EXPECT_EQ(vw.text("board3/timeMC"), "00'00\"00");
  // The unknown board has a value that would decode, yet it gets no row: the rows come from the
  // game's own boards, not from the file.
  EXPECT_EQ(vw.find("board4"), nullptr);
  vw.shot("service-leaderboards-hostile-en");
  s.service->showAchievements();
  Window::deliver();
  EXPECT_EQ(vw.text("countMC"), "1 / 8");
  // Achievement identifiers count from 1 and rows from 0, so maze.achievement.3 is row 2.
  EXPECT_TRUE(vw.find("achieve2")->enabled);
}

TEST(GameServiceView, TheBackKeyClosesTheViewFirstAndNeverReachesTheGame) {
  {  // An ordinary screen, whose back key goes to the title.
    ServiceApp s("ja");
    s.toTitle();
    ASSERT_TRUE(s.t.tap("btnStart"));
    ASSERT_EQ(s.t.scene(), "select");
    ViewWindow vw(s);
    s.service->showAchievements();
    Window::deliver();
    // The same key is pressed twice: the first press may only close the view, and the second must
    // then act on the game.
    vw.key(Qt::Key_Escape);
    EXPECT_FALSE(vw.view.isOpen());
    EXPECT_FALSE(vw.view.isVisible());
    EXPECT_EQ(s.t.scene(), "select");
    vw.key(Qt::Key_Escape);
    EXPECT_EQ(s.t.scene(), "title") << "once closed, the key is the game's again";
  }
  {  // A game in play: neither the back key nor the arrows act while the view is open.
    ServiceApp s("en");
    shelltest::toGame(s.t, 0);
    ViewWindow vw(s);
    auto& board = s.t.board();
    const int x = board.player->posX, y = board.player->posY;
    s.service->showLeaderboards("");
    Window::deliver();
    for (Qt::Key k : {Qt::Key_Right, Qt::Key_Down, Qt::Key_Left, Qt::Key_Up}) vw.key(k);
    // Gives any key that slipped through 60 frames to move the piece before its position is
    // compared.
    s.t.frames(60);
    EXPECT_EQ(board.player->posX, x);
    EXPECT_EQ(board.player->posY, y);
    vw.key(Qt::Key_Back);
    EXPECT_FALSE(vw.view.isOpen());
    EXPECT_FALSE(s.t.visible("menuMC")) << "no pause menu";
    EXPECT_EQ(s.t.scene(), "game");
    // Shows that the key does open the pause menu in this state, so its absence after the first
    // press means that the view kept that press.
    vw.key(Qt::Key_Escape);
    EXPECT_TRUE(s.t.visible("menuMC"));
  }
}

TEST(GameServiceView, TapsAndTouchesGoToTheViewAndItsButtonClosesIt) {
  ServiceApp s("ja");
  s.toTitle();
  ViewWindow vw(s);
  // Worked out before the view opens, so the click and the touch below land right over a button of
  // the game.
  const ui::Point start = vw.centreOf(*s.t.find("btnStart"));
  s.service->showLeaderboards("");
  Window::deliver();
  vw.click(start);
  vw.touch(start);
  EXPECT_EQ(s.t.scene(), "title");
  EXPECT_TRUE(vw.view.isOpen());
  const ui::Point close = vw.centreOf(*vw.find("btnClose"));
  // The view has only just opened, so the press guard still drops this tap. The same tap counts
  // once kPressGuardMs has gone by.
  vw.click(close);
  EXPECT_TRUE(vw.view.isOpen()) << "a tap as the view opens is no tap of the view's";
  s.t.advance(ui::Stage::kPressGuardMs);
  vw.click(close);
  EXPECT_FALSE(vw.view.isOpen());
  EXPECT_EQ(s.t.scene(), "title");
  // This point is the game's start button. The guard also holds for the game just after the view
  // closes, so a quick second tap does not start anything.
  vw.click(start);
  EXPECT_EQ(s.t.scene(), "title") << "the second tap of a double tap on Close";
  s.t.advance(ui::Stage::kPressGuardMs);
  vw.click(start);
  EXPECT_EQ(s.t.scene(), "select") << "once closed, taps reach the game again";

  // By touch too, in a window resized while the view is open: it still covers all of it, bars
  // included, and its button is where the letterbox puts it.
  s.service->showAchievements();
  Window::deliver();
  // Twice the stage's width at its full height: the scale stays 1 and the 480 wide stage gets a
  // bar of 240 on each side, so x = -100 is on the left bar.
  vw.win.w.resize(960, 800);
  Window::deliver();
  EXPECT_EQ(vw.view.geometry(), vw.win.w.rect());
  vw.shot("service-achievements-wide-ja");
  vw.click({-100, 400});  // the bar left of the stage
  EXPECT_TRUE(vw.view.isOpen());
  s.t.advance(ui::Stage::kPressGuardMs);
  vw.touch(vw.centreOf(*vw.find("btnClose")));
  EXPECT_FALSE(vw.view.isOpen());
  EXPECT_EQ(s.t.scene(), "select");
}

TEST(GameServiceView, TypingWhileOpenDoesNotReachAFieldBeneath) {
  ServiceApp s("en");
  s.toTitle();
  s.t.flow().gotoScene(app::SceneId::FriendSearch);
  ViewWindow vw(s);
  ui::Control* field = s.t.find("friendIDMC");
  ASSERT_TRUE(field && field->shown());
  vw.win.w.focusTextInput(field->uid());
  QLineEdit* edit = vw.win.w.textInputFor(field->uid());
  ASSERT_TRUE(edit && edit->hasFocus());
  // Proves first that typed keys do reach the field, so that the empty text later on means
  // something.
  for (char c : {'4', '5'}) QTest::keyClick(vw.win.w.windowHandle(), c);
  Window::deliver();
  ASSERT_EQ(edit->text(), "45") << "typing reaches the field";
  // The text is held twice, in the Qt editor and in the stage's control, so both are cleared here
  // and both are checked after typing.
  edit->clear();
  field->text.clear();
  s.service->showLeaderboards("");
  Window::deliver();
  for (char c : {'1', '2', '3'}) QTest::keyClick(vw.win.w.windowHandle(), c);
  Window::deliver();
  EXPECT_EQ(edit->text(), "");
  EXPECT_EQ(field->text, "");
  vw.key(Qt::Key_Escape);
  EXPECT_FALSE(vw.view.isOpen());
  EXPECT_EQ(s.t.scene(), "friendSearch");
  EXPECT_TRUE(edit->hasFocus()) << "the field has the keys again";
}

TEST(GameServiceView, AStillOpenViewPaintsOnceAndWakesNothing) {
  ServiceApp s("ja");
  s.toTitle();
  ViewWindow vw(s);
  vw.win.run(500);
  // The game's own next timer, noted before the view opens so that any timer added by the view
  // would show as a change.
  const std::optional<std::int64_t> due = vw.win.wake.due;
  s.service->showAchievements();
  vw.win.w.settle();
  Window::deliver();
  ASSERT_TRUE(vw.view.isOpen());
  EXPECT_EQ(vw.view.paints(), 1u);
  // Counted only after the view has opened and painted, so the work of opening is not charged to
  // the idle time that follows.
  const std::uint64_t w0 = vw.win.w.wakeups(), p0 = vw.win.w.paints();
  vw.win.run(2000);
  EXPECT_EQ(vw.view.paints(), 1u);
  // A couple of wakeups are let through, but the paint counts of the view and the window may not
  // move at all.
  EXPECT_LE(vw.win.w.wakeups() - w0, 2u);
  EXPECT_EQ(vw.win.w.paints(), p0);
  EXPECT_EQ(vw.win.wake.due, due) << "the view asks for no timer";
  // No frame callback may be wanted either, since that would keep the loop running while nothing
  // changes.
  EXPECT_FALSE(vw.win.wake.frames);
}

}  // namespace
