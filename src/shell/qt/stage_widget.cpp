#include "shell/qt/stage_widget.h"

#include <QGuiApplication>
#include <QInputDevice>
#include <QInputMethod>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QTouchEvent>
#include <QWheelEvent>
#include <set>

#include "app/app_controller.h"
#include "shell/qt/art.h"

namespace shell {

namespace {

constexpr int kFrameMs = 16;
// Timers of 100 ms and more fire within a few ms of their due time between frames.
constexpr int kTimeTickMs = 4;

QString qs(const std::string& s) {
  return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

ui::Control* findUid(ui::Stage& s, std::uint64_t uid) {
  if (ui::Control* c = s.top().findUid(uid)) return c;
  if (ui::Control* c = s.overlay().findUid(uid)) return c;
  return s.scene().findUid(uid);
}

void collectShownInputs(ui::Control& c, std::vector<ui::Control*>& out) {
  if (!c.visible) return;
  if (c.kind == ui::Kind::TextInput) out.push_back(&c);
  for (const auto& child : c.children()) collectShownInputs(*child, out);
}

}  // namespace

StageWidget::StageWidget(app::AppController& app, QWidget* parent)
    : QWidget(parent),
      app_(app),
      digits_(std::make_unique<QRegularExpressionValidator>(QRegularExpression("[0-9]*"))) {
  setAttribute(Qt::WA_AcceptTouchEvents);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  // Pointer moves with no button held keep the stage's pointer position current (a list measures
  // the pointer in the frame after a release); they paint nothing.
  setMouseTracking(true);
  frameTimer_.setTimerType(Qt::PreciseTimer);
  frameTimer_.setInterval(kFrameMs);
  connect(&frameTimer_, &QTimer::timeout, this, &StageWidget::tick);
  timeTimer_.setTimerType(Qt::PreciseTimer);
  timeTimer_.setInterval(kTimeTickMs);
  connect(&timeTimer_, &QTimer::timeout, this, &StageWidget::advanceTime);
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState s) { setActive(s == Qt::ApplicationActive); });
  app_.stageMC.onRedrawRequest = [this] { update(); };
}

StageWidget::~StageWidget() {
  app_.stageMC.onRedrawRequest = nullptr;
  // The line edits use the validator: they go first.
  inputs_.clear();
}

void StageWidget::startTicking() {
  frameTimer_.start();
  timeTimer_.start();
}

void StageWidget::advanceTime() {
  app_.scheduler().advanceTo(app_.pf.clock.monotonicMs());
}

void StageWidget::tick() {
  advanceTime();
  app_.scheduler().frame();
  syncTextInputs();
  update();
}

void StageWidget::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  if (active)
    app_.activateHandler();
  else
    app_.deactivateHandler();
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
      update();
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
    ui::Control* hit = app_.stageMC.hitTest(p);
    pressId_ = id;
    pressedDown_ = shownPressed_ = hit ? hit->uid() : 0;
  }
  app_.stageMC.touchBegin(id, p);
  update();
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
  update();
}

void StageWidget::releaseAt(int id, QPointF windowPos) {
  const QPointF sp = letterbox().toStage(windowPos);
  if (id == pressId_) {
    pressId_ = -1;
    pressedDown_ = shownPressed_ = 0;
  }
  app_.stageMC.touchEnd(id, {sp.x(), sp.y()});
  syncTextInputs();
  update();
}

// Mouse events that Qt made up from touches are already handled as touches.
void StageWidget::mousePressEvent(QMouseEvent* e) {
  if (e->source() != Qt::MouseEventNotSynthesized || e->button() != Qt::LeftButton) return;
  pressAt(kMouseTouchId, e->position());
}

void StageWidget::mouseMoveEvent(QMouseEvent* e) {
  if (e->source() != Qt::MouseEventNotSynthesized) return;
  if (!(e->buttons() & Qt::LeftButton)) {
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
  if (dy != 0 && app_.stageMC.wheel({sp.x(), sp.y()}, dy)) update();
  e->accept();
}

void StageWidget::leaveEvent(QEvent* e) {
  app_.stageMC.pointerLeave();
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
  syncTextInputs();
  update();
}

void StageWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kBarColor);
  const Letterbox lb = letterbox();
  p.setClipRect(lb.toWindow(QRectF(0, 0, ui::Stage::kWidth, ui::Stage::kHeight)));
  p.translate(lb.offset);
  p.scale(lb.scale, lb.scale);
  RenderState rs;
  rs.timeMs = app_.pf.clock.monotonicMs();
  rs.pressedUid = shownPressed_;
  rs.ja = app_.ja();
  rs.hasNativeField = [this](std::uint64_t uid) { return inputs_.count(uid) != 0; };
  renderer_.paint(p, app_.stageMC, rs);
  p.end();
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
  std::vector<ui::Control*> shown;
  for (ui::Control* layer : {&app_.stageMC.scene(), &app_.stageMC.overlay(), &app_.stageMC.top()}) {
    collectShownInputs(*layer, shown);
  }
  std::set<std::uint64_t> live;
  const Letterbox lb = letterbox();
  for (ui::Control* c : shown) {
    const std::uint64_t uid = c->uid();
    live.insert(uid);
    TextInput& in = inputs_[uid];
    if (!in.edit) {
      in.edit = std::make_unique<QLineEdit>(this);
      in.edit->setFrame(false);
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
    }
    QLineEdit& ed = *in.edit;
    if (c->text != in.synced) {
      ed.setText(qs(c->text));
      in.synced = c->text;
    }
    ed.setMaxLength(c->maxLength > 0 ? c->maxLength : 32767);
    // Names go through the input method (kana-kanji conversion); passwords take digits only.
    const Qt::InputMethodHints hints = c->digitsOnly ? Qt::ImhDigitsOnly : Qt::ImhNone;
    if (ed.inputMethodHints() != hints) {
      ed.setInputMethodHints(hints);
      ed.setValidator(c->digitsOnly ? digits_.get() : nullptr);
    }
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
    hadFocus = hadFocus || it->second.edit->hasFocus();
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
  if (!edit) return;
  edit->setFocus(Qt::OtherFocusReason);
  if (touchDevice()) QGuiApplication::inputMethod()->show();
}

}  // namespace shell
