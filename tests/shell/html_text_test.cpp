// The HTML text layout over the desktop's font measurement (what QtTextMeasure measures and the
// renderer draws): line spacing, the wrapping width, what the formatting does, nothing loaded
// that the text names, the drawn ink within the measured height, and the link under a point.
#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cmath>
#include <string>
#include <vector>

#include "art/html_layout.h"
#include "shell/qt/qt_painter.h"
#include "shell/qt/qt_platform.h"

namespace {

art::HtmlLayout layOut(const std::string& html, double width, double fontSize,
                       double lineSpacing = 0) {
  shell::QtTextMetrics m;
  return art::HtmlLayout::build(html, width, fontSize, lineSpacing, m);
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The layout drawn black on white through the QtPainter, as the renderer draws it at scale 1.
QImage drawn(const art::HtmlLayout& l, int w, int h, ui::Color ink = {0, 0, 0}) {
  QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::white);
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing);
  shell::QtPainter qp(p);
  l.draw(qp, ink);
  p.end();
  return out;
}

// Rows holding any pixel darker than the paper: first and last, -1 for none.
std::pair<int, int> inkRows(const QImage& img) {
  int first = -1, last = -1;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qGray(img.pixel(x, y)) < 200) {
        if (first < 0) first = y;
        last = y;
        break;
      }
  return {first, last};
}

}  // namespace

TEST(HtmlText, LineSpacingIsAddedOnceForEveryLine) {
  shell::QtTextMeasure m;
  const std::string wrapped =
      "お知らせです。新しい迷路がとどきました。あそんでみてください。"
      "<b>太字</b>と<i>斜体</i>と<u>下線</u>のまじった、とても長い一文がここにつづきます。";
  const struct {
    const char* what;
    std::string html;
    std::size_t lines;
  } cases[] = {
      {"breaks", "一行目<br>二行目<br>三行目", 3},
      {"paragraphs and a list", "<p>一</p><p>二</p><ul><li>三</li><li>四</li></ul>", 4},
      {"wrapped", wrapped, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t lines = layOut(c.html, 400, 20).lines().size();
    ASSERT_GE(lines, 3u);
    if (c.lines) EXPECT_EQ(lines, c.lines);
    EXPECT_NEAR(m.htmlHeight(c.html, 400, 20, 10) - m.htmlHeight(c.html, 400, 20, 0),
                10.0 * double(lines), 0.01);
  }
}

TEST(HtmlText, TextWrapsWithinItsWidth) {
  shell::QtTextMeasure m;
  const struct {
    const char* what;
    std::string html;
  } cases[] = {
      {"japanese without spaces", repeat("迷路", 40)},
      {"english words", repeat("maze ", 30)},
      {"words of two styles with no space between", repeat("ma<b>ze</b>s ", 30)},
      {"an address longer than a line",
       "<a href=\"https://example.com/x\">https://example.com/" + repeat("a", 90) + "</a>"},
  };
  const double oneLine = m.htmlHeight("迷路", 400, 20);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const art::HtmlLayout l = layOut(c.html, 400, 20);
    for (const auto& line : l.lines())
      for (const auto& run : line.runs) EXPECT_LE(run.x + run.w, 400.5) << run.text;
    EXPECT_GT(m.htmlHeight(c.html, 400, 20), oneLine * 1.5) << "wrapped onto more lines";
    EXPECT_GT(m.htmlHeight(c.html, 200, 20), m.htmlHeight(c.html, 400, 20) * 1.5);
  }
  // A word is never split between two styles' runs at a line's end: "mazes" stays whole.
  const art::HtmlLayout glued = layOut(repeat("ma<b>ze</b>s ", 30), 400, 20);
  for (const auto& line : glued.lines()) {
    ASSERT_FALSE(line.runs.empty());
    EXPECT_EQ(line.runs.front().text.substr(0, 2), "ma");
  }
  // Bigger type wraps sooner and stands taller.
  EXPECT_GT(m.htmlHeight("迷路", 400, 40), oneLine * 1.6);
}

