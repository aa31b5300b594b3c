#include "shell/qt/stage_widget.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputDevice>
#include <QInputMethod>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QTouchEvent>
#include <QValidator>
#include <QWheelEvent>
#include <algorithm>
#include <limits>
#include <set>

#include "app/app_controller.h"
#include "shell/qt/qt_painter.h"

namespace shell {

namespace {

constexpr int kFrameMs = 16;

QString qs(const std::string& s) {
  return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// What a field takes: at most its maximum of characters (code points, as the core's counters and
// the service count them; QLineEdit's own maximum counts UTF-16 units, an emoji twice), digits
// only where asked. A change beyond is refused whole, as typing past a full field is.
class FieldValidator : public QValidator {
 public:
  using QValidator::QValidator;
  int maxChars = 0;
  bool digitsOnly = false;
  State validate(QString& input, int&) const override {
    if (digitsOnly) {
      for (QChar ch : input)
        if (ch < u'0' || ch > u'9') return Invalid;
    }
    if (maxChars > 0) {
      qsizetype chars = 0;
      for (qsizetype i = 0; i < input.size(); ++i) chars += !input[i].isLowSurrogate();
      if (chars > maxChars) return Invalid;
    }
    return Acceptable;
  }
};

ui::Control* findUid(ui::Stage& s, std::uint64_t uid) {
  if (ui::Control* c = s.top().findUid(uid)) return c;
  if (ui::Control* c = s.overlay().findUid(uid)) return c;
  return s.scene().findUid(uid);
}

}  // namespace

// Qt timers: a precise one-shot for the next due timer, a 60 Hz tick while frames are wanted.
class StageWidget::QtWakeSource : public WakeSource {
 public:
  explicit QtWakeSource(StageWidget& w) : w_(w) {
    timeTimer_.setTimerType(Qt::PreciseTimer);
    timeTimer_.setSingleShot(true);
    QObject::connect(&timeTimer_, &QTimer::timeout, &w_, &StageWidget::timeDue);
    frameTimer_.setTimerType(Qt::PreciseTimer);
    frameTimer_.setInterval(kFrameMs);
    QObject::connect(&frameTimer_, &QTimer::timeout, &w_, &StageWidget::tick);
  }
  void wakeAt(std::optional<std::int64_t> dueMs) override {
    if (!dueMs) {
      timeTimer_.stop();
      return;
    }
    const std::int64_t wait = *dueMs - w_.app_.pf.clock.monotonicMs();
    timeTimer_.start(int(std::clamp<std::int64_t>(wait, 0, std::numeric_limits<int>::max())));
  }
  void runFrames(bool on) override {
    if (on == frameTimer_.isActive()) return;
    if (on)
      frameTimer_.start();
    else
      frameTimer_.stop();
  }

 private:
  StageWidget& w_;
  QTimer timeTimer_;
  QTimer frameTimer_;
};

StageWidget::StageWidget(app::AppController& app, QWidget* parent)
    : QWidget(parent), app_(app), frameTick_(app.scheduler(), app.stageMC) {
  setAttribute(Qt::WA_AcceptTouchEvents);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(false);  // a throw is measured before the release: hovering wakes nothing
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState s) { setActive(s == Qt::ApplicationActive); });
  // The scheduler moves only when the window wakes, and a still screen does not wake; an event
  // (a tap, a reply, a page's new address) must not start its timers from the time the screen
  // went still. Catching up here fires what came due meanwhile, before the event is handled.
  QCoreApplication::instance()->installEventFilter(this);
  // Replies, sound ends and other callbacks reach the core outside this widget's handlers: look
  // at the stage each time the event loop is about to sleep.
  if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance()) {
    connect(d, &QAbstractEventDispatcher::aboutToBlock, this, &StageWidget::settle);
  }
  // A list dragged by the pointer asks for its change to be painted at once, not at the next
  // frame: the turn that asked paints synchronously.
  app_.stageMC.onRedrawRequest = [this] { redrawNow_ = true; };
}

StageWidget::~StageWidget() {
  QCoreApplication::instance()->removeEventFilter(this);
  app_.stageMC.onRedrawRequest = nullptr;
  inputs_.clear();
}

bool StageWidget::eventFilter(QObject* watched, QEvent* e) {
  app_.scheduler().advanceTo(app_.pf.clock.monotonicMs());
  return QWidget::eventFilter(watched, e);
}

