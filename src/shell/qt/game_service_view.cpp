/*
 * Shows the game service's leaderboards and achievements as a card laid over the game's widget.
 * The service's onShow callback reaches open(), which reads a catalogue from the app, rebuilds a
 * private stage with buildLeaderboards or buildAchievements and raises the widget. Both builders
 * lay the frame first, then stack rows downwards, and finishCard sizes the card from where the
 * rows end. Touch and mouse input meet in pressAt, moveTo and releaseAt, which track one
 * highlighted button and pass the points on to the stage. While a view is open, an event filter on
 * the covered widget diverts its keys here.
 */
#include "shell/qt/game_service_view.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTouchEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app/app_controller.h"
#include "app/layout.h"
#include "rules/levels.h"
#include "rules/time_text.h"

namespace shell {

namespace {

using app::ControlSpec;
using ui::Kind;

// A board value packs the score and the milliseconds left of an hour as score * kScoreUnit + left.
// An hour is 3,600,000 ms, below this unit, so the two parts cannot overlap.
constexpr std::int64_t kScoreUnit = 10'000'000;
constexpr std::int64_t kHourMs = 3'600'000;
constexpr std::uint32_t kMuted = 0xFF8A94A6;
constexpr std::uint32_t kGoldInk = 0xFFA86A00;

// The card leaves 20 units on both sides of the 480-unit cover, and rows leave 20 on both sides
// within the card. Row positions are relative to the card.
constexpr double kCardX = 20, kCardW = 440;
constexpr double kRowX = 20, kRowW = 400;
// Shared by the button's spec and finishCard's height sum, so the two stay in step.
constexpr double kButtonH = 60;
constexpr double kBoardGap = 14;  // room for the rows' shadows
// Must not be negative, because a negative pressId_ means that no pointer holds the press.
constexpr int kMouseId = 0;

// The dim over the game and the card; the card's height and place come with its content.
// clang-format off
const ControlSpec kFrame[] = {
    {.name = "serviceCover", .kind = Kind::Cover, .rect = {0, 0, 480, 800}},
    {.name = "serviceMC", .kind = Kind::Container, .rect = {kCardX, 0, kCardW, 0}, .art = "dialog"},
    {.name = "headingMC", .kind = Kind::Text, .rect = {0, 22, kCardW, 56}, .art = "heading",
     .parent = "serviceMC", .fontSize = 30},
};

// Names serviceMC as its parent, so kFrame has to be built into the same root first.
const ControlSpec kBoardHead[] = {
    {.name = "hintMC", .kind = Kind::Text, .rect = {20, 80, 400, 28}, .ja = "あなたのベスト記録",
     .en = "Your best records", .parent = "serviceMC", .fontSize = 16, .color = kMuted},
};

// Built once per row, inside the row's own container, so the names repeat between rows without
// clashing. timeMC, noneMC and badMC share one rectangle and start hidden; fillBoardRow reveals
// exactly one of them.
const ControlSpec kBoardRow[] = {
    {.name = "rowBg", .kind = Kind::Sprite, .rect = {0, 0, kRowW, 112}, .art = "tile"},
    {.name = "levelMC", .kind = Kind::Sprite, .rect = {18, 16, 170, 36}, .art = "levelMC"},
    {.name = "scoreMC", .kind = Kind::Text, .rect = {200, 16, 182, 36}, .visible = false,
     .fontSize = 17, .align = ui::Align::Right, .color = kMuted},
    {.name = "timeMC", .kind = Kind::Text, .rect = {0, 56, kRowW, 50}, .visible = false, .fontSize = 40},
    {.name = "noneMC", .kind = Kind::Text, .rect = {0, 56, kRowW, 50}, .ja = "まだ記録がありません",
     .en = "No score yet", .visible = false, .fontSize = 18, .color = kMuted},
    {.name = "badMC", .kind = Kind::Text, .rect = {0, 56, kRowW, 50},
     .ja = "この記録は読み取れません", .en = "This record cannot be read", .visible = false,
     .fontSize = 18, .color = kMuted},
};

// The y of 0 is a placeholder that buildLeaderboards replaces. The height of 112 equals a board
// row's, so the card is as tall for an unknown board as for a single one.
const ControlSpec kNoBoard[] = {
    {.name = "noBoardMC", .kind = Kind::Text, .rect = {20, 0, 400, 112},
     .ja = "このリーダーボードはありません", .en = "There is no such leaderboard",
     .parent = "serviceMC", .fontSize = 18, .color = kMuted},
};

const ControlSpec kAchieveHead[] = {
    {.name = "countMC", .kind = Kind::Sprite, .rect = {170, 82, 100, 32}, .art = "tag",
     .parent = "serviceMC", .fontSize = 18, .color = kGoldInk},
};

const ControlSpec kAchieveRow[] = {
    {.name = "rowBg", .kind = Kind::Sprite, .rect = {0, 0, kRowW, 56}, .art = "tile"},
    {.name = "iconMC", .kind = Kind::Sprite, .rect = {30, 8, 40, 40}, .art = "achievementMC"},
    {.name = "titleMC", .kind = Kind::Text, .rect = {96, 5, 292, 26}, .fontSize = 17, .align = ui::Align::Left},
    {.name = "descMC", .kind = Kind::Text, .rect = {96, 30, 292, 22}, .fontSize = 13,
     .align = ui::Align::Left, .color = kMuted},
};

// Centred across the card: 120 + 200 + 120 = 440. Its y is set by finishCard once the content's
// height is known.
const ControlSpec kClose[] = {
    {.name = "btnClose", .kind = Kind::Button, .rect = {120, 0, 200, kButtonH}, .art = "button",
     .ja = "とじる", .en = "Close", .parent = "serviceMC"},
};
// clang-format on

std::string tr(const ServiceCatalog& c, const std::string& ja, const std::string& en) {
  return c.ja ? ja : en;
}

// A level beyond the names yields an empty string instead of an out-of-range read.
std::string levelName(const ServiceCatalog& c, std::size_t level) {
  return level < c.levelNames.size() ? c.levelNames[level] : std::string();
}

// Sizes the card to its content, centred on the stage, and places its button at the bottom.
void finishCard(ui::Control& root, const ServiceCatalog& catalog, double contentBottom) {
  // Has to run after the rows are placed, since contentBottom is where they end. Eight
  // achievements end at 126 + 8 * 62 - 6 = 616, so the button goes to 642 and the card is 642 + 60
  // + 24 = 726 high; on an 800-unit stage its top is then 37.
  app::buildLayout(root, kClose, catalog.ja);
  ui::Control& card = *root.get("serviceMC");
  ui::Control& close = *card.get("btnClose");
  close.rect.y = contentBottom + 26;
  card.rect.h = close.rect.y + kButtonH + 24;
  card.rect.y = std::round((ui::Stage::kHeight - card.rect.h) / 2);
}

// The level must be a valid index into catalog.leaderboards. A missing record and an undecodable
// one get different messages, and both return early, leaving the plain tile and the hidden score
// as built.
void fillBoardRow(ui::Control& row, const ServiceCatalog& catalog, std::size_t level,
                  const std::map<std::string, std::int32_t>& best) {
  app::buildLayout(row, kBoardRow, catalog.ja);
  ui::Control& pill = *row.get("levelMC");
  // The pill's states count from 1, the level index from 0.
  pill.state = int(level) + 1;
  pill.text = levelName(catalog, level);
  const std::string& id = catalog.leaderboards[level];
  const auto it = best.find(id);
  if (it == best.end()) {
    row.get("noneMC")->visible = true;
    return;
  }
  const std::optional<BoardRecord> rec = decodeBoardValue(it->second);
  if (!rec) {
    row.get("badMC")->visible = true;
    return;
  }
  row.get("rowBg")->art = "friendRow";
  row.get("rowBg")->state = 2;
  ui::Control& time = *row.get("timeMC");
  time.text = rules::timeText(rec->timeMs);
  time.visible = true;
  ui::Control& score = *row.get("scoreMC");
  score.text = tr(catalog, "スコア ", "Score ") + std::to_string(rec->score);
  score.visible = true;
}

struct AchievementText {
  std::string title, description;
};

// Entries 0 to 3 are for clearing levels 0 to 3, and entries 4 to 7 for three stars on the same
// levels. Entry 5, for example, gives level 1 and the three-star text. The order of the
// catalogue's achievement ids must match this.
AchievementText achievementText(const ServiceCatalog& c, std::size_t entry) {
  const std::size_t level = entry % 4;
  const std::string name = levelName(c, level);
  if (entry < 4) {
    return {tr(c, "「" + name + "」をクリア", "Cleared " + name),
            tr(c, "「" + name + "」でゴールにたどりつく", "Reach the goal on " + name)};
  }
  // Integer division gives whole seconds: a limit of 60,000 ms reads as 60.
  const std::string secs = std::to_string(c.threeStarMs[level] / 1000);
  return {tr(c, "「" + name + "」で星3つ", "Three stars on " + name),
          tr(c, "「" + name + "」を" + secs + "秒未満でクリア",
             "Clear " + name + " in under " + secs + " seconds")};
}

}  // namespace

// Splits a packed value and rejects parts outside their ranges. 23,540,000 gives score 2 with
// 3,540,000 ms left, so a time of 60,000 ms. 35,400,000 would leave 5,400,000 ms, more than an
// hour, and gives nullopt, as do zero and negative values.
std::optional<BoardRecord> decodeBoardValue(std::int64_t value) {
  const std::int64_t score = value / kScoreUnit;
  const std::int64_t left = value % kScoreUnit;  // what the hour had left at the goal
  if (value <= 0 || score < 1 || left < 1 || left > kHourMs) return std::nullopt;
  return BoardRecord{int(score), kHourMs - left};
}

// Collects what the builders need from the app, so they depend on plain data and not on the
// controller. The index 1 rank limit is the one quoted in the three-star texts.
ServiceCatalog catalogOf(const app::AppController& app) {
  ServiceCatalog c;
  c.ja = app.ja();
  c.leaderboards = app.config.LeaderboardAndroid;
  c.achievements = app.config.AchievementAndroid;
  for (std::size_t i = 0; i < 4; ++i) {
    c.levelNames[i] = app.levelName(int(i));
    c.threeStarMs[i] = rules::kLevels[i].timeRanks[1];
  }
  return c;
}

// An empty leaderboard id shows every board up to the cap of four; otherwise only those whose id
// matches, or a notice when none does. Expects a root without an earlier card, which open()
// ensures by clearing the scene.
void buildLeaderboards(ui::Control& root, const ServiceCatalog& catalog,
                       const std::map<std::string, std::int32_t>& best,
                       const std::string& leaderboard) {
  app::buildLayout(root, kFrame, catalog.ja);
  app::buildLayout(root, kBoardHead, catalog.ja);
  ui::Control& card = *root.get("serviceMC");
  card.get("headingMC")->text = tr(catalog, "リーダーボード", "Leaderboards");
  const std::size_t boards = std::min<std::size_t>(catalog.leaderboards.size(), 4);
  std::vector<std::size_t> shown;
  for (std::size_t i = 0; i < boards; ++i) {
    // Keeps the original index instead of the position on the card, so a board shown alone still
    // gets its own level's name and pill state. Asking for the third board gives shown = {2} and a
    // row named board2.
    if (leaderboard.empty() || catalog.leaderboards[i] == leaderboard) shown.push_back(i);
  }
  double y = 120;
  if (shown.empty()) {
    app::buildLayout(root, kNoBoard, catalog.ja);
    card.get("noBoardMC")->rect.y = y;
    y += 112;
  }
  for (std::size_t level : shown) {
    ui::Control& row =
        card.add("board" + std::to_string(level), Kind::Container, {kRowX, y, kRowW, 112});
    fillBoardRow(row, catalog, level, best);
    y += 112 + kBoardGap;
  }
  // The loop adds a gap after each row, so the last one is taken back: four boards end at 120 + 4
  // * 126 - 14 = 610. The notice adds no gap, hence the check.
  if (!shown.empty()) y -= kBoardGap;
  finishCard(root, catalog, y);
}

void buildAchievements(ui::Control& root, const ServiceCatalog& catalog,
                       const std::set<std::string>& unlocked) {
  app::buildLayout(root, kFrame, catalog.ja);
  app::buildLayout(root, kAchieveHead, catalog.ja);
  ui::Control& card = *root.get("serviceMC");
  card.get("headingMC")->text = tr(catalog, "実績", "Achievements");
  // Capped at eight because achievementText covers four levels twice; a ninth entry would repeat
  // level 0's three-star text.
  const std::size_t entries = std::min<std::size_t>(catalog.achievements.size(), 8);
  double y = 126;
  std::size_t got = 0;
  for (std::size_t i = 0; i < entries; ++i) {
    const bool done = unlocked.count(catalog.achievements[i]) != 0;
    got += done;
    ui::Control& row =
        card.add("achieve" + std::to_string(i), Kind::Container, {kRowX, y, kRowW, 56});
    app::buildLayout(row, kAchieveRow, catalog.ja);
    const AchievementText t = achievementText(catalog, i);
    row.get("titleMC")->text = t.title;
    row.get("descMC")->text = t.description;
    // Unlocked or locked, as an achievement: a rating's stars would read as a mark of the play.
    row.get("iconMC")->state = done ? (i < 4 ? 1 : 2) : 0;
    if (done) {
      row.get("rowBg")->art = "friendRow";
      row.get("rowBg")->state = 1;
    }
    row.enabled = done;  // a locked one is drawn dimmed
    y += 56 + 6;
  }
  // With no entries there is no gap to take back; y stays at 126 and the counter reads 0 / 0.
  if (entries > 0) y -= 6;
  card.get("countMC")->text = std::to_string(got) + " / " + std::to_string(entries);
  finishCard(root, catalog, y);
}

GameServiceView::GameServiceView(QWidget& over, LocalGameService& service, app::AppController& app)
    : QWidget(&over), over_(over), service_(service), app_(app) {
  // Its taps follow the game's rule: none lands on what just opened or lay beneath.
  stage_.setClock([this] { return app_.scheduler().now(); });
  // Without this, Qt would deliver touches only as synthesized mouse events, which the mouse
  // handlers below ignore.
  setAttribute(Qt::WA_AcceptTouchEvents);
  setAttribute(Qt::WA_NoMousePropagation);
  // Rules out focus by click or Tab; open() takes it explicitly when it has to.
  setFocusPolicy(Qt::NoFocus);
  hide();
  // The filter stays installed while the view is hidden, so its geometry follows resizes then too.
  over_.installEventFilter(this);
  service_.onShow = [this](LocalGameService::View view, const std::string& leaderboard) {
    open(view, leaderboard);
  };
}

// The onShow callback captures this, so it must be cleared before the view goes. The service and
// the covered widget therefore have to be alive at this point.
GameServiceView::~GameServiceView() {
  service_.onShow = nullptr;
  over_.removeEventFilter(this);
}

// Also runs while a view is already open, replacing its content. The catalogue is read afresh each
// time, so the texts follow the current language, and ja_ keeps that language for painting.
void GameServiceView::open(LocalGameService::View view, const std::string& leaderboard) {
  const ServiceCatalog catalog = catalogOf(app_);
  ja_ = catalog.ja;
  stage_.clearScene();
  if (view == LocalGameService::View::Leaderboards)
    buildLeaderboards(stage_.scene(), catalog, service_.best(), leaderboard);
  else
    buildAchievements(stage_.scene(), catalog, service_.achievements());
  // The tap runs close() from inside the stage's own touch handling. close() leaves the scene in
  // place, so the button is not torn down by its own callback.
  if (ui::Control* close = stage_.scene().get("btnClose")) close->onTap = [this] { this->close(); };
  stage_.noteChanges();
  // A press begun on the previous scene refers to controls that are gone, so its pointer and
  // highlight are dropped.
  pressId_ = -1;
  pressedDown_ = shownPressed_ = 0;
  setGeometry(over_.rect());
  open_ = true;
  raise();
  if (isVisible())
    update();  // another view in place of the one open
  else
    show();
  // Keys aimed at the window come here through the filter; a line edit of the game beneath
  // would keep its own, so the view takes them from it. The window keeps its focus otherwise:
  // a focus change would repaint it.
  QWidget* focus = QApplication::focusWidget();
  // Skipping the view itself preserves focusBefore_ when open() runs again while the view already
  // holds the focus.
  if (focus && focus != this && focus != &over_ && over_.isAncestorOf(focus)) {
    focusBefore_ = focus;
    setFocus(Qt::OtherFocusReason);
  }
}

void GameServiceView::close() {
  if (!open_) return;
  open_ = false;
  // Read before hide(), because hiding a widget takes its focus away.
  const bool hadFocus = hasFocus();
  hide();
  app_.stageMC.guardPresses();  // the second tap of a double tap on Close is not the game's
  pressId_ = -1;
  pressedDown_ = shownPressed_ = 0;
  if (hadFocus) {
    QWidget* back = focusBefore_ ? focusBefore_.data() : &over_;
    back->setFocus(Qt::OtherFocusReason);
  }
  focusBefore_ = nullptr;
}

// Key presses and releases are both consumed while open, so the game does not see half of a
// keystroke. A resize is passed on after the geometry is copied, so the covered widget still
// handles it.
bool GameServiceView::eventFilter(QObject* watched, QEvent* e) {
  if (watched == &over_) {
    if (e->type() == QEvent::Resize) {
      setGeometry(over_.rect());
    } else if (open_ && (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease)) {
      // Keys aimed at the game while a view is open are the view's.
      if (e->type() == QEvent::KeyPress) keyPressEvent(static_cast<QKeyEvent*>(e));
      return true;
    }
  }
  return QWidget::eventFilter(watched, e);
}

// Uses the same letterbox fit as paintEvent, so a tap lands on the control drawn under it.
ui::Point GameServiceView::toStage(QPointF windowPos) const {
  const QPointF sp = Letterbox::fit(QSizeF(size())).toStage(windowPos);
  return {sp.x(), sp.y()};
}

// Takes 0 for no highlighted button. Returning early on an unchanged uid saves a repaint for each
// small movement of the pointer.
void GameServiceView::setPressed(std::uint64_t uid) {
  if (uid == shownPressed_) return;
  shownPressed_ = uid;
  update();
}

// The first pointer down owns the highlight until it is released or cancelled, even if it hit no
// button. Later pointers still reach the stage but do not change the highlight.
void GameServiceView::pressAt(int id, QPointF windowPos) {
  const ui::Point p = toStage(windowPos);
  if (pressId_ < 0) {
    const ui::Control* hit = stage_.pressTarget(p);
    pressId_ = id;
    pressedDown_ = hit && hit->kind == Kind::Button ? hit->uid() : 0;
    setPressed(pressedDown_);
  }
  stage_.touchBegin(id, p);
}

// Sliding off the pressed button removes the highlight and sliding back restores it, because
// pressedDown_ remembers the button while shownPressed_ holds what is drawn.
void GameServiceView::moveTo(int id, QPointF windowPos) {
  const ui::Point p = toStage(windowPos);
  if (id == pressId_ && pressedDown_) {
    const ui::Control* hit = stage_.hitTest(p);
    setPressed(hit && hit->uid() == pressedDown_ ? pressedDown_ : 0);
  }
  stage_.touchMove(id, p);
}

// The press state is cleared before touchEnd, since that call can run the tap callback and close
// the view.
void GameServiceView::releaseAt(int id, QPointF windowPos) {
  if (id == pressId_) {
    pressId_ = -1;
    pressedDown_ = 0;
    setPressed(0);
  }
  stage_.touchEnd(id, toStage(windowPos));  // may close the view
}

bool GameServiceView::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
      for (const QEventPoint& pt : static_cast<QTouchEvent*>(e)->points()) {
        if (pt.state() == QEventPoint::Pressed)
          pressAt(pt.id(), pt.position());
        else if (pt.state() == QEventPoint::Updated)
          moveTo(pt.id(), pt.position());
        else if (pt.state() == QEventPoint::Released)
          releaseAt(pt.id(), pt.position());
      }
      // Qt sends the later updates and the end of a touch only to a widget that accepted its
      // beginning.
      e->accept();
      return true;
    }
    // A cancelled touch bypasses releaseAt, so touchEnd is not called for it; only the highlight
    // and the stage's points are reset.
    case QEvent::TouchCancel:
      for (const QEventPoint& pt : static_cast<QTouchEvent*>(e)->points())
        stage_.touchCancel(pt.id());
      pressId_ = -1;
      pressedDown_ = 0;
      setPressed(0);
      e->accept();
      return true;
    default:
      return QWidget::event(e);
  }
}

