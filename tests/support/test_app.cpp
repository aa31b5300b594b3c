#include "support/test_app.h"

namespace testing_support {

TestApp::TestApp(std::string lang, app::DeploymentSettings settings) {
  appInfo.lang = std::move(lang);
  app = std::make_unique<app::AppController>(platform, std::move(settings));
}

TestApp::~TestApp() { app.reset(); }

void TestApp::start() { app->start(); }

void TestApp::startToTitle() {
  start();
  advance(3000);
}

void TestApp::advance(std::int64_t ms) {
  for (std::int64_t i = 0; i < ms; ++i) {
    scheduler.advanceTo(scheduler.now() + 1);
    if (++sinceFrame_ >= 16) {
      sinceFrame_ = 0;
      scheduler.frame();
    }
  }
}

void TestApp::advanceTimeOnly(std::int64_t ms) { scheduler.advanceTo(scheduler.now() + ms); }

void TestApp::frames(int n) {
  for (int i = 0; i < n; ++i) scheduler.frame();
}

ui::Control* TestApp::find(const std::string& path) {
  ui::Control* c = nullptr;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    c = c ? c->find(part) : app->stageMC.find(part);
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
  if (app->stageMC.hitTest(p) != c) return false;
  app->stageMC.touchBegin(99, p);
  app->stageMC.touchEnd(99, p);
  return true;
}

void TestApp::touch(int id, ui::Point down, ui::Point up) {
  app->stageMC.touchBegin(id, down);
  app->stageMC.touchEnd(id, up);
}

void TestApp::swipe(Swipe dir, double distance) {
  const ui::Point c{240, 500};
  ui::Point e = c;
  switch (dir) {
    case Swipe::Up: e.y -= distance; break;
    case Swipe::Down: e.y += distance; break;
    case Swipe::Left: e.x -= distance; break;
    case Swipe::Right: e.x += distance; break;
  }
  touch(1, c, e);
}

}  // namespace testing_support
