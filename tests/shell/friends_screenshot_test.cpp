// Screenshots of the friend list and the friend search through the real renderer, checked for
// sanity; the PNG files are kept under shell-shots/ to be looked at.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shot_util.h"

namespace {

using namespace shelltest;
using testing_support::TestApp;

// Builds a friend/list/ reply with one entry per pair, in the given order, and user IDs counting
// up from 300. The names go into the XML as they are, so a name holding < or & would break the
// markup.
std::string friendRows(const std::vector<std::pair<std::string, int>>& rows) {
  std::string out;
  int id = 300;
  for (const auto& [name, status] : rows)
    out += "<friend><name>" + name + "</name><user_id>" + std::to_string(id++) +
           "</user_id><status>" + std::to_string(status) + "</status></friend>";
  return TestApp::envelope("true", out);
}

// Gets to the title, closes the opening menu if it came up, then writes the user's fields
// directly, so no registration request has to be answered. The tests call it before gotoScene, so
// the screen opens with these values already in place.
void registered(TestApp& t) {
  t.startToTitle();
  if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
  t.user().userID = "1234567";
  t.user().secretID = "SECRET";
  t.user().userName = "わたし";
}

// A missing control is reported with its path but does not stop the test: an EXPECT cannot end the
// caller, so a default rectangle comes back and the pixel checks go on with it. When several
// checks fail together, read this failure first.
ui::Rect rectOf(TestApp& t, const std::string& path) {
  ui::Control* c = t.find(path);
  EXPECT_NE(c, nullptr) << path;
  return c ? c->stageRect() : ui::Rect{};
}

}  // namespace

TEST(FriendScreenshots, ListRowsOfEachStatus) {
  for (const char* lang : {"ja", "en"}) {
    SCOPED_TRACE(lang);
    TestApp t(lang);
    registered(t);
    // Keeps the unlock notice away from the picture: UnlockNoticeAndDialogs leaves lockLevel alone
    // and finds menuLock over its list after the reply.
    t.user().lockLevel = 1;
    t.flow().gotoScene(app::SceneId::FriendList);
    // A failed ASSERT leaves the whole test body, loop included, so if the Japanese round stops
    // here the English one does not run. The eight rows matter: rows 0 to 2 give one of each
    // status, and row 7 has to fall below the window.
    ASSERT_TRUE(t.reply("friend/list/", friendRows({{"たろう", 0},
                                                    {"Hanako", 1},
                                                    {"じろう", 2},
                                                    {"さくら", 1},
                                                    {"Ken", 2},
                                                    {"みどり", 0},
                                                    {"ゆうき", 1},
                                                    {"Aoi", 1}})));
    const QImage img = shot(t, std::string("friend-list-") + lang);
    // A blank or flat page would have only a handful of colours, so a high count shows that text
    // and graphics were really drawn.
    EXPECT_GT(distinctColours(img), 500);
    // Each row is a white card whose accent tells its status.
    struct Accent {
      const char* row;
      // Must repeat the status sent for that row in the reply above; it only picks which colour to
      // expect.
      int status;
    } accents[] = {{"0", 0}, {"1", 1}, {"2", 2}};
    for (const Accent& a : accents) {
      const ui::Rect r = rectOf(t, std::string("listBaseMC/") + a.row);
      // The patch starts 12 in from the left edge, clear of the accent strip that is sampled at 3.
      const QColor card = meanColour(img, {r.x + 12, r.y + 4, 8, 8});
      EXPECT_GT(luminance(card), 235) << a.row;
      const QColor accent = pixelAt(img, r.x + 3, r.y + r.h / 2);
      if (a.status == 1) {
        EXPECT_GT(accent.green() - accent.red(), 60) << "friends: teal";
      } else {
        EXPECT_GT(accent.red() - accent.blue(), 60) << "asked either way: warm";
      }
    }
    // The pending mark and the two buttons are drawn where their rows put them.
    const ui::Rect tagR = rectOf(t, "listBaseMC/0/requestMC");
    const QColor tag = meanColour(img, {tagR.x + 4, tagR.y + 10, 8, 8});
    EXPECT_GT(tag.red() - tag.blue(), 20);
    // Row 2 was sent with status 2, the kind of row that offers btnBecome; row 0, with status 0,
    // carried the pending mark.
    const ui::Rect become = rectOf(t, "listBaseMC/2/btnBecome");
    const QColor primary = pixelAt(img, become.x + 10, become.y + become.h / 2);
    EXPECT_GT(primary.red() - primary.blue(), 60);
    // Row 7 (friends: teal) lies below the window: the mask clips it away entirely.
    const ui::Rect hidden = rectOf(t, "listBaseMC/7");
    const ui::Rect mask = rectOf(t, "listMaskMC");
    // Without this the next check could prove nothing: a row still inside the window would have to
    // show its accent. Half the row's height is used because the sample is taken at its middle.
    ASSERT_GT(hidden.y + hidden.h / 2, mask.y + mask.h);
    const QColor gone = pixelAt(img, hidden.x + 3, hidden.y + hidden.h / 2);
    EXPECT_LT(gone.green() - gone.red(), 20) << "no accent outside the window";
  }
}

