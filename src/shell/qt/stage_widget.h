#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/qt/renderer.h"
#include "ui/frame_tick.h"

class QLineEdit;
class QValidator;

namespace app {
class AppController;
}

namespace shell {

// What wakes the window: a one-shot at the scheduler's next due time and a steady frame tick that
// runs only while something moves. The window calls these after every turn of the core; the
// source calls back StageWidget::timeDue() and StageWidget::tick(). Tests drive their own.
class WakeSource {
 public:
  virtual ~WakeSource() = default;
  // Monotonic clock milliseconds; none: no timer pending.
  virtual void wakeAt(std::optional<std::int64_t> dueMs) = 0;
  virtual void runFrames(bool on) = 0;
};

// The game window: paints the stage letterboxed, turns mouse, touch and keys into stage input,
// drives the scheduler, and lays native line edits over the shown text inputs.
class StageWidget : public QWidget {
  Q_OBJECT

 public:
  // Touch id of the mouse; arrow-key swipes use their own id so they never end a mouse touch.
  static constexpr int kMouseTouchId = 0;
  static constexpr int kKeyTouchId = 1000;
  // Arrow keys swipe this far from the stage centre: well past a third of the stage width.
  static constexpr double kKeySwipeDistance = 240;
  // One notch of the mouse wheel scrolls a list this far (stage units).
  static constexpr double kWheelStep = 60;

  explicit StageWidget(app::AppController& app, QWidget* parent = nullptr);
  ~StageWidget() override;

  // Starts waking for timers and frames, from Qt timers or from `source` (tests). Until then the
  // window only paints what input changes.
  void startTicking(WakeSource* source = nullptr);
  // One displayed frame: time forward, per-frame callbacks, then whatever changed is painted.
  void tick();
  // The scheduler's next timer is due.
  void timeDue();
  // After any turn of the core: repaint if what is drawn changed, and re-arm the wake-ups.
  void settle();
  // Creates, moves, updates and removes the line edits of the shown text inputs. A field that a
  // cover or dialog lies over has none: its text is drawn in the stage, beneath what covers it,
  // and it takes no typing.
  void syncTextInputs();
  // Focuses the line edit over the control (laying it first if needed) and, on a device with a
  // touch screen, asks for the on-screen keyboard.
  void focusTextInput(std::uint64_t controlUid);
  // Whether the on-screen keyboard is asked for: a touch screen, or MAZE_TOUCH set (tests).
  static bool touchDevice();

  Letterbox letterbox() const { return Letterbox::fit(QSizeF(size())); }
  QLineEdit* textInputFor(std::uint64_t controlUid) const;
  std::size_t textInputCount() const { return inputs_.size(); }
  std::uint64_t pressedUid() const { return shownPressed_; }
  // Times the window woke (timer or frame) and painted; what the idle cost is counted by.
  std::uint64_t wakeups() const { return wakeups_; }
  std::uint64_t paints() const { return paints_; }
  const Renderer& renderer() const { return renderer_; }

  // Runs once, after the first frame has been painted.
  std::function<void()> onFirstPaint;

 protected:
  // Every event of the application, before its receiver sees it: time catches up first.
  bool eventFilter(QObject* watched, QEvent* e) override;
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  struct TextInput {
    std::unique_ptr<QValidator> validator;  // what the edit takes; outlives it
    std::unique_ptr<QLineEdit> edit;
    std::string synced;  // the control text the edit last showed or wrote
  };
  void setActive(bool active);
  void pressAt(int id, QPointF windowPos);
  void moveTo(int id, QPointF windowPos);
  void releaseAt(int id, QPointF windowPos);
  void keySwipe(double dx, double dy);
  std::uint64_t drawnExtra() const;
  void apply(const ui::FrameTick::Turn& turn);
  void syncTextInputs(const std::vector<ui::Control*>& shown);
  void rearm();

  class QtWakeSource;
  app::AppController& app_;
  Renderer renderer_;
  ui::FrameTick frameTick_;
  std::unique_ptr<QtWakeSource> qtWake_;
  WakeSource* wake_ = nullptr;
  bool framesOn_ = false;
  bool redrawNow_ = false;
  std::optional<std::int64_t> armedFor_;
  std::uint64_t wakeups_ = 0;
  std::uint64_t paints_ = 0;
  bool active_ = true;
  bool painted_ = false;
  int pressId_ = -1;                // the touch that drives the pressed look
  std::uint64_t pressedDown_ = 0;   // control it went down on
  std::uint64_t shownPressed_ = 0;  // drawn pressed: the pointer is still over it
  std::map<std::uint64_t, TextInput> inputs_;
  std::uint64_t refocus_ = 0;  // a field that had the focus when a dialog covered it
};

}  // namespace shell
