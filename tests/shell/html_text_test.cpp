// The shell's HTML text measurement: line spacing, the wrapping width, nothing loaded from the
// disk or the network, and the link under a point in the same layout.
#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <string>
#include <vector>

#include "shell/qt/html_text.h"
#include "shell/qt/qt_platform.h"

namespace {

// Lines of the laid-out document, wrapped ones counted.
int lineCount(const std::string& html, double width, double fontSize) {
  auto doc = shell::makeHtmlDocument(html, width, fontSize, 0);
  doc->size();
  int n = 0;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) n += b.layout()->lineCount();
  return n;
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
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
  } cases[] = {
      {"breaks", "一行目<br>二行目<br>三行目"},
      {"paragraphs and a list", "<p>一</p><p>二</p><ul><li>三</li><li>四</li></ul>"},
      {"wrapped", wrapped},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int lines = lineCount(c.html, 400, 20);
    ASSERT_GE(lines, 3);
    EXPECT_NEAR(m.htmlHeight(c.html, 400, 20, 10) - m.htmlHeight(c.html, 400, 20, 0), 10 * lines,
                0.01);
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
      {"an address longer than a line",
       "<a href=\"https://example.com/x\">https://example.com/" + repeat("a", 90) + "</a>"},
  };
  const double oneLine = m.htmlHeight("迷路", 400, 20);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto doc = shell::makeHtmlDocument(c.html, 400, 20, 10);
    EXPECT_LE(doc->idealWidth(), 400.5) << "a line runs past the width";
    EXPECT_GT(m.htmlHeight(c.html, 400, 20), oneLine * 1.5) << "wrapped onto more lines";
    EXPECT_GT(m.htmlHeight(c.html, 200, 20), m.htmlHeight(c.html, 400, 20) * 1.5);
  }
  // Bigger type wraps sooner and stands taller.
  EXPECT_GT(m.htmlHeight("迷路", 400, 40), oneLine * 1.6);
}

// Images and stylesheets the text names are never read: a real picture and a real stylesheet on
// the disk change nothing, and the same holds for addresses elsewhere.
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
  };
  for (const std::string& html : cases) {
    SCOPED_TRACE(html);
    EXPECT_DOUBLE_EQ(m.htmlHeight(html, 400, 20, 10), plain);
    // Nothing of the picture is drawn either.
    auto doc = shell::makeHtmlDocument(html, 400, 20, 10);
    QImage out(400, int(plain) + 4, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::white);
    QPainter p(&out);
    shell::drawHtmlDocument(p, *doc, Qt::black, QRectF(0, 0, 400, plain + 4));
    p.end();
    int red = 0;
    for (int y = 0; y < out.height(); ++y)
      for (int x = 0; x < out.width(); ++x) {
        const QColor c = out.pixelColor(x, y);
        red += c.red() > 200 && c.green() < 80 && c.blue() < 80;
      }
    EXPECT_EQ(red, 0);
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
  shell::HtmlDocumentCache cache(2);
  const double a = cache.get("a", 400, 20, 10).size().height();
  cache.get("b<br>b", 400, 20, 10);
  EXPECT_EQ(cache.get("a", 400, 20, 10).size().height(), a);
  EXPECT_EQ(cache.layouts(), 2u);
  cache.get("c", 400, 20, 10);  // "b" goes
  EXPECT_EQ(cache.size(), 2u);
  cache.get("a", 400, 20, 10);
  EXPECT_EQ(cache.layouts(), 3u);
  cache.get("b<br>b", 400, 20, 10);
  EXPECT_EQ(cache.layouts(), 4u);
  // The same text in another setup is another layout.
  EXPECT_GT(cache.get("a", 200, 40, 10).size().height(), a);
  EXPECT_EQ(cache.layouts(), 5u);
}
