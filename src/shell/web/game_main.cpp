// The game's page: the real game over the browser's platform, woken only by the page's
// events. The page (game.js) owns the canvas, the animation frames, one timer and the input; it
// calls the exports below and this side asks it for a frame or a wake-up when the core needs
// one, so a still screen costs no frame and no timer.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_controller.h"
#include "app/config.h"
#include "art/stage_renderer.h"
#include "platform/fast_random.h"
#include "root/game.h"
#include "shell/web/canvas_painter.h"
#include "shell/web/canvas_renderer.h"
#include "shell/web/page_platform.h"
#include "shell/web/web_browser.h"
#include "shell/web/web_http.h"
#include "shell/web/web_paths.h"
#include "shell/web/web_sound.h"
#include "shell/web/web_storage.h"
#include "shell/web/web_text_input.h"
#include "storage/user_record.h"
#include "ui/control.h"
#include "ui/frame_tick.h"
#include "ui/letterbox.h"

// clang-format off
EM_JS(void, maze_js_want_frame, (), { mazePage.wantFrame(); });
EM_JS(void, maze_js_wake_in, (double ms), { mazePage.wakeIn(ms); });
EM_JS(void, maze_js_painted, (), { mazePage.painted(); });
EM_JS(char*, maze_js_origin, (), {
  var s = location.origin + '/';
  var n = lengthBytesUTF8(s) + 1, p = _malloc(n);
  stringToUTF8(s, p, n);
  return p;
});
// clang-format on

namespace {

// Touch id of the one finger (or mouse button, or pen) the game follows; arrow-key swipes use
// their own so they never end it.
constexpr int kPointerTouchId = 0;
constexpr int kKeyTouchId = 1000;
// Arrow keys swipe this far from the stage centre: well past a third of the stage width.
constexpr double kKeySwipeDistance = 240;
// Damaged rectangles painted one by one; more are painted as the one around them.
constexpr std::size_t kMaxDamageRects = 4;
// Outside the letterboxed stage, as on the desktop.
constexpr ui::Color kBarColor{0x10, 0x13, 0x1C};

std::string origin() {
  char* p = maze_js_origin();
  std::string s = p ? p : "";
  std::free(p);
  return s;
}

// The platform's text input for the core, passed on to the page's fields once they exist.
class FieldsTextInput final : public platform::TextInput {
 public:
  void focus(std::uint64_t controlUid) override {
    if (fields) fields->focus(controlUid);
  }
  std::unique_ptr<web::WebTextInput> fields;
};

class WebGame {
 public:
  enum class Input { Down = 0, Move = 1, Up = 2, Cancel = 3, Leave = 4 };
  enum class Key { Up = 0, Right = 1, Down = 2, Left = 3, Back = 4 };

  WebGame(double width, double height, double dpr)
      : http_(
            webHttp_, [this] { catchUp(); }, [this] { settle(); }),
        sound_(
            webSound_, [this] { catchUp(); }, [this] { settle(); }),
        pf_{clock_,   scheduler_, random_, sound_,       http_,      browser_,
            webView_, appInfo_,   paths_,  textMeasure_, textInput_, gameService_},
        root_(pf_, settings()),
        tick_(scheduler_, root_.app().stage()) {
    textInput_.fields = std::make_unique<web::WebTextInput>(root_.app().stage(), "fields");
    resize(width, height, dpr);
    root_.app().stage().onRedrawRequest = [this] { paintSoon(); };
    // The core starts once both folders are back from the browser's storage.
    for (web::WebStorage* st : {&privateStore_, &sharedStore_}) {
      st->setFlushFailed([this](const std::string&) {
        catchUp();
        root_.app().flow().showDataError(storage::getSharedObjectErrorMsg(appInfo_.languageCode()));
        settle();
      });
      st->load([this](web::WebStorage::LoadResult, const std::string&) {
        if (++loaded_ == 2) begin();
      });
    }
  }

