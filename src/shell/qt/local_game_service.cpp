/*
 * Keeps a player's best board values and unlocked achievements in memory and in a small
 * tab-separated text file. The constructor reads the file once; after that, each change that
 * counts rewrites it whole. Sign-in and start-up results reach the sink through scheduler timers,
 * and submissions are dropped until the sign-in timer has fired with success. A file that exists
 * but can't be read in full turns saving off, so its contents stay as they were while new results
 * live only in memory.
 */
#include "shell/qt/local_game_service.h"

#include <charconv>
#include <fstream>
#include <memory>
#include <sstream>
#include <system_error>
#include <vector>

#include "storage/atomic_file.h"

namespace shell {

namespace {

constexpr std::string_view kHeader = "maze game service 1";

// Identifiers come from the deployment settings; one with a line break or tab cannot be stored.
bool storable(const std::string& id) {
  return !id.empty() && id.find_first_of("\t\r\n") == std::string::npos;
}

// Empty fields are kept: "board\tx\t" gives three parts, the last empty, and an empty line gives
// one empty part.
std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    parts.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return parts;
    start = tab + 1;
  }
}

}  // namespace

LocalGameService::LocalGameService(platform::Scheduler& scheduler, std::filesystem::path privateDir,
                                   bool signInFails)
    : scheduler_(scheduler), dir_(std::move(privateDir)), signInFails_(signInFails) {
  load();
}

LocalGameService::~LocalGameService() {
  // The pending callbacks hold a bare `this`, so none may outlive the service.
  for (platform::Scheduler::Id id : timers_) scheduler_.cancel(id);
}

void LocalGameService::setEventSink(std::function<void(platform::GameServiceEvent)> sink) {
  sink_ = std::move(sink);
}

void LocalGameService::emitLater(int delayMs, platform::GameServiceEvent e) {
  // The id is known only once `after` has returned, so the callback shares a cell that is filled
  // in afterwards.
  auto id = std::make_shared<platform::Scheduler::Id>(0);
  *id = scheduler_.after(delayMs, [this, id, e] {
    timers_.erase(*id);
    // Set before the sink runs, so a score submitted from inside the sink is already accepted.
    if (e == platform::GameServiceEvent::SignInSucceeded) signedIn_ = true;
    if (sink_) sink_(e);
  });
  timers_.insert(*id);
}

void LocalGameService::initialise(platform::GameServiceType, bool) {
  emitLater(0, platform::GameServiceEvent::Initialised);
}

void LocalGameService::signIn() {
  emitLater(kSignInDelayMs, signInFails_ ? platform::GameServiceEvent::SignInFailed
                                         : platform::GameServiceEvent::SignInSucceeded);
}

void LocalGameService::submitScore(const std::string& leaderboard, std::int32_t value) {
  if (!signedIn_ || !storable(leaderboard)) return;
  // A board's first value is kept whatever it is; later only a higher one replaces it. After 500,
  // a 500 or 400 changes nothing and writes nothing.
  auto [it, fresh] = best_.try_emplace(leaderboard, value);
  if (!fresh) {
    if (value <= it->second) return;
    it->second = value;
  }
  save();
}

void LocalGameService::unlockAchievement(const std::string& achievement) {
  if (!signedIn_ || !storable(achievement)) return;
  if (unlocked_.insert(achievement).second) save();
}

void LocalGameService::showLeaderboards(const std::string& leaderboard) {
  if (onShow) onShow(View::Leaderboards, leaderboard);
}

void LocalGameService::showAchievements() {
  if (onShow) onShow(View::Achievements, "");
}

void LocalGameService::load() {
  const std::filesystem::path file = dir_ / kFileName;
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(file, ec);
  if (ec || status.type() == std::filesystem::file_type::not_found) {
    // No file yet is a normal first run and may be saved over; any other error leaves saving off.
    loaded_ = status.type() == std::filesystem::file_type::not_found;
    return;
  }
  std::ifstream in(file, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line) || line != kHeader) {
    loaded_ = false;
    return;
  }
  // Filled apart from the members, so a bad line halfway through leaves no partial records behind.
  std::map<std::string, std::int32_t> best;
  std::set<std::string> unlocked;
  while (std::getline(in, line)) {
    const std::vector<std::string> parts = splitTabs(line);
    if (parts.size() == 3 && parts[0] == "board" && storable(parts[1])) {
      std::int32_t v = 0;
      const char* end = parts[2].data() + parts[2].size();
      const auto [p, err] = std::from_chars(parts[2].data(), end, v);
      // The whole field must be a number that fits 32 bits: "12a" stops short of `end`, and an
      // overflow sets `err`.
      if (err == std::errc() && p == end && !parts[2].empty()) {
        best[parts[1]] = v;
        continue;
      }
    } else if (parts.size() == 2 && parts[0] == "achievement" && storable(parts[1])) {
      unlocked.insert(parts[1]);
      continue;
    }
    loaded_ = false;
    return;
  }
  // `getline` stops the same way at the end of the file and on a read error; only `bad` tells them
  // apart.
  if (in.bad()) {
    loaded_ = false;
    return;
  }
  best_ = std::move(best);
  unlocked_ = std::move(unlocked);
}

void LocalGameService::save() {
  if (!loaded_) return;
  std::ostringstream out;
  out << kHeader << '\n';
  for (const auto& [board, value] : best_) out << "board\t" << board << '\t' << value << '\n';
  for (const std::string& a : unlocked_) out << "achievement\t" << a << '\n';
  // A failed save keeps the previous file; the game service never reports to the player.
  (void)storage::replaceFileAtomically(dir_, dir_ / kFileName, out.str(), beforeRename);
}

}  // namespace shell
