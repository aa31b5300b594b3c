// maze-icons DIR: draws the browser build's home-screen icons from the game's own art (a corner
// of a maze, its exit and the piece over the title's background) into DIR: icon-192.png and
// icon-512.png on a rounded card, maskable-192.png and maskable-512.png full bleed with the maze
// inside the circle a launcher's mask always keeps.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

#include "art/art.h"
#include "shell/qt/qt_painter.h"

namespace {

// A corner of a maze, 5 x 5 blocks: walls, floor, the exit and where the piece stands.
constexpr const char* kMaze[] = {
    "#####", "#P..#", "###.#", "#E..#", "#####",
};

// Draws one icon `px` wide; `bleed`: the background fills the square (maskable), else a card.
QImage drawIcon(int px, bool bleed) {
  QImage img(px, px, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter qp(&img);
  qp.setRenderHint(QPainter::Antialiasing);
  const double unit = px / 100.0;  // the icon is drawn in a square of 100 units
  qp.scale(unit, unit);
  shell::QtPainter p(qp);
  if (!bleed) {
    QPainterPath card;
    card.addRoundedRect(QRectF(4, 4, 92, 92), 20, 20);
    qp.setClipPath(card);
  }
  art::ArtSpec bg;
  bg.art = "bg.title";
  bg.w = 100;
  bg.h = 100;
  art::drawArt(p, bg);
  // Within the inner 56 units: inside the central circle of radius 40 that every mask keeps.
  const double block = bleed ? 11 : 15;
  const double origin = 50 - block * 2.5;
  for (int row = 0; row < 5; ++row) {
    for (int col = 0; col < 5; ++col) {
      const char c = kMaze[row][col];
      art::ArtSpec a;
      a.w = block;
      a.h = block;
      a.kind = ui::Kind::Sprite;
      if (c == '#') {
        a.art = "wallMC";
        a.state = 1;
      } else {
        a.art = "spaceMC0";
        a.state = c == 'E' ? 2 : 1;
      }
      p.save();
      p.translate(origin + col * block, origin + row * block);
      art::drawArt(p, a);
      if (c == 'P') {
        art::ArtSpec piece;
        piece.art = "playerMC0";
        piece.state = 2;  // facing right, along the corridor
        piece.w = block;
        piece.h = block;
        art::drawArt(p, piece);
      }
      p.restore();
    }
  }
  qp.end();
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: maze-icons DIR\n");
    return 2;
  }
  // No window is shown: the art needs only an image to draw on.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString dir = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(dir)) {
    std::fprintf(stderr, "maze-icons: cannot make %s\n", argv[1]);
    return 1;
  }
  struct Icon {
    const char* name;
    int px;
    bool bleed;
  } icons[] = {{"icon-192.png", 192, false},
               {"icon-512.png", 512, false},
               {"maskable-192.png", 192, true},
               {"maskable-512.png", 512, true}};
  for (const Icon& i : icons) {
    const QString path = dir + QLatin1Char('/') + QLatin1String(i.name);
    if (!drawIcon(i.px, i.bleed).save(path, "PNG")) {
      std::fprintf(stderr, "maze-icons: cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
