#pragma once

// The platform of the game's page: what the browser itself gives (clocks, language, opening an
// address, the in-memory file system), and interim parts that stand in until the page's own
// storage, sound, text fields and measurements are wired (marked below).
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/platform.h"

namespace web {

// performance.now() for the monotonic clock; the browser's time zone for the calendar.
class PageClock final : public platform::Clock {
 public:
  std::int64_t monotonicMs() const override;
  platform::CalendarTime localTime() const override;
};

// The language from the browser (navigator.language: "ja-JP" -> "ja"), read once at start and
// again whenever the browser says it changed.
class PageAppInfo final : public platform::AppInfo {
 public:
  PageAppInfo();
  std::string languageCode() const override { return lang_; }
  std::string osName() const override { return os_; }
  std::string descriptor() const override { return descriptor_; }
  void reload();

 private:
  std::string lang_, os_, descriptor_;
};

// A new tab, without a handle back to this page; http(s) only.
class PageBrowser final : public platform::Browser {
 public:
  void open(const std::string& url) override;
};

// Folders in the wasm module's file system.
class PagePaths final : public platform::Paths {
 public:
  PagePaths();
  std::string privateDir() const override { return "/maze/private"; }
  std::string sharedDir() const override { return "/maze/shared"; }
};

// POST through fetch() to the page's own origin. Replies longer than kMaxReplyBytes and transfers
// past kDeadlineMs end as transport failures.
class PageHttp final : public platform::Http {
 public:
  static constexpr int kDeadlineMs = 30000;
  // Runs after every completion that reached the core, so the page looks at what it changed.
  explicit PageHttp(std::function<void()> afterReply) : afterReply_(std::move(afterReply)) {}
  RequestId post(const std::string& url, const std::string& body,
                 std::function<void(const platform::HttpResult&)> done) override;
  void cancel(RequestId id) override;
  // From the page: the transfer `id` ended.
  void finished(RequestId id, platform::HttpResult result);
  std::size_t pending() const { return pending_.size(); }

 private:
  std::function<void()> afterReply_;
  RequestId next_ = 1;
  std::map<RequestId, std::function<void(const platform::HttpResult&)>> pending_;
};

// ---- Interim: stand-ins until the page's real parts are wired ----

// No sound yet: nothing plays (0), as on a device without audio.
class SilentSound final : public platform::Sound {
 public:
  int play(const std::string&, std::function<void()>) override { return 0; }
  void stop(int) override {}
};

// No embedded page yet: a share's address opens in a new tab, and the share stays until closed.
class TabWebView final : public platform::WebView {
 public:
  explicit TabWebView(platform::Browser& b) : browser_(b) {}
  void create(const platform::WebViewRect&, Events) override {}
  void load(const std::string& url) override { browser_.open(url); }
  void stop() override {}
  void dispose() override {}

 private:
  platform::Browser& browser_;
};

// An estimate of wrapped HTML text until the page measures its own layout: tags dropped, a CJK
// character a full em wide, others about half, lines of 1.4 em. No link is found under a point.
class EstimatedTextMeasure final : public platform::TextMeasure {
 public:
  double htmlHeight(const std::string& html, double width, double fontSize,
                    double lineSpacing = 0) const override;
  std::string anchorAt(const std::string&, double, double, double, double, double) const override {
    return "";
  }
};

// No native text fields yet: the core's focus requests go nowhere.
class NoTextInput final : public platform::TextInput {
 public:
  void focus(std::uint64_t) override {}
};

// No game service in the browser: the package is not supported, so the core never calls it.
class NoGameService final : public platform::GameService {
 public:
  void setEventSink(std::function<void(platform::GameServiceEvent)>) override {}
  platform::ServiceAvailability availability() override { return {false, false}; }
  void showAvailabilityDialog() override {}
  bool packageSupported() override { return false; }
  bool serviceSupported(platform::GameServiceType) override { return false; }
  void initialise(platform::GameServiceType, bool) override {}
  bool signedIn() override { return false; }
  void signIn() override {}
  std::string currentPlayer() override { return ""; }
  void submitScore(const std::string&, std::int32_t) override {}
  void unlockAchievement(const std::string&) override {}
  void showLeaderboards(const std::string&) override {}
  void showAchievements() override {}
};

}  // namespace web
