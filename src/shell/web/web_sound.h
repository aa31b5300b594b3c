#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/sound.h"

namespace web {

// platform::Sound over Web Audio: each asset of assets/sounds ("<key>.wav", served beside the
// page in `baseUrl`) fetched and decoded once, then played from its buffer on a channel of its
// own. Browsers keep audio suspended until the page has had a user gesture: the first touch,
// click or key resumes it, and a sound started before (the title's music) begins then. A sound
// asked for while its asset is still decoding starts once it is decoded; an asset that failed to
// load, or a browser without Web Audio, plays nothing (play() returns 0). onEnded runs once the
// sound has played to its end (never sooner than its length after it began), never after stop().
//
// Wiring: construct before the core starts, so that decoding begins at once; the page must serve
// the sound files (the bundle's folder "sounds/", copied from assets/sounds by the build).
class WebSound : public platform::Sound {
 public:
  static constexpr const char* kAssets[] = {"BgmMain", "SeTap", "SeDecide"};

  explicit WebSound(std::string baseUrl = "sounds/");
  ~WebSound() override;
  WebSound(const WebSound&) = delete;
  WebSound& operator=(const WebSound&) = delete;

  int play(const std::string& asset, std::function<void()> onEnded) override;
  void stop(int channel) override;

  // The browser's audio: none, waiting for the first gesture, running, running with every
  // asset decoded.
  enum class AudioState { none = 0, waitingForGesture = 1, running = 2, ready = 3 };
  static AudioState audioState();
  // Channels started and not yet ended or stopped.
  std::size_t playing() const { return ended_.size(); }

  // Called from the browser's side.
  void onEnded(int channel);
  void onDropped(int channel);

 private:
  bool available_ = false;
  std::map<int, std::function<void()>> ended_;
};

}  // namespace web
