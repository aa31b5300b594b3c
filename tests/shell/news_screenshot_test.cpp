// Screenshots of the news list through the real renderer and the shell's own text measure,
// checked for sanity; the PNG files are kept under shell-shots/ to be looked at.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "shell/qt/qt_platform.h"
#include "shot_util.h"

namespace {

using namespace shelltest;
using testing_support::TestApp;

const std::string kNews = "information/maze/jp.xml";

struct Item {
  std::string comment;  // HTML, escaped for the document here
  std::string date;
};

std::string escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '&')
      out += "&amp;";
    else
      out.push_back(c);
  }
  return out;
}

std::string document(const std::vector<Item>& items) {
  std::string out = "<news>";
  for (const Item& i : items)
    out += "<info><comment>" + escaped(i.comment) + "</comment><date>" + i.date + "</date></info>";
  return out + "</news>";
}

std::vector<Item> items(bool ja) {
  if (ja)
    return {
        {"新しいかべのデザイン「こおり」が登場しました！設定画面からえらべます。冬のあいだだけの"
         "とくべつなデザインなので、ぜひためしてみてください。迷路のかべがきらきら光ります。"
         "タイムを縮めるコツは、曲がり角の先を読むことです。",
         "2026-12-20 10:00:00"},
        {"<b>年末年始のお知らせ</b><br><!-- 内部メモ: 表示しない -->12月31日は<font "
         "color=\"#e0457b\">メンテナンス</font>のため、<u>ランキング</u>をお休みします。",
         "2026-12-18 09:30:00"},
        {"<font size=\"5\">大会開催！</font><ul><li>期間：12月24日〜31日</li><li>"
         "<i>激むずかしい</i>のタイムで競います</li></ul>くわしくは<a "
         "href=\"https://example.com/news/1\">こちら</a>",
         "2026-12-10 12:00:00"},
        {"フレンド機能を追加しました。", "2026-12-01 08:00:00"},
        {"アプリを公開しました。", "2026-11-20 08:00:00"},
        {"ありがとうございます。", "2026-11-10 08:00:00"},
    };
  return {
      {"A new wall style, \"Ice\", is here! Pick it on the settings screen. It is a special "
       "winter design, so give it a try while it lasts: the walls of the maze sparkle. To cut "
       "your time, read the corridor beyond each turn before you swipe.",
       "2026-12-20 10:00:00"},
      {"<b>Year-end notice</b><br><!-- internal note: never shown -->On December 31 the "
       "<u>rankings</u> pause for <font color=\"#e0457b\">maintenance</font>.",
       "2026-12-18 09:30:00"},
      {"<font size=\"5\">Tournament!</font><ul><li>From December 24 to 31</li><li>Fastest "
       "time on <i>Expert</i> wins</li></ul>Read more <a href=\"https://example.com/news/1\">"
       "here</a>.",
       "2026-12-10 12:00:00"},
      {"Friends are here.", "2026-12-01 08:00:00"},
      {"The app is out.", "2026-11-20 08:00:00"},
      {"Thank you for playing.", "2026-11-10 08:00:00"},
  };
}

void onNewsList(TestApp& t, bool ja) {
  t.startToTitle();
  if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
  ASSERT_TRUE(t.tap("btnNews"));
  ASSERT_TRUE(t.reply(kNews, document(items(ja))));
}

ui::Rect rectOf(TestApp& t, const std::string& path) {
  ui::Control* c = t.find(path);
  EXPECT_NE(c, nullptr) << path;
  return c ? c->stageRect() : ui::Rect{};
}

// Pixels of text ink (dark or strongly coloured) in a stage rectangle of a shot `scale` times
// the stage's size.
int ink(const QImage& img, ui::Rect r, double scale = 1) {
  r = {r.x * scale, r.y * scale, r.w * scale, r.h * scale};
  int n = 0;
  for (int y = std::max(0, int(r.y)); y < std::min(img.height(), int(r.y + r.h)); ++y)
    for (int x = std::max(0, int(r.x)); x < std::min(img.width(), int(r.x + r.w)); ++x) {
      const QColor c = img.pixelColor(x, y);
      n += luminance(c) < 150;
    }
  return n;
}

}  // namespace