// What each kept formatting does to the runs it lays out.
TEST(HtmlText, FormattingReachesTheRuns) {
  const auto only = [](const std::string& html) {
    const art::HtmlLayout l = layOut(html, 400, 20);
    EXPECT_EQ(l.lines().size(), 1u) << html;
    std::vector<art::HtmlLayout::Run> runs;
    for (const auto& line : l.lines())
      for (const auto& r : line.runs) runs.push_back(r);
    return runs;
  };
  auto r = only("a<b>b</b><i>c</i><u>d</u><s>e</s>");
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0].font.weight, ui::kWeightNormal);
  EXPECT_EQ(r[1].font.weight, ui::kWeightBold);
  EXPECT_TRUE(r[2].italic);
  EXPECT_TRUE(r[3].underline);
  EXPECT_TRUE(r[4].strike);
  for (std::size_t i = 1; i < r.size(); ++i) EXPECT_NEAR(r[i].x, r[i - 1].x + r[i - 1].w, 1e-9);

  r = only(
      "<font color=\"#ff0000\" size=\"5\">x</font><span style=\"color: blue; font-size: "
      "10px; font-weight: bold\">y</span>");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_TRUE(r[0].hasColor);
  EXPECT_EQ(r[0].color, ui::Color(255, 0, 0));
  EXPECT_DOUBLE_EQ(r[0].font.px, 30);
  EXPECT_EQ(r[1].color, ui::Color(0, 0, 255));
  EXPECT_DOUBLE_EQ(r[1].font.px, 10);
  EXPECT_EQ(r[1].font.weight, ui::kWeightBold);

  // A link is underlined; its text and references are resolved.
  r = only("<a href=\"https://example.com/?a=1&amp;b=2\">A&amp;B &lt;&#x41;&#66;&gt;</a>");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].href, "https://example.com/?a=1&b=2");
  EXPECT_TRUE(r[0].underline);
  EXPECT_EQ(r[0].text, "A&B <AB>");

  // Runs of blanks and line ends are one space; a closing tag that was never opened is nothing.
  r = only("  one \n\t two </b> three ");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].text, "one two three");

  // A list item is indented behind its marker; a centred paragraph stands in the middle.
  const art::HtmlLayout list =
      layOut("<ul><li>one</li></ul><ol><li>a</li><li>b</li></ol>", 400, 20);
  ASSERT_EQ(list.lines().size(), 3u);
  EXPECT_EQ(list.lines()[0].runs.at(0).text, "\xE2\x80\xA2");
  EXPECT_EQ(list.lines()[2].runs.at(0).text, "2.");
  EXPECT_LT(list.lines()[0].runs.at(0).x, list.lines()[0].runs.at(1).x);
  EXPECT_GE(list.lines()[0].runs.at(1).x, 39.0);
  const art::HtmlLayout centred = layOut("<p align=\"center\">mid</p>", 400, 20);
  const auto& c = centred.lines().at(0).runs.at(0);
  EXPECT_NEAR(c.x + c.w / 2, 200, 1);
}

// Images, stylesheets and scripts the text names are never read or drawn: a real picture and a
// real stylesheet on the disk change nothing, and the same holds for addresses elsewhere.
TEST(HtmlText, NothingTheTextNamesIsLoaded) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString png = dir.filePath("big.png");
  QImage big(300, 300, QImage::Format_RGB32);
  big.fill(Qt::red);
  ASSERT_TRUE(big.save(png));
  const QString css = dir.filePath("big.css");
  {
    QFile f(css);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("body, p, span { font-size: 90px; line-height: 200px; }");
  }
  const std::string pngPath = png.toStdString();
  const std::string cssPath = css.toStdString();
  shell::QtTextMeasure m;
  const double plain = m.htmlHeight("<p>お知らせ</p>", 400, 20, 10);
  const std::string cases[] = {
      "<p>お知らせ<img src=\"" + pngPath + "\"></p>",
      "<p>お知らせ<img src=\"file://" + pngPath + "\"></p>",
      "<p>お知らせ<img src=\"http://127.0.0.1:9/big.png\" width=\"300\" height=\"300\"></p>",
      "<link rel=\"stylesheet\" href=\"" + cssPath + "\"><p>お知らせ</p>",
      "<link rel=\"stylesheet\" href=\"file://" + cssPath + "\"><p>お知らせ</p>",
      "<style>@import url(\"" + cssPath + "\");</style><p>お知らせ</p>",
      "<script>document.write('<p>more</p>')</script><p>お知らせ</p>",
  };
  for (const std::string& html : cases) {
    SCOPED_TRACE(html);
    EXPECT_DOUBLE_EQ(m.htmlHeight(html, 400, 20, 10), plain);
    const QImage out = drawn(layOut(html, 400, 20, 10), 400, int(plain) + 4);
    int red = 0;
    for (int y = 0; y < out.height(); ++y)
      for (int x = 0; x < out.width(); ++x) {
        const QColor c = out.pixelColor(x, y);
        red += c.red() > 200 && c.green() < 80 && c.blue() < 80;
      }
    EXPECT_EQ(red, 0);
  }
}

