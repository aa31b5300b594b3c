// The rows of the long lists drawn once into images and blitted as the list moves: the same
// pixels as a renderer that has nothing kept, whatever changed in between; the look of rows
// drawn control by control; and a bounded memory that goes with the screen.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "screens/info/news.h"
#include "shell/qt/qt_platform.h"
#include "shot_util.h"

namespace {

using namespace shelltest;
using testing_support::TestApp;

void onTitle(TestApp& t) {
  t.startToTitle();
  if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
  t.app->user.userID = "1234567";
  t.app->user.secretID = "SECRET";
  t.app->user.userName = "わたし";
  t.app->user.lockLevel = 1;
}

const char* kNames[] = {"たろう", "Hanako", "じろう", "とても長い名前のプレイヤーです",
                        "Ken",    "みどり", "ゆうき", "Alexandra Montgomery-Smith"};

bool toFriendList(TestApp& t, int rows) {
  onTitle(t);
  t.app->flow.gotoScene(app::SceneId::FriendList);
  std::string body;
  for (int i = 0; i < rows; ++i)
    body += "<friend><name>" + std::string(kNames[i % std::size(kNames)]) + std::to_string(i) +
            "</name><user_id>" + std::to_string(300 + i) + "</user_id><status>" +
            std::to_string(i % 3) + "</status></friend>";
  return t.reply("friend/list/", TestApp::envelope("true", body));
}

bool toRanking(TestApp& t, app::SceneId scene, const std::string& path, int rows) {
  onTitle(t);
  t.app->play.gameLevel = 1;
  t.app->flow.gotoScene(app::SceneId::Ranking);
  t.app->flow.gotoScene(scene);
  const bool self = scene == app::SceneId::RankingSelf;
  std::string body;
  for (int i = 0; i < rows; ++i) {
    const std::string label =
        self ? "2026-12-" + std::to_string(10 + i % 14) + " 08:15" : kNames[i % std::size(kNames)];
    body += TestApp::rankingRow(i + 1, std::to_string(900 + i), label, 41230 + i * 2370, label);
  }
  return t.reply(path, TestApp::envelope("true", body));
}

bool toNews(TestApp& t, int items) {
  onTitle(t);
  if (!t.tap("btnNews") || !t.reply("information/maze/jp.xml", "<news/>")) return false;
  std::vector<net::NewsItem> list;
  for (int i = 0; i < items; ++i) {
    std::string c = "<b>お知らせ " + std::to_string(i + 1) + "</b><br>";
    for (int k = 0; k <= i % 3; ++k) c += "新しい迷路のデザインが登場しました。Try it today. ";
    if (i % 2 == 0) c += "<i>期間</i>：<font color=\"#e0457b\">12月31日</font>まで";
    list.push_back({c, "2026-12-" + std::to_string(10 + i) + " 10:00:00"});
  }
  t.app->rankings.newsList = list;
  t.app->scene<screens::News>().dispNewsList();
  return true;
}

struct ListCase {
  const char* name;
  std::function<bool(TestApp&)> open;
};

const std::vector<ListCase>& listCases() {
  static const std::vector<ListCase> cases = {
      {"friends", [](TestApp& t) { return toFriendList(t, 40); }},
      {"world",
       [](TestApp& t) {
         return toRanking(t, app::SceneId::RankingWorld, "ranking/maze/list/world/past/", 40);
       }},
      {"friend-ranking",
       [](TestApp& t) {
         return toRanking(t, app::SceneId::RankingFriend, "ranking/maze/list/friend/past/", 40);
       }},
      {"self",
       [](TestApp& t) {
         return toRanking(t, app::SceneId::RankingSelf, "ranking/maze/list/self/", 30);
       }},
      {"news", [](TestApp& t) { return toNews(t, 12); }},
  };
  return cases;
}

// How far two pictures of one size are apart.
struct Diff {
  int maxChannel = 0;
  long long pixels = 0;  // pixels that differ at all
};

Diff diff(const QImage& a, const QImage& b) {
  Diff d;
  if (a.size() != b.size()) return {255, -1};
  for (int y = 0; y < a.height(); ++y) {
    const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      if (ra[x] == rb[x]) continue;
      ++d.pixels;
      for (int shift : {0, 8, 16, 24}) {
        const int ca = int(ra[x] >> shift & 0xFF), cb = int(rb[x] >> shift & 0xFF);
        d.maxChannel = std::max(d.maxChannel, std::abs(ca - cb));
      }
    }
  }
  return d;
}

