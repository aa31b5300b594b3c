/*
 * Builds a scrolled panel of choices and keeps it in step with the user's record. Each choice is a
 * button paired with a mark in the same place, and dispMark shows one of the two. A tap carries
 * the button's name to its handler, which reads the choice from the last digit, writes it to
 * ctx.user and calls dispMark again. Notifications differ: their buttons are redrawn from
 * PushNotifFlag after the service's answer. Nothing reaches the saved record until set_goHome.
 */
#include "screens/info/setting.h"

#include <string>

#include "app/layout.h"
#include "app/scene_flow.h"

namespace screens {

using app::ControlSpec;
using ui::Kind;

namespace {

constexpr double kWindowTop = 141;  // where defaultY puts the panel's top
constexpr double kWindowH = 540;
// Taller than the 540 window, which leaves 180 units to scroll. The lowest buttons end at 630 + 64
// = 694, so a further row needs a larger value here.
constexpr double kPanelH = 720;
constexpr double kStyleTop = 182;  // the first wall-style row inside the panel
// Five rows start at 182, 260, 338, 416 and 494. The last is 70 high and ends at 564, just above
// the notification heading at 590; a sixth would run into it.
constexpr double kStyleStep = 78;
constexpr int kSampleBlocks = 4;
constexpr double kSampleBlock = 36;
constexpr std::uint32_t kMuted = 0xFF8A94A6;
constexpr std::uint32_t kOnMark = 0xFFFFFFFF;

// clang-format off
const ControlSpec kLayout[] = {
    {.name = "settingBg", .kind = Kind::Sprite, .rect = {0, 0, 480, 800}, .art = "bg.plain"},
    {.name = "headingMC", .kind = Kind::Text, .rect = {0, 40, 480, 60}, .art = "heading",
     .ja = "設定", .en = "Settings", .fontSize = 34},
    {.name = "listMaskMC", .kind = Kind::Mask, .rect = {0, kWindowTop, 480, kWindowH}},
    {.name = "listBaseMC", .kind = Kind::Scrolled, .rect = {0, 0, 480, kPanelH}, .parent = "listMaskMC"},
    {.name = "soundMSG", .kind = Kind::Text, .rect = {40, 8, 400, 36}, .ja = "サウンド",
     .en = "Sound", .parent = "listBaseMC", .align = ui::Align::Left},
    {.name = "btnS1", .kind = Kind::Button, .rect = {40, 48, 190, 64}, .art = "button",
     .ja = "オン", .en = "On", .parent = "listBaseMC"},
    {.name = "btnST1", .kind = Kind::Sprite, .rect = {40, 48, 190, 64}, .art = "choiceMark",
     .ja = "オン", .en = "On", .parent = "listBaseMC", .visible = false, .color = kOnMark},
    {.name = "btnS0", .kind = Kind::Button, .rect = {250, 48, 190, 64}, .art = "button",
     .ja = "オフ", .en = "Off", .parent = "listBaseMC"},
    {.name = "btnST0", .kind = Kind::Sprite, .rect = {250, 48, 190, 64}, .art = "choiceMark",
     .ja = "オフ", .en = "Off", .parent = "listBaseMC", .visible = false, .color = kOnMark},
    {.name = "wallMSG", .kind = Kind::Text, .rect = {40, 138, 400, 36}, .ja = "かべのデザイン",
     .en = "Wall style", .parent = "listBaseMC", .align = ui::Align::Left},
    {.name = "notifMSG", .kind = Kind::Text, .rect = {40, 590, 400, 36}, .ja = "プッシュ通知",
     .en = "Push notifications", .parent = "listBaseMC", .align = ui::Align::Left},
    {.name = "btnPON", .kind = Kind::Button, .rect = {40, 630, 190, 64}, .art = "button.primary",
     .ja = "オン", .en = "On", .parent = "listBaseMC", .visible = false},
    {.name = "btnPOFF", .kind = Kind::Button, .rect = {40, 630, 190, 64}, .art = "button",
     .ja = "オフ", .en = "Off", .parent = "listBaseMC", .visible = false},
    {.name = "notifHintMSG", .kind = Kind::Text, .rect = {250, 630, 200, 64},
     .ja = "タップで切りかえ", .en = "Tap to switch", .parent = "listBaseMC", .fontSize = 18,
     .align = ui::Align::Left, .color = kMuted},
    {.name = "btnHome", .kind = Kind::Button, .rect = {140, 700, 200, 64},
     .art = "button.secondary", .ja = "タイトル", .en = "Title"},
};
// clang-format on

struct StyleName {
  const char* ja;
  const char* en;
};
// The index is the value set_color stores in monBaseType, so reordering the names would put
// another name on a choice already stored.
constexpr StyleName kStyleNames[Setting::kStyles] = {{"レンガ", "Brick"},
                                                     {"しげみ", "Hedge"},
                                                     {"いし", "Stone"},
                                                     {"キャンディ", "Candy"},
                                                     {"こおり", "Ice"}};

std::string indexed(const char* stem, int i) {
  return stem + std::to_string(i);
}

// The choice a button stands for: the digit its instance name ends with, -1 for none.
int trailingDigit(const std::string& name) {
  // Only the last character counts: "btnC3" gives 3, but "btnC12" would give 2. The scheme
  // therefore holds for at most ten choices.
  if (name.empty() || name.back() < '0' || name.back() > '9') return -1;
  return name.back() - '0';
}

// A name that is not found is skipped without a word.
void show(ui::Control& root, const std::string& name, bool on) {
  if (ui::Control* c = root.get(name)) c->visible = on;
}

}  // namespace

void Setting::build(ui::Control& root) {
  const bool ja = ctx.ja();
  app::buildLayout(root, kLayout, ja);
  ui::Control* base = root.get("listBaseMC");
  if (!base) return;
  ui::Control& panel = *base;
  // One row per wall style: blocks drawn as the board draws them in that style, its name, and
  // the button or the mark of the current choice.
  for (int i = 0; i < kStyles; ++i) {
    const double y = kStyleTop + kStyleStep * i;
    ui::Control& row = panel.add(indexed("colorRow", i), Kind::Sprite, {30, y, 420, 70});
    row.art = "settingRow";
    for (int b = 0; b < kSampleBlocks; ++b) {
      // Blocks and the controls after them are children of the panel, not of the row, so their
      // positions include y. Four blocks start at x = 44, 80, 116 and 152 and end at 188, before
      // the label at 196. The offset of 17 centres 36 units in a row of 70.
      ui::Control& block =
          panel.add(indexed("wallSample", i) + "_" + std::to_string(b), Kind::Sprite,
                    {44 + kSampleBlock * b, y + 17, kSampleBlock, kSampleBlock});
      block.art = ctx.config.wallMCArray.empty() ? "wallMC0" : ctx.config.wallMCArray.front();
      block.state = i + 1;  // the board's wall blocks show monBaseType + 1
    }
    ui::Control& label = panel.add(indexed("colorMSG", i), Kind::Text, {196, y, 110, 70});
    label.text = ja ? kStyleNames[i].ja : kStyleNames[i].en;
    label.fontSize = 20;
    label.align = ui::Align::Left;
    ui::Control& button = panel.add(indexed("btnC", i), Kind::Button, {312, y + 8, 126, 54});
    button.art = "button";
    button.text = ja ? "えらぶ" : "Choose";
    button.fontSize = 20;
    // Same rectangle as the button. The mark starts hidden, and dispMark later shows exactly one
    // of the two.
    ui::Control& mark = panel.add(indexed("btnCT", i), Kind::Sprite, {312, y + 8, 126, 54});
    mark.art = "choiceMark";
    mark.text = ja ? "使用中" : "In use";
    mark.fontSize = 20;
    mark.color = kOnMark;
    mark.visible = false;
  }
  app::SceneFlow::addCover(root);
  app::SceneFlow::addSystemErrorDialog(root);
}

Setting::Setting(const app::SceneContext& c, app::FlickList& f, app::Notifications& n,
                 app::SavedRecord& r)
    : Scene(c.pf.scheduler),
      ctx(c),
      flick(f),
      notifications(n),
      record(r),
      list_(c, f, {.defaultY = int(kWindowTop)}) {}

void Setting::setEntryValues() {
  list_.setEntryValues();
}

void Setting::setSetting() {
  ui::Control& root = ctx.stage.scene();
  ctx.flow.showCover(false);
  ctx.flow.hideSystemError();
  dispMark();
  auto removal = [this](ui::Control& c) { removeAllSettingEvent(c); };
  app::arm(
      root, "btnHome", [this] { set_goHome(); }, removal);
  for (const char* name : {"btnS1", "btnS0"}) {
    // The handler keeps its own copy of the name, from which set_sound reads the choice: 1 for on,
    // 0 for off.
    app::arm(
        root, name, [this, n = std::string(name)] { set_sound(n); }, removal);
  }
  for (int i = 0; i < kStyles; ++i) {
    const std::string name = indexed("btnC", i);
    app::arm(
        root, name.c_str(), [this, name] { set_color(name); }, removal);
  }
  for (const char* name : {"btnPON", "btnPOFF"}) {
    app::arm(
        root, name, [this] { set_notification(); }, removal);
  }
  setNotificationButton();
  // The content height is set only when setList reports success. It is the fixed panel height,
  // since no rows are drawn through the list here.
  if (list_.setList()) flick.setContentHeight(kPanelH);
  dispMark();
}

void Setting::leave() {
  flick.fl_removeAllFlickEvent();
}

// Button and mark always get opposite values, so a current choice cannot be tapped again. With
// monBaseType at 2, btnC2 is hidden and btnCT2 shown. A stored value outside 0 to 4 matches no
// row: no mark appears and all five buttons stay available.
void Setting::dispMark() {
  ui::Control& root = ctx.stage.scene();
  const bool on = ctx.user.soundFlag;
  show(root, "btnS1", !on);
  show(root, "btnST1", on);
  show(root, "btnS0", on);
  show(root, "btnST0", !on);
  for (int i = 0; i < kStyles; ++i) {
    const bool current = ctx.user.monBaseType == i;
    show(root, indexed("btnC", i), !current);
    show(root, indexed("btnCT", i), current);
  }
}

void Setting::set_sound(const std::string& name) {
  // The click follows the setting as it was: switching on is silent, switching off still clicks.
  ctx.sound.playSE("Tap");
  const int digit = trailingDigit(name);
  if (digit != 0 && digit != 1) return;
  ctx.user.soundFlag = digit == 1;
  dispMark();
}

void Setting::set_color(const std::string& name) {
  ctx.sound.playSE("Tap");
  const int digit = trailingDigit(name);
  if (digit < 0 || digit >= kStyles) return;
  // Changes the record in memory only; set_goHome saves it.
  ctx.user.monBaseType = digit;
  dispMark();
}

void Setting::set_notification() {
  ctx.sound.playSE("Tap");
  // The controls follow only what the service confirms; a refusal or no connection leaves them
  // as they were behind the error dialog. The continuation runs only while this showing lasts.
  notifications.changePushNotification([this](int) { setNotificationButton(); });
}

// Runs on entry and again after the service's answer. Both buttons share one rectangle, so exactly
// one is visible, and any flag other than 1 counts as off.
void Setting::setNotificationButton() {
  ui::Control* panel = ctx.stage.scene().find("listBaseMC");
  if (!panel) return;
  const bool allowed = ctx.user.PushNotifFlag == 1;
  show(*panel, "btnPON", allowed);
  show(*panel, "btnPOFF", !allowed);
}

void Setting::set_goHome() {
  ctx.sound.playSE("Tap");
  flick.fl_removeAllFlickEvent();
  // The one save in this class. It comes before the scene change, so the choices are stored before
  // the next scene is asked for.
  record.saveData();
  ctx.flow.gotoScene(app::SceneId::Title);
}

void Setting::removeAllSettingEvent(ui::Control& c) {
  c.onRemoved = nullptr;
  c.onTap = nullptr;
}

}  // namespace screens
