#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// The answer of the platform's check that its play services are usable.
struct ServiceAvailability {
  bool success = true;
  // For an error: the platform has a dialog that lets the user resolve it.
  bool userResolvable = false;
};

enum class GameServiceType { PlayGames, GameCenter };

// Events of the game service, delivered later on the event thread.
enum class GameServiceEvent { Initialised, SignInSucceeded, SignInFailed };

// The platform's leaderboards and achievements.
class GameService {
 public:
  virtual ~GameService() = default;
  // Where every event goes; set once by the core before any other call.
  virtual void setEventSink(std::function<void(GameServiceEvent)> sink) = 0;

  virtual ServiceAvailability availability() = 0;
  // Shows the platform's own dialog for a resolvable availability error.
  virtual void showAvailabilityDialog() = 0;

  virtual bool packageSupported() = 0;
  virtual bool serviceSupported(GameServiceType type) = 0;
  // Asks for initialisation; `Initialised` follows once the service is ready.
  virtual void initialise(GameServiceType type, bool sandbox) = 0;

  virtual bool signedIn() = 0;
  // `SignInSucceeded` or `SignInFailed` follows.
  virtual void signIn() = 0;
  virtual std::string currentPlayer() = 0;

  // Higher values are better.
  virtual void submitScore(const std::string& leaderboard, std::int32_t value) = 0;
  virtual void unlockAchievement(const std::string& achievement) = 0;
  // An empty identifier shows every board of the game.
  virtual void showLeaderboards(const std::string& leaderboard) = 0;
  virtual void showAchievements() = 0;
};

}  // namespace platform
