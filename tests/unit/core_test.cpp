/*
 * Checks the scheduler, the stage, settings and descriptor parsing, the result rules and the
 * digest of list rows, each with fixed inputs. Each test builds its own objects and shares no
 * state, so they can run in any order. Scheduler time moves only when a test calls advanceTo(),
 * and frames come only from frame(); the press guard test gives the stage a clock that reads a
 * local variable. Limits are mostly tested in pairs, one step before and exactly at the limit.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "app/config.h"
#include "platform/scheduler.h"
#include "rules/levels.h"
#include "rules/time_text.h"
#include "ui/frame_tick.h"
#include "ui/stage.h"

TEST(Scheduler, TicksCompleteAndCancelInTimeOrder) {
  platform::Scheduler s;
  std::vector<std::string> log;
  // Ticks fall at 1000, 2000 and 3000 and are numbered from 1; the second handler runs once, right
  // after the last tick.
  s.every(
      1000, 3, [&](int n) { log.push_back(std::string("a").append(std::to_string(n))); },
      [&] { log.push_back("done"); });
  const auto b = s.after(1500, [&] { log.push_back("b"); });
  const auto c = s.after(2500, [&] { log.push_back("c"); });
  s.advanceTo(999);
  EXPECT_TRUE(log.empty());
  // The target time is included: the tick due at exactly 2000 fires in this call, after b at 1500.
  s.advanceTo(2000);
  EXPECT_EQ(log, (std::vector<std::string>{"a1", "b", "a2"}));
  EXPECT_FALSE(s.active(b));
  s.cancel(c);
  s.advanceTo(10000);
  EXPECT_EQ(log, (std::vector<std::string>{"a1", "b", "a2", "a3", "done"}));
  // A repeating timer that has used up its count and a cancelled one both leave nothing pending.
  EXPECT_EQ(s.pendingTimers(), 0u);
}

// A handler whose work makes the platform catch time up (it delivers an event) does not fire
// later timers ahead of their turn, nor moves time back when the outer walk goes on.
TEST(Scheduler, AnAdvanceFromInsideAHandlerWaitsForTheOuterOne) {
  platform::Scheduler s;
  std::vector<std::string> log;
  s.after(100, [&] {
    log.push_back("a@" + std::to_string(s.now()));
    // The nested call returns with time still at 100, so the timer added next is due at 150, not
    // 5050, and comes before b at 200. The outer walk then ends at its own target of 1000; the
    // 5000 asked for here is not kept.
    s.advanceTo(5000);
    s.after(50, [&] { log.push_back("c@" + std::to_string(s.now())); });
  });
  s.after(200, [&] { log.push_back("b@" + std::to_string(s.now())); });
  s.advanceTo(1000);
  EXPECT_EQ(log, (std::vector<std::string>{"a@100", "c@150", "b@200"}));
  EXPECT_EQ(s.now(), 1000);
}

TEST(Scheduler, HandleCancelsOnDestructionAndFramesAddedRunNextFrame) {
  platform::Scheduler s;
  int fired = 0;
  {
    // The handle owns the timer: leaving this block cancels it, so moving past its due time of 10
    // fires nothing.
    platform::TimerHandle h(s, s.after(10, [&] { ++fired; }));
  }
  s.advanceTo(100);
  EXPECT_EQ(fired, 0);
  int frames = 0;
  platform::Scheduler::Id inner = 0;
  s.onFrame([&] {
    ++frames;
    // The zero id means that nothing was added yet, so the inner callback is registered once. It
    // sits out the frame that adds it: the first frame gives 1, the second adds 1 and 100 to make
    // 102.
    if (!inner) inner = s.onFrame([&] { frames += 100; });
  });
  s.frame();
  EXPECT_EQ(frames, 1);
  s.frame();
  EXPECT_EQ(frames, 102);
}

// What the platform sleeps by: the earliest due timer, and whether any frame callback drives a
// change (a watcher alone does not keep frames coming).
TEST(Scheduler, TellsWhenToWakeAndWhetherFramesAreNeeded) {
  platform::Scheduler s;
  EXPECT_FALSE(s.nextDue());
  const auto late = s.after(500, [] {});
  // The tick handler is empty, and the advance to 250 below makes it due, so the scheduler must
  // accept a timer with nothing to call.
  const auto ticker = s.every(200, 2, {});
  EXPECT_EQ(s.nextDue(), 200);
  s.advanceTo(250);  // the ticker re-arms for 400
  EXPECT_EQ(s.nextDue(), 400);
  // One of its two ticks was still to come at 400; cancelling it brings the timer at 500 forward
  // as the next.
  s.cancel(ticker);
  EXPECT_EQ(s.nextDue(), 500);
  s.cancel(late);
  EXPECT_FALSE(s.nextDue());

  using Need = platform::Scheduler::FrameNeed;
  int watched = 0;
  const auto watcher = s.onFrame([&] { ++watched; }, 1, Need::Watches);
  EXPECT_FALSE(s.needsFrames());
  const auto mover = s.onFrame([] {});
  EXPECT_TRUE(s.needsFrames());
  s.frame();
  EXPECT_EQ(watched, 1) << "a watcher still runs in every frame that comes";
  s.removeFrame(mover);
  s.removeFrame(mover);  // twice: no effect on the count
  EXPECT_FALSE(s.needsFrames());
  // Shows that the double removal left the count at 0. Had it gone to -1, this callback would only
  // bring it back to 0 and no frames would be asked for.
  const auto again = s.onFrame([] {});
  EXPECT_TRUE(s.needsFrames());
  // Removing a watcher must leave the count alone, since the watcher never raised it.
  s.removeFrame(watcher);
  EXPECT_TRUE(s.needsFrames());
  s.removeFrame(again);
  EXPECT_FALSE(s.needsFrames());
}

TEST(Stage, VisibleCoverSwallowsTouchesBeneathIt) {
  ui::Stage st;
  int taps = 0;
  ui::Control& b = st.scene().add("btn", ui::Kind::Button, {10, 10, 100, 50});
  b.onTap = [&] { ++taps; };
  ui::Control& cover = st.scene().add("coverScreenMC", ui::Kind::Cover, {0, 0, 480, 800});
  cover.visible = false;
  auto tapAt = [&](double x, double y) {
    st.touchBegin(0, {x, y});
    st.touchEnd(0, {x, y});
  };
  tapAt(20, 20);
  EXPECT_EQ(taps, 1);
  cover.visible = true;
  tapAt(20, 20);
  EXPECT_EQ(taps, 1);
  // The cover is returned as the hit, not null: it takes the touch itself, and so the button gets
  // none.
  EXPECT_EQ(st.hitTest({20, 20}), &cover);
  cover.visible = false;
  // Pressing on the button and releasing elsewhere is not a tap.
  st.touchBegin(0, {20, 20});
  st.touchEnd(0, {300, 300});
  EXPECT_EQ(taps, 1);
  // With the cover hidden and the button letting touches through, nothing is left at this point to
  // hit.
  b.touchThrough = true;
  EXPECT_EQ(st.hitTest({20, 20}), nullptr);
}

// A native field laid over a text input would show through whatever is drawn above it, so only
// fields that nothing drawn later meets are laid.
TEST(Stage, TextInputsThatSomethingDrawnAboveMeetsAreLeftOut) {
  // The field fills y 300 to 364. The dialog at y 280 meets it and the one at y 500 does not,
  // while a plain label with nearly the same box does not count as covering it.
  struct Case {
    const char* what;
    std::function<void(ui::Stage&, ui::Control& field)> arrange;
    bool laid;
  } cases[] = {
      {"alone", [](ui::Stage&, ui::Control&) {}, true},
      {"the cover above",
       [](ui::Stage& s, ui::Control&) {
         s.scene().add("cover", ui::Kind::Cover, {0, 0, 480, 800});
       },
       false},
      {"the cover hidden",
       [](ui::Stage& s, ui::Control&) {
         s.scene().add("cover", ui::Kind::Cover, {0, 0, 480, 800}).visible = false;
       },
       true},
      {"a dialog's card over it, in the overlay layer",
       [](ui::Stage& s, ui::Control&) {
         s.overlay().add("dialog", ui::Kind::Container, {40, 280, 400, 200}).art = "dialog";
       },
       false},
      {"a dialog's card beside it",
       [](ui::Stage& s, ui::Control&) {
         s.scene().add("dialog", ui::Kind::Container, {40, 500, 400, 200}).art = "dialog";
       },
       true},
      {"a plain label over it",
       [](ui::Stage& s, ui::Control&) {
         s.scene().add("label", ui::Kind::Text, {40, 300, 400, 40});
       },
       true},
      {"its own dialog beneath it",
       [](ui::Stage& s, ui::Control& field) {
         // The first field would lie beneath the cover and the dialog. The new one is a child of
         // the dialog and so is drawn after both, which is why it is laid.
         s.scene().remove(field);
         s.scene().add("cover", ui::Kind::Cover, {0, 0, 480, 800});
         ui::Control& d = s.scene().add("dialog", ui::Kind::Container, {40, 200, 400, 300});
         d.art = "dialog";
         d.add("field", ui::Kind::TextInput, {20, 100, 360, 60});
       },
       true},
      {"scrolled out of its mask",
       [](ui::Stage& s, ui::Control& field) {
         s.scene().remove(field);
         // The mask shows y 0 to 200, and the field starts at 300 inside it, so no part of it can
         // be seen.
         ui::Control& m = s.scene().add("mask", ui::Kind::Mask, {0, 0, 480, 200});
         m.add("field", ui::Kind::TextInput, {40, 300, 400, 64});
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui::Stage s;
    // Added before arrange() runs, so whatever a case adds is drawn later and thus above it.
    ui::Control& field = s.scene().add("field", ui::Kind::TextInput, {40, 300, 400, 64});
    c.arrange(s, field);
    std::vector<ui::Control*> laid;
    ui::collectShownTextInputs(s, laid);
    // Fatal on a mismatch, because laid[0] is read next.
    ASSERT_EQ(laid.size(), c.laid ? 1u : 0u);
    if (c.laid) {
      EXPECT_EQ(laid[0]->name, "field");
    }
  }
}

// The guard after a change runs from the change, or from the paint that first shows it when that
// comes later; a press after it presses again.
TEST(Stage, ThePressGuardRunsFromTheChangeOrItsLaterPaint) {
  std::int64_t now = 1000;
  ui::Stage s;
  s.setClock([&now] { return now; });
  int taps = 0;
  ui::Control& b = s.scene().add("button", ui::Kind::Button, {0, 0, 100, 100});
  b.onTap = [&taps] { ++taps; };
  auto tapAt = [&](std::int64_t t) {
    now = t;
    s.touchBegin(1, {50, 50});
    s.touchEnd(1, {50, 50});
  };
  s.noteChanges();  // the button came
  s.painted();      // and was painted at once
  // The guard covers its start up to, but not including, start + kPressGuardMs: one millisecond
  // earlier the tap is dropped, at the limit it counts.
  tapAt(1000 + ui::Stage::kPressGuardMs - 1);
  EXPECT_EQ(taps, 0);
  tapAt(1000 + ui::Stage::kPressGuardMs);
  EXPECT_EQ(taps, 1);
  s.painted();  // nothing new since the last paint: the guard stays over
  tapAt(now + 1);
  EXPECT_EQ(taps, 2);

  // A dialog whose first frame is painted half a second late.
  now = 5000;
  // The dialog starts at y 200 and the button ends at 100, so only the guard can stop the taps
  // below, not the dialog.
  s.overlay().add("dialog", ui::Kind::Container, {0, 200, 100, 100}).art = "dialog";
  s.noteChanges();
  now = 5500;
  s.painted();
  // This is 499 ms past the end of a guard counted from the change at 5000, so the tap is dropped
  // only if the paint at 5500 started it again.
  tapAt(5500 + ui::Stage::kPressGuardMs - 1);
  EXPECT_EQ(taps, 2);
  tapAt(5500 + ui::Stage::kPressGuardMs);
  EXPECT_EQ(taps, 3);
}

TEST(Stage, RemovalHandlersRunWhenTheSceneIsCleared) {
  ui::Stage st;
  std::vector<std::string> removed;
  ui::Control& parent = st.scene().add("panel", ui::Kind::Container, {0, 0, 100, 100});
  for (const char* n : {"a", "b"}) {
    // The handler reads the name, so a control must still be whole when it is told of its removal.
    // Handlers run in the order the children were added.
    parent.add(n, ui::Kind::Button).onRemoved = [&](ui::Control& c) { removed.push_back(c.name); };
  }
  st.clearScene();
  EXPECT_EQ(removed, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(st.find("a"), nullptr);
}

TEST(Settings, MalformedLinesAreReportedAndTheRestApplies) {
  app::DeploymentSettings s;
  std::vector<std::string> errors;
  app::parseSettings("maze.ini",
                     "# deployment\n"
                     "production_base_url = http://10.0.0.1:9000/\n"
                     "staging_base_url = ftp://nope/\n"
                     "just text\n"
                     "home_page = https://home.example/\n"
                     "colour = blue\n"
                     "leaderboard_3 = board.expert\n"
                     "leaderboard_9 = x\n",
                     s, errors);
  EXPECT_EQ(s.productionBaseURL, "http://10.0.0.1:9000/");
  // A rejected value leaves the default in place instead of clearing the setting.
  EXPECT_EQ(s.stagingBaseURL, app::DeploymentSettings{}.stagingBaseURL);
  EXPECT_EQ(s.webSite, "https://home.example/");
  EXPECT_EQ(s.leaderboards[3], "board.expert");
  // The four bad lines are a scheme that is not accepted, a line without "=", an unknown key and a
  // leaderboard number out of range. The count is fatal because the entries are indexed next.
  ASSERT_EQ(errors.size(), 4u);
  // rfind() from position 0 can match only at the very start, so this tests for a prefix. Line
  // numbers count from 1 and include the comment line.
  EXPECT_EQ(errors[0].rfind("maze.ini:3:", 0), 0u);
  EXPECT_EQ(errors[1].rfind("maze.ini:4:", 0), 0u);
  EXPECT_EQ(errors[2].rfind("maze.ini:6:", 0), 0u);
  EXPECT_EQ(errors[3].rfind("maze.ini:8:", 0), 0u);
}

TEST(Descriptor, ExactLanguageElseFirstElsePlainText) {
  const std::string tagged =
      "<application><name><text xml:lang=\"en\">Maze</text><text xml:lang=\"ja\">迷路</text></name>"
      "</application>";
  // "de" has no entry and takes the first one, here English. A name without tagged texts is used
  // as it stands, and a missing name or text that is not XML gives an empty string.
  struct Case {
    std::string xml, lang, want;
  } cases[] = {
      {tagged, "ja", "迷路"},
      {tagged, "de", "Maze"},
      {tagged, "en", "Maze"},
      {"<application><name>Plain Maze</name></application>", "ja", "Plain Maze"},
      {"<application/>", "ja", ""},
      {"not xml", "ja", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(app::descriptorName(c.xml, c.lang), c.want) << c.lang << c.xml;
}

TEST(Result, TimeTextAndMarks) {
  // Hundredths are cut, not rounded: 83456 ms is 1 min 23 s and 456 ms, shown as 45, and 9 ms
  // shows as 00. Negative times show as zero; the smallest int64 is included because it cannot be
  // negated without overflow.
  struct Text {
    std::int64_t ms;
    const char* want;
  } texts[] = {
      {83456, "01'23\"45"},   {0, "00'00\"00"},
      {3599999, "59'59\"99"}, {9, "00'00\"00"},
      {60000, "01'00\"00"},   {-1, "00'00\"00"},
      {-83456, "00'00\"00"},  {std::numeric_limits<std::int64_t>::min(), "00'00\"00"},
  };
  for (const Text& c : texts) EXPECT_EQ(rules::timeText(c.ms), c.want) << c.ms;
  // A time equal to a limit falls to the lower mark: at level 0, 29999 ms earns 3 and 30000 earns
  // 2, then 59999 keeps 2 and 60000 earns 1.
  struct Case {
    int level;
    std::int64_t ms;
    int mark;
  } cases[] = {{0, 29999, 3}, {0, 30000, 2}, {0, 59999, 2},  {0, 60000, 1},
               {3, 74999, 3}, {3, 75000, 2}, {3, 104999, 2}, {3, 105000, 1}};
  for (const Case& c : cases) {
    const auto& ranks = rules::kLevels[static_cast<std::size_t>(c.level)].timeRanks;
    EXPECT_EQ(rules::markFor(c.ms, ranks[0], ranks[1]), c.mark) << c.ms;
  }
}

TEST(Scheduler, FrameCallbacksRunByOrderThenByAge) {
  platform::Scheduler s;
  std::string log;
  // Added first but with order 1, so it runs after the two of default order, which keep the order
  // they were added in.
  s.onFrame([&] { log += "late"; }, 1);
  s.onFrame([&] { log += "a"; });
  s.onFrame([&] { log += "b"; });
  s.frame();
  EXPECT_EQ(log, "ablate");
}

namespace {

// A list row as the screens build one: a card, a name, a button.
std::unique_ptr<ui::Control> row(double y) {
  auto r = std::make_unique<ui::Control>("3", ui::Kind::Container, ui::Rect{22, y, 436, 72});
  r->art = "friendRow";
  r->add("fnameMC", ui::Kind::Text, {24, 6, 262, 60}).text = "たろう";
  ui::Control& b = r->add("btnDelete", ui::Kind::Button, {296, 8, 124, 58});
  b.art = "button.secondary";
  b.text = "削除";
  return r;
}

}  // namespace

// List rows are drawn once and kept by this digest: two rows that draw alike agree wherever they
// stand and whichever controls they are, and each field that changes a look tells them apart.
TEST(ContentDigest, AlikeRowsAgreeAndEveryDrawnFieldCounts) {
  // Two separate rows at y 10 and y 730 must agree, so neither the row's own position nor an
  // object's address may enter the digest. A child's position within its row does count, as "child
  // moved" shows.
  EXPECT_EQ(ui::contentDigest(*row(10)), ui::contentDigest(*row(730)));
  const std::uint64_t plain = ui::contentDigest(*row(10));
  // A new Control field that affects drawing needs a case here, and a place in the digest;
  // otherwise a row could keep showing its old picture after that field changes.
  struct Change {
    const char* what;
    std::function<void(ui::Control& r)> apply;
  } changes[] = {
      {"text", [](ui::Control& r) { r.get("fnameMC")->text = "じろう"; }},
      {"row state", [](ui::Control& r) { r.state = 2; }},
      {"font size", [](ui::Control& r) { r.get("fnameMC")->fontSize = 15; }},
      {"colour", [](ui::Control& r) { r.get("fnameMC")->color = 0xFFE0457B; }},
      {"alignment", [](ui::Control& r) { r.get("fnameMC")->align = ui::Align::Left; }},
      {"fits its box", [](ui::Control& r) { r.get("fnameMC")->fitsBox = true; }},
      {"line spacing", [](ui::Control& r) { r.get("fnameMC")->lineSpacing = 4; }},
      {"art", [](ui::Control& r) { r.get("btnDelete")->art = "button.primary"; }},
      {"hidden child", [](ui::Control& r) { r.get("btnDelete")->visible = false; }},
      {"disabled child", [](ui::Control& r) { r.get("btnDelete")->enabled = false; }},
      {"child moved", [](ui::Control& r) { r.get("btnDelete")->rect.x = 290; }},
      {"row resized", [](ui::Control& r) { r.rect.h = 80; }},
      {"child added",
       [](ui::Control& r) {
         r.add("tag", ui::Kind::Sprite, {0, 0, 8, 8});
       }},
      {"name's last digit", [](ui::Control& r) { r.get("btnDelete")->name = "btnDelete2"; }},
  };
  for (const Change& c : changes) {
    // Each change starts from a new row, so it is compared with the plain one by itself and not on
    // top of earlier changes.
    auto r = row(10);
    c.apply(*r);
    EXPECT_NE(ui::contentDigest(*r), plain) << c.what;
  }
}
