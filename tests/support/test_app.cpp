/*
 * Builds the game on a platform of fakes and drives it from outside: time moves through the
 * scheduler, touches go through the stage, and service replies go to the callbacks that FakeHttp
 * holds. Controls are looked up by path again at each call, so no control is kept between calls.
 * The maze solver works on the same public calls, swiping and advancing time, while historyRows
 * bypasses the game and reads its database file with SQLite.
 */
#include "support/test_app.h"

#include "net/form.h"

namespace testing_support {

TestApp::TestApp(std::string lang, app::DeploymentSettings settings) {
  // Set before the game is built, so that the language is already right if construction reads it.
  appInfo.lang = std::move(lang);
  game_ = std::make_unique<gameroot::Game>(platform, std::move(settings));
}

// The pointer is set in the initialiser list because platform, declared after it, dereferences it
// while being initialised. Set in the body, it would come too late and the game would get the
// fake. The next two constructors depend on the same order.
TestApp::TestApp(std::string lang, app::DeploymentSettings settings, platform::Http& realHttp)
    : httpUsed(&realHttp) {
  appInfo.lang = std::move(lang);
  game_ = std::make_unique<gameroot::Game>(platform, std::move(settings));
}

TestApp::TestApp(std::string lang, app::DeploymentSettings settings, platform::WebView& realWebView)
    : webViewUsed(&realWebView) {
  appInfo.lang = std::move(lang);
  game_ = std::make_unique<gameroot::Game>(platform, std::move(settings));
}

TestApp::TestApp(std::string lang, platform::TextMeasure& realMeasure) : measureUsed(&realMeasure) {
  appInfo.lang = std::move(lang);
  game_ = std::make_unique<gameroot::Game>(platform, app::DeploymentSettings{});
}

TestApp::~TestApp() {
  // Ends the game while the fakes it was built on are still alive.
  game_.reset();
}

void TestApp::start() {
  game_->start();
}

void TestApp::startToTitle() {
  start();
  advance(3000);
  // The first title of a day waits for the day-start friend list: a device without friends.
  if (pendingCount("friend/list/") > 0) reply("friend/list/", envelope("true"));
  reply("badge/ios/", envelope("true", "", "", "<badge>0</badge>"));
}

void TestApp::advance(std::int64_t ms) {
  for (std::int64_t i = 0; i < ms; ++i) {
    // Single steps keep timers and frames interleaved as they fall due. sinceFrame_ carries over
    // between calls: two calls of advance(10) give one frame, at the sixth step of the second, and
    // leave 4.
    scheduler.advanceTo(scheduler.now() + 1);
    if (++sinceFrame_ >= 16) {
      sinceFrame_ = 0;
      scheduler.frame();
    }
  }
}

void TestApp::advanceTimeOnly(std::int64_t ms) {
  // One jump that leaves sinceFrame_ alone, so a later advance does not make up for the frames
  // passed over.
  scheduler.advanceTo(scheduler.now() + ms);
}

void TestApp::frames(int n) {
  for (int i = 0; i < n; ++i) scheduler.frame();
}

ui::Control* TestApp::find(const std::string& path) {
  ui::Control* c = nullptr;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::string part =
        path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    // The first part is searched from the stage and each later one from the control just found:
    // "menuBegin/btnClose" looks for btnClose inside menuBegin.
    c = c ? c->find(part) : stage().find(part);
    if (!c) return nullptr;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return c;
}

bool TestApp::visible(const std::string& path) {
  ui::Control* c = find(path);
  return c && c->shown();
}

std::string TestApp::text(const std::string& path) {
  ui::Control* c = find(path);
  return c ? c->text : std::string();
}

bool TestApp::tap(const std::string& path) {
  ui::Control* c = find(path);
  if (!c) return false;
  const ui::Rect r = c->stageRect();
  const ui::Point p{r.x + r.w / 2, r.y + r.h / 2};
  // Checked before the wait, so that a covered control fails without spending time, and again
  // after it, because the frames run meanwhile may have moved or covered the control.
  if (stage().hitTest(p) != c) return false;
  waitForPresses();
  if (stage().hitTest(p) != c) return false;
  stage().touchBegin(99, p);
  stage().touchEnd(99, p);
  return true;
}

namespace {

std::deque<FakeHttp::Pending>::iterator oldest(FakeHttp& http, const std::string& url) {
  for (auto it = http.pending.begin(); it != http.pending.end(); ++it)
    if (it->url == url) return it;
  return http.pending.end();
}

}  // namespace

bool TestApp::reply(const std::string& path, const std::string& body, int status) {
  auto it = oldest(http, service().sBaseURL + path);
  if (it == http.pending.end()) return false;
  // The callback is moved out and its entry erased before it runs: it may post another request,
  // and a deque that grows invalidates the iterator.
  auto done = std::move(it->done);
  http.pending.erase(it);
  platform::HttpResult r;
  // Set whatever the status, so a reply with status 500 still counts as answered. failRequest
  // passes an error text instead.
  r.ok = true;
  r.status = status;
  r.body = body;
  done(r);
  return true;
}

bool TestApp::failRequest(const std::string& path) {
  auto it = oldest(http, service().sBaseURL + path);
  if (it == http.pending.end()) return false;
  auto done = std::move(it->done);
  http.pending.erase(it);
  platform::HttpResult r;
  r.error = "Connection refused";
  done(r);
  return true;
}

int TestApp::pendingCount(const std::string& path) const {
  int n = 0;
  for (const auto& p : http.pending) n += p.url == service().sBaseURL + path;
  return n;
}

std::vector<std::pair<std::string, std::string>> TestApp::sentForm(const std::string& path) const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& p : http.pending) {
    if (p.url != service().sBaseURL + path) continue;
    // Fields keep their order and their duplicates. A body that cannot be decoded gives the same
    // empty list as no request at all.
    if (auto form = net::decodeForm(p.body))
      for (auto& f : *form) out.emplace_back(f.name, f.value);
    break;
  }
  return out;
}