TEST(FriendScreenshots, ScrolledListIsClippedByItsWindow) {
  TestApp t("ja");
  registered(t);
  t.user().lockLevel = 1;
  t.flow().gotoScene(app::SceneId::FriendList);
  std::vector<std::pair<std::string, int>> rows;
  // The statuses repeat 0, 1, 2, so row 3 gets 3 % 3 = 0 (warm accent) and row 4 gets 1 (teal).
  // The two checks below depend on exactly these colours.
  for (int i = 0; i < 30; ++i) rows.push_back({"フレンド" + std::to_string(i + 1), i % 3});
  ASSERT_TRUE(t.reply("friend/list/", friendRows(rows)));
  t.press({100, 600});
  t.drag({100, 263});  // row 4 cut by the window's top edge
  // The list may still be moving after the drag, so frames are stepped until no frame callback is
  // left. The limit of 200 keeps an animation that never ends from hanging the test.
  for (int i = 0; i < 200 && t.scheduler.frameCallbacks() > 0; ++i) t.frames(1);
  t.release({100, 263});
  t.frames(1);
  const QImage img = shot(t, "friend-list-scrolled-ja");
  // The rows scrolled out above the window are not drawn over the heading: row 3 (asked: a gold
  // accent) would stand across the hint line.
  const ui::Rect mask = rectOf(t, "listMaskMC");
  const ui::Rect above = rectOf(t, "listBaseMC/3");
  ASSERT_LT(above.y + above.h, mask.y);
  // Ten above the row's lower end, the part nearest the window, where a mask that let rows through
  // would show the accent first.
  const QColor gone = pixelAt(img, above.x + 3, above.y + above.h - 10);
  EXPECT_LT(gone.red() - gone.blue(), 20) << "no accent outside the window";
  // The row cut by the window's top edge shows its lower part (friends: teal accent).
  const ui::Rect cut = rectOf(t, "listBaseMC/4");
  ASSERT_LT(cut.y, mask.y);
  ASSERT_GT(cut.y + cut.h, mask.y + 10);
  // Four below the window's top edge. The check above makes sure that the row reaches more than 10
  // below it, so this point is on the row.
  const QColor accent = pixelAt(img, cut.x + 3, mask.y + 4);
  EXPECT_GT(accent.green() - accent.red(), 60);
}

