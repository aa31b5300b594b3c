#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shell/qt/local_game_service.h"
#include "shell/qt/renderer.h"
#include "ui/stage.h"

namespace app {
class AppController;
}

namespace shell {

// A board value as the game submits it: score × 10,000,000 + (3,600,000 − time in ms).
struct BoardRecord {
  int score = 0;
  std::int64_t timeMs = 0;
};
// Nothing for a value that no play can have given (the file is outside input).
std::optional<BoardRecord> decodeBoardValue(std::int64_t value);

// What the service's views know of the game: its identifiers from the deployment settings and
// the names to show, in the player's language.
struct ServiceCatalog {
  bool ja = true;
  std::vector<std::string> leaderboards;  // the board of level 0..3
  // 0-3: a play of level 0..3 reached the result; 4-7: it got three stars.
  std::vector<std::string> achievements;
  std::array<std::string, 4> levelNames;
  std::array<std::int64_t, 4> threeStarMs{};  // three stars under this time
};
ServiceCatalog catalogOf(const app::AppController& app);

// The views' controls, built under `root` (stage units). `leaderboard` empty: every board.
void buildLeaderboards(ui::Control& root, const ServiceCatalog& catalog,
                       const std::map<std::string, std::int32_t>& best,
                       const std::string& leaderboard);
void buildAchievements(ui::Control& root, const ServiceCatalog& catalog,
                       const std::set<std::string>& unlocked);

// The local game service's own leaderboard and achievement views, laid over the game window as
// a phone's service lays its views over the app: while one is open it takes every tap and key,
// the back key (Escape) closes it, and the game beneath hears nothing. Drawn by the shell's
// renderer from a small control tree of its own, so it looks like the game; it paints when it
// opens and when its button is pressed, and runs no timer.
class GameServiceView : public QWidget {
  Q_OBJECT

 public:
  // Listens on the service's `onShow` for as long as it lives.
  GameServiceView(QWidget& over, LocalGameService& service, app::AppController& app);
  ~GameServiceView() override;

  void open(LocalGameService::View view, const std::string& leaderboard);
  void close();
  bool isOpen() const { return open_; }

  // The open view's controls (tests look them up by name).
  ui::Stage& stage() { return stage_; }
  std::uint64_t paints() const { return paints_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  ui::Point toStage(QPointF windowPos) const;
  void pressAt(int id, QPointF windowPos);
  void moveTo(int id, QPointF windowPos);
  void releaseAt(int id, QPointF windowPos);
  void setPressed(std::uint64_t uid);

  QWidget& over_;
  LocalGameService& service_;
  app::AppController& app_;
  ui::Stage stage_;
  Renderer renderer_;
  bool open_ = false;
  bool ja_ = true;
  int pressId_ = -1;
  std::uint64_t pressedDown_ = 0;
  std::uint64_t shownPressed_ = 0;
  std::uint64_t paints_ = 0;
  QPointer<QWidget> focusBefore_;  // a line edit of the game that had the keys
};

}  // namespace shell