std::string TestApp::envelope(const std::string& result, const std::string& data,
                              const std::string& errorMsg, const std::string& extra) {
  // The arguments go in unescaped, so they must already be valid XML. The extra part lands beside
  // the data element, as the badge does in startToTitle.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><response><result>" + result +
         "</result><error_msg>" + errorMsg + "</error_msg><data>" + data + "</data>" + extra +
         "</response>";
}

std::string TestApp::rankingRow(int num, const std::string& userID, const std::string& name,
                                int response, const std::string& created) {
  return "<row><num>" + std::to_string(num) + "</num><user_id>" + userID + "</user_id><name>" +
         name + "</name>" + (created.empty() ? "" : "<created>" + created + "</created>") +
         "<score>100</score><response>" + std::to_string(response) + "</response></row>";
}

void TestApp::waitForPresses() {
  // Stops as soon as the guard lifts, and after kPressGuardMs + 1 steps at the latest, so a guard
  // that stays up cannot hang a test.
  for (std::int64_t i = 0; i <= ui::Stage::kPressGuardMs && stage().guarding(); ++i) advance(1);
}

void TestApp::touch(int id, ui::Point down, ui::Point up) {
  waitForPresses();
  stage().touchBegin(id, down);
  stage().touchEnd(id, up);
}

void TestApp::swipe(Swipe dir, double distance) {
  // y grows downwards: Up with the default distance of 300 ends at (240, 200).
  const ui::Point c{240, 500};
  ui::Point e = c;
  switch (dir) {
    case Swipe::Up:
      e.y -= distance;
      break;
    case Swipe::Down:
      e.y += distance;
      break;
    case Swipe::Left:
      e.x -= distance;
      break;
    case Swipe::Right:
      e.x += distance;
      break;
  }
  touch(1, c, e);
}

}  // namespace testing_support

#include <queue>

#include <sqlite3.h>