TEST(FriendScreenshots, UnlockNoticeAndDialogs) {
  TestApp t("ja");
  registered(t);
  t.flow().gotoScene(app::SceneId::FriendList);
  ASSERT_TRUE(t.reply("friend/list/", friendRows({{"たろう", 1}, {"はなこ", 1}, {"じろう", 2}})));
  // With lockLevel not set to 1 as in the tests above, the notice comes up once the list has
  // arrived. It is closed before any row is tapped.
  ASSERT_TRUE(t.visible("menuLock"));
  const QImage lock = shot(t, "friend-list-unlock-ja");
  const ui::Rect card = rectOf(t, "menuLock");
  // Near the card's lower left, inside its edge, where only the plain white of the card is
  // expected.
  EXPECT_GT(luminance(pixelAt(lock, card.x + 10, card.y + card.h - 12)), 240);
  // The mean of a strip across the full 480 width, so that one dark glyph cannot pass for the
  // cover.
  EXPECT_LT(luminance(meanColour(lock, {0, 110, 480, 20})), 200) << "the cover dims the page";
  ASSERT_TRUE(t.tap("menuLock/btnClose"));

  // Row 2 has status 2, a request waiting for an answer. Saying yes in menuBecomeF sends
  // friend/change/, and its reply brings up menuOK, which has to be closed before the next step.
  ASSERT_TRUE(t.tap("listBaseMC/2/btnBecome"));
  shot(t, "friend-list-answer-ja");
  ASSERT_TRUE(t.tap("menuBecomeF/btnY"));
  ASSERT_TRUE(t.reply("friend/change/", TestApp::envelope("true")));
  shot(t, "friend-list-became-friends-ja");
  ASSERT_TRUE(t.tap("menuOK/btnClose"));
  // Row 0 is already a friend, so it offers removal. The question is only photographed, never
  // answered, so no request needs a reply.
  ASSERT_TRUE(t.tap("listBaseMC/0/btnDelete"));
  const QImage confirm = shot(t, "friend-list-remove-ja");
  EXPECT_GT(distinctColours(confirm), 300);
}

TEST(FriendScreenshots, SearchScreenAndItsDialogs) {
  for (const char* lang : {"ja", "en"}) {
    SCOPED_TRACE(lang);
    TestApp t(lang);
    registered(t);
    t.flow().gotoScene(app::SceneId::FriendSearch);
    // Written straight into the control, so the keyboard and text input play no part in this test.
    t.find("friendIDMC")->text = "7654321";
    const QImage img = shot(t, std::string("friend-search-") + lang);
    EXPECT_GT(distinctColours(img), 400);
    // The own ID sits on a white card.
    const ui::Rect idCard = rectOf(t, "idCard");
    EXPECT_GT(luminance(pixelAt(img, idCard.x + 10, idCard.y + idCard.h - 10)), 240);
    ASSERT_TRUE(t.tap("btnSearch"));
    ASSERT_TRUE(t.reply("friend/getname/", TestApp::envelope("true", "<name>ともだち</name>")));
    shot(t, std::string("friend-search-found-") + lang);
    ASSERT_TRUE(t.tap("foundMC/btnAdd"));
    ASSERT_TRUE(t.reply("friend/add/", TestApp::envelope("true")));
    shot(t, std::string("friend-search-sent-") + lang);
    ASSERT_TRUE(t.tap("menuRequest/btnReturn"));
    // The same ID is still in the field. This time the request itself fails, which leads to
    // notFoundMC instead of foundMC.
    ASSERT_TRUE(t.tap("btnSearch"));
    ASSERT_TRUE(t.failRequest("friend/getname/"));
    const QImage nf = shot(t, std::string("friend-search-not-found-") + lang);
    const ui::Rect d = rectOf(t, "notFoundMC");
    EXPECT_GT(luminance(pixelAt(nf, d.x + 10, d.y + d.h - 12)), 240);
  }
}

