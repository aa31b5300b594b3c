#pragma once

// The platform of the game's page beyond the web_* classes: the clocks and the language, the
// turn around callbacks into the core, and the browser's lack of a game service.
#include <cstdint>
#include <functional>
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

// The page's Http and Sound with a turn of the page around each callback into the core: time
// caught up before, what it changed looked at (painted, saved) after.
class SettlingHttp final : public platform::Http {
 public:
  SettlingHttp(platform::Http& inner, std::function<void()> before, std::function<void()> after)
      : inner_(inner), before_(std::move(before)), after_(std::move(after)) {}
  RequestId post(const std::string& url, const std::string& body,
                 std::function<void(const platform::HttpResult&)> done) override {
    return inner_.post(url, body, [this, done = std::move(done)](const platform::HttpResult& r) {
      before_();
      done(r);
      after_();
    });
  }
  void cancel(RequestId id) override { inner_.cancel(id); }

 private:
  platform::Http& inner_;
  std::function<void()> before_, after_;
};

class SettlingSound final : public platform::Sound {
 public:
  SettlingSound(platform::Sound& inner, std::function<void()> before, std::function<void()> after)
      : inner_(inner), before_(std::move(before)), after_(std::move(after)) {}
  int play(const std::string& asset, std::function<void()> onEnded) override {
    return inner_.play(asset, [this, onEnded = std::move(onEnded)] {
      before_();
      if (onEnded) onEnded();
      after_();
    });
  }
  void stop(int channel) override { inner_.stop(channel); }

 private:
  platform::Sound& inner_;
  std::function<void()> before_, after_;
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