// Every pointer event stops here, so none reaches the game; those Qt made up from touches were
// already handled as touches.
void GameServiceView::mousePressEvent(QMouseEvent* e) {
  e->accept();
  if (e->source() == Qt::MouseEventNotSynthesized && e->button() == Qt::LeftButton)
    pressAt(kMouseId, e->position());
}

void GameServiceView::mouseMoveEvent(QMouseEvent* e) {
  e->accept();
  // Tests buttons(), the buttons held, because button() reports none for a move event.
  if (e->source() == Qt::MouseEventNotSynthesized && (e->buttons() & Qt::LeftButton))
    moveTo(kMouseId, e->position());
}

void GameServiceView::mouseReleaseEvent(QMouseEvent* e) {
  e->accept();
  if (e->source() == Qt::MouseEventNotSynthesized && e->button() == Qt::LeftButton)
    releaseAt(kMouseId, e->position());
}

void GameServiceView::wheelEvent(QWheelEvent* e) {
  e->accept();
}

// Reached from Qt when the view has the focus and from eventFilter when the covered widget has it.
// Other keys are accepted too, which stops them from propagating to the parent.
void GameServiceView::keyPressEvent(QKeyEvent* e) {
  e->accept();
  if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Back) close();
}

void GameServiceView::keyReleaseEvent(QKeyEvent* e) {
  e->accept();
}

// Focus is not drawn: without these, Qt repaints the whole view when it takes the keys.
void GameServiceView::focusInEvent(QFocusEvent*) {}
void GameServiceView::focusOutEvent(QFocusEvent*) {}

void GameServiceView::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  const Letterbox lb = Letterbox::fit(QSizeF(size()));
  // Set before the painter is transformed, because toWindow gives window coordinates. It keeps the
  // drawing out of the bars around the stage; the translate and scale after it let the renderer
  // work in stage units.
  p.setClipRect(lb.toWindow(QRectF(0, 0, ui::Stage::kWidth, ui::Stage::kHeight)));
  p.translate(lb.offset);
  p.scale(lb.scale, lb.scale);
  RenderState rs;
  rs.ja = ja_;
  rs.pressedUid = shownPressed_;
  renderer_.paint(p, stage_, rs, e->region());
  ++paints_;
}

}  // namespace shell