TEST(FriendScreenshots, NameChangeScreenAndItsNotices) {
  for (const char* lang : {"ja", "en"}) {
    SCOPED_TRACE(lang);
    TestApp t(lang);
    registered(t);
    t.flow().gotoScene(app::SceneId::NameChange);
    t.find("nameMC")->text = "あたらしい名前";
    const QImage img = shot(t, std::string("name-change-") + lang);
    EXPECT_GT(distinctColours(img), 400);
    const ui::Rect card = rectOf(t, "nameCard");
    EXPECT_GT(luminance(pixelAt(img, card.x + 10, card.y + card.h - 10)), 240);
    ASSERT_TRUE(t.tap("btnDecide"));
    ASSERT_TRUE(t.reply("changename/", TestApp::envelope("true")));
    const QImage ok = shot(t, std::string("name-change-done-") + lang);
    const ui::Rect notice = rectOf(t, "menuMC");
    EXPECT_GT(luminance(pixelAt(ok, notice.x + 10, notice.y + notice.h - 12)), 240);
    EXPECT_LT(luminance(meanColour(ok, {0, 110, 480, 10})), 200) << "the cover dims the page";
    // A refused name with an invisible character: the notice says why, within its card.
    t.advance(2000);
    // The bytes E2 80 8B are U+200B, the zero-width space, so the name looks just like the
    // accepted one. The hex escape ends at the next character only because that is no hex digit; a
    // letter from a to f there would be taken into it.
    t.find("nameMC")->text = "あたらしい\xE2\x80\x8B名前";
    ASSERT_TRUE(t.tap("btnDecide"));
    ASSERT_TRUE(t.reply("changename/", TestApp::envelope("false")));
    const QImage ng = shot(t, std::string("name-change-unusable-") + lang);
    const ui::Rect ngCard = rectOf(t, "menuNG");
    const ui::Rect text = rectOf(t, "menuNG/ngMSG");
    // The spill count below relies on this: if the text box reached past the card, the strip under
    // it would have no rows and the count would be 0 without testing anything.
    EXPECT_LE(text.y + text.h, ngCard.y + ngCard.h);
    // Counts the ink: each comparison adds 1 for a pixel darker than 150 and 0 otherwise.
    int dark = 0;
    for (int y = int(text.y); y < int(text.y + text.h); ++y)
      for (int x = int(text.x); x < int(text.x + text.w); ++x)
        dark += luminance(ng.pixelColor(x, y)) < 150;
    EXPECT_GT(dark, 400) << "its text is drawn";
    int spilled = 0;
    // Below the text box, within its width (clear of the card's rounded corners).
    for (int y = int(text.y + text.h); y < int(ngCard.y + ngCard.h); ++y)
      for (int x = int(text.x); x < int(text.x + text.w); ++x)
        spilled += luminance(ng.pixelColor(x, y)) < 150;
    EXPECT_EQ(spilled, 0) << "the text runs out of its box";
  }
}

TEST(FriendScreenshots, EmptyListUnderTheServicesMessage) {
  TestApp t("ja");
  registered(t);
  t.flow().gotoScene(app::SceneId::FriendList);
  // A refusal that carries a message of its own. It opens menuErrorSystem, and once that is closed
  // the list is left without rows, so emptyMC shows.
  ASSERT_TRUE(
      t.reply("friend/list/", TestApp::envelope("false", "", "ただいまメンテナンス中です")));
  const QImage err = shot(t, "friend-list-refused-ja");
  const ui::Rect d = rectOf(t, "menuErrorSystem");
  EXPECT_GT(luminance(pixelAt(err, d.x + 10, d.y + d.h - 12)), 240);
  ASSERT_TRUE(t.tap("menuErrorSystem/btnY"));
  const QImage empty = shot(t, "friend-list-empty-ja");
  // The hint stands alone in the window: no row cards.
  const ui::Rect hint = rectOf(t, "emptyMC");
  // Counted like the notice's ink above, but with the limit at 180 instead of 150, so paler text
  // counts too.
  int dark = 0;
  for (int y = int(hint.y); y < int(hint.y + hint.h); ++y)
    for (int x = int(hint.x); x < int(hint.x + hint.w); ++x)
      dark += luminance(empty.pixelColor(x, y)) < 180;
  EXPECT_GT(dark, 200) << "its text is drawn";
}