// Qt draws a text of more than 64 pixels from its outline, and the first drawing of a look in a
// process may differ by a shade at the glyphs' edges from later ones, with or without row images.
// Comparisons of two renderers draw each look once beforehand, so that neither draws it first.
void warm(const ui::Stage& stage, QSize size, const shell::RenderState& rs) {
  shell::Renderer().render(stage, size, rs);
}

// The window's way of painting, onto one kept picture: only what each turn damaged, by one
// renderer that keeps its row images throughout.
struct Window {
  Window(TestApp& app, QSize windowSize)
      : t(app),
        size(windowSize),
        tick(app.scheduler, app.app->stageMC),
        lb(shell::Letterbox::fit(QSizeF(windowSize))),
        screen(windowSize, QImage::Format_ARGB32_Premultiplied) {}

  void paint(std::uint64_t extra = 0) {
    if (compared) warm(t.app->stageMC, size, rs);
    const QRegion region = shell::damageRegion(tick.takeDamage(extra), lb, size);
    if (region.isEmpty()) return;
    QPainter p(&screen);
    p.setClipRegion(region);
    shell::paintBars(p, size, lb);
    p.translate(lb.offset);
    p.scale(lb.scale, lb.scale);
    renderer.paint(p, t.app->stageMC, rs, region);
  }
  // What a renderer with nothing kept paints of the stage as it is.
  QImage fresh() const {
    shell::Renderer r;
    return r.render(t.app->stageMC, size, rs);
  }

  TestApp& t;
  QSize size;
  ui::FrameTick tick;
  shell::Letterbox lb;
  QImage screen;
  shell::Renderer renderer;
  shell::RenderState rs;
  bool compared = true;  // with fresh renderers: each look drawn once beforehand
};

std::string sizeName(QSize s) {
  return std::to_string(s.width()) + "x" + std::to_string(s.height());
}

const QSize kSizes[] = {{480, 800}, {1440, 2400}};

}  // namespace

