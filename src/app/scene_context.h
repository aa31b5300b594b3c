#pragma once

#include <string>

#include "app/config.h"
#include "app/scene_flow.h"
#include "app/sound.h"
#include "app/user_state.h"
#include "platform/platform.h"
#include "ui/stage.h"

namespace app {

// What a scene uses of the app beyond its own controls and the components it calls: the scene
// flow (with the scope of the scene shown), the stage, the sound, the platform, the deployment's
// configuration and the player's state. Every scene is built on it and on the components its
// `Parts` name (built by the root, src/root); none reaches the controller.
struct SceneContext {
  SceneFlow& flow;
  ui::Stage& stage;
  SoundPlayer& sound;
  platform::Platform& pf;
  const Configuration& config;
  UserState& user;

  // Language rule: "ja" gives Japanese, every other code English.
  bool ja() const { return pf.appInfo.languageCode() == "ja"; }
  std::string tr(const std::string& jaText, const std::string& enText) const {
    return ja() ? jaText : enText;
  }
  std::string levelName(int level) const { return config.levelName(level, ja()); }
};

}  // namespace app