  // Device pixels of the canvas, `dpr` of them to a CSS pixel.
  void resize(double width, double height, double dpr) {
    width_ = width > 0 ? width : 0;
    height_ = height > 0 ? height : 0;
    const ui::Letterbox before = lb_;
    lb_ = ui::Letterbox::fit(width_, height_);
    // A finger down across a new fit would read its two ends in two different stages (a still
    // finger across a turn would swipe): the touch is cancelled, and the rest of it ignored.
    if (touching_ && (lb_.scale != before.scale || lb_.offsetX != before.offsetX ||
                      lb_.offsetY != before.offsetY)) {
      catchUp();
      touching_ = false;
      pressedDown_ = pressed_ = 0;
      root_.app().stage().touchCancel(kPointerTouchId);
      settle();
    }
    if (!(dpr > 0)) dpr = 1;
    // The fields' layer has the canvas's box in CSS pixels.
    textInput_.fields->setLayout(lb_.scale / dpr, lb_.offsetX / dpr, lb_.offsetY / dpr);
    if (started_) textInput_.fields->sync(tick_.shownTextInputs());
    fullPaint_ = true;
    paintSoon();
  }

  // An animation frame: frame callbacks only while something drives them, then the paint.
  void frame() {
    frameWanted_ = false;
    ++frames_;
    const bool drive = scheduler_.needsFrames();
    apply(tick_.wake(clock_.monotonicMs(), drive, extra()));
    if (paintPending_) paint();
    rearm();
  }

  // The page's one timer: the scheduler's earliest timer is due.
  void timeDue() {
    ++timerWakes_;
    armedFor_.reset();
    apply(tick_.wake(clock_.monotonicMs(), false, extra()));
  }

  void input(Input kind, double x, double y) {
    if (kind == Input::Down) touching_ = true;
    // The rest of a touch that a new fit cancelled.
    else if (kind != Input::Leave && !touching_)
      return;
    if (kind == Input::Up || kind == Input::Cancel) touching_ = false;
    catchUp();
    const ui::Point p = lb_.toStage({x, y});
    ui::Stage& s = root_.app().stage();
    switch (kind) {
      case Input::Down:
        pressedDown_ = pressed_ = 0;
        if (ui::Control* hit = s.pressTarget(p)) pressedDown_ = pressed_ = hit->uid();
        s.touchBegin(kPointerTouchId, p);
        break;
      case Input::Move: {
        ui::Control* hit = s.hitTest(p);
        pressed_ = hit && hit->uid() == pressedDown_ ? pressedDown_ : 0;
        s.touchMove(kPointerTouchId, p);
        // A press that became a list drag no longer shows its button pushed in.
        if (!s.tapPending(kPointerTouchId)) pressed_ = 0;
        break;
      }
      case Input::Up:
        pressedDown_ = pressed_ = 0;
        s.touchEnd(kPointerTouchId, p);
        break;
      case Input::Cancel:
        pressedDown_ = pressed_ = 0;
        s.touchCancel(kPointerTouchId);
        break;
      case Input::Leave:
        s.pointerLeave();
        break;
    }
    settle();
  }

  void key(Key k) {
    catchUp();
    const double d = kKeySwipeDistance;
    switch (k) {
      case Key::Up:
        keySwipe(0, -d);
        break;
      case Key::Right:
        keySwipe(d, 0);
        break;
      case Key::Down:
        keySwipe(0, d);
        break;
      case Key::Left:
        keySwipe(-d, 0);
        break;
      case Key::Back:
        root_.app().onHardKeyDown(app::HardKey::Back);
        break;
    }
    settle();
  }

  void setActive(bool active) {
    if (active == active_) return;
    catchUp();
    active_ = active;
    if (active)
      root_.app().activateHandler();
    else
      root_.app().deactivateHandler();
    settle();
  }

  // A turn of the core the page's own parts made (a field's text typed).
  void changed() { settle(); }

  void languageChanged() {
    appInfo_.reload();
    fullPaint_ = true;
    paintSoon();
  }

  bool started() const { return started_; }
  // A button drawn pushed in under the finger.
  bool pressing() const { return pressed_ != 0; }
  // A save is on its way to the browser's storage and not yet durable.
  bool saving() const { return privateStore_.writing() || sharedStore_.writing(); }
  app::AppController& app() { return root_.app(); }
  game::Board& board() { return root_.board(); }
  const ui::Letterbox& letterbox() const { return lb_; }
  std::uint64_t frames() const { return frames_; }
  std::uint64_t timerWakes() const { return timerWakes_; }
  std::uint64_t paints() const { return paints_; }
  bool frameWanted() const { return frameWanted_; }
  std::optional<std::int64_t> armedFor() const { return armedFor_; }

