#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <cstdint>
#include <string>
#include <unordered_set>

#include "shell/qt/renderer.h"
#include "support/test_app.h"
#include "ui/frame_tick.h"

namespace shelltest {

// Renders the TestApp's stage as the window would and keeps the picture for a human to look at.
inline QImage shot(testing_support::TestApp& t, const std::string& name, QSize size = {480, 800}) {
  shell::RenderState rs;
  rs.ja = t.ja();
  rs.timeMs = t.scheduler.now();
  QImage img = shell::renderStage(t.stage(), size, rs);
  QDir().mkpath(MAZE_SHOTS_DIR);
  img.save(QString::fromStdString(std::string(MAZE_SHOTS_DIR) + "/" + name + ".png"));
  return img;
}

// Keeps a picture of the window (with its child widgets) for a human to look at.
inline QImage keepShot(const QImage& img, const std::string& name) {
  QDir().mkpath(MAZE_SHOTS_DIR);
  img.save(QString::fromStdString(std::string(MAZE_SHOTS_DIR) + "/" + name + ".png"));
  return img;
}

inline int distinctColours(const QImage& img) {
  std::unordered_set<QRgb> seen;
  for (int y = 0; y < img.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x) seen.insert(row[x]);
  }
  return int(seen.size());
}

// Mean colour of a stage rectangle in a 480 x 800 shot.
inline QColor meanColour(const QImage& img, ui::Rect r) {
  long long sr = 0, sg = 0, sb = 0, n = 0;
  for (int y = int(r.y); y < int(r.y + r.h); ++y) {
    for (int x = int(r.x); x < int(r.x + r.w); ++x) {
      const QColor c = img.pixelColor(x, y);
      sr += c.red();
      sg += c.green();
      sb += c.blue();
      ++n;
    }
  }
  if (n == 0) return {};
  return QColor(int(sr / n), int(sg / n), int(sb / n));
}

inline QColor pixelAt(const QImage& img, double x, double y) {
  return img.pixelColor(int(x), int(y));
}

inline int colourDistance(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
         std::abs(a.blue() - b.blue());
}

inline int luminance(const QColor& c) {
  return (c.red() * 299 + c.green() * 587 + c.blue() * 114) / 1000;
}

// A registered player on the world ranking, its first list answered, with a place to share.
inline void onRankingWorldToShare(testing_support::TestApp& t) {
  t.startToTitle();
  if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
  t.user().userID = "100000001";
  t.user().secretID = "sec1";
  t.flow().gotoScene(app::SceneId::RankingWorld);
  ASSERT_TRUE(t.reply("ranking/maze/list/world/past/", testing_support::TestApp::envelope("true")));
  t.rankings().rankLevel = 1;
  t.rankings().rankMessage = "今日のランキング 現在3位\nタイム：01'23\"45";
}

// Paints the stage as the window does, only where each turn of the core reports damage, onto one
// kept picture, so that it can be compared with a whole paint. Counts the frames painted and the
// pixels they covered.
struct PartialPaint {
  PartialPaint(testing_support::TestApp& app, QSize windowSize)
      : t(app),
        size(windowSize),
        tick(app.scheduler, app.stage()),
        lb(shell::Letterbox::fit(QSizeF(windowSize))),
        screen(windowSize, QImage::Format_ARGB32_Premultiplied) {}

  void paint() {
    const QRegion region = shell::damageRegion(tick.takeDamage(), lb, size);
    if (region.isEmpty()) return;
    for (const QRect& r : region) pixels += std::int64_t(r.width()) * r.height();
    ++frames;
    QPainter p(&screen);
    p.setClipRegion(region);
    shell::paintBars(p, size, lb);
    p.translate(lb.offset);
    p.scale(lb.scale, lb.scale);
    renderer.paint(p, t.stage(), {}, region);
  }

  // Whether the picture equals a whole paint of the stage by a fresh renderer.
  bool matchesAFullPaint() const {
    shell::Renderer fresh;
    return screen == fresh.render(t.stage(), size, {});
  }

  testing_support::TestApp& t;
  QSize size;
  shell::Renderer renderer;
  ui::FrameTick tick;
  shell::Letterbox lb;
  QImage screen;
  std::int64_t pixels = 0, frames = 0;
};

}  // namespace shelltest
