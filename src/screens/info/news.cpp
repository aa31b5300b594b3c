#include "screens/info/news.h"

#include <string>

#include "app/layout.h"
#include "ui/simple_html.h"

namespace screens {

using app::ControlSpec;
using ui::Kind;

namespace {

constexpr double kWindowTop = 144;  // where defaultY puts the content
constexpr double kWindowH = 540;
constexpr double kRowW = 480;
constexpr std::uint32_t kMuted = 0xFF8A94A6;
constexpr std::uint32_t kInk = 0xFF2B3245;

// clang-format off
const ControlSpec kLayout[] = {
    {.name = "newsBg", .kind = Kind::Sprite, .rect = {0, 0, 480, 800}, .art = "bg.plain"},
    {.name = "headingMC", .kind = Kind::Text, .rect = {0, 40, 480, 60}, .art = "heading",
     .ja = "お知らせ", .en = "News", .fontSize = 34},
    {.name = "listMaskMC", .kind = Kind::Mask, .rect = {0, kWindowTop, 480, kWindowH}},
    {.name = "listBaseMC", .kind = Kind::Scrolled, .rect = {0, 0, 480, kWindowH}, .parent = "listMaskMC"},
    {.name = "emptyMC", .kind = Kind::Text, .rect = {40, 300, 400, 120},
     .ja = "お知らせはまだありません。", .en = "No news yet.", .visible = false, .color = kMuted},
    {.name = "btnReturn", .kind = Kind::Button, .rect = {140, 700, 200, 64},
     .art = "button.secondary", .ja = "もどる", .en = "Back"},
};
// clang-format on

// The text's height is only known once measured: the rows below it follow it.
// clang-format off
const ControlSpec kRow[] = {
    {.name = "baseMC", .kind = Kind::Sprite, .rect = {16, 0, 448, 0}, .art = "newsRow"},
    {.name = "dateText", .kind = Kind::Text, .rect = {NewsDocMC::kTextX, 14, NewsDocMC::kTextW, 26},
     .fontSize = 17, .align = ui::Align::Left, .color = kMuted},
    {.name = "newsText", .kind = Kind::HtmlText,
     .rect = {NewsDocMC::kTextX, NewsDocMC::kTextY, NewsDocMC::kTextW, 0},
     .fontSize = NewsDocMC::kFontSize, .align = ui::Align::Left, .color = kInk},
    {.name = "separateMC", .kind = Kind::Sprite,
     .rect = {NewsDocMC::kTextX, 0, NewsDocMC::kTextW, 2}, .art = "newsSeparator"},
};
// clang-format on

// The value of `n` digits at `at`, or -1.
int digitsAt(const std::string& s, std::size_t at, std::size_t n) {
  if (at + n > s.size()) return -1;
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return -1;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

// " hh:mm" or " hh:mm:ss" after the day, each field in its range.
bool isClockTime(const std::string& s, std::size_t at) {
  if (s.size() == at) return true;
  if (s[at] != ' ') return false;
  const int h = digitsAt(s, at + 1, 2), m = digitsAt(s, at + 4, 2);
  if (h < 0 || h > 23 || m < 0 || m > 59 || s.size() < at + 6 || s[at + 3] != ':') return false;
  if (s.size() == at + 6) return true;
  const int sec = digitsAt(s, at + 7, 2);
  return s.size() == at + 9 && s[at + 6] == ':' && sec >= 0 && sec <= 60;
}

}  // namespace

std::string newsDateText(const std::string& date, bool ja) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const int y = digitsAt(date, 0, 4), m = digitsAt(date, 5, 2), d = digitsAt(date, 8, 2);
  if (y < 0 || m < 1 || m > 12 || d < 1 || d > 31 || date[4] != '-' || date[7] != '-' ||
      !isClockTime(date, 10))
    return date;
  if (ja) return std::to_string(y) + "年" + std::to_string(m) + "月" + std::to_string(d) + "日";
  return std::string(kMonths[m - 1]) + " " + std::to_string(d) + ", " + std::to_string(y);
}

void NewsDocMC::init(const std::string& comment, const std::string& date) {
  if (!ctx || !mc) return;
  app::buildLayout(*mc, kRow, ctx->ja());
  ui::Control* dateText = mc->get("dateText");
  ui::Control* newsText = mc->get("newsText");
  ui::Control* separateMC = mc->get("separateMC");
  ui::Control* baseMC = mc->get("baseMC");
  if (!dateText || !newsText || !separateMC || !baseMC) return;
  // 1. One line: a longer date is cut at the box rather than drawn over the text.
  dateText->text = newsDateText(date, ctx->ja());
  dateText->fitsBox = true;
  // 2. Only simple formatting of the comment is kept; the field draws it with the same setup it
  // is measured with.
  html = ui::simpleHtml(comment);
  newsText->text = html;
  newsText->lineSpacing = kLineSpacing;
  // 3. The field's height: its text's, and 10 more.
  const double h =
      ctx->pf.textMeasure.htmlHeight(html, newsText->rect.w, newsText->fontSize, kLineSpacing);
  newsText->rect.h = h + 10;
  // 4.
  separateMC->rect.y = newsText->rect.y + newsText->rect.h + 10;
  // 5.
  baseMC->rect.h = separateMC->rect.y + separateMC->rect.h + 5;
  height = baseMC->rect.h;
  mc->rect.h = height;
}

News::News(const app::SceneContext& c, app::FlickList& f, app::Rankings& r)
    : Scene(c.pf.scheduler),
      ctx(c),
      flick(f),
      rankings(r),
      list_(c, f,
            {.listHeight = 180,
             .defaultY = 144,
             .stem = "newsDocMC",
             .rowW = kRowW,
             .stacked = true,
             .toDefaultOnDraw = true}) {}

void News::build(ui::Control& root) {
  app::buildLayout(root, kLayout, ctx.ja());
  app::SceneFlow::addSharedOverlays(root);
}

void News::setNews() {
  // 1.
  list_.setEntryValues();
  ui::Control& root = ctx.stage.scene();
  // 2.
  app::arm(
      root, "btnReturn", [this] { nw_goBack(); },
      [this](ui::Control& c) { removeAllNewsEvent(c); });
  // 3.
  ctx.flow.showCover(false);
  ctx.flow.hideSystemError();
  // 4.
  list_.setList();
  // 5.
  loadNewsList();
}

void News::loadNewsList() {
  // No loading indicator: the screen stays usable while the request is out. The list is drawn
  // only while this showing lasts.
  rankings.getNewsList([this] { dispNewsList(); });
}

void News::dispNewsList() {
  if (!ctx.stage.scene().get("listBaseMC")) return;
  rows_.clear();
  const auto& list = rankings.newsList;
  rows_.reserve(list.size());
  // Each row as high as its text needs, one under the other.
  list_.draw(list, [this](ui::Control& mc, const net::NewsItem& item, std::size_t) {
    NewsDocMC& row = rows_.emplace_back();
    row.ctx = &ctx;
    row.mc = &mc;
    row.init(item.comment, item.date);
    if (ui::Control* text = mc.get("newsText")) {
      // The handler lives in the control it reads, so the reference holds whenever it runs.
      text->onTap = [this, text, html = row.html] { nw_tapText(*text, html); };
      text->onRemoved = [](ui::Control& c) {
        c.onTap = nullptr;
        c.onRemoved = nullptr;
      };
    }
  });
}

void News::nw_tapText(const ui::Control& newsText, const std::string& html) {
  const ui::Point p = ctx.stage.pointer();
  const ui::Point at = newsText.stagePos();
  const std::string href = ctx.pf.textMeasure.anchorAt(
      html, newsText.rect.w, newsText.fontSize, newsText.lineSpacing, p.x - at.x, p.y - at.y);
  if (!ui::isWebLink(href)) return;
  ctx.sound.playSE("Tap");
  ctx.pf.browser.open(href);
}

void News::removeAllNewsEvent(ui::Control& c) {
  list_.removeAllEvent(c);
}

void News::nw_goBack() {
  ctx.sound.playSE("Tap");
  ctx.flow.gotoScene(app::SceneId::Title);
}

void News::leave() {
  list_.leave();
  decltype(rows_)().swap(rows_);
  rankings.clearLists();
}

}  // namespace screens
