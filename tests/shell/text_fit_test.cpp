// Every text of every screen, of every dialog a screen holds and of the game service's views fits
// its box in both languages, measured by the renderer's own text layout at a small and a large
// window: no line leaves its control's box, and none runs under a button beside it. The flows
// below fill the texts that come with a reply (names, messages) with the longest ones.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/app_controller.h"
#include "app/sharing.h"
#include "game/result.h"
#include "shell/qt/game_service_view.h"
#include "shell/qt/qt_painter.h"
#include "shell/qt/qt_platform.h"
#include "shot_util.h"
#include "storage/user_record.h"

namespace {

using namespace shelltest;
using testing_support::TestApp;

// Device scales of a 480 x 800 and a 1080 x 1920 window.
constexpr double kScales[] = {1.0, 2.25};
// A pixel of antialiasing at a box's edge is rounding, not overflow.
constexpr double kSlack = 1;

// Walks up the parents but leaves out the topmost ancestor's name, so a fault names a control in
// the same form the flows pass to tap and find, for example "menuEntry/btnDecide".
std::string pathOf(const ui::Control& c) {
  std::string p = c.name;
  for (const ui::Control* a = c.parent(); a && a->parent(); a = a->parent()) p = a->name + "/" + p;
  return p;
}

// Divides device pixels by the scale, so faults read in stage units whatever the window: a left
// edge at 225 with scale 2.25 prints as 100.
std::string describe(const QRectF& r, double scale) {
  std::ostringstream o;
  o << "(" << r.x() / scale << ", " << r.y() / scale << ", " << r.width() / scale << " x "
    << r.height() / scale << ")";
  return o.str();
}

// Goes the other way from describe: stage units times the scale give device pixels, the unit in
// which ink, boxes and buttons are compared.
QRectF deviceRect(const ui::Control& c, double scale) {
  const ui::Rect r = c.stageRect();
  return {r.x * scale, r.y * scale, r.w * scale, r.h * scale};
}

// Whether `inner` lies in `outer` but for the slack.
bool within(const QRectF& inner, const QRectF& outer) {
  // Each side is tested on its own, and the slack is one device pixel at both scales, so it is
  // worth less in stage units at 2.25 than at 1.
  return inner.left() >= outer.left() - kSlack && inner.top() >= outer.top() - kSlack &&
         inner.right() <= outer.right() + kSlack && inner.bottom() <= outer.bottom() + kSlack;
}

// The pixels a text's glyphs cover, laid out in `box` as its drawing lays it out but unclipped:
// Qt cuts a text that does not fit at its box, so what lies beyond is what the player loses.
// `scale` maps the box's units to device pixels.
QRectF inkOf(const QRectF& box, const QFont& font, int flags, const QString& text,
             double scale = 1) {
  // One line height sizes the margin below. Two of them on every side of the box and the laid-out
  // text leave room for glyphs that reach past their measured bounds; ink beyond the image would
  // go unnoticed.
  const double h = QFontMetricsF(font).height();
  const QRectF need = QFontMetricsF(font).boundingRect(box, flags, text);
  const QRectF units = need.united(box).adjusted(-2 * h, -2 * h, 2 * h, 2 * h);
  // Rounded outwards to whole pixels, since an image has no fractions and a cut edge could hide
  // ink.
  const QRect area(QRectF(units.topLeft() * scale, units.size() * scale).toAlignedRect());
  QImage img(area.size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    // The order matters: the shift is in device pixels and comes before the scale. With
    // area.left() at -90 and scale 2.25, unit x = 0 lands on image column 90; with the calls
    // swapped the shift would be multiplied too and the text would land elsewhere.
    p.translate(-area.topLeft());
    p.scale(scale, scale);
    p.setFont(font);
    p.setPen(Qt::black);
    // Without TextDontClip Qt would cut the glyphs at the box, and the ink could not show an
    // overflow.
    p.drawText(box, flags | Qt::TextDontClip, text);
  }
  QRect ink;
  // Grows the rectangle by each pixel with any alpha at all, so faint antialiased edges count as
  // ink too; the slack in within() absorbs them.
  for (int y = 0; y < img.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x)
      if (qAlpha(row[x]) > 0) ink |= QRect(x, y, 1, 1);
  }
  // Back from image coordinates to device coordinates, so that the ink can be compared with the
  // box.
  return QRectF(ink.translated(area.topLeft()));
}

