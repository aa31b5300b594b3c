#pragma once

#include <string>
#include <tuple>

#include "app/accounts.h"
#include "app/game_service.h"
#include "app/registration_dialog.h"
#include "app/scene.h"
#include "app/scene_context.h"
#include "app/scene_flow.h"

namespace screens {

// The ranking hub: the world, friend and own-record lists (an account first, registered here
// through the registration dialogs), and the game service's boards and achievements.
class Ranking : public app::Scene, public app::RegistrationHost {
 public:
  static constexpr app::SceneId kId = app::SceneId::Ranking;
  static constexpr int kScNo = 3;
  using Parts = std::tuple<app::Accounts, app::GameServiceLink>;
  Ranking(const app::SceneContext& c, app::Accounts& a, app::GameServiceLink& g)
      : Scene(c.pf.scheduler), ctx(c), accounts(a), gameService(g) {}

  app::SceneContext ctx;
  app::Accounts& accounts;
  app::GameServiceLink& gameService;

  app::RegistrationDialogs registration;

  void build(ui::Control& root) override;
  void enter() override { setRanking(); }
  void setRanking();
  void removeAllRankingEvent(ui::Control& c);

  void r_goTitle();
  void r_goWorld();
  void r_goFriend();
  void r_goSelf();
  void r_goGooglePlayRanking();
  void r_goGooglePlayAchieve();

  // Registration with scene number 3.
  void rn_noName();
  void rn_nameEntry();
  void rn_decideName(const std::string& name);
  void rn_closeMenu();

  // RegistrationHost.
  void decideName(const std::string& name) override { rn_decideName(name); }
  void closeMenu() override { rn_closeMenu(); }
  void nameEntry() override { rn_nameEntry(); }

 private:
  // A list button: the list with an account, the name entry without one.
  void goList(app::SceneId list);
  void clearMenus();
};

}  // namespace screens
