#pragma once

#include <functional>
#include <string>

namespace platform {

// Plays short assets by key ("BgmMain", "SeTap", "SeDecide").
class Sound {
 public:
  virtual ~Sound() = default;
  // Starts `asset` from its beginning on a new channel and returns its id (> 0), or 0 when
  // nothing could be played (no device, unknown asset). `onEnded` runs once when the sound has
  // played to its end; never after stop().
  virtual int play(const std::string& asset, std::function<void()> onEnded) = 0;
  virtual void stop(int channel) = 0;
};

}  // namespace platform
