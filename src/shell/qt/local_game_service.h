#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "platform/game_service.h"
#include "platform/scheduler.h"

namespace shell {

// The game service of this build, since no phone service runs on a desktop: each board's best
// value and the unlocked achievements live in a file of the app's private directory, replaced
// atomically. Sign-in succeeds after a short delay, or always fails when `signInFails` is set, so
// the waiting paths can be tried by hand.
class LocalGameService : public platform::GameService {
 public:
  static constexpr int kSignInDelayMs = 800;
  static constexpr const char* kFileName = "gameService.txt";

  LocalGameService(platform::Scheduler& scheduler, std::filesystem::path privateDir,
                   bool signInFails);
  ~LocalGameService() override;

  void setEventSink(std::function<void(platform::GameServiceEvent)> sink) override;
  platform::ServiceAvailability availability() override { return {}; }
  void showAvailabilityDialog() override {}
  bool packageSupported() override { return true; }
  bool serviceSupported(platform::GameServiceType) override { return true; }
  void initialise(platform::GameServiceType type, bool sandbox) override;
  bool signedIn() override { return signedIn_; }
  void signIn() override;
  std::string currentPlayer() override { return signedIn_ ? "local" : ""; }
  void submitScore(const std::string& leaderboard, std::int32_t value) override;
  void unlockAchievement(const std::string& achievement) override;
  // The service's own views are drawn by whoever listens on `onShow` (the window's overlay).
  void showLeaderboards(const std::string& leaderboard) override;
  void showAchievements() override;

  const std::map<std::string, std::int32_t>& best() const { return best_; }
  const std::set<std::string>& achievements() const { return unlocked_; }
  // False when the file was there but could not be read or understood: it is then kept as it
  // is and nothing of this run is written over it.
  bool loaded() const { return loaded_; }

  enum class View { Leaderboards, Achievements };
  // `leaderboard` is empty for every board, and always for the achievements.
  std::function<void(View view, const std::string& leaderboard)> onShow;
  // Lets a test stop a save between the write and the rename.
  std::function<bool()> beforeRename;

 private:
  void load();
  void save();
  void emitLater(int delayMs, platform::GameServiceEvent e);

  platform::Scheduler& scheduler_;
  std::filesystem::path dir_;
  bool signInFails_;
  bool signedIn_ = false;
  bool loaded_ = true;
  std::function<void(platform::GameServiceEvent)> sink_;
  std::map<std::string, std::int32_t> best_;
  std::set<std::string> unlocked_;
  std::set<platform::Scheduler::Id> timers_;
};

}  // namespace shell
