// Each offline screen of tests/support/shot_scenes as the Qt shell draws it (the core's stage
// renderer over QtPainter, with the window's caches) beside the same screen drawn in the browser
// through CanvasPainter (PNG files taken by tests/web/run_browser_test.py --shots).
//
//   web_canvas_compare <browser pictures> <out folder>
//
// A pixel differs when one of its channels differs by more than kChannel; a screen passes when
// at most kShare of its pixels differ and their mean difference stays within kMeanDifference (the
// two text rasterisers anti-alias glyph edges and place them a fraction of a pixel apart, and
// shapes' edges blend a little otherwise). Writes the Qt picture, the browser's and a diff
// (differing pixels red over the Qt picture, dimmed) per screen into the out folder, prints one
// line per screen and exits 1 if any screen fails or misses.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/qt/renderer.h"
#include "support/shot_scenes.h"
#include "support/test_app.h"
#include "temp_home.h"

namespace {

constexpr int kChannel = 64;
constexpr double kShare = 0.02;
constexpr double kMeanDifference = 4;  // in channel levels, over the whole screen

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <browser pictures> <out folder>\n", argv[0]);
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const shelltest::TemporaryHome home;
  QGuiApplication app(argc, argv);
  const QDir browser(QString::fromLocal8Bit(argv[1]));
  const QDir out(QString::fromLocal8Bit(argv[2]));
  QDir().mkpath(out.path());
  int failed = 0;
  double worst = 0;
  std::printf("%-16s %9s %9s %6s\n", "screen", "differ", "mean", "max");
  for (const testing_support::ShotScene& s : testing_support::shotScenes()) {
    testing_support::TestApp t(s.lang);
    s.open(t);
    shell::RenderState rs;
    rs.ja = t.ja();
    rs.timeMs = t.scheduler.now();
    shell::Renderer renderer;
    const QImage qt =
        renderer.render(t.stage(), QSize(480, 800), rs).convertToFormat(QImage::Format_ARGB32);
    const QString name = QString::fromStdString(s.name);
    const QImage web =
        QImage(browser.filePath(name + ".png")).convertToFormat(QImage::Format_ARGB32);
    if (web.size() != qt.size()) {
      std::printf("%-16s missing or of another size in the browser's pictures\n", s.name.c_str());
      ++failed;
      continue;
    }
    QImage diff(qt.size(), QImage::Format_RGB32);
    long long differ = 0, sum = 0;
    int maxd = 0;
    for (int y = 0; y < qt.height(); ++y) {
      const auto* a = reinterpret_cast<const QRgb*>(qt.constScanLine(y));
      const auto* b = reinterpret_cast<const QRgb*>(web.constScanLine(y));
      auto* d = reinterpret_cast<QRgb*>(diff.scanLine(y));
      for (int x = 0; x < qt.width(); ++x) {
        const int m =
            std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                      std::abs(qBlue(a[x]) - qBlue(b[x]))});
        sum += m;
        maxd = std::max(maxd, m);
        const int g = qGray(a[x]) / 3 + 40;
        d[x] = m > kChannel ? qRgb(255, 0, 0) : qRgb(g, g, g);
        differ += m > kChannel;
      }
    }
    const double px = double(qt.width()) * qt.height();
    const double share = double(differ) / px;
    worst = std::max(worst, share);
    const bool ok = share <= kShare && double(sum) / px <= kMeanDifference;
    failed += !ok;
    qt.save(out.filePath(name + "-qt.png"));
    web.save(out.filePath(name + "-web.png"));
    diff.save(out.filePath(name + "-diff.png"));
    std::printf("%-16s %8.3f%% %9.2f %6d%s\n", s.name.c_str(), 100 * share, double(sum) / px, maxd,
                ok ? "" : "  FAIL");
  }
  std::printf(
      "a pixel differs past %d in a channel; a screen may have %.1f%% such pixels; "
      "worst %.3f%%; pictures in %s\n",
      kChannel, 100 * kShare, 100 * worst, argv[2]);
  return failed ? 1 : 0;
}