// Kept row images never show a stale row: after each frame of a flick (the rows between pixels),
// after each kind of change to a row, while a row's button is held down, and at another window
// size, the kept picture equals a fresh renderer's.
TEST(ListRows, KeptImagesPaintWhatAFreshRendererPaints) {
  // The row's first shown text, and its last shown control.
  auto text = [](ui::Control& row) -> ui::Control& {
    for (const auto& k : row.children())
      if (k->visible && !k->text.empty() && k->kind != ui::Kind::HtmlText) return *k;
    return *row.children().front();
  };
  auto last = [](ui::Control& row) -> ui::Control& {
    for (auto it = row.children().rbegin(); it != row.children().rend(); ++it)
      if ((*it)->visible) return **it;
    return *row.children().back();
  };
  struct Change {
    const char* what;
    std::function<void(ui::Control& row)> apply;
  };
  const Change changes[] = {
      {"a text", [&](ui::Control& row) { text(row).text = "かわったなまえ"; }},
      {"a font size", [&](ui::Control& row) { text(row).fontSize = 15; }},
      {"a colour", [&](ui::Control& row) { text(row).color = 0xFFE0457B; }},
      {"a text moved", [&](ui::Control& row) { text(row).rect.x += 5; }},
      {"a text resized", [&](ui::Control& row) { text(row).rect.w -= 60; }},
      {"the row's state", [](ui::Control& row) { row.state = row.state % 2 + 1; }},
      {"a control dimmed", [&](ui::Control& row) { last(row).enabled = false; }},
      {"a control hidden", [&](ui::Control& row) { last(row).visible = false; }},
  };
  for (const ListCase& lc : listCases()) {
    for (const QSize size : kSizes) {
      // At the phone's size the rows whose texts are large enough to be drawn from outlines (the
      // friends' names) and the HTML ones; the rest only differ there by scale.
      const std::string name = lc.name;
      if (size.width() > 480 && name != "friends" && name != "news") continue;
      SCOPED_TRACE(name + " " + sizeName(size));
      shell::QtTextMeasure measure;
      TestApp t("ja", measure);
      ASSERT_TRUE(lc.open(t));
      Window w(t, size);
      w.paint();
      ASSERT_EQ(w.screen, w.fresh());
      // A flick up the list and back, checked every few frames.
      t.press({240, 600});
      t.drag({240, 590});
      t.advanceTimeOnly(30);
      t.drag({240, 300});
      t.release({240, 300});
      for (int f = 0; f < 24; ++f) {
        t.frames(1);
        w.paint();
        if (f % 8 == 3) {
          EXPECT_EQ(w.screen, w.fresh()) << "frame " << f;
        }
      }
      EXPECT_GT(w.renderer.rowRedraws(), 0u);
      ui::Control* base = t.find("listBaseMC");
      ASSERT_NE(base, nullptr);
      ASSERT_GT(base->children().size(), 4u);
      // Each change to a row in view, the rest of the list kept.
      for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        ui::Control* row = nullptr;
        for (const auto& r : base->children()) {
          const ui::Rect sr = r->stageRect();
          const ui::Rect m = t.find("listMaskMC")->stageRect();
          if (sr.y > m.y && sr.y + sr.h < m.y + m.h) {
            row = r.get();
            break;
          }
        }
        ASSERT_NE(row, nullptr);
        const std::size_t before = w.renderer.rowRedraws();
        c.apply(*row);
        w.paint();
        EXPECT_EQ(w.screen, w.fresh());
        EXPECT_GT(w.renderer.rowRedraws(), before) << "the changed row is drawn afresh";
      }
      // A row's button held down, then let go (the window repaints whole for it).
      ui::Control* button = nullptr;
      for (const auto& r : base->children())
        for (const auto& k : r->children())
          if (!button && k->visible && k->kind == ui::Kind::Button &&
              r->stageRect().y > t.find("listMaskMC")->stageRect().y)
            button = k.get();
      if (button) {
        w.rs.pressedUid = button->uid();
        w.paint(button->uid());
        EXPECT_EQ(w.screen, w.fresh()) << "pressed";
        w.rs.pressedUid = 0;
        w.paint();
        EXPECT_EQ(w.screen, w.fresh()) << "let go";
      }
    }
  }
}

// One renderer moving between languages and window sizes draws every row of the new look afresh,
// and the rows it kept come back as they were. (Texts drawn from outlines, above 64 pixels, may
// come out a shade apart once other texts were drawn in between: the sizes stay below that.)
TEST(ListRows, ALanguageOrSizeChangeDrawsRowsAfresh) {
  shell::Renderer renderer;
  shell::RenderState rs;
  for (const QSize size : {QSize(480, 800), QSize(960, 1600), QSize(480, 800)}) {
    int visit = 0;
    for (const char* lang : {"ja", "en", "ja"}) {
      SCOPED_TRACE(std::string(lang) + " " + sizeName(size));
      const bool again = visit++ == 2;
      TestApp t(lang);
      ASSERT_TRUE(toFriendList(t, 12));
      rs.ja = t.app->ja();
      warm(t.app->stageMC, size, rs);
      const std::size_t before = renderer.rowRedraws();
      const QImage kept = renderer.render(t.app->stageMC, size, rs);
      shell::Renderer fresh;
      // The list's window: the rows (the heading's 68-pixel text stays out of it).
      const ui::Rect m = t.find("listMaskMC")->stageRect();
      const double k = size.width() / 480.0;
      const QRect window(int(m.x * k), int(m.y * k), int(m.w * k), int(m.h * k));
      EXPECT_EQ(kept.copy(window), fresh.render(t.app->stageMC, size, rs).copy(window));
      if (again) {
        EXPECT_EQ(renderer.rowRedraws(), before) << "the kept rows";
      } else {
        EXPECT_GT(renderer.rowRedraws(), before) << "a new look";
      }
    }
  }
}

