/*
 * Declares the level select and how-to scenes with the state they keep between calls. In both,
 * build() creates the controls and enter() forwards to a set-up method that arms them, so build()
 * has to come first.
 */
#pragma once

#include <functional>
#include <string>
#include <tuple>

#include "app/dialog.h"
#include "app/scene.h"
#include "app/scene_context.h"
#include "app/scene_flow.h"
#include "ui/control.h"

namespace game {

class Play;

// The lock dialog of the fourth level: one button leading to the friend screens.
struct LockMenu : app::Dialog {
  // Replaces the dialog's action with the given one; removeBtnEvent undoes it.
  void setMenu(std::function<void()> onFriend) { arm("btnFriend", std::move(onFriend)); }
  void removeBtnEvent() { disarm(); }
};

// The level select scene.
class Select : public app::Scene {
 public:
  static constexpr app::SceneId kId = app::SceneId::Select;
  using Parts = std::tuple<Play>;
  // The parameters after the context match the types listed in Parts, in order; Howto lists none
  // and takes only the context.
  Select(const app::SceneContext& c, Play& p) : Scene(c.pf.scheduler), ctx(c), play(p) {}

  app::SceneContext ctx;
  // Held by reference, so the Play must outlive this scene.
  Play& play;

  LockMenu menuLock;

  void build(ui::Control& root) override;
  void enter() override { setSelect(); }
  void setSelect();
  void removeAllSelectEvent(ui::Control& c);
  void s_goTitle();
  void s_goRanking();
  void selMonHandler(const std::string& buttonName);
  void s_lockMsg();
  void s_goFriend();
};

// The how-to scene: seven pages with paging buttons.
class Howto : public app::Scene {
 public:
  static constexpr app::SceneId kId = app::SceneId::Howto;
  using Parts = std::tuple<>;
  explicit Howto(const app::SceneContext& c) : Scene(c.pf.scheduler), ctx(c) {}

  app::SceneContext ctx;

  // Must not exceed the number of page texts, or texts repeat.
  int howToMaxPage = 7;
  int howToPage = 1;

  void build(ui::Control& root) override;
  void setEntryValues() override {
    howToMaxPage = 7;
    howToPage = 1;
  }
  void enter() override { setHowto(); }
  void setHowto();
  void dispPage();
  void h_prev();
  void h_next();
  void h_goHome();
  void removeAllHowtoEvent(ui::Control& c);
};

}  // namespace game