// layoutText has applied the window's scale already, so the layout is drawn at scale 1 here.
// Passing the scale again would apply it twice.
QRectF inkOf(const shell::TextLayout& t) {
  return inkOf(t.box, t.font, t.flags, t.text);
}

// A paragraph that a control's art sets itself (a how-to page): its box and ink in device
// pixels; an empty box for art without one.
std::pair<QRectF, QRectF> artParagraph(const ui::Control& c, double scale) {
  art::ArtSpec a;
  a.art = c.art;
  a.kind = c.kind;
  a.state = c.state;
  a.w = c.rect.w;
  a.h = c.rect.h;
  // The layout depends on the art, its kind, state and size, so the spec is filled from the
  // control before asking for it.
  const art::ArtText t = art::artTextLayout(a);
  const QRectF artBox = shell::toQRectF(t.box);
  // The caller recognises a control without such a paragraph by the empty first rectangle, so both
  // cases return a default pair.
  if (artBox.isEmpty() || c.text.empty()) return {};
  const ui::Rect r = c.stageRect();
  // The art's box is relative to the control's corner. It is moved to the control's place on the
  // stage first and scaled afterwards, while inkOf gets it unscaled and scales through the
  // painter.
  const QRectF box = artBox.translated(r.x, r.y);
  return {QRectF(box.topLeft() * scale, box.size() * scale),
          inkOf(box, shell::toQFont(t.font), shell::toQtTextFlags(t.flags),
                QString::fromStdString(c.text), scale)};
}

// Visits the control itself before its children and does not look at visibility; a caller that
// cares about hidden controls must test for them, as the second pass of checkLayer does.
void forEach(const ui::Control& c, const std::function<void(const ui::Control&)>& fn) {
  fn(c);
  for (const auto& k : c.children()) forEach(*k, fn);
}

// The part of the stage a control's masks leave in view, in device pixels.
QRectF inView(const ui::Control& c, double scale) {
  // Starts practically unbounded, so a control with no mask above it keeps its whole ink. Each
  // mask among the ancestors then narrows the view, nested ones to their common part; the
  // control's own kind plays no role.
  QRectF view(-1e9, -1e9, 2e9, 2e9);
  for (const ui::Control* a = c.parent(); a; a = a->parent())
    if (a->kind == ui::Kind::Mask) view &= deviceRect(*a, scale);
  return view;
}

// The faults of the texts under `layer` at one scale.
void checkLayer(const ui::Control& layer, double scale, std::set<std::string>& faults) {
  // Each text in its own box, shown now or not.
  forEach(layer, [&](const ui::Control& c) {
    // The art's paragraph is tested apart from the control's ordinary text: a control can have
    // one, the other or both, so this must come before the drawsText exit.
    if (const auto [box, ink] = artParagraph(c, scale); !box.isEmpty() && !within(ink, box))
      faults.insert(pathOf(c) + " \"" + c.text + "\": its glyphs " + describe(ink, scale) +
                    " leave its art's box " + describe(box, scale) + " at scale " +
                    std::to_string(scale));
    // Leaves only this call of the lambda; forEach goes on with the control's children.
    if (!shell::drawsText(c)) return;
    const shell::TextLayout t = shell::layoutText(c, scale);
    const QRectF ink = inkOf(t);
    if (!within(ink, t.box))
      faults.insert(pathOf(c) + " \"" + c.text + "\": its glyphs " + describe(ink, scale) +
                    " leave its box " + describe(t.box, scale) + " at scale " +
                    std::to_string(scale));
  });
  // No text under a button beside it (one of its parent's), beyond the buttons it is a label of.
  forEach(layer, [&](const ui::Control& parent) {
    // Only children of the same parent are compared with each other. As forEach hands in every
    // control as the parent in turn, each group of siblings gets its check.
    for (const auto& text : parent.children()) {
      // Unlike the box check above, hidden texts and hidden buttons are skipped here: a control
      // that is not shown covers nothing at the moment, and alternatives may share one place.
      if (!text->visible || text->kind == ui::Kind::Button || !shell::drawsText(*text)) continue;
      // Clipped to the masks, because a list row scrolled out of its mask may lie across a button
      // without being drawn there.
      const QRectF ink = inkOf(shell::layoutText(*text, scale)) & inView(*text, scale);
      const QRectF own = deviceRect(*text, scale);
      for (const auto& b : parent.children()) {
        if (!b->visible || b->kind != ui::Kind::Button) continue;
        const QRectF button = deviceRect(*b, scale);
        // Decided by the text's box, not its ink. A box of 100 x 30 at (110, 205) inside a button
        // of 120 x 40 at (100, 200) is a label; a box that starts left of the button is not, and
        // is tested.
        if (within(own, button)) continue;  // a label on it
        // Shrinking the ink by the slack forgives a touch: ink that ends at x = 201 beside a
        // button that starts at 200 shrinks to 200 and does not intersect.
        if (ink.adjusted(kSlack, kSlack, -kSlack, -kSlack).intersects(button))
          faults.insert(pathOf(*text) + " \"" + text->text + "\": its glyphs " +
                        describe(ink, scale) + " run under " + pathOf(*b) + " " +
                        describe(button, scale) + " at scale " + std::to_string(scale));
      }
    }
  });
}

