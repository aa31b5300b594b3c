#pragma once

#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/app_controller.h"
#include "game/board.h"
#include "game/play.h"
#include "root/game.h"
#include "support/fakes.h"

namespace testing_support {

enum class Swipe { Up, Right, Down, Left };

// The game with fakes at every platform edge, driven like a player would. Tests reach the part
// they need (a component, the play, a scene) through the accessors below.
class TestApp {
 public:
  explicit TestApp(std::string lang = "ja", app::DeploymentSettings settings = {});
  // With a real HTTP client in place of the scripted one (end-to-end tests); `realHttp` must
  // outlive this object.
  TestApp(std::string lang, app::DeploymentSettings settings, platform::Http& realHttp);
  // With a real web view in place of the scripted one (shell tests); `realWebView` must outlive
  // this object.
  TestApp(std::string lang, app::DeploymentSettings settings, platform::WebView& realWebView);
  // With a real text measure (the shell's) in place of the fixed metrics; `realMeasure` must
  // outlive this object.
  TestApp(std::string lang, platform::TextMeasure& realMeasure);
  ~TestApp();

  // Runs the start-up sequence (the logo scene).
  void start();
  // start() and the three seconds of the logo: stands on the title, its day-start friend list
  // answered with no friends and its news badge with no news.
  void startToTitle();

  // Moves time forward in 1 ms steps of the scheduler, with a frame every 16 ms of it.
  void advance(std::int64_t ms);
  // Moves time without frames.
  void advanceTimeOnly(std::int64_t ms);
  void frames(int n);

  // Controls by name, or "parent/child" to pick a child of a named control.
  ui::Control* find(const std::string& path);
  bool visible(const std::string& path);
  std::string text(const std::string& path);
  // A player presses what the screen shows only once it has been seen: tap, touch and press first
  // let the stage's press guard pass (time moves on, with frames). The stage's own touch calls
  // press at once.
  void waitForPresses();
  // Taps the centre of the named control through hit-testing; false if the tap did not reach it.
  bool tap(const std::string& path);
  void touch(int id, ui::Point down, ui::Point up);
  // One pointer, step by step (a list drag): press, move while pressed, release, move with
  // nothing pressed, leave the window.
  void press(ui::Point p) {
    waitForPresses();
    stage().touchBegin(kPointer, p);
  }
  void drag(ui::Point p) { stage().touchMove(kPointer, p); }
  void release(ui::Point p) { stage().touchEnd(kPointer, p); }
  void hover(ui::Point p) { stage().pointerHover(p); }
  void leaveWindow() { stage().pointerLeave(); }
  static constexpr int kPointer = 7;
  void swipe(Swipe dir, double distance = 300);
  void back() { hardKey(app::HardKey::Back); }
  bool hardKey(app::HardKey key) { return controller().onHardKeyDown(key); }
  // The window lost or regained: the platform's deactivation and activation.
  void deactivate() { controller().deactivateHandler(); }
  void activate() { controller().activateHandler(); }
  std::string scene() const { return app::SceneFlow::label(flow().current); }

  // The parts of the game.
  app::AppController& controller() { return game_->app(); }
  const app::AppController& controller() const { return game_->app(); }
  ui::Stage& stage() { return controller().stage(); }
  app::SceneFlow& flow() { return controller().flow(); }
  const app::SceneFlow& flow() const { return controller().flow(); }
  app::UserState& user() { return controller().user(); }
  const app::UserState& user() const { return controller().user(); }
  app::Configuration& config() { return controller().config(); }
  const app::Configuration& config() const { return controller().config(); }
  const app::DeploymentSettings& settings() const { return controller().settings(); }
  app::SoundPlayer& soundPlayer() { return controller().sound(); }
  app::FlickList& flick() { return controller().flick(); }
  const app::FlickList& flick() const { return controller().flick(); }
  app::SavedRecord& record() { return controller().record(); }
  app::History& history() { return controller().history(); }
  app::ServiceClient& service() { return controller().service(); }
  const app::ServiceClient& service() const { return controller().service(); }
  app::Notifications& notifications() { return controller().notifications(); }
  app::Accounts& accounts() { return controller().accounts(); }
  app::Friends& friends() { return controller().friends(); }
  app::Rankings& rankings() { return controller().rankings(); }
  app::Sharing& sharing() { return controller().sharing(); }
  app::GameServiceLink& gameLink() { return controller().gameService(); }
  game::Play& play() { return game_->play(); }
  game::Board& board() { return game_->board(); }
  const game::Board& board() const { return game_->board(); }
  template <class S>
  S& scene() {
    return game_->scene<S>();
  }
  bool ja() const { return controller().ja(); }

  // A fresh game on the same platform (a restart of the app: the files stay), or on `other`,
  // which must outlive this object.
  void restart() { rebuild(platform); }
  void rebuild(platform::Platform& other, app::DeploymentSettings settings = {});
  // The game gone (the app ended) while the fakes stay.
  void end() { game_.reset(); }

  // Scripted service replies. `path` is relative to the base URL ("regist/", "friend/list/");
  // each call ends the oldest pending request to exactly that path and returns false when there
  // is none.
  bool reply(const std::string& path, const std::string& body, int status = 200);
  // A transport failure (no connection).
  bool failRequest(const std::string& path);
  // How many requests to `path` are pending; the form of the oldest one (empty when none).
  int pendingCount(const std::string& path) const;
  std::vector<std::pair<std::string, std::string>> sentForm(const std::string& path) const;
  // A reply envelope: <response><result>…</result><error_msg>…</error_msg><data>…</data>…
  static std::string envelope(const std::string& result, const std::string& data = "",
                              const std::string& errorMsg = "", const std::string& extra = "");
  // One row of a ranking list reply, at a score of 100; `created` only where it is given.
  static std::string rankingRow(int num, const std::string& userID, const std::string& name,
                                int response, const std::string& created = "");

  platform::Scheduler scheduler;
  FakeClock clock{scheduler};
  FakeRandom random;
  FakeSound sound;
  FakeHttp http;
  FakeBrowser browser;
  FakeWebView webView;
  FakeAppInfo appInfo;
  TempPaths paths;
  FakeTextMeasure textMeasure;
  FakeTextInput textInput;
  FakeGameService gameService;
  platform::Http* httpUsed = &http;
  platform::WebView* webViewUsed = &webView;
  platform::TextMeasure* measureUsed = &textMeasure;
  platform::Platform platform{clock,     scheduler,    random,       sound,
                              *httpUsed, browser,      *webViewUsed, appInfo,
                              paths,     *measureUsed, textInput,    gameService};

 private:
  std::unique_ptr<gameroot::Game> game_;
  std::int64_t sinceFrame_ = 0;
};

}  // namespace testing_support

namespace testing_support {

// The direction (0 up, 1 right, 2 down, 3 left) of the first step on the maze's one path from
// the piece's cell to the exit, or -1 when there is no board.
int nextStepTowardsExit(const game::Board& board);

// The play history as the database holds it: (date, time, play) in the order of `no`.
std::vector<std::tuple<std::string, std::string, int>> historyRows(const std::string& dbFile);

// Swipes along the path until the piece lands on the exit; returns the swipes made, or -1 if it
// did not get there within `maxSwipes`.
int solveMaze(TestApp& t, int maxSwipes = 2000);

}  // namespace testing_support
