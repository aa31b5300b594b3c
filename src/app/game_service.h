#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/scene_context.h"
#include "platform/game_service.h"

namespace app {

// The board value of a play: the score first, then the time left of the hour, so that a faster
// play of the same score ranks higher. The time is taken within 0..3599999 ms.
std::int32_t leadScoreFor(int score, std::int64_t timeMs);
// The achievements a play unlocks, in unlock order: its level's, then with mark 3 its level's
// best-mark one. Empty for a level outside 0..3 or tables too short.
std::vector<std::string> achievementsFor(const std::vector<std::string>& table, int level,
                                         int mark);

// Leaderboards and achievements of the platform's game service. Every operation waits for a
// signed-in player: while there is none it registers for the sign-in success and starts the
// sign-in; each kind waits at most once and then acts on its latest values.
class GameServiceLink {
 public:
  explicit GameServiceLink(const SceneContext& c);
  // Events that come after the game has gone reach nothing.
  ~GameServiceLink();
  GameServiceLink(const GameServiceLink&) = delete;
  GameServiceLink& operator=(const GameServiceLink&) = delete;

  // Called from the result after every finished play.
  void sendScoreGC(int score, std::int64_t timeMs, int level);
  void sendAchieveGPG(int level, int mark);
  // The ranking hub's two buttons.
  void GPGshowAllLeaderboards();
  void GPGshowAchievements();

  bool checkPlayService();
  void GPGinit();
  void GPGlogin();

  // The latest request's values.
  std::string LeaderboardID;
  std::int32_t leadScore = 0;
  std::vector<std::string> AchieveList;
  // 1 once the player signed in to the game service.
  int GPGFlag = 0;

 private:
  enum class Handler {
    initialised,
    login,
    signInSuccess,
    signInFailed,
    sendScore,
    unlockAchievement,
    showAllLeaderboards,
    showAchievements,
  };
  using Event = platform::GameServiceEvent;

  bool off() const;
  // Registering a handler already registered for the event changes nothing.
  void listen(Event e, Handler h);
  void unlisten(Event e, Handler h);
  void dispatch(Event e);
  void run(Handler h);
  // Acts now for a signed-in player, else waits for the sign-in.
  void byPattern(Handler h);
  void act(Handler h);

  void initialisedHandler();
  void GPGloginHandler();
  void GPGsendScore();
  void GPGunlockAchievement(std::vector<std::string> list);

  SceneContext ctx;
  platform::GameService& gs;
  struct Listener {
    Event event;
    Handler handler;
  };
  std::vector<Listener> listeners_;
};

}  // namespace app
