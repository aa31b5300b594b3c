#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "app/accounts.h"
#include "app/dialog.h"
#include "app/game_service.h"
#include "app/rankings.h"
#include "app/registration_dialog.h"
#include "app/saved_record.h"
#include "app/scene.h"
#include "app/scene_context.h"
#include "app/scene_flow.h"
#include "ui/control.h"

namespace game {

class Play;

// The result scene of a finished play.
class Result : public app::Scene, public app::RegistrationHost {
 public:
  static constexpr app::SceneId kId = app::SceneId::Result;
  static constexpr int kScNo = 2;
  using Parts = std::tuple<Play, app::Accounts, app::Rankings, app::GameServiceLink, app::History>;
  Result(const app::SceneContext& c, Play& p, app::Accounts& a, app::Rankings& r,
         app::GameServiceLink& g, app::History& h)
      : Scene(c.pf.scheduler),
        ctx(c),
        play(p),
        accounts(a),
        rankings(r),
        gameService(g),
        history(h) {}

  app::SceneContext ctx;
  Play& play;
  app::Accounts& accounts;
  app::Rankings& rankings;
  app::GameServiceLink& gameService;
  app::History& history;

  // Shows the result of a finished play of `playLevel` that took `playMs`.
  void open(int level, std::int64_t playMs);

  int mark = 0;
  // The play shown: its level, score (100 for every finished play) and time, at most kTimeCap.
  int gameLevel = 0;
  int score = 0;
  int totalTime = 0;
  app::RegistrationDialogs registration;

  void build(ui::Control& root) override;
  void enter() override { setResult(); }
  void setResult();
  void removeAllResultEvent(ui::Control& c);
  void r_goSelect();
  void r_goHome();
  void r_goRanking();
  void r_goGame();
  void r_joinRank();
  void r_joinRankContinue();
  void r_nameEntry();
  void r_decideName(const std::string& name);
  void r_closeMenu();
  // Sends this result to the ranking service; a refusal or no connection opens menuErrorID.
  void sendScore(const std::string& secretID);
  void showScoreError(const std::string& text);
  // Hides the cover and the registration dialogs.
  void clearMenus();

  // RegistrationHost: the result's dialogs always act as scene 2.
  void decideName(const std::string& name) override { r_decideName(name); }
  void closeMenu() override { r_closeMenu(); }
  void nameEntry() override { r_joinRank(); }
};

}  // namespace game