namespace testing_support {

void TestApp::rebuild(platform::Platform& other, app::DeploymentSettings settings) {
  // The old game is destroyed first, because the assignment alone would build the new one while
  // the old still held the platform and its files.
  game_.reset();
  game_ = std::make_unique<gameroot::Game>(other, std::move(settings));
}

int nextStepTowardsExit(const game::Board& board) {
  const auto& grid = board.mazeArray;
  if (!board.player || grid.size() < 3) return -1;
  const int rows = static_cast<int>(grid.size());
  const int cols = static_cast<int>(grid[0].size());
  // The exit is in the last column, one row above the bottom: (9, 8) in a grid of 10 by 10.
  const int ex = cols - 1, ey = rows - 2;
  // Breadth-first from the exit; the neighbour of the piece nearer the exit is the next step.
  std::vector<int> dist(static_cast<std::size_t>(rows * cols), -1);
  std::queue<std::pair<int, int>> q;
  dist[static_cast<std::size_t>(ey * cols + ex)] = 0;
  q.push({ex, ey});
  // Up, right, down, left, in the order of Swipe, because solveMaze casts the index to it.
  const int dx[4] = {0, 1, 0, -1}, dy[4] = {-1, 0, 1, 0};
  while (!q.empty()) {
    auto [x, y] = q.front();
    q.pop();
    for (int d = 0; d < 4; ++d) {
      const int nx = x + dx[d], ny = y + dy[d];
      if (nx < 0 || ny < 0 || nx >= cols || ny >= rows) continue;
      if (grid[static_cast<std::size_t>(ny)][static_cast<std::size_t>(nx)] != 0) continue;
      int& dd = dist[static_cast<std::size_t>(ny * cols + nx)];
      if (dd >= 0) continue;
      dd = dist[static_cast<std::size_t>(y * cols + x)] + 1;
      q.push({nx, ny});
    }
  }
  const int px = board.player->posX, py = board.player->posY;
  const int here = dist[static_cast<std::size_t>(py * cols + px)];
  for (int d = 0; d < 4; ++d) {
    const int nx = px + dx[d], ny = py + dy[d];
    if (nx < 0 || ny < 0 || nx >= cols || ny >= rows) continue;
    // The test for here > 0 matters on the exit itself: here is 0 there, and a wall beside it
    // holds -1, which would pass for a step nearer. A piece cut off from the exit has here = -1
    // and finds no step either.
    if (dist[static_cast<std::size_t>(ny * cols + nx)] == here - 1 && here > 0) return d;
  }
  return -1;
}

int solveMaze(TestApp& t, int maxSwipes) {
  for (int n = 0; n < maxSwipes; ++n) {
    // Worked out again from wherever the piece has landed, so one swipe may carry it over several
    // cells.
    const int d = nextStepTowardsExit(t.board());
    // No step is left either on the exit or where no path leads on, and the goal message tells
    // them apart. A piece that starts on a reached goal gives 0.
    if (d < 0) return t.visible("goalMsgMC") ? n : -1;
    t.swipe(static_cast<Swipe>(d));
    // Frames until the piece lands (at most one cell per few frames, the board's width).
    for (int f = 0; f < 400 && t.board().player && t.board().player->moveFlag != 0; ++f)
      t.advance(16);
    t.advance(16);  // the landing frame's goal check
    if (t.visible("goalMsgMC")) return n + 1;
  }
  return -1;
}

}  // namespace testing_support

namespace testing_support {

std::vector<std::tuple<std::string, std::string, int>> historyRows(const std::string& dbFile) {
  std::vector<std::tuple<std::string, std::string, int>> rows;
  sqlite3* h = nullptr;
  // Opened read-only, so a missing file is an error and yields no rows instead of a new, empty
  // database.
  if (sqlite3_open_v2(dbFile.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite can leave a handle even when opening fails, and closing a null one does nothing.
    sqlite3_close(h);
    return rows;
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(h, "SELECT date, time, play FROM tableName ORDER BY no", -1, &st,
                         nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      // The column texts last only until the next step, so they are copied into strings at once.
      rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                        reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                        sqlite3_column_int(st, 2));
    }
  }
  // Finalised before the close, which SQLite refuses while a statement is open. After a failed
  // prepare st is null, which is accepted.
  sqlite3_finalize(st);
  sqlite3_close(h);
  return rows;
}

}  // namespace testing_support
