// The widest names the service keeps, in every place a name is drawn, at a small and a large
// window: each stays on one line inside its box, whole or ending in an ellipsis. The PNG files are
// kept under shell-shots/ to be looked at.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "screens/ranking/ranking_list.h"
#include "shot_util.h"
#include "storage/user_record.h"

namespace {

using namespace shelltest;
using testing_support::TestApp;

std::string times(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Twenty code points each, as the service's name rules let them through.
struct Name {
  const char* label;
  std::string text;
  bool tall = false;  // stacked marks: its ink rises above any line
};
const std::vector<Name>& names() {
  static const std::vector<Name> n = {
      {"kana", times("あ", 20)},
      {"kanji", times("漢", 20)},
      {"W", times("W", 20)},
      {"M", times("M", 20)},
      {"fullwidthW", times("Ｗ", 20)},
      {"spaced", "WW WW WW WW WW WW WW"},
      {"stacked", "W" + times("\xCC\x88", 19), true},  // W and 19 combining diaereses
  };
  return n;
}

std::string envelope(const std::string& result, const std::string& data = "") {
  return TestApp::envelope(result, data);
}

void registered(TestApp& t, const std::string& name) {
  t.startToTitle();
  if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
  t.user().userID = "1234567";
  t.user().secretID = "SECRET";
  t.user().userName = name;
}

std::string friendRows(const std::string& name) {
  std::string out;
  for (int status : {1, 0, 2})
    out += "<friend><name>" + name + "</name><user_id>" + std::to_string(300 + status) +
           "</user_id><status>" + std::to_string(status) + "</status></friend>";
  return envelope("true", out);
}

std::string rankingRows(const std::string& label) {
  std::string out;
  for (int i = 0; i < 3; ++i)
    out += TestApp::rankingRow(i + 1, std::to_string(900 + i), label, 41230 + i * 2370, label);
  return envelope("true", out);
}

void onFriendList(TestApp& t, const std::string& name) {
  registered(t, "わたし");
  t.user().lockLevel = 1;
  t.flow().gotoScene(app::SceneId::FriendList);
  ASSERT_TRUE(t.reply("friend/list/", friendRows(name)));
}

void onFriendMenu(TestApp& t) {
  t.startToTitle();
  if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
  t.flow().gotoScene(app::SceneId::Friend);
}

void onRanking(TestApp& t, app::SceneId scene, const char* path, const std::string& label) {
  registered(t, "わたし");
  t.user().lockLevel = 1;
  t.rankings().openLevel = 1;
  t.flow().gotoScene(app::SceneId::Ranking);
  t.flow().gotoScene(scene);
  ASSERT_TRUE(t.reply(path, rankingRows(label)));
}

// A place a name is drawn: how a player gets it there, and the controls that show it.
struct Place {
  const char* label;
  std::vector<std::string> controls;
  std::function<void(TestApp&, const std::string&)> open;
};

std::string row(int i) {
  return "listBaseMC/" + screens::RankingListScreen::rowName(i) + "/nameMC";
}

const std::vector<Place>& places() {
  static const std::vector<Place> p = {
      {"friend-rows",
       {"listBaseMC/0/fnameMC", "listBaseMC/1/fnameMC", "listBaseMC/2/fnameMC"},
       [](TestApp& t, const std::string& n) { onFriendList(t, n); }},
      {"friend-remove",
       {"menuMC/nameMC"},
       [](TestApp& t, const std::string& n) {
         onFriendList(t, n);
         ASSERT_TRUE(t.tap("listBaseMC/0/btnDelete"));
       }},
      {"friend-respond",
       {"menuBecomeF/nameMC"},
       [](TestApp& t, const std::string& n) {
         onFriendList(t, n);
         ASSERT_TRUE(t.tap("listBaseMC/2/btnBecome"));
       }},
      {"friend-found",
       {"foundMC/fNameMC"},
       [](TestApp& t, const std::string& n) {
         registered(t, "わたし");
         t.flow().gotoScene(app::SceneId::FriendSearch);
         t.find("friendIDMC")->text = "7654321";
         ASSERT_TRUE(t.tap("btnSearch"));
         ASSERT_TRUE(t.reply("friend/getname/", envelope("true", "<name>" + n + "</name>")));
       }},
      {"name-change",
       {"oldNameMC", "nameMC"},
       [](TestApp& t, const std::string& n) {
         registered(t, n);
         t.flow().gotoScene(app::SceneId::NameChange);
         t.find("nameMC")->text = n;
       }},
      {"registration",
       {"menuEntry/nameMC"},
       [](TestApp& t, const std::string& n) {
         onFriendMenu(t);
         ASSERT_TRUE(t.tap("friendMenuMC/btnEntry"));
         ASSERT_TRUE(t.tap("menuEntryBefore/btnEntry"));
         t.find("menuEntry/nameMC")->text = n;
       }},
      {"result-registration",
       {"menuEntry/nameMC"},
       [](TestApp& t, const std::string& n) {
         t.startToTitle();
         t.flow().gotoScene(app::SceneId::Result);
         ASSERT_TRUE(t.tap("btnJoinRank"));
         t.find("menuEntry/nameMC")->text = n;
       }},
      {"transfer-done",
       {"menuEntryIDE_OK/nameMC"},
       [](TestApp& t, const std::string& n) {
         onFriendMenu(t);
         ASSERT_TRUE(t.tap("friendMenuMC/btnLink"));
         ASSERT_TRUE(t.tap("menuLinkOther/btnINPORT"));
         t.find("menuEntryIDE/passMC")->text = "48213907";
         ASSERT_TRUE(t.tap("menuEntryIDE/btnDecide"));
         ASSERT_TRUE(t.reply("secret2/", envelope("true",
                                                  "<user_id>100000123</user_id>"
                                                  "<secret_id>ab</secret_id><name>" +
                                                      n + "</name>")));
       }},
      {"ranking-world",
       {row(0), row(1), row(2)},
       [](TestApp& t, const std::string& n) {
         onRanking(t, app::SceneId::RankingWorld, "ranking/maze/list/world/past/", n);
       }},
      {"ranking-friend",
       {row(0), row(1), row(2)},
       [](TestApp& t, const std::string& n) {
         onRanking(t, app::SceneId::RankingFriend, "ranking/maze/list/friend/past/", n);
       }},
      {"ranking-self",
       {row(0)},
       [](TestApp& t, const std::string& n) {
         onRanking(t, app::SceneId::RankingSelf, "ranking/maze/list/self/", n);
       }},
  };
  return p;
}

// Qt draws a large glyph it has not cached yet a shade apart from the cached one: a warm-up paint
// first, so that two paints differ only where the stage does.
QImage render(TestApp& t, QSize size) {
  shell::RenderState rs;
  rs.ja = t.ja();
  rs.timeMs = t.scheduler.now();
  shell::Renderer renderer;
  renderer.render(t.stage(), size, rs);
  return renderer.render(t.stage(), size, rs);
}

// The device pixels a text painted: what differs from the same screen without it.
struct Ink {
  QRect box;                     // bounding box of the changed pixels
  std::vector<int> top, bottom;  // per column of `box`: the changed rows' extent, -1 for none
};

Ink inkOf(const QImage& with, const QImage& without) {
  Ink ink;
  const auto rowBytes = std::size_t(with.bytesPerLine());
  std::vector<int> rows;
  for (int y = 0; y < with.height(); ++y) {
    const auto* a = reinterpret_cast<const QRgb*>(with.constScanLine(y));
    const auto* b = reinterpret_cast<const QRgb*>(without.constScanLine(y));
    if (std::memcmp(a, b, rowBytes) == 0) continue;
    rows.push_back(y);
    for (int x = 0; x < with.width(); ++x)
      if (a[x] != b[x]) ink.box |= QRect(x, y, 1, 1);
  }
  ink.top.assign(std::size_t(std::max(0, ink.box.width())), -1);
  ink.bottom = ink.top;
  for (int y : rows) {
    const auto* a = reinterpret_cast<const QRgb*>(with.constScanLine(y));
    const auto* b = reinterpret_cast<const QRgb*>(without.constScanLine(y));
    for (int x = ink.box.left(); x <= ink.box.right(); ++x) {
      if (a[x] == b[x]) continue;
      const auto i = std::size_t(x - ink.box.left());
      if (ink.top[i] < 0) ink.top[i] = y;
      ink.bottom[i] = y;
    }
  }
  return ink;
}

class NameFit : public ::testing::TestWithParam<std::size_t> {};

TEST_P(NameFit, TheWidestNamesStayOnOneLineInTheirBoxes) {
  const QSize sizes[] = {{480, 800}, {1080, 1920}};
  const QString ellipsis = QString(QChar(0x2026));
  const Place& place = places()[GetParam()];
  for (const char* lang : {"ja", "en"}) {
    for (const Name& name : names()) {
      SCOPED_TRACE(std::string(place.label) + " " + lang + " " + name.label);
      TestApp t(lang);
      place.open(t, name.text);
      if (::testing::Test::HasFatalFailure()) return;
      for (const QSize size : sizes) {
        const shell::Letterbox lb = shell::Letterbox::fit(QSizeF(size));
        const QImage with = render(t, size);
        if (size.width() == 1080 || name.label == std::string("W") ||
            name.label == std::string("kana"))
          keepShot(with, std::string("name-") + place.label + "-" + lang + "-" + name.label + "-" +
                             std::to_string(size.width()));
        for (const std::string& path : place.controls) {
          SCOPED_TRACE(path + " at " + std::to_string(size.width()));
          ui::Control* c = t.find(path);
          ASSERT_NE(c, nullptr);
          ASSERT_TRUE(c->shown());
          const shell::TextLayout layout = shell::layoutText(*c, lb.scale);
          // Whole, or cut short with an ellipsis at its end.
          const bool cut = layout.text.endsWith(ellipsis);
          if (!cut) {
            EXPECT_EQ(layout.text.toStdString(), name.text);
          }

          const std::string text = c->text;
          c->text.clear();
          const QImage without = render(t, size);
          c->text = text;
          const Ink ink = inkOf(with, without);
          ASSERT_FALSE(ink.box.isEmpty()) << "the name is drawn";
          const ui::Rect s = c->stageRect();
          const QRect box =
              lb.toWindow(QRectF(s.x, s.y, s.w, s.h)).toAlignedRect().adjusted(-1, -1, 1, 1);
          EXPECT_TRUE(box.contains(ink.box))
              << "ink " << ink.box.x() << "," << ink.box.y() << " " << ink.box.width() << "x"
              << ink.box.height() << " leaves box " << box.x() << "," << box.y() << " "
              << box.width() << "x" << box.height();
          const QFontMetricsF fm(layout.font);
          if (!name.tall) {
            EXPECT_LE(ink.box.height(), fm.height()) << "one line";
          }
          if (cut) {
            // The last glyphs are the ellipsis' dots: low ink, on the line's baseline, unlike
            // any letter of these names.
            const int em = layout.font.pixelSize();
            int dotsTop = ink.box.bottom(), dotsBottom = ink.box.top();
            for (int i = std::max(0, ink.box.width() - em * 3 / 4); i < ink.box.width(); ++i) {
              if (ink.top[std::size_t(i)] < 0) continue;
              dotsTop = std::min(dotsTop, ink.top[std::size_t(i)]);
              dotsBottom = std::max(dotsBottom, ink.bottom[std::size_t(i)]);
            }
            EXPECT_LT(dotsBottom - dotsTop, em / 3) << "an ellipsis at the end";
          }
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Places, NameFit, ::testing::Range(std::size_t(0), places().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           std::string n = places()[info.param].label;
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

}  // namespace

namespace {

// A one-line text changed in place is painted again around its own box only, and that partial
// paint equals a whole one: nothing of a long name, not even marks stacked above its line, lies
// beyond what the change damages.
TEST(NameFitRepaint, ALongNameChangedInPlaceRepaintsAroundItsBox) {
  // Small enough that Qt keeps every glyph in its cache: a large one drawn afresh differs from
  // its cached look by a shade.
  const QSize size(480, 800);
  struct Case {
    const char* label;
    std::function<void(TestApp&)> open;
    const char* control;
  } cases[] = {
      {"current name",
       [](TestApp& t) {
         registered(t, times("漢", 20));
         t.flow().gotoScene(app::SceneId::NameChange);
       },
       "oldNameMC"},
      {"name field",
       [](TestApp& t) {
         registered(t, "わたし");
         t.flow().gotoScene(app::SceneId::NameChange);
       },
       "nameMC"},
      {"friend row", [](TestApp& t) { onFriendList(t, times("W", 20)); }, "listBaseMC/0/fnameMC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestApp t("en");
    c.open(t);
    render(t, size);  // glyphs cached, as in a window that has painted before
    PartialPaint screen(t, size);
    screen.paint();
    screen.pixels = screen.frames = 0;
    ui::Control* name = t.find(c.control);
    ASSERT_NE(name, nullptr);
    for (const Name& next : names()) {
      name->text = next.text;
      t.frames(1);
      screen.paint();
    }
    ASSERT_EQ(screen.frames, std::int64_t(names().size()));
    EXPECT_TRUE(screen.matchesAFullPaint());
    EXPECT_LT(screen.pixels / screen.frames, std::int64_t(size.width()) * size.height() / 4)
        << "around the name, never the whole window";
  }
}

}  // namespace