void StageWidget::startTicking(WakeSource* source) {
  if (!source) {
    if (!qtWake_) qtWake_ = std::make_unique<QtWakeSource>(*this);
    source = qtWake_.get();
  }
  wake_ = source;
  armedFor_.reset();
  framesOn_ = false;
  wake_->wakeAt(std::nullopt);
  wake_->runFrames(false);
  settle();
}

void StageWidget::timeDue() {
  ++wakeups_;
  armedFor_.reset();  // the one-shot is spent
  apply(frameTick_.wake(app_.pf.clock.monotonicMs(), false, drawnExtra()));
}

void StageWidget::tick() {
  ++wakeups_;
  apply(frameTick_.wake(app_.pf.clock.monotonicMs(), true, drawnExtra()));
  // Art that moves by itself needs this frame painted even if the tree stayed.
  if (renderer_.animating()) update();
}

void StageWidget::settle() {
  apply(frameTick_.look(drawnExtra()));
}

std::uint64_t StageWidget::drawnExtra() const {
  // The pressed look and the window size are drawn too.
  return shownPressed_ ^ (std::uint64_t(std::max(0, width())) << 40) ^
         (std::uint64_t(std::max(0, height())) << 20);
}

void StageWidget::apply(const ui::FrameTick::Turn& turn) {
  if (turn.textInputs) syncTextInputs(*turn.textInputs);
  if (!turn.damage.none()) {
    const QRegion region = damageRegion(turn.damage, letterbox(), size());
    if (redrawNow_)
      repaint(region);
    else
      update(region);
  }
  redrawNow_ = false;
  rearm();
}

void StageWidget::rearm() {
  if (!wake_) return;
  const std::optional<std::int64_t> due = frameTick_.nextDue();
  if (due != armedFor_) {
    armedFor_ = due;
    wake_->wakeAt(due);
  }
  const bool frames = frameTick_.needsFrames() || renderer_.animating();
  if (frames != framesOn_) {
    framesOn_ = frames;
    wake_->runFrames(frames);
  }
}

void StageWidget::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  if (active)
    app_.activateHandler();
  else
    app_.deactivateHandler();
  settle();
}

bool StageWidget::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::WindowActivate:
      setActive(true);
      break;
    case QEvent::WindowDeactivate:
      setActive(false);
      break;
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
      auto* te = static_cast<QTouchEvent*>(e);
      for (const QEventPoint& pt : te->points()) {
        switch (pt.state()) {
          case QEventPoint::Pressed:
            pressAt(pt.id(), pt.position());
            break;
          case QEventPoint::Updated:
            moveTo(pt.id(), pt.position());
            break;
          case QEventPoint::Released:
            releaseAt(pt.id(), pt.position());
            break;
          default:
            break;
        }
      }
      e->accept();
      return true;
    }
    case QEvent::TouchCancel: {
      auto* te = static_cast<QTouchEvent*>(e);
      for (const QEventPoint& pt : te->points()) app_.stageMC.touchCancel(pt.id());
      pressId_ = -1;
      pressedDown_ = shownPressed_ = 0;
      settle();
      e->accept();
      return true;
    }
    default:
      break;
  }
  return QWidget::event(e);
}

void StageWidget::pressAt(int id, QPointF windowPos) {
  const QPointF sp = letterbox().toStage(windowPos);
  const ui::Point p{sp.x(), sp.y()};
  if (pressId_ < 0) {
    ui::Control* hit = app_.stageMC.pressTarget(p);
    pressId_ = id;
    pressedDown_ = shownPressed_ = hit ? hit->uid() : 0;
  }
  app_.stageMC.touchBegin(id, p);
  settle();
}

void StageWidget::moveTo(int id, QPointF windowPos) {
  const QPointF sp = letterbox().toStage(windowPos);
  const ui::Point p{sp.x(), sp.y()};
  if (id == pressId_) {
    ui::Control* hit = app_.stageMC.hitTest(p);
    shownPressed_ = hit && hit->uid() == pressedDown_ ? pressedDown_ : 0;
  }
  app_.stageMC.touchMove(id, p);
  // A press that became a list drag no longer shows its button pushed in.
  if (id == pressId_ && !app_.stageMC.tapPending(id)) shownPressed_ = 0;
  settle();
}

