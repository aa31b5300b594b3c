// The desktop's painter for the shared art: shaded colours as the toolkit shades them, and each
// call drawing what the QPainter calls it stands for draw, to the pixel.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <functional>
#include <random>

#include "shell/qt/qt_painter.h"

namespace {

// Compares ui::Color's lighter() and darker() with QColor's over 20000 colours and 12 factors. The
// comparison is at 16 bits a channel because rounding to 8 would hide small differences in the
// arithmetic.
TEST(QtPainterTest, ShadedColoursMatchTheToolkitsToSixteenBits) {
  // The fixed seed gives the same colours on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  // 100 leaves the brightness as it is and 50 turns each call into its opposite, lighter()
  // darkening and darker() lightening; 400 pushes many colours past full brightness.
  const int factors[] = {50, 100, 101, 108, 115, 118, 120, 130, 140, 150, 200, 400};
  int checked = 0;
  for (int i = 0; i < 20000; ++i) {
    // Four values are drawn whichever kind of colour is built, so the sequence does not depend on
    // the branch below. An i divisible by both 5 and 7, such as 35, gives a grey, as that test
    // comes first.
    const int r = int(rng() % 256), g = int(rng() % 256), b = int(rng() % 256);
    const int a = int(rng() % 256);
    // Greys and pure hues take the conversion's edge paths.
    const QColor q = i % 5 == 0   ? QColor(r, r, r, a)
                     : i % 7 == 0 ? QColor(r, 0, 0, a)
                                  : QColor(r, g, b, a);
    // Built from the 8-bit channels of `q`, so both sides start from the same colour.
    const ui::Color c(q.red(), q.green(), q.blue(), q.alpha());
    for (int f : factors) {
      for (const auto& [mine, theirs] :
           {std::pair{c.lighter(f), q.lighter(f)}, std::pair{c.darker(f), q.darker(f)}}) {
        const QRgba64 t = theirs.rgba64();
        ASSERT_EQ(mine.r16(), t.red()) << q.name().toStdString() << " " << f;
        ASSERT_EQ(mine.g16(), t.green()) << q.name().toStdString() << " " << f;
        ASSERT_EQ(mine.b16(), t.blue()) << q.name().toStdString() << " " << f;
        ASSERT_EQ(mine.a16(), t.alpha()) << q.name().toStdString() << " " << f;
        ++checked;
      }
    }
  }
  // 20000 colours, 12 factors and two directions make 480000 comparisons. The 12 is the length of
  // `factors` and must change with it.
  EXPECT_EQ(checked, 20000 * 12 * 2);
}

// Gives both sides of a comparison the same canvas: 120 by 90, transparent, antialiased. Any
// difference between two results then comes from the drawing calls alone.
QImage paint(const std::function<void(QPainter&)>& draw) {
  QImage img(120, 90, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels; without the fill two equal drawings could compare
  // unequal.
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  draw(p);
  return img;
}

// Each case draws once through QtPainter and once with the QPainter calls it stands for.
TEST(QtPainterTest, CallsDrawWhatTheirQPainterCallsDraw) {
  // `mine` and `theirs` must be changed together: a coordinate, colour or pen altered in one alone
  // makes the images differ.
  struct Case {
    const char* what;
    std::function<void(ui::Painter&)> mine;
    std::function<void(QPainter&)> theirs;
  };
  const Case cases[] = {
      {"path of every element, filled with a radial gradient and outlined",
       [](ui::Painter& p) {
         ui::Path path;
         path.moveTo({10, 10});
         path.lineTo({60, 12});
         path.quadTo({80, 40}, {60, 70});
         path.cubicTo({40, 90}, {20, 60}, {15, 40});
         path.arcTo({10, 20, 30, 30}, 90, 135);
         path.close();
         path.addRoundedRect({70, 10, 40, 30}, 8, 5);
         // The alpha of 180 lets the fill show through the inner half of the outline, so the order
         // of filling and stroking matters to the result as well.
         p.setPen(ui::Pen(ui::Color(10, 20, 200, 180), 3, ui::Cap::Round, ui::Join::Miter));
         p.setBrush(ui::Gradient::radial({50, 40}, 45)
                        .at(0, ui::Color(255, 200, 0))
                        .at(0.7, ui::Color(255, 40, 90).darker(115))
                        .at(1, ui::Color(0, 0, 0, 0)));
         p.drawPath(path);
       },
       [](QPainter& p) {
         QPainterPath path;
         path.moveTo(10, 10);
         path.lineTo(60, 12);
         path.quadTo(80, 40, 60, 70);
         path.cubicTo(40, 90, 20, 60, 15, 40);
         path.arcTo(QRectF(10, 20, 30, 30), 90, 135);
         path.closeSubpath();
         path.addRoundedRect(QRectF(70, 10, 40, 30), 8, 5);
         p.setPen(QPen(QColor(10, 20, 200, 180), 3, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
         QRadialGradient g(QPointF(50, 40), 45);
         g.setColorAt(0, QColor(255, 200, 0));
         g.setColorAt(0.7, QColor(255, 40, 90).darker(115));
         g.setColorAt(1, QColor(0, 0, 0, 0));
         p.setBrush(g);
         p.drawPath(path);
       }},
      {"arcs, lines and a polyline under a transform and a clip",
       [](ui::Painter& p) {
         p.save();
         p.translate(60, 45);
         p.rotate(30);
         p.scale(1.5, 1);
         p.clipRect({-30, -30, 50, 60});
         // No join is given; the other side spells out the bevel join that this default has to
         // match.
         p.setPen(ui::Pen(ui::Color(0, 120, 0), 4, ui::Cap::Flat));
         // Angles here are in whole degrees, and a negative sweep runs clockwise. QPainter counts
         // sixteenths of a degree, so its call takes 90 * 16 = 1440 and -240 * 16 = -3840.
         p.drawArc({-25, -25, 50, 50}, 90, -240);
         const ui::Point pts[] = {{-20, 10}, {0, 20}, {20, -5}};
         p.drawPolyline(pts);
         p.drawLine({-30, -20}, {30, 20});
         p.restore();
       },
       [](QPainter& p) {
         p.save();
         p.translate(60, 45);
         p.rotate(30);
         p.scale(1.5, 1);
         // Intersecting narrows a clip already in force, where the default would replace it. The
         // rectangle is in the transformed coordinates set up just above.
         p.setClipRect(QRectF(-30, -30, 50, 60), Qt::IntersectClip);
         p.setPen(QPen(QColor(0, 120, 0), 4, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
         p.drawArc(QRectF(-25, -25, 50, 50), 90 * 16, -240 * 16);
         const QPointF pts[] = {{-20, 10}, {0, 20}, {20, -5}};
         p.drawPolyline(pts, 3);
         p.drawLine(QPointF(-30, -20), QPointF(30, 20));
         p.restore();
       }},
      {"rectangles and ellipses, a clip path and a linear gradient fill",
       [](ui::Painter& p) {
         // Edges on half pixels are only partly covered, so the antialiasing of fillRect() is
         // compared too.
         p.fillRect({0.5, 0.5, 119, 89}, ui::Color(200, 210, 220, 128));
         p.setPen(ui::Pen::none());
         p.setBrush(ui::Color(90, 30, 160));
         p.drawEllipse({10.25, 5.5, 40, 30});
         p.save();
         ui::Path clip;
         // Fills the corners of the 80 by 60 box with nothing: the gradient below covers the full
         // width but shows only inside this rounded shape.
         clip.addRoundedRect({20, 20, 80, 60}, 14, 14);
         p.clipPath(clip);
         p.fillRect({0, 0, 120, 40}, ui::Gradient::linear({0, 0}, {120, 0})
                                         .at(0, ui::Color(91, 108, 255))
                                         .at(1, ui::Color(34, 193, 195)));
         // Has to bring back the unclipped state. The rounded rectangle drawn next reaches x =
         // 110.75, past the clip's right edge at 100, and would be cut off otherwise.
         p.restore();
         // Cap and join are left to ui::Pen's defaults, which must draw like those of a QPen made
         // from a colour and a width.
         p.setPen(ui::Pen(ui::Color(0, 0, 0), 1.5));
         p.setBrush(ui::Brush::none());
         p.drawRoundedRect({60.75, 40.75, 50, 40}, 10, 10);
       },
       [](QPainter& p) {
         p.fillRect(QRectF(0.5, 0.5, 119, 89), QColor(200, 210, 220, 128));
         p.setPen(Qt::NoPen);
         p.setBrush(QColor(90, 30, 160));
         p.drawEllipse(QRectF(10.25, 5.5, 40, 30));
         p.save();
         QPainterPath clip;
         clip.addRoundedRect(QRectF(20, 20, 80, 60), 14, 14);
         p.setClipPath(clip);
         QLinearGradient g(0, 0, 120, 0);
         g.setColorAt(0, QColor(91, 108, 255));
         g.setColorAt(1, QColor(34, 193, 195));
         p.fillRect(QRectF(0, 0, 120, 40), g);
         p.restore();
         p.setPen(QPen(QColor(0, 0, 0), 1.5));
         p.setBrush(Qt::NoBrush);
         p.drawRoundedRect(QRectF(60.75, 40.75, 50, 40), 10, 10);
       }},
      {"text in a box, elided, and outlined glyphs",
       [](ui::Painter& p) {
         p.setPen(ui::Pen(ui::Color(255, 0, 0), 2));
         p.drawText({4, 4, 112, 30}, ui::kAlignCenter, "迷路 Maze", {20, ui::kWeightBold},
                    ui::Color(43, 50, 69));
         // The line break must come out as a space and the text be cut to the 70 wide box with an
         // ellipsis; the other side does both steps by hand.
         p.drawText({4, 34, 70, 20}, ui::kAlignLeft | ui::kAlignVCenter | ui::kTextElideRight,
                    "A name far too long\nfor its box", {14, ui::kWeightNormal},
                    ui::Color(0, 0, 0));
         p.drawLine({0, 88}, {120, 88});  // the pen is the one set before the texts
         // The outline is drawn first and the fill over it, so the inner half of the 3 wide stroke
         // is covered by the letters.
         p.setPen(ui::Pen(ui::kWhite, 3, ui::Cap::Round, ui::Join::Round));
         p.setBrush(ui::Brush::none());
         p.drawTextPath({70, 80}, "GO", {28, ui::kWeightBlack});
         p.setPen(ui::Pen::none());
         p.setBrush(ui::Color(255, 79, 109));
         p.drawTextPath({70, 80}, "GO", {28, ui::kWeightBlack});
       },
       [](QPainter& p) {
         p.setPen(QPen(QColor(255, 0, 0), 2));
         // Plain QPainter draws text with the current pen, so this side has to set the pen aside
         // and put it back before the line; the ui call takes its colour as an argument.
         const QPen pen = p.pen();
         p.setFont(shell::uiFont(20, QFont::Bold));
         p.setPen(QColor(43, 50, 69));
         p.drawText(QRectF(4, 4, 112, 30), Qt::AlignCenter, QStringLiteral("迷路 Maze"));
         const QFont small = shell::uiFont(14);
         p.setFont(small);
         p.setPen(QColor(0, 0, 0));
         p.drawText(QRectF(4, 34, 70, 20), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    QFontMetricsF(small).elidedText(
                        QStringLiteral("A name far too long for its box"), Qt::ElideRight, 70));
         p.setPen(pen);
         p.drawLine(QPointF(0, 88), QPointF(120, 88));
         QPainterPath path;
         // The point is the left end of the baseline, not the top of a box, so the letters stand
         // above y = 80.
         path.addText(QPointF(70, 80), shell::uiFont(28, QFont::Black), QStringLiteral("GO"));
         p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
         p.setBrush(Qt::NoBrush);
         p.drawPath(path);
         p.setPen(Qt::NoPen);
         p.setBrush(QColor(255, 79, 109));
         p.drawPath(path);
       }},
  };
  for (const Case& c : cases) {
    const QImage mine = paint([&](QPainter& p) {
      // The wrapper draws on the painter that paint() prepared, so the antialiasing set there
      // applies to it as well.
      shell::QtPainter qp(p);
      c.mine(qp);
    });
    const QImage theirs = paint(c.theirs);
    // The images must be equal in each pixel; no tolerance is allowed for rounding.
    EXPECT_EQ(mine, theirs) << c.what;
    // Something was drawn at all, or the comparison proves nothing.
    EXPECT_NE(mine, paint([](QPainter&) {})) << c.what;
  }
}

TEST(QtPainterTest, ImagesComeByAssetKeyFromTheSource) {
  QImage tileImage(4, 4, QImage::Format_ARGB32_Premultiplied);
  tileImage.fill(QColor(0, 200, 0));
  std::vector<std::string> asked;
  // Records each key before answering it, and returns a null image for anything but "tile".
  auto source = [&](std::string_view key) {
    // The key comes as a view, so it is copied into a string that can be compared after the
    // drawing is over.
    asked.emplace_back(key);
    return key == "tile" ? tileImage : QImage();
  };
  const QImage img = paint([&](QPainter& p) {
    shell::QtPainter qp(p, source);
    qp.drawImage({10, 10, 20, 20}, "tile");
    qp.drawImage({50, 10, 20, 20}, "missing");
  });
  // The exact list shows that each draw asks once, in drawing order, with the key passed on
  // unaltered.
  EXPECT_EQ(asked, (std::vector<std::string>{"tile", "missing"}));
  EXPECT_EQ(img.pixelColor(20, 20), QColor(0, 200, 0));  // scaled into its rectangle
  // The last pixel inside the rectangle, which spans 10 to 29. The 4 by 4 tile drawn at its own
  // size would end at 13 and leave this one transparent.
  EXPECT_EQ(img.pixelColor(29, 29), QColor(0, 200, 0));
  EXPECT_EQ(img.pixelColor(60, 20).alpha(), 0);  // an unknown key draws nothing
  // Without a source no key is held.
  const QImage none = paint([](QPainter& p) {
    // The source is optional; drawing an image without one must simply leave the canvas as it was.
    shell::QtPainter qp(p);
    qp.drawImage({10, 10, 20, 20}, "tile");
  });
  EXPECT_EQ(none.pixelColor(20, 20).alpha(), 0);
}

}  // namespace