// What is drawn stays within the height measured for it and fills it to its last line.
TEST(HtmlText, TheInkLiesWithinTheMeasuredHeight) {
  shell::QtTextMeasure m;
  const std::string cases[] = {
      "迷路<br>迷路gy",
      "<p>一</p><p><font size=\"7\">大きいgy</font></p><ul><li>三g</li></ul>",
      repeat("maze <i>slanted</i> <u>under</u> ", 12),
  };
  for (const std::string& html : cases) {
    SCOPED_TRACE(html);
    const double h = m.htmlHeight(html, 400, 20, 0);
    const QImage out = drawn(layOut(html, 400, 20, 0), 420, int(h) + 40);
    const auto [first, last] = inkRows(out);
    ASSERT_GE(first, 0);
    EXPECT_LE(last, int(std::ceil(h)));
    // The last line's glyphs reach into its bottom third.
    EXPECT_GT(last, h - h / double(layOut(html, 400, 20).lines().size()) / 3 - 8);
  }
}

TEST(HtmlText, TheLinkUnderAPointInTheMeasuredLayout) {
  shell::QtTextMeasure m;
  const std::string html =
      "はじめに <a href=\"https://example.com/one\">ONE</a> つぎ"
      "<br><a href=\"https://example.com/two?a=1&amp;b=2\">TWO</a> おわり";
  const double line = m.htmlHeight("x", 400, 20, 0);
  // Scans the middle of a line from left to right: the addresses met, in order, each once.
  auto scan = [&](double y) {
    std::vector<std::string> met;
    for (double x = 0; x < 400; x += 2) {
      const std::string a = m.anchorAt(html, 400, 20, 10, x, y);
      if (!a.empty() && (met.empty() || met.back() != a)) met.push_back(a);
    }
    return met;
  };
  EXPECT_EQ(scan(line / 2), (std::vector<std::string>{"https://example.com/one"}));
  // The second line starts 10 lower for the line spacing: a point there finds its own link.
  EXPECT_EQ(scan(line + 10 + line / 2),
            (std::vector<std::string>{"https://example.com/two?a=1&b=2"}));
  // Beside the text, between the lines and below the text: no link.
  EXPECT_EQ(m.anchorAt(html, 400, 20, 10, 1, line / 2), "");
  EXPECT_EQ(m.anchorAt(html, 400, 20, 10, 399, line / 2), "");
  EXPECT_EQ(m.anchorAt(html, 400, 20, 10, 30, 2 * line + 40), "");
  // Asking again reuses the layout.
  const std::size_t layouts = m.cache().layouts();
  m.htmlHeight(html, 400, 20, 10);
  m.anchorAt(html, 400, 20, 10, 30, line / 2);
  EXPECT_EQ(m.cache().layouts(), layouts);
}

// The layouts kept are bounded, the least recently used going first.
TEST(HtmlText, TheLayoutCacheKeepsTheMostRecentlyUsed) {
  shell::QtTextMetrics metrics;
  art::HtmlLayoutCache cache(2);
  const double a = cache.get("a", 400, 20, 10, metrics).height();
  cache.get("b<br>b", 400, 20, 10, metrics);
  EXPECT_EQ(cache.get("a", 400, 20, 10, metrics).height(), a);
  EXPECT_EQ(cache.layouts(), 2u);
  cache.get("c", 400, 20, 10, metrics);  // "b" goes
  EXPECT_EQ(cache.size(), 2u);
  cache.get("a", 400, 20, 10, metrics);
  EXPECT_EQ(cache.layouts(), 3u);
  cache.get("b<br>b", 400, 20, 10, metrics);
  EXPECT_EQ(cache.layouts(), 4u);
  // The same text in another setup is another layout.
  EXPECT_GT(cache.get("a", 200, 40, 10, metrics).height(), a);
  EXPECT_EQ(cache.layouts(), 5u);
}