TEST(NewsScreenshots, RowsOfWrappedAndFormattedItems) {
  for (const char* lang : {"ja", "en"}) {
    SCOPED_TRACE(lang);
    shell::QtTextMeasure measure;
    TestApp t(lang, measure);
    ASSERT_NO_FATAL_FAILURE(onNewsList(t, std::string(lang) == "ja"));
    const QImage img = shot(t, std::string("news-list-") + lang);
    EXPECT_GT(distinctColours(img), 400);
    const ui::Rect mask = rectOf(t, "listMaskMC");
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      const std::string row = "listBaseMC/newsDocMC" + std::to_string(i);
      const ui::Rect text = rectOf(t, row + "/newsText");
      const ui::Rect sep = rectOf(t, row + "/separateMC");
      const ui::Rect base = rectOf(t, row + "/baseMC");
      ASSERT_LT(base.y + base.h, mask.y + mask.h) << "the first two rows fit the window";
      // A white sheet behind the text, right of it where no text reaches.
      EXPECT_GT(luminance(meanColour(img, {base.x + base.w - 14, base.y + 4, 8, 8})), 235);
      // The text is drawn where it was measured: ink in the lower part of its box (its last
      // line), and none between the box and the separator.
      EXPECT_GT(ink(img, {text.x, text.y + text.h - 44, text.w, 34}), 20);
      EXPECT_EQ(ink(img, {0, text.y + text.h, 480, sep.y - text.y - text.h}), 0);
      // The date above it, in a muted colour: some ink, never black.
      const ui::Rect date = rectOf(t, row + "/dateText");
      const QColor darkest = [&] {
        QColor d = Qt::white;
        for (int y = int(date.y); y < int(date.y + date.h); ++y)
          for (int x = int(date.x); x < int(date.x + 200); ++x)
            if (luminance(img.pixelColor(x, y)) < luminance(d)) d = img.pixelColor(x, y);
        return d;
      }();
      EXPECT_LT(luminance(darkest), 200);
      EXPECT_GT(luminance(darkest), 90);
    }
    // Twice the size, the text breaks into the same lines: it fills its box as measured.
    const QImage big = shot(t, std::string("news-list-2x-") + lang, {960, 1600});
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      const std::string row = "listBaseMC/newsDocMC" + std::to_string(i);
      const ui::Rect text = rectOf(t, row + "/newsText");
      const ui::Rect sep = rectOf(t, row + "/separateMC");
      EXPECT_GT(ink(big, {text.x, text.y + text.h - 44, text.w, 34}, 2), 80);
      EXPECT_EQ(ink(big, {0, text.y + text.h, 480, sep.y - text.y - text.h}, 2), 0);
    }
    // The long item wraps onto several lines: its row is the tallest.
    EXPECT_GT(rectOf(t, "listBaseMC/newsDocMC0").h, 3 * rectOf(t, "listBaseMC/newsDocMC3").h / 2);
  }
}