// Layers are checked one by one, so a text of the scene under a dialog's button in the overlay is
// no fault. The message names the scale, so a text that fails in both windows is listed twice.
void checkStage(const ui::Stage& stage, std::set<std::string>& faults) {
  for (double scale : kScales)
    for (const ui::Control* layer : {&stage.scene(), &stage.overlay(), &stage.top()})
      checkLayer(*layer, scale, faults);
}

// The set has sorted the faults and dropped repeats, so the list comes out in the same order on
// each run.
std::string listed(const std::set<std::string>& faults) {
  std::string out;
  for (const std::string& f : faults) out += "\n  " + f;
  return out;
}

// ---- the screens, filled as a player finds them, with the longest texts a reply gives ----

std::string times(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}
// Twenty wide characters in each script. The count is of characters, not bytes: the Japanese name
// takes 60 bytes in UTF-8.
const std::string kWideJa = times("漢", 20);
const std::string kWideEn = times("W", 20);

std::string envelope(const std::string& result, const std::string& data = "") {
  return TestApp::envelope(result, data);
}

// Changes the user in memory only, on an app that is already running. writeAccount is the
// counterpart that puts an account on disk.
void registered(TestApp& t) {
  t.user().userID = "100000123";
  t.user().secretID = "0123456789abcdef0123456789abcdef";
  t.user().userName = kWideJa;
  t.user().lockLevel = 1;
}

// The welcome notice does not show in every start, so it is closed only when present. Left open,
// it would lie over the controls the flows tap next.
void onTitle(TestApp& t) {
  t.startToTitle();
  if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
}

// Must run before the app starts, as the test does it: the record is written to the app's private
// path for the start to find.
void writeAccount(TestApp& t) {
  namespace pos = storage::save_pos;
  // Begins with the default array so that the positions not set here still hold valid values.
  storage::SaveArray v = storage::defaultSaveArray(false);
  v[pos::userName] = kWideJa;
  v[pos::userID] = std::string("100000123");
  v[pos::secretID] = std::string("0123456789abcdef0123456789abcdef");
  ASSERT_TRUE(storage::UserRecordStore(t.paths.priv, "UserInfo").save(v));
}

// Gives eight rows with ids 300 to 307 and statuses 1, 1, 0, 0, 2, 2, 1, 1, each status once per
// name. The flows rely on this order: row 0 has status 1 and is tapped at btnDelete, row 4 is the
// first with status 2 and is tapped at btnBecome.
std::string friendRows() {
  std::string out;
  int id = 300;
  for (int status : {1, 0, 2, 1})
    for (const std::string& name : {kWideJa, kWideEn})
      out += "<friend><name>" + name + "</name><user_id>" + std::to_string(id++) +
             "</user_id><status>" + std::to_string(status) + "</status></friend>";
  return envelope("true", out);
}

// Twelve rows ranked 1 to 12. For the player's own list the label is a date and time instead of a
// name; the last digit wraps, so rows 10 and 11 repeat the dates of rows 0 and 1.
std::string rankingRows(bool self) {
  std::string out;
  for (int i = 0; i < 12; ++i) {
    const std::string label =
        self ? "2026-12-2" + std::to_string(i % 10) + " 23:59" : (i % 2 ? kWideEn : kWideJa);
    // The slowest time a play keeps: the longest time text.
    out += TestApp::rankingRow(i + 1, std::to_string(900 + i), label, 3599990 - i, label);
  }
  return envelope("true", out);
}

