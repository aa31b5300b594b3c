#pragma once

#include <string>
#include "platform/platform.h"

namespace app {

struct UserState;

// The music track and the two effects, all silent while the sound switch is off.
class SoundPlayer {
 public:
  SoundPlayer(platform::Platform& p, const UserState& u) : pf(p), user(u) {}

  // Asset keys of the three sounds, created once at start-up.
  std::string bgmMain;
  std::string seTap;
  std::string seDecide;
  int bgmChannel = 0;  // 0: none
  int seChannel = 0;

  void createSounds();
  void playBGM(int mode);
  void bgmChannelCompleteHandler();
  void playSE(const std::string& name);
  // Stops the music and the effect channel (the app is closing).
  void stopAll();

 private:
  platform::Platform& pf;
  const UserState& user;
};

}  // namespace app
