/*
 * Moves the app from one scene to the next and runs the overlays they share. A change clears the
 * stage, ends the old scope and drops its screen-only requests before the new scene becomes
 * current and is built and entered. `current` decides which scope new timers and drops land in,
 * while `sceneNo` steers the back key and holds back data errors during play.
 */
#include "app/scene_flow.h"

#include "app/app_controller.h"
#include "app/layout.h"
#include "app/scene.h"

namespace app {

namespace {

// 60 ticks of 1000 ms give the indicator 60 seconds before loaderMCTimeOver().
constexpr int kLoaderTicks = 60;
constexpr int kLoaderPeriodMs = 1000;

}  // namespace

// Leaves `out` untouched on false; the logo cannot be reached by label.
bool SceneFlow::fromLabel(const std::string& l, SceneId& out) {
  for (const SceneInfo& row : kScenes) {
    if (row.id != SceneId::Logo && l == row.label) {
      out = row.id;
      return true;
    }
  }
  return false;
}

void SceneFlow::gotoScene(SceneId id) {
  // Asked before clearScene(), because dataErrorOpen() looks for the dialog on the old scene.
  std::string carried = dataErrorOpen() ? std::move(dataError_) : std::string();
  dataError_.clear();
  dataErrorWaiting_ = false;
  Scene& leaving = app.scene(current);
  app.stageMC.clearScene();
  leaving.scope().end();
  // Needs the scope ended: only requests whose token has expired are dropped.
  app.service.dropScreenRequests();
  leaving.leave();
  // Set before the steps below, so that scope() called from build() or enter() gives the new
  // scene's scope.
  current = id;
  Scene& entering = app.scene(id);
  entering.scope().begin();
  entering.setEntryValues();
  entering.build(app.stageMC.scene());
  entering.enter();
  // An error raised by the entry itself is newer and already shown.
  if (!carried.empty() && dataError_.empty()) showDataError(carried);
  app.stageMC.noteChanges();
}

bool SceneFlow::gotoScene(const std::string& l) {
  SceneId id;
  if (!fromLabel(l, id)) return false;
  gotoScene(id);
  return true;
}

void SceneFlow::nextScene() {
  // Other, the last row, is 17 of 18 scenes counted from 0: next is 18 and nothing happens.
  const int next = static_cast<int>(current) + 1;
  if (next < kSceneCount) gotoScene(static_cast<SceneId>(next));
}

SceneScope& SceneFlow::scope() {
  return app.scene(current).scope();
}

void SceneFlow::addCover(ui::Control& root) {
  // clang-format off
  static const ControlSpec kCover[] = {
      {.name = "coverScreenMC", .kind = ui::Kind::Cover, .rect = {0, 0, 480, 800}, .art = "cover", .visible = false},
      // A band under the message while a web page covers the screen above it.
      {.name = "msgBandMC", .kind = ui::Kind::Sprite, .rect = {0, 700, 480, 100},
       .art = "statusBar", .parent = "coverScreenMC", .visible = false},
      {.name = "msgMC", .kind = ui::Kind::Text, .rect = {20, 560, 440, 40},
       .parent = "coverScreenMC", .color = 0xFFFFFFFF},
  };
  // clang-format on
  buildLayout(root, kCover, false);
}

// init() and dataErrorOpen() look up errorMSG under menuErrorSystem, so names and parent must stay
// in step with them.
void SceneFlow::addSystemErrorDialog(ui::Control& root) {
  // clang-format off
  static const ControlSpec kOverlays[] = {
      {.name = "menuErrorSystem", .kind = ui::Kind::Container, .rect = {40, 270, 400, 260},
       .art = "dialog", .visible = false},
      {.name = "errorMSG", .kind = ui::Kind::Text, .rect = {20, 24, 360, 140}, .parent = "menuErrorSystem"},
      {.name = "btnY", .kind = ui::Kind::Button, .rect = {120, 180, 160, 56}, .art = "button",
       .ja = "OK", .en = "OK", .parent = "menuErrorSystem"},
  };
  // clang-format on
  buildLayout(root, kOverlays, false);
}

ui::Control* SceneFlow::coverScreenMC() {
  return app.stageMC.scene().get("coverScreenMC");
}

void SceneFlow::showCover(bool on) {
  if (ui::Control* c = coverScreenMC()) c->visible = on;
  app.stageMC.noteChanges();
}

void SystemErrorDialog::init(const std::string& message) {
  if (!mc) return;
  if (ui::Control* msg = mc->get("errorMSG")) msg->text = message;
  arm("btnY", [this] { hide(); });
}

void SceneFlow::showSystemError(const std::string& message) {
  if (!menuErrorSystem.show(app, "menuErrorSystem")) return;
  menuErrorSystem.init(message);
}

void SceneFlow::showDataError(const std::string& message) {
  dataError_ = message;
  // In play the text is only stored; gotoScene() carries it over and calls this again, which waits
  // once more if sceneNo is still 2.
  dataErrorWaiting_ = sceneNo == 2;
  if (!dataErrorWaiting_) showSystemError(message);
}

bool SceneFlow::dataErrorOpen() {
  if (dataError_.empty()) return false;
  if (dataErrorWaiting_) return true;
  const ui::Control* dialog = app.stageMC.scene().find("menuErrorSystem");
  const ui::Control* msg = dialog ? dialog->find("errorMSG") : nullptr;
  // Another system error may have replaced the text; the data error then no longer counts as open
  // and is not carried over.
  return dialog && dialog->visible && msg && msg->text == dataError_;
}

void SceneFlow::hideSystemError() {
  if (ui::Control* d = app.stageMC.scene().get("menuErrorSystem")) d->visible = false;
  app.stageMC.noteChanges();
}

bool SceneFlow::onHardKeyDown(HardKey key) {
  if (key != HardKey::Back) return false;
  // A share's page or notice over the screen is closed first, as a phone's back key closes
  // what lies over the screen before it leaves the screen.
  if (app.sharing.closeOnBack()) return true;
  switch (sceneNo) {
    case 0:
      if (sceneInfo(current).back == BackKey::toTitle) gotoScene(SceneId::Title);
      break;
    case 2:
      app.dispGameStopMenu();
      break;
    case 3:
      app.dispCountStopMenu();
      break;
    default:
      break;
  }
  // Back is consumed even where nothing happened, as with sceneNo 1 or a row marked stay.
  return true;
}

void SceneFlow::dispLoaderMC() {
  showCover(true);
  if (ui::Control* c = coverScreenMC()) {
    if (ui::Control* msg = c->get("msgMC")) msg->text = "";
  }
  if (loaderShown_) return;  // at most one indicator
  ui::Control& top = app.stageMC.top();
  const double size = 96;
  // Placed by its corner: with stageW 480, x is 240 - 48 = 192.
  ui::Control& loader =
      top.add("loaderMC", ui::Kind::Sprite,
              {app.config.stageW / 2.0 - size / 2, app.config.stageH / 2.0 - size / 2, size, size});
  loader.art = "loader";
  loaderShown_ = true;
  // The indicator belongs to the screen that asked for it.
  scope().onEnd([this] { deleteLoaderMC(1); });
  loaderMCTimer = scope().every(kLoaderPeriodMs, kLoaderTicks, {}, [this] { loaderMCTimeOver(); });
}

void SceneFlow::deleteLoaderMC(int keepCover) {
  // With no indicator up the cover stays as it is, even for keepCover 0; the drop registered by
  // dispLoaderMC() thus does nothing after an earlier removal.
  if (!loaderShown_) return;
  loaderMCTimer.reset();
  ui::Control& top = app.stageMC.top();
  if (ui::Control* l = top.find("loaderMC")) top.remove(*l);
  loaderShown_ = false;
  if (keepCover == 0) showCover(false);
}

void SceneFlow::loaderMCTimeOver() {
  deleteLoaderMC(0);
}

}  // namespace app