// One way onto a screen or dialog; `ready` is what must show once it is open.
struct Flow {
  // Also names the screenshot file, so labels should differ: "title welcome" in Japanese becomes
  // "text-fit-ja-title-welcome".
  std::string label;
  // An empty string means there is nothing to wait for. It must not be null, since the test reads
  // its first character.
  const char* ready;
  // Receives an app that has not been started; the flow starts it and leaves it on the screen to
  // measure.
  std::function<void(TestApp&)> open;
  bool account = false;  // a saved account on the device before the game starts
  // A registered scene entered as it is from the title, which the flow must stand on.
  std::optional<app::SceneId> scene = std::nullopt;
};

// The title on 2026-12-23 after the first visit; `lastStarted` before it makes it a new day.
void newDay(TestApp& t, const std::string& nextMsgDate,
            const std::string& lastStarted = "2026-12-22") {
  // The clock is set before the start, the dates after it but before time runs on to the title.
  // With the default "2026-12-22" the title asks for the friend list, which the flow answers or
  // fails; a nextMsgDate of "2099-01-01" keeps the review notice away, while "2026-12-01" is due
  // and brings it.
  t.clock.setLocal({2026, 12, 23, 9, 0, 0});
  t.start();
  t.user().nextMsgDate = nextMsgDate;
  t.user().lastStartedDate = lastStarted;
  t.advance(3000);
}

void toScene(TestApp& t, app::SceneId id) {
  onTitle(t);
  registered(t);
  t.flow().gotoScene(id);
}

// Does not call registered(), so the same steps serve both kinds of player: the saved account
// decides which menu is seen.
void friendMenu(TestApp& t) {
  onTitle(t);
  t.flow().gotoScene(app::SceneId::Friend);
  t.reply("getname/", envelope("false"));
}

void entryDialog(TestApp& t) {
  friendMenu(t);
  t.tap("friendMenuMC/btnEntry");
  t.tap("menuEntryBefore/btnEntry");
  t.find("menuEntry/nameMC")->text = kWideJa;
}

void importDialog(TestApp& t) {
  friendMenu(t);
  t.tap("friendMenuMC/btnLink");
  t.tap("menuLinkOther/btnINPORT");
  t.find("menuEntryIDE/passMC")->text = "48213907";
}

void friendList(TestApp& t) {
  toScene(t, app::SceneId::FriendList);
  t.reply("friend/list/", friendRows());
}

// Stops with the search request still open; the flow's reply or failure decides between foundMC
// and notFoundMC.
void foundFriend(TestApp& t) {
  toScene(t, app::SceneId::FriendSearch);
  t.find("friendIDMC")->text = "7654321";
  t.tap("btnSearch");
}

// `path` must be the request that scene `id` sends. openLevel is set before the list scene is
// entered, and the rows carry dates for the player's own list, names for the others.
void rankingList(TestApp& t, app::SceneId id, const char* path) {
  onTitle(t);
  registered(t);
  t.rankings().openLevel = 1;
  t.flow().gotoScene(app::SceneId::Ranking);
  t.flow().gotoScene(id);
  t.reply(path, rankingRows(id == app::SceneId::RankingSelf));
}

// Page 1 is where the scene opens, so page 7 takes six taps.
void howtoPage(TestApp& t, int page) {
  toScene(t, app::SceneId::Howto);
  for (int i = 1; i < page; ++i) t.tap("btnNext");
}

