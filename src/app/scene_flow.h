#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>

#include "app/dialog.h"
#include "app/scene_registry.h"
#include "platform/scheduler.h"
#include "ui/control.h"
#include "ui/stage.h"

namespace app {

struct Configuration;
class Scene;
class ServiceClient;
class Sharing;
class SceneScope;

enum class HardKey { Back, Menu, Search };

// The system error dialog: a message and one button that closes it.
struct SystemErrorDialog : Dialog {
  void init(const std::string& message);
};

// Which scene is shown, moving between scenes, `sceneNo`, the back key and the overlays every
// screen shares (cover, system error dialog, loading indicator).
class SceneFlow {
 public:
  SceneFlow(ui::Stage& stage, const Configuration& config, ServiceClient& service, Sharing& sharing)
      : stage_(stage), config_(config), service_(service), sharing_(sharing) {}
  int sceneNo = 0;  // 0 ordinary screen, 1 title, 2 game in play, 3 countdown running
  SceneId current = SceneId::Logo;

  static const char* label(SceneId id) { return sceneInfo(id).label; }  // "" for the logo
  static bool fromLabel(const std::string& label, SceneId& out);

  // Leaves the current scene (its controls' removal handlers run, then its scope ends), sets the
  // new scene's entry values, builds its layout and runs its entry operation.
  void gotoScene(SceneId id);
  bool gotoScene(const std::string& label);
  void nextScene();
  bool isShown(SceneId id) const { return current == id; }
  // The scope of the scene shown.
  SceneScope& scope();

  // The scenes, one per registry row; whoever builds them installs each before the first
  // gotoScene and keeps it for as long as the flow runs.
  void install(SceneId id, Scene& scene) { scenes_[static_cast<std::size_t>(id)] = &scene; }
  bool installed(SceneId id) const { return scenes_[static_cast<std::size_t>(id)] != nullptr; }
  Scene& scene(SceneId id) { return *scenes_[static_cast<std::size_t>(id)]; }
  template <class S>
  S& scene() {
    return static_cast<S&>(scene(S::kId));
  }

  // The pause menus of the game in play (sceneNo 2) and of the running countdown (sceneNo 3),
  // which the back key and leaving the window open.
  void setPauseMenus(std::function<void()> game, std::function<void()> countdown) {
    gamePause_ = std::move(game);
    countPause_ = std::move(countdown);
  }
  // Opens the pause menu of the play under way, if one is.
  void pausePlay();

  // Back, menu and search keys. Returns true: the platform's default action is suppressed.
  bool onHardKeyDown(HardKey key);

  // Overlays of the current scene.
  ui::Control* coverScreenMC();
  void showCover(bool on);
  void showSystemError(const std::string& message);
  void hideSystemError();
  // An error about the player's data (saved record, play history): shown in the system error
  // dialog like any other, but if the scene is left before the player closed it, the next scene
  // shows it again, since an abandoned play or a leaving screen moves on at once. Never over a
  // game in play: there it waits for the next scene.
  void showDataError(const std::string& message);

  // Loading indicator with its 60-second time-out.
  void dispLoaderMC();
  void deleteLoaderMC(int keepCover = 0);
  void loaderMCTimeOver();
  bool loaderShown() const { return loaderShown_; }

  SystemErrorDialog menuErrorSystem;

  // The shared overlays: the cover with `msgMC`, and `menuErrorSystem`. A scene adds the cover
  // above its content and its own dialogs, then the system error dialog above everything.
  static void addCover(ui::Control& root);
  static void addSystemErrorDialog(ui::Control& root);
  static void addSharedOverlays(ui::Control& root) {
    addCover(root);
    addSystemErrorDialog(root);
  }

 private:
  bool dataErrorOpen();
  ui::Stage& stage_;
  const Configuration& config_;
  ServiceClient& service_;
  Sharing& sharing_;
  std::array<Scene*, kSceneCount> scenes_{};
  std::function<void()> gamePause_;
  std::function<void()> countPause_;
  bool loaderShown_ = false;
  std::string dataError_;          // the last data error, until it is closed
  bool dataErrorWaiting_ = false;  // held back from a game in play
  platform::TimerHandle loaderMCTimer;
};

}  // namespace app
