/*
 * Submits scores, unlocks achievements and opens the leaderboard and achievement views once a
 * player is signed in to the platform's game service. A request stores its values, if it has any,
 * in members and goes through byPattern, which either acts at once or registers a handler and
 * starts initialisation and sign-in as needed. The platform's events come back through dispatch,
 * which runs the registered handlers; a waiting operation then reads those members. A later
 * request of the same kind overwrites them, so the newest values are what goes out. While off()
 * holds, requests and events are dropped.
 */
#include "app/game_service.h"

#include <algorithm>

#include "app/config.h"
#include "app/scene_context.h"
#include "platform/platform.h"

namespace app {

namespace {
constexpr std::int64_t kHourMs = 3600000;
constexpr std::int64_t kScoreStep = 10000000;
}  // namespace

// The step is larger than the greatest time bonus, 3600000, so time only ranks plays of equal
// score. A score of 100 in 65000 ms gives 1000000000 + 3535000 = 1003535000. From a score of 215
// up the value passes INT32_MAX and is clamped to it, so the time no longer counts.
std::int32_t leadScoreFor(int score, std::int64_t timeMs) {
  const std::int64_t time = std::clamp<std::int64_t>(timeMs, 0, kHourMs - 1);
  const std::int64_t value = std::int64_t{score} * kScoreStep + (kHourMs - time);
  // Every play scores 100; a larger score must not wrap into a low value.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

std::vector<std::string> achievementsFor(const std::vector<std::string>& table, int level,
                                         int mark) {
  // The first four entries are indexed by level and the next four by level + 4: level 2 with mark
  // 3 gives table[2], then table[6].
  if (level < 0 || level > 3 || table.size() < 8) return {};
  const auto l = static_cast<std::size_t>(level);
  std::vector<std::string> list{table[l]};
  if (mark == 3) list.push_back(table[l + 4]);
  return list;
}

GameServiceLink::GameServiceLink(const SceneContext& c) : ctx(c), gs(c.pf.gameService) {
  gs.setEventSink([this](Event e) { dispatch(e); });
}

GameServiceLink::~GameServiceLink() {
  // The sink captures this, so it must not outlive the object.
  gs.setEventSink({});
}

bool GameServiceLink::off() const {
  return ctx.config.debGPGFlag == 1;
}

void GameServiceLink::listen(Event e, Handler h) {
  for (const Listener& l : listeners_)
    if (l.event == e && l.handler == h) return;
  listeners_.push_back({e, h});
}

void GameServiceLink::unlisten(Event e, Handler h) {
  std::erase_if(listeners_, [&](const Listener& l) { return l.event == e && l.handler == h; });
}

void GameServiceLink::dispatch(Event e) {
  if (off()) return;
  // Handlers change the registrations while they run: each one registered when the event came
  // runs once, unless an earlier one removed it.
  std::vector<Handler> due;
  for (const Listener& l : listeners_)
    if (l.event == e) due.push_back(l.handler);
  for (Handler h : due) {
    const bool still = std::any_of(listeners_.begin(), listeners_.end(), [&](const Listener& l) {
      return l.event == e && l.handler == h;
    });
    if (still) run(h);
  }
}

void GameServiceLink::run(Handler h) {
  switch (h) {
    case Handler::initialised:
      initialisedHandler();
      return;
    case Handler::login:
      GPGloginHandler();
      return;
    case Handler::signInSuccess:
      // The current player is only read; nothing the app shows changes.
      (void)gs.currentPlayer();
      return;
    // Waiting operations stay registered after a failure and run at the next sign-in success.
    case Handler::signInFailed:
      return;
    default:
      // An operation waiting for the sign-in.
      unlisten(Event::SignInSucceeded, h);
      // Its registration is already gone, so a second sign-in success does not repeat the
      // operation.
      act(h);
      return;
  }
}

bool GameServiceLink::checkPlayService() {
  const platform::ServiceAvailability a = gs.availability();
  if (a.success) return true;
  if (a.userResolvable) gs.showAvailabilityDialog();
  return false;
}

void GameServiceLink::GPGinit() {
  if (off()) return;
  if (GPGFlag == 1 || !checkPlayService()) return;
  if (!gs.packageSupported()) return;
  platform::GameServiceType type;
  if (gs.serviceSupported(platform::GameServiceType::PlayGames))
    type = platform::GameServiceType::PlayGames;
  else if (gs.serviceSupported(platform::GameServiceType::GameCenter))
    type = platform::GameServiceType::GameCenter;
  else
    return;
  // Registered before the call, so an event raised inside initialise() still finds its handler.
  listen(Event::Initialised, Handler::initialised);
  gs.initialise(type, type == platform::GameServiceType::PlayGames);
}

void GameServiceLink::initialisedHandler() {
  // From here on GPGlogin goes straight to the sign-in and GPGinit returns early.
  GPGFlag = 1;
  unlisten(Event::Initialised, Handler::initialised);
}

void GameServiceLink::GPGlogin() {
  if (off()) return;
  if (GPGFlag == 0) {
    // If GPGinit returns without initialising, this registration remains and the sign-in follows a
    // later initialisation.
    listen(Event::Initialised, Handler::login);
    GPGinit();
  } else {
    GPGloginHandler();
  }
}

// This can run while GPGFlag is still 0, because GPGlogin may register it ahead of
// initialisedHandler for the same event; it therefore does not depend on the flag.
void GameServiceLink::GPGloginHandler() {
  unlisten(Event::Initialised, Handler::login);
  listen(Event::SignInSucceeded, Handler::signInSuccess);
  listen(Event::SignInFailed, Handler::signInFailed);
  if (!gs.signedIn()) gs.signIn();
}

void GameServiceLink::byPattern(Handler h) {
  if (off()) return;
  if (gs.signedIn()) {
    act(h);
    return;
  }
  // Registered before GPGlogin, so a sign-in that completes within that call still triggers the
  // operation.
  listen(Event::SignInSucceeded, h);
  GPGlogin();
}

void GameServiceLink::act(Handler h) {
  switch (h) {
    case Handler::sendScore:
      gs.submitScore(LeaderboardID, leadScore);
      return;
    case Handler::unlockAchievement:
      for (const std::string& id : AchieveList) gs.unlockAchievement(id);
      return;
    case Handler::showAllLeaderboards:
      gs.showLeaderboards("");
      return;
    case Handler::showAchievements:
      gs.showAchievements();
      return;
    default:
      return;
  }
}

void GameServiceLink::sendScoreGC(int score, std::int64_t timeMs, int level) {
  if (off()) return;
  if (level < 0 || static_cast<std::size_t>(level) >= ctx.config.LeaderboardAndroid.size()) return;
  LeaderboardID = ctx.config.LeaderboardAndroid[static_cast<std::size_t>(level)];
  leadScore = leadScoreFor(score, timeMs);
  GPGsendScore();
}

void GameServiceLink::GPGsendScore() {
  byPattern(Handler::sendScore);
}

void GameServiceLink::sendAchieveGPG(int level, int mark) {
  if (off()) return;
  std::vector<std::string> list = achievementsFor(ctx.config.AchievementAndroid, level, mark);
  if (list.empty()) return;
  GPGunlockAchievement(std::move(list));
}

void GameServiceLink::GPGunlockAchievement(std::vector<std::string> list) {
  AchieveList = std::move(list);
  byPattern(Handler::unlockAchievement);
}

void GameServiceLink::GPGshowAllLeaderboards() {
  byPattern(Handler::showAllLeaderboards);
}

void GameServiceLink::GPGshowAchievements() {
  byPattern(Handler::showAchievements);
}

}  // namespace app