void StageWidget::releaseAt(int id, QPointF windowPos) {
  const QPointF sp = letterbox().toStage(windowPos);
  if (id == pressId_) {
    pressId_ = -1;
    pressedDown_ = shownPressed_ = 0;
  }
  app_.stageMC.touchEnd(id, {sp.x(), sp.y()});
  settle();
}

// Mouse events that Qt made up from touches are already handled as touches.
void StageWidget::mousePressEvent(QMouseEvent* e) {
  if (e->source() != Qt::MouseEventNotSynthesized || e->button() != Qt::LeftButton) return;
  pressAt(kMouseTouchId, e->position());
}

void StageWidget::mouseMoveEvent(QMouseEvent* e) {
  if (e->source() != Qt::MouseEventNotSynthesized) return;
  if (!(e->buttons() & Qt::LeftButton)) {
    // Only the pointer's position changes: nothing to look at or paint.
    const QPointF sp = letterbox().toStage(e->position());
    app_.stageMC.pointerHover({sp.x(), sp.y()});
    return;
  }
  moveTo(kMouseTouchId, e->position());
}

void StageWidget::wheelEvent(QWheelEvent* e) {
  const QPointF sp = letterbox().toStage(e->position());
  // Touchpads report pixels; wheels report eighths of a degree, 120 to a notch.
  const double dy = !e->pixelDelta().isNull() ? e->pixelDelta().y() / letterbox().scale
                                              : e->angleDelta().y() / 120.0 * kWheelStep;
  if (dy != 0 && app_.stageMC.wheel({sp.x(), sp.y()}, dy)) settle();
  e->accept();
}

void StageWidget::leaveEvent(QEvent* e) {
  app_.stageMC.pointerLeave();
  settle();
  QWidget::leaveEvent(e);
}

void StageWidget::mouseReleaseEvent(QMouseEvent* e) {
  if (e->source() != Qt::MouseEventNotSynthesized || e->button() != Qt::LeftButton) return;
  releaseAt(kMouseTouchId, e->position());
}

void StageWidget::keySwipe(double dx, double dy) {
  const ui::Point c{ui::Stage::kWidth / 2, ui::Stage::kHeight / 2};
  app_.stageMC.touchBegin(kKeyTouchId, c);
  app_.stageMC.touchEnd(kKeyTouchId, {c.x + dx, c.y + dy});
}

void StageWidget::keyPressEvent(QKeyEvent* e) {
  const double d = kKeySwipeDistance;
  switch (e->key()) {
    case Qt::Key_Left:
      if (!e->isAutoRepeat()) keySwipe(-d, 0);
      break;
    case Qt::Key_Right:
      if (!e->isAutoRepeat()) keySwipe(d, 0);
      break;
    case Qt::Key_Up:
      if (!e->isAutoRepeat()) keySwipe(0, -d);
      break;
    case Qt::Key_Down:
      if (!e->isAutoRepeat()) keySwipe(0, d);
      break;
    case Qt::Key_Escape:
    case Qt::Key_Back:
      app_.onHardKeyDown(app::HardKey::Back);
      break;
    default:
      QWidget::keyPressEvent(e);
      return;
  }
  e->accept();
  settle();
}

void StageWidget::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  const Letterbox lb = letterbox();
  paintBars(p, size(), lb);
  p.setClipRect(lb.toWindow(QRectF(0, 0, ui::Stage::kWidth, ui::Stage::kHeight)));
  p.translate(lb.offset);
  p.scale(lb.scale, lb.scale);
  RenderState rs;
  rs.timeMs = app_.pf.clock.monotonicMs();
  rs.pressedUid = shownPressed_;
  rs.ja = app_.ja();
  rs.hasNativeField = [this](std::uint64_t uid) { return inputs_.count(uid) != 0; };
  renderer_.paint(p, app_.stageMC, rs, e->region());
  p.end();
  app_.stageMC.painted();
  ++paints_;
  rearm();  // art that moves by itself may have come or gone
  if (!painted_) {
    painted_ = true;
    if (onFirstPaint) onFirstPaint();
  }
}

void StageWidget::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  syncTextInputs();
}

QLineEdit* StageWidget::textInputFor(std::uint64_t controlUid) const {
  auto it = inputs_.find(controlUid);
  return it == inputs_.end() ? nullptr : it->second.edit.get();
}

