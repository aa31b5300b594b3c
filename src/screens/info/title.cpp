/*
 * Runs the title screen: it settles the day's play count, arms the menu buttons and shows at most
 * one notice. On entry setTitle resets the display and compares lastStartedDate with today. On the
 * same day it goes straight to setTitleContinue; on a new day it loads the friend list first,
 * because the new maximum depends on the confirmed friends. setTitleContinue then updates the
 * counts, draws the meter, arms the buttons and picks the notice, in that order. The counts and
 * dates live in ctx.user and are written out through record.
 */
#include "screens/info/title.h"

#include <iterator>
#include <string>

#include "app/layout.h"
#include "app/play_meter.h"
#include "rules/friend_status.h"
#include "storage/day_string.h"

namespace screens {

using app::ControlSpec;
using ui::Kind;

namespace {

// The nine controls and their press handlers.
struct TitleButton {
  const char* name;
  void (Title::*press)();
};
// setTitleContinue arms every entry by name, so a new button needs a line both here and in
// kLayout. The member pointers let one loop bind all the handlers.
constexpr TitleButton kButtons[] = {
    {"btnStart", &Title::t_goStart}, {"btnRanking", &Title::t_goRanking},
    {"btnHowto", &Title::t_goHowto}, {"btnFriend", &Title::t_goFriend},
    {"btnNews", &Title::t_goNews},   {"btnSetting", &Title::t_goSetting},
    {"btnOther", &Title::t_goOther}, {"btnRecomend", &Title::t_goRecomend},
    {"hpButton", &Title::t_goHP}};

// clang-format off
const ControlSpec kLayout[] = {
    {.name = "titleBg", .kind = Kind::Sprite, .rect = {0, 0, 480, 800}, .art = "bg.title"},
    {.name = "logoMC", .kind = Kind::Sprite, .rect = {40, 56, 400, 190}, .art = "logo"},
    {.name = "btnStart", .kind = Kind::Button, .rect = {90, 330, 300, 84}, .art = "button.primary",
     .ja = "スタート", .en = "Start", .fontSize = 34},
    {.name = "btnRanking", .kind = Kind::Button, .rect = {40, 440, 190, 64}, .art = "button",
     .ja = "ランキング", .en = "Ranking"},
    {.name = "btnHowto", .kind = Kind::Button, .rect = {250, 440, 190, 64}, .art = "button",
     .ja = "あそびかた", .en = "How to play"},
    {.name = "btnFriend", .kind = Kind::Button, .rect = {40, 520, 190, 64}, .art = "button",
     .ja = "フレンド", .en = "Friends"},
    {.name = "btnNews", .kind = Kind::Button, .rect = {250, 520, 190, 64}, .art = "button",
     .ja = "お知らせ", .en = "News"},
    {.name = "badgeMC", .kind = Kind::Sprite, .rect = {154, -14, 44, 44}, .art = "badge",
     .parent = "btnNews", .visible = false},
    {.name = "textMC", .kind = Kind::Text, .rect = {0, 0, 44, 44}, .parent = "badgeMC",
     .fontSize = 20, .color = 0xFFFFFFFF},
    {.name = "btnSetting", .kind = Kind::Button, .rect = {40, 600, 190, 64}, .art = "button",
     .ja = "設定", .en = "Settings"},
    {.name = "btnOther", .kind = Kind::Button, .rect = {250, 600, 190, 64}, .art = "button",
     .ja = "その他", .en = "Other"},
    {.name = "btnRecomend", .kind = Kind::Button, .rect = {40, 700, 190, 56},
     .art = "button.secondary", .ja = "ほかのアプリ", .en = "More apps", .fontSize = 20},
    {.name = "hpButton", .kind = Kind::Button, .rect = {250, 700, 190, 56},
     .art = "button.secondary", .ja = "ホームページ", .en = "Website", .fontSize = 20},
};
// clang-format on

// Notices, shown over the cover.
// clang-format off
const ControlSpec kDialogs[] = {
    {.name = "menuBegin", .kind = Kind::Container, .rect = {40, 230, 400, 340}, .art = "dialog", .visible = false},
    {.name = "beginMSG", .kind = Kind::Text, .rect = {20, 30, 360, 200},
     .ja = "ようこそ！\n\n迷路をスワイプで進み、\nゴールまでのタイムを競おう。\n毎日あそぶとランプが増えます。",
     .en = "Welcome!\n\nSwipe your piece through the maze\nand race the clock to the exit.\nPlay every day " "to light more lamps.",
     .parent = "menuBegin"},
    {.name = "btnClose", .kind = Kind::Button, .rect = {120, 260, 160, 56}, .art = "button",
     .ja = "とじる", .en = "Close", .parent = "menuBegin"},
    {.name = "reviewMenu", .kind = Kind::Container, .rect = {40, 230, 400, 340}, .art = "dialog", .visible = false},
    {.name = "reviewMSG", .kind = Kind::Text, .rect = {20, 30, 360, 150},
     .ja = "いつも遊んでくれてありがとう！\nよろしければレビューを\n書いてください。",
     .en = "Thanks for playing!\nWould you like to\nwrite a review?", .parent = "reviewMenu"},
    {.name = "btnReview", .kind = Kind::Button, .rect = {30, 190, 160, 56}, .art = "button.primary",
     .ja = "レビューする", .en = "Review", .parent = "reviewMenu", .fontSize = 20},
    {.name = "btnLater", .kind = Kind::Button, .rect = {210, 190, 160, 56}, .art = "button",
     .ja = "あとで", .en = "Later", .parent = "reviewMenu", .fontSize = 20},
    {.name = "btnClose", .kind = Kind::Button, .rect = {120, 264, 160, 56},
     .art = "button.secondary", .ja = "とじる", .en = "Close", .parent = "reviewMenu",
     .fontSize = 20},
    {.name = "menuFriend", .kind = Kind::Container, .rect = {40, 260, 400, 280}, .art = "dialog", .visible = false},
    {.name = "friendMSG", .kind = Kind::Text, .rect = {20, 30, 360, 140},
     .ja = "フレンド申請が届いています。\nフレンド画面で確認してください。",
     .en = "You have friend requests.\nCheck them on the Friends screen.", .parent = "menuFriend"},
    {.name = "btnClose", .kind = Kind::Button, .rect = {120, 200, 160, 56}, .art = "button",
     .ja = "とじる", .en = "Close", .parent = "menuFriend"},
    {.name = "menuErrorConnection", .kind = Kind::Container, .rect = {40, 270, 400, 260},
     .art = "dialog", .visible = false},
    {.name = "errorMSG", .kind = Kind::Text, .rect = {10, 24, 380, 140},
     .parent = "menuErrorConnection", .fontSize = 20},
    {.name = "btnY", .kind = Kind::Button, .rect = {120, 180, 160, 56}, .art = "button",
     .ja = "再試行", .en = "Retry", .parent = "menuErrorConnection"},
};
// clang-format on

}  // namespace

void Title::build(ui::Control& root) {
  app::buildLayout(root, kLayout, ctx.ja());
  app::addPlayMeter(root, 40, 272);
  // The order matters: the cover goes in after the menu and before the dialogs, so it lies over
  // the first and under the second.
  app::SceneFlow::addCover(root);
  app::buildLayout(root, kDialogs, ctx.ja());
  app::SceneFlow::addSystemErrorDialog(root);
  // The badge overlaps the top right corner of the news button, so taps on it have to reach the
  // button beneath.
  if (ui::Control* badge = root.get("badgeMC")) badge->touchThrough = true;
}

void Title::hide(const char* name) {
  if (ui::Control* c = ctx.stage.scene().get(name)) c->visible = false;
}

void Title::showBadge(int count) {
  ui::Control* news = ctx.stage.scene().find("btnNews");
  ui::Control* badge = news ? news->find("badgeMC") : nullptr;
  if (!badge) return;
  // A count below zero is no number of unread items: shown as none rather than "-3".
  badge->visible = count > 0;
  if (count <= 0) return;
  ui::Control* text = badge->find("textMC");
  if (!text) return;
  text->text = std::to_string(count);
  // Smaller digits for longer counts, so that they stay inside the circle.
  static constexpr double kFontByDigits[] = {20, 20, 20, 16, 12};
  // The index is the number of digits: 7 and 42 are drawn at 20, 123 at 16, 1234 at 12, and five
  // digits or more at 10. Entry 0 is never used, because a positive count has at least one digit.
  text->fontSize =
      text->text.size() < std::size(kFontByDigits) ? kFontByDigits[text->text.size()] : 10;
}

void Title::setTitle() {
  armed_ = false;
  ctx.flow.sceneNo = 1;
  showBadge(0);  // hidden until its answer
  notifications.getNewsCount([this](int count) { showBadge(count); });
  for (const char* n : {"coverScreenMC", "reviewMenu", "menuFriend", "menuBegin", "menuErrorSystem",
                        "menuErrorConnection"}) {
    hide(n);
  }
  if (ui::Control* meter = ctx.stage.scene().get("playCountMC")) {
    // A provisional meter for the time the friend list is loading; setTitleContinue redraws it
    // from the real counts.
    app::playMeterInit(*meter, 5);
    app::playMeterSetState(*meter, 1);
  }
  const std::string today = todayString();
  // Cleared on both paths. On the same-day path nothing refills it before the notice is chosen, so
  // t_friendRequestCheck finds no request there.
  friends.friendList.clear();
  if (ctx.config.DemoEventFlag == 1) {
    // Setting the date to today selects the same-day path below and makes t_checkPlayCount return
    // early, so the two tens are not recalculated.
    ctx.user.lastStartedDate = today;
    ctx.user.maxPlayCount = 10;
    ctx.user.playCount = 10;
  }
  if (ctx.user.lastStartedDate == today) {
    setTitleContinue();
  } else {
    // The buttons stay unarmed until this load continues, so no play can start on yesterday's
    // count.
    friends.loadDayStartFriendList(scope().guard([this] { setTitleContinue(); }));
  }
}

void Title::setTitleContinue() {
  // Must come before the meter is drawn, since it may change both maxPlayCount and playCount.
  t_checkPlayCount();
  if (ui::Control* meter = ctx.stage.scene().get("playCountMC")) {
    app::playMeterInit(*meter, ctx.user.maxPlayCount);
    // States are one above the count: a playCount of 0 gives state 1, and 10 gives 11.
    app::playMeterSetState(*meter, ctx.user.playCount + 1);
  }
  ui::Control& root = ctx.stage.scene();
  for (const TitleButton& button : kButtons) {
    app::arm(
        root, button.name, [this, press = button.press] { (this->*press)(); },
        [this](ui::Control& c) { removeAllTitleEvent(c); });
  }
  armed_ = true;
  t_checkReviewMsg();
}

void Title::leave() {
  // A title left while it waited for its day start never armed the controls whose removal says
  // that the title is gone.
  armed_ = false;
  ctx.flow.sceneNo = 0;
}

// Runs for each armed button that is removed. The repeats do no harm, as they write the same
// values.
void Title::removeAllTitleEvent(ui::Control& c) {
  c.onRemoved = nullptr;
  c.onTap = nullptr;
  armed_ = false;
  ctx.flow.sceneNo = 0;
}

// Chooses one notice. With no date stored it is the welcome, with a date that is due the review
// request, and otherwise the friend check.
void Title::t_checkReviewMsg() {
  const std::string today = todayString();
  if (ctx.user.nextMsgDate.empty()) {
    // Stored and saved before the welcome is shown, so the welcome does not return on the next
    // visit even if it is never closed.
    ctx.user.nextMsgDate = storage::getNewDate(today, 1);
    record.saveData();
    if (menuBegin.show(ctx.flow, ctx.stage, "menuBegin"))
      menuBegin.init([this] { t_closeMenuB(); });
  } else if (storage::checkDate(ctx.user.nextMsgDate, today)) {
    // The date is not moved here but by each of the three answers, so a request left unanswered
    // stays due. Handlers are set only if the menu was really shown.
    if (reviewMenu.show(ctx.flow, ctx.stage, "reviewMenu")) {
      reviewMenu.setMenu([this] { t_goReview(); }, [this] { t_reviewAfter(); },
                         [this] { t_closeMenu(); });
    }
  } else {
    t_friendRequestCheck();
  }
}

void Title::t_friendRequestCheck() {
  for (const auto& f : friends.friendList) {
    if (f.status == rules::kAskedBy) {
      if (menuFriend.show(ctx.flow, ctx.stage, "menuFriend"))
        menuFriend.init([this] { t_closeMenuF(); });
      // One notice covers any number of requests, so the search ends at the first.
      return;
    }
  }
}

void ReviewMenu::setMenu(std::function<void()> review, std::function<void()> later,
                         std::function<void()> close) {
  // The callbacks are taken by value and moved on, which hands each one to its button without
  // another copy.
  arm("btnReview", std::move(review));
  arm("btnLater", std::move(later));
  arm("btnClose", std::move(close));
}

void Title::go(app::SceneId scene) {
  ctx.sound.playSE("Tap");
  ctx.flow.gotoScene(scene);
}

void Title::t_goStart() {
  go(app::SceneId::Select);
}
void Title::t_goRanking() {
  go(app::SceneId::Ranking);
}
void Title::t_goHowto() {
  go(app::SceneId::Howto);
}
void Title::t_goFriend() {
  go(app::SceneId::Friend);
}
void Title::t_goNews() {
  go(app::SceneId::News);
}
void Title::t_goSetting() {
  go(app::SceneId::Setting);
}
void Title::t_goOther() {
  go(app::SceneId::Other);
}
// No scene change: the title stays armed behind the browser.
void Title::t_goRecomend() {
  ctx.sound.playSE("Tap");
  ctx.pf.browser.open(ctx.config.appURL);
}
void Title::t_goHP() {
  ctx.sound.playSE("Tap");
  ctx.pf.browser.open(ctx.config.webSite);
}

void Title::t_closeMenuB() {
  ctx.sound.playSE("Tap");
  menuBegin.hide();
}

void Title::t_goReview() {
  ctx.sound.playSE("Tap");
  reviewMenu.hide();
  // Going to the review puts the next request off by 6, against 1 for later or close. The date is
  // saved before the browser opens, so the answer is kept even if the player does not come back.
  ctx.user.nextMsgDate = storage::getNewDate(todayString(), 6);
  record.saveData();
  ctx.pf.browser.open(ctx.config.thisURL);
}

void Title::t_reviewAfter() {
  ctx.sound.playSE("Tap");
  ctx.user.nextMsgDate = storage::getNewDate(todayString(), 1);
  record.saveData();
  reviewMenu.hide();
}

// Closing counts as an answer like later and moves the date by 1. It then takes down the cover and
// all three notices by name, whichever was open.
void Title::t_closeMenu() {
  ctx.sound.playSE("Tap");
  ctx.user.nextMsgDate = storage::getNewDate(todayString(), 1);
  record.saveData();
  ctx.flow.showCover(false);
  hide("reviewMenu");
  hide("menuFriend");
  hide("menuBegin");
}

// Leaves nextMsgDate alone, since the friend notice has no part in the review schedule.
void Title::t_closeMenuF() {
  ctx.sound.playSE("Tap");
  ctx.flow.showCover(false);
  hide("reviewMenu");
  hide("menuFriend");
}

// Taken from local time, so the title's day follows the clock setting of the device.
std::string Title::todayString() const {
  return storage::dayString(ctx.pf.clock.localTime());
}

void Title::t_checkPlayCount() {
  const std::string today = todayString();
  if (ctx.user.lastStartedDate == today) return;
  checkMaxPlayCount(ctx.user.lastStartedDate, today);
  // Refills the day's plays after the maximum is updated: a new maximum of 7 gives 7 plays. The
  // save that follows is needed because checkMaxPlayCount saved before this refill.
  ctx.user.playCount = ctx.user.maxPlayCount;
  record.saveData();
}

void Title::checkMaxPlayCount(const std::string& last, const std::string& today) {
  if (ctx.user.lastStartedDate == today) return;
  // t_checkPlayCount passes lastStartedDate itself as last, by reference. The calculation must
  // therefore finish before the date is overwritten below, or last would already read as today.
  ctx.user.maxPlayCount =
      storage::checkMaxPlayCount(last, today, ctx.user.maxPlayCount, friends.confirmedFriends());
  ctx.user.lastStartedDate = today;
  record.saveData();
}

}  // namespace screens