TEST(NewsScreenshots, ScrolledListIsClippedByItsWindow) {
  shell::QtTextMeasure measure;
  TestApp t("ja", measure);
  ASSERT_NO_FATAL_FAILURE(onNewsList(t, true));
  const QImage still = shot(t, "news-list-top-ja");
  ASSERT_GT(t.flick().listMaxHeight, 150);
  t.press({240, 600});
  t.drag({240, 450});
  t.drag({240, 300});
  for (int i = 0; i < 200 && t.scheduler.frameCallbacks() > 0; ++i) t.frames(1);
  t.release({240, 300});
  t.frames(1);
  EXPECT_EQ(t.flick().contentY(), 144 - 300);
  const QImage img = shot(t, "news-list-scrolled-ja");
  const ui::Rect mask = rectOf(t, "listMaskMC");
  // Above the window the page is as it was: the rows moved up under the heading are not drawn.
  EXPECT_LT(colourDistance(meanColour(img, {0, 100, 480, mask.y - 100}),
                           meanColour(still, {0, 100, 480, mask.y - 100})),
            3);
  EXPECT_EQ(ink(img, {0, mask.y - 30, 480, 30}), ink(still, {0, mask.y - 30, 480, 30}));
  // The third row has come up into the window, its link drawn in the game's indigo.
  const ui::Rect linkRow = rectOf(t, "listBaseMC/newsDocMC2/newsText");
  ASSERT_GT(linkRow.y, mask.y);
  ASSERT_LT(linkRow.y + linkRow.h, mask.y + mask.h);
  int indigo = 0;
  for (int y = int(linkRow.y); y < int(linkRow.y + linkRow.h); ++y)
    for (int x = int(linkRow.x); x < int(linkRow.x + linkRow.w); ++x) {
      const QColor c = img.pixelColor(x, y);
      indigo += c.blue() > 200 && c.red() < 140 && c.green() < 150;
    }
  EXPECT_GT(indigo, 15);

  // Thrown to the end: the last row's bottom at the window's bottom, drawn.
  t.press({240, 600});
  for (int y = 580; y >= -2000; y -= 20) t.drag({240, double(y)});
  for (int i = 0; i < 400 && t.scheduler.frameCallbacks() > 0; ++i) t.frames(1);
  t.release({240, -2000});
  t.frames(1);
  EXPECT_EQ(t.flick().contentY(), -t.flick().listMaxHeight);
  const QImage end = shot(t, "news-list-end-ja");
  const ui::Rect last = rectOf(t, "listBaseMC/newsDocMC5");
  EXPECT_NEAR(last.y + last.h, mask.y + mask.h, 1);
  EXPECT_GT(ink(end, rectOf(t, "listBaseMC/newsDocMC5/newsText")), 20);
}

// A still list is painted from what was drawn before; a scroll draws afresh only the texts whose
// rows come into view for the first time.
TEST(NewsScreenshots, TextsAreLaidOutOncePerLook) {
  shell::QtTextMeasure measure;
  TestApp t("ja", measure);
  ASSERT_NO_FATAL_FAILURE(onNewsList(t, true));
  const ui::Rect mask = rectOf(t, "listMaskMC");
  // The renderer also draws the rows that lie within 40 units of the window (room for shadows).
  std::set<int> seen;
  auto inView = [&] {
    for (int i = 0; i < 6; ++i) {
      const ui::Rect r = rectOf(t, "listBaseMC/newsDocMC" + std::to_string(i));
      if (r.y < mask.y + mask.h + 40 && r.y + r.h > mask.y - 40) seen.insert(i);
    }
    return seen.size();
  };
  shell::Renderer renderer;
  shell::RenderState rs;
  renderer.render(t.stage(), {480, 800}, rs);
  EXPECT_EQ(renderer.htmlRedraws(), inView());
  renderer.render(t.stage(), {480, 800}, rs);
  EXPECT_EQ(renderer.htmlRedraws(), inView());
  t.press({240, 600});
  for (int y = 590; y >= 200; y -= 10) {
    t.drag({240, double(y)});
    t.frames(1);
    renderer.render(t.stage(), {480, 800}, rs);
    EXPECT_EQ(renderer.htmlRedraws(), inView());
  }
  t.release({240, 200});
  EXPECT_GT(seen.size(), 2u);
}

namespace {

// How each line of dark ink in a shot's rectangle (in stage units) runs: the slope of x over y
// of its pixels, by least squares. The same words drawn with a shear of k have a slope k less
// (x grows upwards), whatever their shapes.
std::vector<double> slopes(const QImage& img, ui::Rect r, double scale) {
  const int x0 = int(r.x * scale), x1 = int((r.x + r.w) * scale);
  const int y0 = int(r.y * scale), y1 = int((r.y + r.h) * scale);
  auto dark = [&](int x, int y) { return luminance(img.pixelColor(x, y)) < 150; };
  std::vector<std::pair<int, int>> lines;  // first and last row of each line's ink
  for (int y = y0; y < y1; ++y) {
    bool any = false;
    for (int x = x0; x < x1 && !any; ++x) any = dark(x, y);
    if (!any) continue;
    if (!lines.empty() && lines.back().second == y - 1)
      lines.back().second = y;
    else
      lines.push_back({y, y});
  }
  std::vector<double> out;
  for (const auto& [top, bottom] : lines) {
    // Each pixel weighs by its ink, so thin strokes count at any size.
    double n = 0, sx = 0, sy = 0, sxy = 0, syy = 0;
    for (int y = top - 1; y <= bottom + 1; ++y)
      for (int x = x0; x < x1; ++x) {
        const double w = std::max(0, 235 - luminance(img.pixelColor(x, y)));
        n += w;
        sx += w * x;
        sy += w * y;
        sxy += w * x * y;
        syy += w * y * y;
      }
    const double var = syy - sy * sy / n;
    if (n <= 0 || var <= 0) continue;
    out.push_back((sxy - sx * sy / n) / var);
  }
  return out;
}

}  // namespace

