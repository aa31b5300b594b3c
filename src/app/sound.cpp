#include "app/sound.h"

#include <memory>

#include "app/user_state.h"
#include "platform/platform.h"

namespace app {

void SoundPlayer::createSounds() {
  bgmMain = "BgmMain";
  seTap = "SeTap";
  seDecide = "SeDecide";
}

void SoundPlayer::playBGM(int mode) {
  if (mode == 1) {
    if (bgmChannel != 0 || !user.soundFlag) return;
    // The channel id is known only after play() returns; an end callback compares ids so a
    // stale one from a stopped track cannot restart the music.
    auto token = std::make_shared<int>(0);
    bgmChannel = pf.sound.play(bgmMain, [this, token] {
      if (*token != 0 && *token == bgmChannel) bgmChannelCompleteHandler();
    });
    *token = bgmChannel;
  } else if (mode == 0) {
    if (bgmChannel == 0) return;
    pf.sound.stop(bgmChannel);
    bgmChannel = 0;
  }
}

void SoundPlayer::bgmChannelCompleteHandler() {
  bgmChannel = 0;
  playBGM(1);
}

void SoundPlayer::playSE(const std::string& name) {
  if (!user.soundFlag) return;
  if (seChannel != 0) {
    pf.sound.stop(seChannel);
    seChannel = 0;
  }
  const std::string* asset = nullptr;
  if (name == "Tap")
    asset = &seTap;
  else if (name == "Decide")
    asset = &seDecide;
  if (!asset) return;
  auto token = std::make_shared<int>(0);
  seChannel = pf.sound.play(*asset, [this, token] {
    if (*token != 0 && *token == seChannel) seChannel = 0;
  });
  *token = seChannel;
}

void SoundPlayer::stopAll() {
  playBGM(0);
  if (seChannel != 0) pf.sound.stop(seChannel);
  seChannel = 0;
}

}  // namespace app