const std::vector<Flow>& flows() {
  using S = app::SceneId;
  static const std::vector<Flow> f = {
      {"logo", "", [](TestApp& t) { t.start(); }},
      {"title", "btnStart", [](TestApp& t) { onTitle(t); }},
      {"title welcome", "menuBegin", [](TestApp& t) { t.startToTitle(); }},
      {"title connect error", "menuErrorConnection",
       [](TestApp& t) {
         newDay(t, "2099-01-01");
         t.failRequest("friend/list/");
       }},
      {"title friend requests", "menuFriend",
       [](TestApp& t) {
         newDay(t, "2099-01-01");
         t.reply("friend/list/", friendRows());
       }},
      {"title review", "reviewMenu", [](TestApp& t) { newDay(t, "2026-12-01", "2026-12-23"); }},
      {"select", "btn0", [](TestApp& t) { toScene(t, S::Select); }},
      {"game", "",
       [](TestApp& t) {
         toScene(t, S::Game);
         t.advance(4000);
       }},
      {"pause", "menuMC",
       [](TestApp& t) {
         toScene(t, S::Game);
         t.advance(4000);
         t.back();
       }},
      {"result", "btnJoinRank",
       [](TestApp& t) {
         onTitle(t);
         t.scene<game::Result>().open(0, 3599990);
       }},
      {"result registered", "btnRetry",
       [](TestApp& t) {
         // Entering the title again through toScene registers the player first; the row above
         // skips that and so gets btnJoinRank instead of btnRetry.
         toScene(t, S::Title);
         t.scene<game::Result>().open(0, 3599990);
       }},
      {"result score refused", "menuErrorID",
       [](TestApp& t) {
         toScene(t, S::Title);
         t.scene<game::Result>().open(0, 83456);
         t.reply("ranking/maze/regist/",
                 TestApp::envelope("false", "", "スコアを登録できませんでした"));
       }},
      {"result registration", "menuEntry",
       [](TestApp& t) {
         onTitle(t);
         t.flow().gotoScene(S::Result);
         t.tap("btnJoinRank");
         t.find("menuEntry/nameMC")->text = kWideEn;
       }},
      {"howto", "howtoMC", [](TestApp& t) { toScene(t, S::Howto); }},
      {"howto page 2", "howtoMC", [](TestApp& t) { howtoPage(t, 2); }},
      {"howto page 3", "howtoMC", [](TestApp& t) { howtoPage(t, 3); }},
      {"howto page 4", "howtoMC", [](TestApp& t) { howtoPage(t, 4); }},
      {"howto page 5", "howtoMC", [](TestApp& t) { howtoPage(t, 5); }},
      {"howto page 6", "howtoMC", [](TestApp& t) { howtoPage(t, 6); }},
      {"howto page 7", "btnPrev", [](TestApp& t) { howtoPage(t, 7); }},
      {"friend menu", "friendMenuMC", [](TestApp& t) { friendMenu(t); }},
      {"friend menu account", "friendMenuMC", [](TestApp& t) { friendMenu(t); }, true},
      {"registration", "menuEntry", [](TestApp& t) { entryDialog(t); }},
      {"registered", "menuEntry2",
       [](TestApp& t) {
         entryDialog(t);
         t.tap("menuEntry/btnDecide");
         t.reply("regist/",
                 envelope("true", "<user_id>100000001</user_id><secret_id>ab</secret_id>"));
       }},
      {"registration refused", "menuError",
       [](TestApp& t) {
         entryDialog(t);
         t.tap("menuEntry/btnDecide");
         t.reply("regist/", envelope("false"));
       }},
      {"registration no connection", "menuErrorID",
       [](TestApp& t) {
         entryDialog(t);
         t.tap("menuEntry/btnDecide");
         t.failRequest("regist/");
       }},
      {"transfer password", "menuDispID2",
       [](TestApp& t) {
         friendMenu(t);
         t.tap("friendMenuMC/btnLink");
         t.tap("menuLinkOther/btnEXPORT");
         t.reply("onetimepass2/", envelope("true", "<pass>48213907</pass>"));
       },
       true},
      {"transfer in", "menuEntryIDE_OK",
       [](TestApp& t) {
         importDialog(t);
         t.tap("menuEntryIDE/btnDecide");
         t.reply("secret2/", envelope("true",
                                      "<user_id>100000123</user_id><secret_id>ab</secret_id>"
                                      "<name>" +
                                          kWideJa + "</name>"));
       }},
      {"transfer refused", "menuEntryIDE_ER",
       [](TestApp& t) {
         importDialog(t);
         t.tap("menuEntryIDE/btnDecide");
         t.reply("secret2/", envelope("false"));
       }},
      {"transfer no connection", "menuErrorID",
       [](TestApp& t) {
         importDialog(t);
         t.tap("menuEntryIDE/btnDecide");
         t.failRequest("secret2/");
       }},
      {"friend list", "listBaseMC/0", [](TestApp& t) { friendList(t); }},
      {"friend remove", "menuMC",
       [](TestApp& t) {
         friendList(t);
         t.tap("listBaseMC/0/btnDelete");
       }},
      {"friend removed", "menuNG",
       [](TestApp& t) {
         friendList(t);
         t.tap("listBaseMC/0/btnDelete");
         t.tap("menuMC/btnY");
         t.reply("friend/delete/", envelope("true"));
       }},
      {"friend respond", "menuBecomeF",
       [](TestApp& t) {
         friendList(t);
         t.tap("listBaseMC/4/btnBecome");
       }},
      {"friend accepted", "menuOK",
       [](TestApp& t) {
         friendList(t);
         t.tap("listBaseMC/4/btnBecome");
         t.tap("menuBecomeF/btnY");
         t.reply("friend/change/", envelope("true"));
       }},
      {"friend list no connection", "menuErrorSystem",
       [](TestApp& t) {
         toScene(t, S::FriendList);
         t.failRequest("friend/list/");
       }},
      {"friend search", "btnSearch", [](TestApp& t) { toScene(t, S::FriendSearch); }},
      {"friend found", "foundMC",
       [](TestApp& t) {
         foundFriend(t);
         t.reply("friend/getname/", envelope("true", "<name>" + kWideEn + "</name>"));
       }},
      {"friend request sent", "menuRequest",
       [](TestApp& t) {
         foundFriend(t);
         t.reply("friend/getname/", envelope("true", "<name>" + kWideJa + "</name>"));
         t.tap("foundMC/btnAdd");
         t.reply("friend/add/", envelope("true"));
       }},
      {"friend not found", "notFoundMC",
       [](TestApp& t) {
         foundFriend(t);
         t.failRequest("friend/getname/");
       }},
      {"name change", "nameCard",
       [](TestApp& t) {
         toScene(t, S::NameChange);
         t.find("nameMC")->text = kWideEn;
       }},
      {"name changed", "menuMC",
       [](TestApp& t) {
         toScene(t, S::NameChange);
         t.find("nameMC")->text = kWideEn;
         t.tap("btnDecide");
         t.reply("changename/", envelope("true"));
       }},
      {"name not changed", "menuNG",
       [](TestApp& t) {
         toScene(t, S::NameChange);
         t.find("nameMC")->text = kWideEn;
         t.tap("btnDecide");
         t.reply("changename/", envelope("false"));
       }},
      {"ranking hub", "btnWorld", [](TestApp& t) { toScene(t, S::Ranking); }},
      {"ranking hub entry", "menuEntry",
       [](TestApp& t) {
         // Uses onTitle without registered(): it is the missing account that makes btnWorld open
         // the registration dialog.
         onTitle(t);
         t.flow().gotoScene(S::Ranking);
         t.tap("btnWorld");
       }},
      {"ranking world", "listBaseMC",
       [](TestApp& t) { rankingList(t, S::RankingWorld, "ranking/maze/list/world/past/"); }},
      {"ranking friend", "listBaseMC",
       [](TestApp& t) { rankingList(t, S::RankingFriend, "ranking/maze/list/friend/past/"); }},
      {"ranking self", "listBaseMC",
       [](TestApp& t) { rankingList(t, S::RankingSelf, "ranking/maze/list/self/"); }},
      {"ranking empty", "emptyMC",
       [](TestApp& t) {
         toScene(t, S::Ranking);
         t.rankings().openLevel = 1;
         t.flow().gotoScene(S::RankingWorld);
         t.reply("ranking/maze/list/world/past/", envelope("true"));
       }},
      {"ranking no connection", "menuErrorSystem",
       [](TestApp& t) {
         toScene(t, S::Ranking);
         t.rankings().openLevel = 1;
         t.flow().gotoScene(S::RankingWorld);
         t.failRequest("ranking/maze/list/world/past/");
       }},
      {"share facebook", "fb_noticeMC",
       [](TestApp& t) {
         onRankingWorldToShare(t);
         t.sharing().goFacebook(app::ShareFrom::World);
       }},
      {"share twitter", "tw_closeBtn",
       [](TestApp& t) {
         onRankingWorldToShare(t);
         t.sharing().goTwitter(app::ShareFrom::World);
       }},
  };
  return f;
}

