#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace testing_support {

class FakeClock : public platform::Clock {
 public:
  explicit FakeClock(platform::Scheduler& s) : sched(s) {}
  std::int64_t monotonicMs() const override { return fixedMs ? *fixedMs : sched.now(); }
  platform::CalendarTime localTime() const override;
  // Calendar time moves with the scheduler from `base`, set as a wall-clock start.
  void setLocal(platform::CalendarTime t) {
    base = t;
    baseMs = sched.now();
  }
  platform::Scheduler& sched;
  // Set, the clock reads this instead of following the scheduler: a shell test runs ahead of the
  // scheduler, as a real clock does, and lets the window move it.
  std::optional<std::int64_t> fixedMs;
  platform::CalendarTime base{2026, 12, 23, 10, 0, 0};
  std::int64_t baseMs = 0;
};

class FakeRandom : public platform::Random {
 public:
  explicit FakeRandom(std::uint64_t seed = 1) : state(seed) {}
  double next() override;
  std::uint64_t state;
};

class FakeSound : public platform::Sound {
 public:
  struct Call {
    std::string what;  // "play" or "stop"
    std::string asset;
    int channel;
  };
  int play(const std::string& asset, std::function<void()> onEnded) override;
  void stop(int channel) override;
  // Plays the channel to its end (runs its end callback).
  void finish(int channel);
  bool playing(int channel) const { return live.count(channel) != 0; }
  int playingCount(const std::string& asset) const;
  std::vector<Call> calls;
  std::map<int, std::pair<std::string, std::function<void()>>> live;
  int next = 1;
};

class FakeHttp : public platform::Http {
 public:
  struct Pending {
    std::string url;
    std::string body;
    std::function<void(const platform::HttpResult&)> done;
    RequestId id = 0;
  };
  RequestId post(const std::string& url, const std::string& body,
                 std::function<void(const platform::HttpResult&)> done) override;
  // A cancelled request leaves `pending` without an answer; its URL is kept here.
  void cancel(RequestId id) override;
  std::deque<Pending> pending;
  std::vector<std::string> sentUrls;
  std::vector<std::string> cancelledUrls;
  RequestId lastId = 0;
};

class FakeBrowser : public platform::Browser {
 public:
  void open(const std::string& url) override { opened.push_back(url); }
  std::vector<std::string> opened;
};

// A web view the test scripts: it records what the core asks of it as text ("create x,y,w,h",
// "load <url>", "stop", "dispose") and plays the page's events with arrive() and fail().
class FakeWebView : public platform::WebView {
 public:
  void create(const platform::WebViewRect& r, Events e) override;
  void load(const std::string& url) override;
  void stop() override { calls.push_back("stop"); }
  void dispose() override;

  // The page moved to `url` (a redirect or the player's step); false when there is no page.
  bool arrive(const std::string& url);
  // The page failed to load; false when there is no page.
  bool fail(const std::string& error = "net::ERR_CONNECTION_REFUSED");
  bool exists() const { return exists_; }
  // The recorded calls since the last take(), then forgotten.
  std::vector<std::string> take() { return std::exchange(calls, {}); }

  platform::WebViewRect rect;
  std::string loaded;  // the address last loaded
  std::vector<std::string> calls;

 private:
  bool exists_ = false;
  Events events_;
};

class FakeAppInfo : public platform::AppInfo {
 public:
  std::string languageCode() const override { return lang; }
  std::string osName() const override { return os; }
  std::string descriptor() const override { return desc; }
  std::string lang = "ja";
  std::string os = "TestOS 1.0";
  std::string desc =
      "<application><name><text xml:lang=\"ja\">迷路</text><text xml:lang=\"en\">Maze</text></name>"
      "</application>";
};

// A fresh pair of directories, removed with the object.
class TempPaths : public platform::Paths {
 public:
  TempPaths();
  ~TempPaths() override;
  std::string privateDir() const override { return priv.string(); }
  std::string sharedDir() const override { return shared.string(); }
  std::filesystem::path root, priv, shared;
};

// Fixed metrics: the markup's characters, tags included, fill lines of `width / fontSize` of
// them, each line fontSize * lineFactor + lineSpacing high. A point hits the character laid out
// there, and a link covers the characters from its "<a" to its "</a>".
class FakeTextMeasure : public platform::TextMeasure {
 public:
  double htmlHeight(const std::string& html, double width, double fontSize,
                    double lineSpacing = 0) const override;
  std::string anchorAt(const std::string& html, double width, double fontSize, double lineSpacing,
                       double x, double y) const override;
  // Where the fake lays out character `index` of `html`: the centre of its cell.
  std::pair<double, double> charCentre(std::size_t index, double width, double fontSize,
                                       double lineSpacing) const;
  double lineFactor = 1.4;
  mutable int measured = 0;  // htmlHeight calls
};

// Records which fields the core asked to focus.
class FakeTextInput : public platform::TextInput {
 public:
  void focus(std::uint64_t controlUid) override { focused.push_back(controlUid); }
  std::vector<std::uint64_t> focused;
};

// A game service driven by the test: calls are recorded as text, events are sent by hand.
class FakeGameService : public platform::GameService {
 public:
  using Event = platform::GameServiceEvent;
  void setEventSink(std::function<void(Event)> s) override { sink = std::move(s); }
  platform::ServiceAvailability availability() override;
  void showAvailabilityDialog() override { calls.push_back("availability dialog"); }
  bool packageSupported() override { return package; }
  bool serviceSupported(platform::GameServiceType type) override {
    return type == platform::GameServiceType::PlayGames ? playGames : gameCenter;
  }
  void initialise(platform::GameServiceType type, bool sandbox) override;
  bool signedIn() override { return signedInNow; }
  void signIn() override { calls.push_back("sign in"); }
  std::string currentPlayer() override { return signedInNow ? "player" : ""; }
  void submitScore(const std::string& board, std::int32_t value) override {
    calls.push_back("submit " + board + " " + std::to_string(value));
  }
  void unlockAchievement(const std::string& id) override { calls.push_back("unlock " + id); }
  void showLeaderboards(const std::string& board) override {
    calls.push_back("leaderboards [" + board + "]");
  }
  void showAchievements() override { calls.push_back("achievements"); }

  // The platform's answers to a sign-in or an initialisation.
  void initialised() { send(Event::Initialised); }
  void signInSucceeds() {
    signedInNow = true;
    send(Event::SignInSucceeded);
  }
  void signInFails() { send(Event::SignInFailed); }
  void send(Event e) {
    if (sink) sink(e);
  }
  // The recorded calls since the last take(), then forgotten.
  std::vector<std::string> take() { return std::exchange(calls, {}); }

  std::function<void(Event)> sink;
  platform::ServiceAvailability answer;
  bool package = true, playGames = true, gameCenter = false, signedInNow = false;
  std::vector<std::string> calls;
};

}  // namespace testing_support