 private:
  static app::DeploymentSettings settings() {
    app::DeploymentSettings s;
    // The page is served by the game's own service: its requests go back where it came from.
    s.productionBaseURL = origin();
    return s;
  }

  void begin() {
    started_ = true;
    catchUp();
    root_.app().start();
    settle();
  }

  // Time catches up before any event reaches the core: what the event starts is timed from now.
  void catchUp() { scheduler_.advanceTo(clock_.monotonicMs()); }

  void keySwipe(double dx, double dy) {
    const ui::Point c{ui::Stage::kWidth / 2, ui::Stage::kHeight / 2};
    root_.app().stage().touchBegin(kKeyTouchId, c);
    root_.app().stage().touchEnd(kKeyTouchId, {c.x + dx, c.y + dy});
  }

  // What the shell draws beyond the tree: the pressed look and the canvas size.
  std::uint64_t extra() const {
    return pressed_ ^ (std::uint64_t(width_) << 40) ^ (std::uint64_t(height_) << 20);
  }

  // After any turn of the core the page did not start by a frame.
  void settle() { apply(tick_.look(extra())); }

  void apply(const ui::FrameTick::Turn& turn) {
    if (turn.textInputs) textInput_.fields->sync(*turn.textInputs);
    if (!turn.damage.none()) {
      if (turn.damage.full)
        fullPaint_ = true;
      else
        damage_.insert(damage_.end(), turn.damage.rects.begin(), turn.damage.rects.end());
      paintSoon();
    }
    // Whatever the turn saved goes to the browser's storage (nothing when no file changed).
    if (started_) {
      privateStore_.flush();
      sharedStore_.flush();
    }
    rearm();
  }

  void paintSoon() {
    paintPending_ = true;
    wantFrame();
  }

  void wantFrame() {
    if (frameWanted_) return;
    frameWanted_ = true;
    maze_js_want_frame();
  }

  void rearm() {
    const std::optional<std::int64_t> due = tick_.nextDue();
    if (due != armedFor_) {
      armedFor_ = due;
      maze_js_wake_in(due ? static_cast<double>(*due - clock_.monotonicMs()) : -1.0);
    }
    // Art that moves by itself (the loader) needs every frame painted, the tree changed or not.
    if (renderer_.animating()) paintPending_ = true;
    if (scheduler_.needsFrames() || paintPending_) wantFrame();
  }

  // The whole canvas after a change of screen or size (the bars, then the stage), else only the
  // stage's damaged rectangles, each drawn whole within its clip.
  void paint() {
    art::RenderState rs;
    rs.timeMs = clock_.monotonicMs();
    rs.pressedUid = pressed_;
    rs.ja = root_.app().ja();
    rs.hasNativeField = [this](std::uint64_t uid) { return textInput_.fields->hasField(uid); };
    const double w = ui::Stage::kWidth * lb_.scale, h = ui::Stage::kHeight * lb_.scale;
    // Art that moves by itself is redrawn whole, wherever it is.
    if (fullPaint_ || renderer_.animating()) {
      painter_.begin(static_cast<int>(width_), static_cast<int>(height_), kBarColor);
      painter_.save();
      painter_.translate(lb_.offsetX, lb_.offsetY);
      painter_.clipRect({0, 0, w, h});
      renderer_.paint(painter_, root_.app().stage(), lb_.scale, rs);
      painter_.restore();
    } else {
      // Many rectangles (a list's rows, each at its old and new place) are drawn as the one
      // rectangle around them: each rectangle is a walk of the whole tree.
      if (damage_.size() > kMaxDamageRects) {
        ui::Rect u = damage_.front();
        for (const ui::Rect& r : damage_) {
          const double x1 = std::max(u.x + u.w, r.x + r.w), y1 = std::max(u.y + u.h, r.y + r.h);
          u.x = std::min(u.x, r.x);
          u.y = std::min(u.y, r.y);
          u.w = x1 - u.x;
          u.h = y1 - u.y;
        }
        damage_.assign(1, u);
      }
      for (const ui::Rect& r : damage_) {
        // Whole device pixels, a pixel more on each side for edges that round outwards, within
        // the stage.
        const double x0 = std::max(0.0, std::floor(r.x * lb_.scale) - 1);
        const double y0 = std::max(0.0, std::floor(r.y * lb_.scale) - 1);
        const double x1 = std::min(w, std::ceil((r.x + r.w) * lb_.scale) + 1);
        const double y1 = std::min(h, std::ceil((r.y + r.h) * lb_.scale) + 1);
        if (x1 <= x0 || y1 <= y0) continue;
        const ui::Rect where{x0, y0, x1 - x0, y1 - y0};
        painter_.save();
        painter_.translate(lb_.offsetX, lb_.offsetY);
        painter_.clipRect(where);
        renderer_.paint(painter_, root_.app().stage(), lb_.scale, rs, &where);
        painter_.restore();
      }
    }
    renderer_.endFrame(painter_, width_, height_);
    painter_.flush();
    paintPending_ = false;
    fullPaint_ = false;
    damage_.clear();
    root_.app().stage().painted();
    ++paints_;
    maze_js_painted();
  }