void StageWidget::syncTextInputs() {
  syncTextInputs(frameTick_.shownTextInputs());
}

void StageWidget::syncTextInputs(const std::vector<ui::Control*>& shown) {
  std::set<std::uint64_t> live;
  const Letterbox lb = letterbox();
  for (ui::Control* c : shown) {
    const std::uint64_t uid = c->uid();
    live.insert(uid);
    TextInput& in = inputs_[uid];
    if (!in.edit) {
      in.edit = std::make_unique<QLineEdit>(this);
      in.edit->setFrame(false);
      in.validator = std::make_unique<FieldValidator>();
      in.edit->setValidator(in.validator.get());
      in.edit->setText(qs(c->text));
      in.synced = c->text;
      connect(in.edit.get(), &QLineEdit::textEdited, this, [this, uid](const QString& s) {
        ui::Control* ctl = findUid(app_.stageMC, uid);
        if (!ctl) return;
        ctl->text = s.toStdString();
        inputs_[uid].synced = ctl->text;
        if (ctl->onTextChanged) {
          auto fn = ctl->onTextChanged;
          fn(ctl->text);
        }
      });
      in.edit->show();
      // Back from under a dialog: the typing goes on where it was.
      if (uid == refocus_) {
        in.edit->setFocus(Qt::OtherFocusReason);
        refocus_ = 0;
      }
    }
    QLineEdit& ed = *in.edit;
    if (c->text != in.synced) {
      ed.setText(qs(c->text));
      in.synced = c->text;
    }
    // Names go through the input method (kana-kanji conversion); passwords take digits only.
    const Qt::InputMethodHints hints = c->digitsOnly ? Qt::ImhDigitsOnly : Qt::ImhNone;
    if (ed.inputMethodHints() != hints) ed.setInputMethodHints(hints);
    auto* v = static_cast<FieldValidator*>(in.validator.get());
    v->maxChars = c->maxLength;
    v->digitsOnly = c->digitsOnly;
    const ui::Rect sr = c->stageRect();
    const QRect geo = lb.toWindow(QRectF(sr.x, sr.y, sr.w, sr.h)).toAlignedRect();
    if (ed.geometry() != geo) ed.setGeometry(geo);
    const QFont f = uiFont(c->fontSize * lb.scale);
    if (ed.font() != f) ed.setFont(f);
    const QString style =
        QStringLiteral("QLineEdit { background: transparent; color: #2B3245; padding: 0 %1px; }")
            .arg(int(12 * lb.scale));
    if (ed.styleSheet() != style) ed.setStyleSheet(style);
  }
  bool hadFocus = false;
  for (auto it = inputs_.begin(); it != inputs_.end();) {
    if (live.count(it->first)) {
      ++it;
      continue;
    }
    const bool focused = it->second.edit->hasFocus();
    hadFocus = hadFocus || focused;
    // Covered, not gone: it takes the focus again once uncovered.
    if (focused && findUid(app_.stageMC, it->first)) refocus_ = it->first;
    // May be the widget whose signal is being handled: let the event loop delete it.
    QLineEdit* gone = it->second.edit.release();
    gone->hide();
    gone->deleteLater();
    it = inputs_.erase(it);
  }
  if (hadFocus) {
    setFocus(Qt::OtherFocusReason);  // arrow keys and Escape reach the stage again
    if (inputs_.empty() && touchDevice()) QGuiApplication::inputMethod()->hide();
  }
}

bool StageWidget::touchDevice() {
  if (qEnvironmentVariableIsSet("MAZE_TOUCH")) return true;
  for (const QInputDevice* d : QInputDevice::devices())
    if (d->type() == QInputDevice::DeviceType::TouchScreen) return true;
  return false;
}

void StageWidget::focusTextInput(std::uint64_t controlUid) {
  syncTextInputs();
  QLineEdit* edit = textInputFor(controlUid);
  if (!edit) {
    // Under a dialog: focused once the dialog is gone.
    const ui::Control* c = findUid(app_.stageMC, controlUid);
    if (c && c->kind == ui::Kind::TextInput && c->shown()) refocus_ = controlUid;
    return;
  }
  edit->setFocus(Qt::OtherFocusReason);
  if (touchDevice()) QGuiApplication::inputMethod()->show();
}

}  // namespace shell