// Every scene of the registry, entered from the title by a registered player: a new screen is
// walked without a row here.
std::vector<Flow> registeredScenes() {
  std::vector<Flow> f;
  for (const app::SceneInfo& row : app::kScenes) {
    // The lambda outlives the loop, so it captures a copy of the id and not the row.
    const app::SceneId id = row.id;
    f.push_back({std::string("scene ") + row.className, "", [id](TestApp& t) { toScene(t, id); },
                 false, id});
  }
  return f;
}

const std::vector<Flow>& walk() {
  // Built once and shared by both languages. `w` is a copy of flows(), and only the temporary list
  // of scenes is moved from.
  static const std::vector<Flow> all = [] {
    std::vector<Flow> w = flows();
    for (Flow& f : registeredScenes()) w.push_back(std::move(f));
    return w;
  }();
  return all;
}

class TextFit : public ::testing::TestWithParam<const char*> {};

TEST_P(TextFit, EveryScreenAndDialog) {
  // Declared outside the loop so that it outlives every app it is handed to.
  shell::QtTextMeasure measure;
  std::set<std::string> faults;
  std::set<app::SceneId> seen;
  for (const Flow& flow : walk()) {
    SCOPED_TRACE(flow.label);
    // A new app for each flow, so no dialog, user or open request carries over to the next.
    TestApp t(GetParam(), measure);
    if (flow.account) writeAccount(t);
    flow.open(t);
    if (*flow.ready) {
      // Without this a flow that failed to open its dialog would measure the screen behind it and
      // pass. The assertion ends the whole walk for this language.
      ASSERT_TRUE(t.visible(flow.ready)) << flow.label;
    }
    // Records where the app really stands, not where the flow meant to go; the coverage check
    // after the loop depends on that.
    seen.insert(t.flow().current);
    if (flow.scene) {
      EXPECT_EQ(t.flow().current, *flow.scene)
          << "the walk cannot reach " << app::sceneInfo(*flow.scene).className
          << ": entered from the title it stands on \"" << app::SceneFlow::label(t.flow().current)
          << "\"";
    }
    std::set<std::string> found;
    // Collected per flow first: the label is added to each fault, and whether there were any picks
    // the size of the picture, the large window for a flow with faults.
    checkStage(t.stage(), found);
    for (const std::string& f : found) faults.insert(std::string(flow.label) + ": " + f);
    std::string file = std::string("text-fit-") + GetParam() + "-" + flow.label;
    std::replace(file.begin(), file.end(), ' ', '-');
    std::replace(file.begin(), file.end(), ':', '_');
    shot(t, file, found.empty() ? QSize(480, 800) : QSize(1080, 1920));
  }
  // Closes the loop from the other side: a scene that sends the player elsewhere on entry is not
  // counted as walked.
  for (const app::SceneInfo& row : app::kScenes)
    EXPECT_TRUE(seen.count(row.id)) << "no flow stands on " << row.className;
  EXPECT_TRUE(faults.empty()) << faults.size() << " texts leave their boxes:" << listed(faults);
}