  web::PageClock clock_;
  platform::Scheduler scheduler_;
  platform::FastRandom random_;
  web::WebPaths paths_;
  web::WebStorage privateStore_{web::WebPaths::kPrivate, "private"};
  web::WebStorage sharedStore_{web::WebPaths::kShared, "shared"};
  web::WebSound webSound_;
  web::WebHttp webHttp_;
  web::SettlingHttp http_;
  web::SettlingSound sound_;
  web::WebBrowser browser_;
  web::WebWebView webView_;
  web::PageAppInfo appInfo_;
  // The fields need the stage, which the app owns: made right after it.
  FieldsTextInput textInput_;
  web::CanvasMetrics metrics_;
  web::CanvasTextMeasure textMeasure_{metrics_};
  web::NoGameService gameService_;
  platform::Platform pf_;
  gameroot::Game root_;
  ui::FrameTick tick_;
  web::CanvasPainter painter_{"stage", metrics_};
  web::CanvasRenderer renderer_;
  std::vector<ui::Rect> damage_;  // stage rectangles to paint, unless the whole is

  double width_ = 0, height_ = 0;
  ui::Letterbox lb_;
  int loaded_ = 0;
  bool started_ = false;
  bool active_ = true;
  bool frameWanted_ = false;
  bool paintPending_ = false;
  bool fullPaint_ = true;
  std::optional<std::int64_t> armedFor_;
  std::uint64_t pressedDown_ = 0, pressed_ = 0;
  bool touching_ = false;  // the page's finger is down on the stage
  std::uint64_t frames_ = 0, timerWakes_ = 0, paints_ = 0;
};

std::unique_ptr<WebGame>& current() {
  static std::unique_ptr<WebGame> g;
  return g;
}

// Valid until the next call of an export that returns text.
const char* keep(std::string s) {
  static std::string kept;
  kept = std::move(s);
  return kept.c_str();
}

std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (const unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

}  // namespace

extern "C" {

// The canvas's size in device pixels, at start and after every resize or rotation.
EMSCRIPTEN_KEEPALIVE void maze_web_start(double width, double height, double dpr) {
  if (!current()) current() = std::make_unique<WebGame>(width, height, dpr);
}
EMSCRIPTEN_KEEPALIVE void maze_web_resize(double width, double height, double dpr) {
  if (current()) current()->resize(width, height, dpr);
}
// After the page's own parts reached the core (a field's text typed): look at what changed.
EMSCRIPTEN_KEEPALIVE void maze_web_changed() {
  if (current() && current()->started()) current()->changed();
}
EMSCRIPTEN_KEEPALIVE void maze_web_frame() {
  if (current()) current()->frame();
}
EMSCRIPTEN_KEEPALIVE void maze_web_time_due() {
  if (current()) current()->timeDue();
}
// `kind` a WebGame::Input; canvas device pixels.
EMSCRIPTEN_KEEPALIVE void maze_web_input(int kind, double x, double y) {
  if (current() && kind >= 0 && kind <= 4)
    current()->input(static_cast<WebGame::Input>(kind), x, y);
}
// `key` a WebGame::Key: arrows, and the back key (Escape, the back gesture).
EMSCRIPTEN_KEEPALIVE void maze_web_key(int key) {
  if (current() && key >= 0 && key <= 4) current()->key(static_cast<WebGame::Key>(key));
}
EMSCRIPTEN_KEEPALIVE void maze_web_active(int active) {
  if (current()) current()->setActive(active != 0);
}
EMSCRIPTEN_KEEPALIVE void maze_web_language_changed() {
  if (current()) current()->languageChanged();
}
// Whether the back gesture should stay in the page: anywhere but the title, where the next back
// leaves it, as a phone's back leaves the app from its first screen.
EMSCRIPTEN_KEEPALIVE int maze_web_keeps_back() {
  if (!current() || !current()->started()) return 0;
  return current()->app().flow().sceneNo != 1;
}

// What the page shows, as JSON, for the page's own tests and benchmarks; reads only.
EMSCRIPTEN_KEEPALIVE const char* maze_web_probe() {
  if (!current() || !current()->started()) return "null";
  WebGame& g = *current();
  app::AppController& a = g.app();
  // The press guard is measured on the scheduler's time, which a still screen does not move:
  // brought to now where that fires no timer, so the answer is what a press now would meet.
  const std::int64_t now = a.platform().clock.monotonicMs();
  const std::optional<std::int64_t> due = a.scheduler().nextDue();
  if (!due || *due > now) a.scheduler().advanceTo(now);
  std::string j = "{\"scene\":" + jsonString(app::SceneFlow::label(a.flow().current));
  j += ",\"frames\":" + std::to_string(g.frames());
  j += ",\"timerWakes\":" + std::to_string(g.timerWakes());
  j += ",\"paints\":" + std::to_string(g.paints());
  j += ",\"frameWanted\":" + std::string(g.frameWanted() ? "true" : "false");
  j += ",\"timerArmed\":" + std::string(g.armedFor() ? "true" : "false");
  j += ",\"saving\":" + std::string(g.saving() ? "true" : "false");
  j += ",\"guarding\":" + std::string(a.stage().guarding() ? "true" : "false");
  j += ",\"pressed\":" + std::string(g.pressing() ? "true" : "false");
  j += ",\"lang\":" + jsonString(a.platform().appInfo.languageCode());
  const ui::Letterbox& lb = g.letterbox();
  j += ",\"letterbox\":[" + num(lb.scale) + "," + num(lb.offsetX) + "," + num(lb.offsetY) + "]";
  if (g.board().player) {
    j += ",\"piece\":[" + std::to_string(g.board().player->posX) + "," +
         std::to_string(g.board().player->posY) + "," + std::to_string(g.board().player->moveFlag) +
         "]";
  }
  if (a.flow().current == app::SceneId::Game) {
    j += ",\"maze\":[";
    for (std::size_t r = 0; r < g.board().mazeArray.size(); ++r) {
      std::string row;
      for (int cell : g.board().mazeArray[r]) row += cell ? '1' : '0';
      j += (r ? "," : "") + jsonString(row);
    }
    j += "]";
  }
  return keep(j + "}");
}

// One control by its path ("menuBegin/btnClose"), where it stands in canvas device pixels.
EMSCRIPTEN_KEEPALIVE const char* maze_web_control(const char* path) {
  if (!current() || !current()->started() || !path) return "null";
  app::AppController& a = current()->app();
  const std::string p = path;
  const std::size_t slash = p.find('/');
  ui::Control* c = a.stage().find(p.substr(0, slash));
  if (c && slash != std::string::npos) c = c->find(p.substr(slash + 1));
  if (!c) return "null";
  const ui::Rect r = c->stageRect();
  const ui::Letterbox& lb = current()->letterbox();
  const ui::Point tl = lb.toWindow({r.x, r.y});
  std::string j = "{\"shown\":" + std::string(c->shown() ? "true" : "false");
  j += ",\"x\":" + num(tl.x) + ",\"y\":" + num(tl.y) + ",\"w\":" + num(r.w * lb.scale) +
       ",\"h\":" + num(r.h * lb.scale);
  j += ",\"state\":" + std::to_string(c->state) + ",\"text\":" + jsonString(c->text);
  return keep(j + "}");
}

}  // extern "C"

int main() {
  // The page starts the game once it knows the canvas's size (maze_web_start).
  return 0;
}
