#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/app_controller.h"
#include "app/config.h"
#include "platform/fast_random.h"
#include "root/game.h"
#include "shell/qt/game_service_view.h"
#include "shell/qt/local_game_service.h"
#include "shell/qt/qt_platform.h"
#include "shell/qt/qt_sound.h"
#include "shell/qt/stage_widget.h"

namespace {

struct Options {
  std::string settingsFile;
  bool exitAfterFirstFrame = false;
  std::string playTo;       // for benchmarks: "title", "game" or "pause"
  std::string platformArg;  // Qt's own -platform option, if given
};

Options parseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--settings" && i + 1 < argc)
      o.settingsFile = argv[++i];
    else if (a.rfind("--settings=", 0) == 0)
      o.settingsFile = a.substr(11);
    else if (a == "--exit-after-first-frame")
      o.exitAfterFirstFrame = true;
    else if (a.rfind("--play-to=", 0) == 0)
      o.playTo = a.substr(10);
    else if (a == "-platform" && i + 1 < argc)
      o.platformArg = argv[++i];
  }
  return o;
}

bool envSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// QGuiApplication aborts when its platform plugin cannot reach a display; say why instead.
bool displayAvailable(const Options& o) {
  std::string qpa = o.platformArg;
  if (qpa.empty() && envSet("QT_QPA_PLATFORM")) qpa = std::getenv("QT_QPA_PLATFORM");
  if (qpa.rfind("xcb", 0) == 0) return envSet("DISPLAY");
  if (qpa.rfind("wayland", 0) == 0) return envSet("WAYLAND_DISPLAY");
  if (!qpa.empty()) return true;  // offscreen, minimal, eglfs, vnc...
  return envSet("DISPLAY") || envSet("WAYLAND_DISPLAY");
}

// Taps a shown control the way a player's mouse would, through the window's own input.
bool tapControl(shell::StageWidget& w, app::AppController& game, const std::string& parent,
                const std::string& name) {
  ui::Control* c = game.stage().find(parent.empty() ? name : parent);
  if (c && !parent.empty()) c = c->find(name);
  if (!c || !c->shown()) return false;
  const ui::Rect r = c->stageRect();
  const QPointF at = w.letterbox().toWindow(QPointF(r.x + r.w / 2, r.y + r.h / 2));
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent e(type, at, w.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &e);
  }
  return true;
}

// Benchmarks measure still screens: walk from the title to `target` by taps (closing the
// first-start notice, level 0, past the help window), then stop looking.
std::unique_ptr<QTimer> playTo(shell::StageWidget& w, app::AppController& game,
                               const std::string& target) {
  auto timer = std::make_unique<QTimer>();
  QTimer* poll = timer.get();
  QObject::connect(poll, &QTimer::timeout, &w, [&w, &game, target, poll] {
    const std::string scene = app::SceneFlow::label(game.flow().current);
    bool done = false;
    if (scene == "title") {
      if (!tapControl(w, game, "menuBegin", "btnClose")) {
        done = target == "title";
        if (!done) tapControl(w, game, "", "btnStart");
      }
    } else if (scene == "select") {
      tapControl(w, game, "", "btn0");
    } else if (scene == "count") {
      tapControl(w, game, "helpWindow", "btn0");
    } else if (scene == "game") {
      done = target == "game" || tapControl(w, game, "", "btnStopGame");
    }
    if (done) {
      std::fprintf(stderr, "maze: on the %s\n", target.c_str());
      poll->stop();
    }
  });
  poll->start(250);
  return timer;
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// The sanitized build: Qt WebEngine's own code frees some objects through a base of another
// size, which AddressSanitizer would stop the game for as a share closes.
extern "C" const char* __asan_default_options() {
  return "new_delete_type_mismatch=0";
}
#endif

int main(int argc, char** argv) {
  QElapsedTimer sinceLaunch;
  sinceLaunch.start();
  const Options opts = parseOptions(argc, argv);
  if (!displayAvailable(opts)) {
    std::fprintf(stderr,
                 "maze: no display (set DISPLAY or WAYLAND_DISPLAY, run under xvfb-run, or set "
                 "QT_QPA_PLATFORM=offscreen)\n");
    return 1;
  }

  // No Qt::AA_ShareOpenGLContexts: under X it makes every launch create an OpenGL context (twice
  // the start-up time, 60 MiB more), for the web engine of a share that may never open. The
  // engine, loaded then, draws in software instead (see the web view module).
  QApplication qapp(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("maze"));

  shell::QtPaths paths;
  std::string settingsFile = opts.settingsFile;
  if (settingsFile.empty()) {
    const std::string def = paths.privateDir() + "/settings.ini";
    if (QFileInfo::exists(QString::fromStdString(def))) settingsFile = def;
  }
  std::vector<std::string> errors;
  app::DeploymentSettings settings;
  if (!settingsFile.empty()) settings = app::loadSettingsFile(settingsFile, errors);
  for (const std::string& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
  if (envSet("MAZE_BASE_URL")) settings.productionBaseURL = std::getenv("MAZE_BASE_URL");

  shell::QtClock clock;
  platform::Scheduler scheduler;
  platform::FastRandom random;
  shell::QtSound sound;
  shell::QtHttp http;
  shell::QtBrowser browser;
  shell::QtWebView webView(browser, paths.privateDir() + "/web");
  shell::QtAppInfo appInfo;
  shell::QtTextMeasure textMeasure;
  shell::QtTextInput textInput;
  // MAZE_GAME_SERVICE_SIGNIN=fail makes every sign-in of the local game service fail.
  const bool signInFails = envSet("MAZE_GAME_SERVICE_SIGNIN") &&
                           std::string(std::getenv("MAZE_GAME_SERVICE_SIGNIN")) == "fail";
  shell::LocalGameService gameService(scheduler, paths.privateDir(), signInFails);
  platform::Platform platform{clock,   scheduler, random, sound,       http,      browser,
                              webView, appInfo,   paths,  textMeasure, textInput, gameService};

  gameroot::Game root(platform, settings);
  app::AppController& game = root.app();
  scheduler.advanceTo(clock.monotonicMs());
  game.start();

  shell::StageWidget window(game);
  textInput.window = &window;
  webView.setWindow(&window);
  window.setWindowTitle(QString::fromStdString(game.config().appName));
  // The stage at its own size, or scaled down to fit the screen's height.
  QSize size(static_cast<int>(ui::Stage::kWidth), static_cast<int>(ui::Stage::kHeight));
  if (QScreen* screen = qapp.primaryScreen()) {
    const QSize avail = screen->availableSize() * 0.92;
    if (avail.height() < size.height() || avail.width() < size.width()) {
      size.scale(avail, Qt::KeepAspectRatio);
    }
  }
  window.resize(size);
  // The local game service's leaderboards and achievements open over the game.
  shell::GameServiceView serviceViews(window, gameService, game);
  if (opts.exitAfterFirstFrame) {
    // For start-up measurements.
    window.onFirstPaint = [&sinceLaunch] {
      std::fprintf(stderr, "maze: first frame painted %lld ms after launch\n",
                   static_cast<long long>(sinceLaunch.elapsed()));
      QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    };
  }
  window.show();
  window.startTicking();
  std::unique_ptr<QTimer> driver;
  if (!opts.playTo.empty()) driver = playTo(window, game, opts.playTo);
  return qapp.exec();
}