// Rows from images look as rows drawn control by control: the same pixels but for a level of
// rounding where translucent art of one row overlaps (shadows, antialiased edges, an HTML text on
// its sheet), at rest and scrolled by a whole number of pixels. The pictures are kept.
TEST(ListRows, ImagesLookAsRowsDrawnOneByOne) {
  for (const ListCase& lc : listCases()) {
    for (const QSize size : kSizes) {
      for (const double scroll : {0.0, -137.0}) {
        const std::string name =
            std::string(lc.name) + "-" + sizeName(size) + (scroll != 0 ? "-scrolled" : "");
        SCOPED_TRACE(name);
        shell::QtTextMeasure measure;
        TestApp t("ja", measure);
        ASSERT_TRUE(lc.open(t));
        if (scroll != 0) {
          ui::Control* base = t.find("listBaseMC");
          ASSERT_NE(base, nullptr);
          base->rect.y += scroll;
        }
        shell::RenderState rs;
        rs.ja = true;
        shell::Renderer withImages;
        shell::Renderer direct(false);
        warm(t.app->stageMC, size, rs);
        shell::Renderer(false).render(t.app->stageMC, size, rs);
        const QImage a = keepShot(withImages.render(t.app->stageMC, size, rs), "rows-" + name);
        const QImage b =
            keepShot(direct.render(t.app->stageMC, size, rs), "rows-" + name + "-direct");
        const Diff d = diff(a, b);
        std::printf("%-34s differing pixels %lld of %lld, largest channel difference %d\n",
                    name.c_str(), d.pixels, static_cast<long long>(size.width()) * size.height(),
                    d.maxChannel);
        EXPECT_LE(d.maxChannel, 2);
        EXPECT_LT(d.pixels, static_cast<long long>(size.width()) * size.height() / 50);
        EXPECT_GT(withImages.rowRedraws(), 0u);
        EXPECT_EQ(direct.rowRedraws(), 0u);
      }
    }
  }
}

// Flicked through all 200 rows at a phone's size, the images stay within their budget, and they
// are gone once the list screen is left.
TEST(ListRows, ImagesStayWithinTheirBudgetAndGoWithTheScreen) {
  const QSize size(1440, 2400);
  TestApp t("ja");
  ASSERT_TRUE(toFriendList(t, 200));
  Window w(t, size);
  w.compared = false;
  w.paint();
  const std::size_t first = w.renderer.rowRedraws();
  w.paint(1);  // painted whole again: every row from its image
  EXPECT_EQ(w.renderer.rowRedraws(), first);
  std::size_t most = 0;
  for (int throwNo = 0; throwNo < 40 && t.app->flick.contentY() > -t.app->flick.listMaxHeight + 1;
       ++throwNo) {
    t.press({240, 600});
    t.drag({240, 590});
    t.advanceTimeOnly(30);
    t.drag({240, 200});
    t.release({240, 200});
    for (int f = 0; f < 30 && t.app->flick.easing(); ++f) {
      t.frames(1);
      w.paint();
      most = std::max(most, w.renderer.rowBytes());
    }
  }
  EXPECT_LE(t.app->flick.contentY(), -t.app->flick.listMaxHeight + 1) << "the end of the list";
  EXPECT_GT(w.renderer.rowRedraws(), 100u) << "rows came into view all the way down";
  EXPECT_LE(most, shell::Renderer::rowBudget(size));
  EXPECT_GT(w.renderer.rowBytes(), 0u);
  ASSERT_TRUE(t.tap("btnReturn"));
  w.paint();
  EXPECT_EQ(w.renderer.rowBytes(), 0u);
}

// A row holding art that moves by itself is drawn afresh each paint, never frozen in an image.
TEST(ListRows, ARowWithMovingArtIsDrawnEachPaint) {
  TestApp t("ja");
  ASSERT_TRUE(toFriendList(t, 6));
  ui::Control* row = t.find("listBaseMC/1");
  ASSERT_NE(row, nullptr);
  row->add("loaderMC", ui::Kind::Sprite, {180, 6, 60, 60}).art = "loader";
  shell::Renderer renderer;
  shell::RenderState rs;
  rs.timeMs = 0;
  const QImage first = renderer.render(t.app->stageMC, {480, 800}, rs);
  const std::size_t drawn = renderer.rowRedraws();
  rs.timeMs = 400;
  const QImage later = renderer.render(t.app->stageMC, {480, 800}, rs);
  EXPECT_TRUE(renderer.animating());
  EXPECT_NE(first, later);
  EXPECT_EQ(renderer.rowRedraws(), drawn) << "the other rows stay in their images";
  EXPECT_EQ(later, shell::Renderer().render(t.app->stageMC, {480, 800}, rs));
}