// Italic leans visibly in both scripts, at every window size: the same words upright on the
// first line and italic on the second. The CJK face has no italic of its own; its slant must not
// be left to the font engine's faint one (about 0.2, or none). Sheared text keeps its colour and
// its underline.
TEST(NewsScreenshots, ItalicIsSlanted) {
  for (const char* lang : {"ja", "en"}) {
    SCOPED_TRACE(lang);
    const bool ja = std::string(lang) == "ja";
    const std::string words = ja ? "激むずかしいタイム" : "Fastest time on Expert";
    shell::QtTextMeasure measure;
    TestApp t(lang, measure);
    t.startToTitle();
    if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
    ASSERT_TRUE(t.tap("btnNews"));
    const std::string third = ja ? "<i><font color=\"#e0457b\">激むず</font><u>かしいタイム</u></i>"
                                 : "<i><font color=\"#e0457b\">Fastest</font> <u>time on</u></i>";
    ASSERT_TRUE(t.reply(kNews, document({{words + "<br><i>" + words + "</i><br>" + third,
                                          "2026-12-10 12:00:00"}})));
    const ui::Rect text = rectOf(t, "listBaseMC/newsDocMC0/newsText");
    for (const double scale : {1.0, 1.5, 2.0, 3.0}) {
      SCOPED_TRACE(scale);
      const QImage img =
          shot(t, std::string("news-italic-") + lang + "-x" + std::to_string(int(scale * 10)),
               {int(480 * scale), int(800 * scale)});
      const std::vector<double> s = slopes(img, text, scale);
      ASSERT_GE(s.size(), 3u);  // an underline may stand apart from its line
      EXPECT_GT(s[0] - s[1], ja ? 0.26 : 0.12) << "upright " << s[0] << ", italic " << s[1];
      // The third line: the coloured word in its colour, the underline beneath the rest.
      const int lineTop = int((text.y + (text.h - 10) * 2 / 3) * scale);
      const int lineBottom = int((text.y + text.h) * scale);
      int pink = 0, longestRun = 0;
      for (int y = lineTop; y < lineBottom; ++y) {
        int run = 0;
        for (int x = int(text.x * scale); x < int((text.x + text.w) * scale); ++x) {
          const QColor c = img.pixelColor(x, y);
          pink += c.red() > 180 && c.green() < 120 && c.blue() > 80 && c.blue() < 170;
          run = luminance(c) < 150 ? run + 1 : 0;
          longestRun = std::max(longestRun, run);
        }
      }
      EXPECT_GT(pink, int(20 * scale * scale));
      EXPECT_GT(longestRun, int(50 * scale)) << "no underline";
    }
  }
}

TEST(NewsScreenshots, NoNewsSaysSo) {
  for (const char* lang : {"ja", "en"}) {
    SCOPED_TRACE(lang);
    shell::QtTextMeasure measure;
    TestApp t(lang, measure);
    t.startToTitle();
    if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
    ASSERT_TRUE(t.tap("btnNews"));
    ASSERT_TRUE(t.reply(kNews, "<news/>"));
    const QImage img = shot(t, std::string("news-empty-") + lang);
    const ui::Rect note = rectOf(t, "emptyMC");
    EXPECT_GT(ink(img, note), 30);
    // Nothing but the page's background in the window around the note.
    EXPECT_EQ(ink(img, {0, 150, 480, note.y - 160}), 0);
  }
}