// These views are built on a stage of their own; the app only supplies the catalog in its
// language. board0's value is worked out by integer division: 2147483647 / 10'000'000 is 214, so
// it becomes 2140000001, still inside 32 bits.
TEST_P(TextFit, TheGameServiceViews) {
  TestApp t(GetParam());
  t.startToTitle();
  shell::ServiceCatalog catalog = shell::catalogOf(t.controller());
  catalog.leaderboards = {"board0", "board1", "board2", "board3"};
  catalog.achievements = {"a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7"};
  // The slowest time and the highest score a value can hold; one board unreadable.
  const std::map<std::string, std::int32_t> best = {
      {"board0", 2147483647 / 10'000'000 * 10'000'000 + 1}, {"board1", 1}, {"board2", 2000000001}};
  std::set<std::string> faults;
  for (bool achievements : {false, true}) {
    // A new stage for each view, so the leaderboards' controls are not measured again with the
    // achievements.
    ui::Stage stage;
    if (achievements)
      shell::buildAchievements(stage.scene(), catalog, {"a0", "a4", "a7"});
    else
      shell::buildLeaderboards(stage.scene(), catalog, best, "");
    checkStage(stage, faults);
    // The picture is kept for looking at and nothing is asserted on it; its language flag has to
    // match the catalog's texts.
    shell::RenderState rs;
    rs.ja = catalog.ja;
    const QImage img = shell::renderStage(stage, {1080, 1920}, rs);
    keepShot(img, std::string("text-fit-") + GetParam() +
                      (achievements ? "-achievements" : "-leaderboards"));
  }
  EXPECT_TRUE(faults.empty()) << faults.size() << " texts leave their boxes:" << listed(faults);
}

// The value serves as the app's language and as part of the picture names, so the two runs do not
// overwrite each other.
INSTANTIATE_TEST_SUITE_P(Languages, TextFit, ::testing::Values("ja", "en"));

}  // namespace
