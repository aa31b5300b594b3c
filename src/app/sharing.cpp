/*
 * Turns the ranking on screen into a text to share and sends it one of three ways: an intent page
 * in the platform's web view, a LINE link opened by the browser, or, for Facebook, a short notice.
 * The free functions build and encode strings without touching any state. An open share is marked
 * by twWebView or fbNoticeOpen_, and both kinds are tied to the scene scope before the cover goes
 * up. Close buttons, the notice timer, the back key and the scene's end then meet in closeTwitter
 * and closeFacebook, which undo what was put on the stage.
 */
#include "app/sharing.h"

#include "app/config.h"
#include "app/rankings.h"
#include "app/scene_context.h"
#include "app/scene_flow.h"
#include "platform/platform.h"
#include "ui/stage.h"

namespace app {

namespace {

constexpr const char* kTwitterCR = "%0D";

std::string replaceLineFeeds(const std::string& s, const std::string& with) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == '\n')
      out += with;
    else
      out += c;
  }
  return out;
}

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// Works on single bytes, so a UTF-8 character becomes several escapes: E3 81 82 gives "%E3%81%82".
// The unsigned type matters, since a negative char would index kHex out of range.
void encodeByte(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (unreserved(c)) {
    out += static_cast<char>(c);
  } else {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
  }
}

}  // namespace

std::string sharePrefix(ShareFrom from, const std::string& appName) {
  return "【" + appName +
         (from == ShareFrom::World ? "】 ワールドランキング 難易度："
                                   : "】 お友達ランキング 難易度：");
}

// The result is half encoded: its line breaks are already "%0D" while the rest is raw text. It
// therefore has to go through encodeTweet; percentEncode would turn each break into "%250D".
std::string twitterText(ShareFrom from, const std::string& appName, const std::string& levelName,
                        const std::string& rankMessage, const std::string& link) {
  return sharePrefix(from, appName) + levelName + " で" +
         replaceLineFeeds(rankMessage, kTwitterCR) + " " + kTwitterCR +
         replaceLineFeeds(link, kTwitterCR);
}

std::string lineText(ShareFrom from, const std::string& appName, const std::string& levelName,
                     const std::string& rankMessage, const std::string& link) {
  return sharePrefix(from, appName) + levelName + " で" + rankMessage + " \n" + link;
}

std::string percentEncode(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (char c : text) encodeByte(out, static_cast<unsigned char>(c));
  return out;
}

// Looks for the marker at each index and otherwise encodes one byte. In "50%%0D" the first "%"
// does not start a marker and becomes "%25", the second does, giving "50%25%0D". Near the end
// substr only returns a shorter view, which compares unequal.
std::string encodeTweet(std::string_view tweet) {
  const std::string_view cr = kTwitterCR;
  std::string out;
  out.reserve(tweet.size() * 3);
  for (std::size_t i = 0; i < tweet.size();) {
    if (tweet.substr(i, cr.size()) == cr) {
      out += cr;
      i += cr.size();
    } else {
      encodeByte(out, static_cast<unsigned char>(tweet[i]));
      ++i;
    }
  }
  return out;
}

std::string twitterIntentURL(const std::string& intentHost, std::string_view tweet) {
  return intentHost + "intent/tweet?text=" + encodeTweet(tweet);
}

std::string lineURL(const std::string& lineHost, std::string_view text) {
  return lineHost + "R/msg/text/?" + percentEncode(text);
}

Sharing::~Sharing() {
  // The web view is the platform's and outlives the game: leave nothing of ours in it.
  if (twWebView) twWebView->dispose();
}

std::string Sharing::levelName() const {
  const auto& names = ctx.config.rankNameArray;
  const int level = rankings.rankLevel;
  // An index outside the name list gives an empty name, and the share text is still composed
  // around it.
  if (level < 0 || static_cast<std::size_t>(level) >= names.size()) return "";
  return names[static_cast<std::size_t>(level)];
}

std::string Sharing::composeLine(ShareFrom from) const {
  return lineText(from, ctx.config.appName, levelName(), rankings.rankMessage, ctx.config.ftURL);
}

void Sharing::setCoverMessage(const std::string& message) {
  if (ui::Control* cover = ctx.flow.coverScreenMC()) {
    if (ui::Control* msg = cover->get("msgMC")) msg->text = message;
  }
}

void Sharing::raiseCover(const std::string& message) {
  ctx.flow.showCover(true);
  setCoverMessage(message);
}

// Registers one end handler per showing, however many shares are started from it. Without the
// token test each tap would add another handler to the same scope.
void Sharing::tieToScene() {
  if (tiedTo_.live()) return;  // this showing already ends its shares
  SceneScope& scope = ctx.flow.scope();
  tiedTo_ = scope.token();
  scope.onEnd([this] { endShares(true); });
}

void Sharing::endShares(bool sceneGone) {
  closeTwitter(sceneGone);
  closeFacebook(sceneGone);
}

bool Sharing::closeOnBack() {
  if (twitterOpen()) {
    twitterLogOut();
    return true;
  }
  if (fbNoticeOpen_) {
    closeFBNotice();
    return true;
  }
  return false;
}

// ---- Twitter ----

void Sharing::goTwitter(ShareFrom from) {
  ctx.sound.playSE("Tap");
  // A second tap cannot reach the button under the cover; a share opened by other means
  // replaces the first.
  if (twitterOpen()) closeTwitter(false);
  tieToScene();
  raiseCover("Now Access to Twitter");
  // Needs the cover to be up already, because it also moves the cover's message into the bottom
  // strip.
  dispTWCloseBtn();
  tw_postMessage =
      twitterText(from, ctx.config.appName, levelName(), rankings.rankMessage, ctx.config.ftURL);
  twitterView();
}

void Sharing::dispTWCloseBtn() {
  ui::Control& top = ctx.stage.top();
  if (ui::Control* old = top.find("tw_closeBtn")) top.remove(*old);
  const double w = kCloseButtonW, h = kCloseButtonH;
  // In the bottom right corner, inside the strip the web view leaves free.
  ui::Control& btn = top.add("tw_closeBtn", ui::Kind::Button,
                             {ctx.config.stageW - w - 12, ctx.config.stageH - h - 14, w, h});
  btn.art = "web_btnClose";
  btn.text = ctx.tr("とじる", "Close");
  btn.onTap = [this] { closeTwView(); };
  // The message of the cover moves into the same strip, left of the button, so that it shows
  // below the page.
  if (ui::Control* cover = ctx.flow.coverScreenMC()) {
    if (ui::Control* msg = cover->get("msgMC")) {
      // Only the first move records the rectangle. Recording again while msgMoved_ is set would
      // save the strip position as the original one.
      if (!msgMoved_) msgRect_ = msg->rect;
      msgMoved_ = true;
      // The message ends at 16 + stageW - 160 = stageW - 144 and the button starts at stageW -
      // 132, so 12 pixels stay free between them.
      msg->rect = {16, ctx.config.stageH - 100.0, ctx.config.stageW - w - 40, 100};
    }
    if (ui::Control* band = cover->find("msgBandMC")) {
      band->rect = {0, ctx.config.stageH - 100.0, double(ctx.config.stageW), 100};
      band->visible = true;
    }
  }
}

void Sharing::twitterView() {
  // The stage is always on the display here: there is nothing to wait for.
  twitterInit();
}

void Sharing::twitterInit() {
  platform::WebView& view = ctx.pf.webView;
  // This borrowed pointer doubles as the open flag. It is set before create and load because both
  // event handlers ignore events while it is null.
  twWebView = &view;
  platform::WebView::Events events;
  events.locationChanged = [this](const std::string& location) { twitterPageChange(location); };
  events.loadError = [this](const std::string& error) { twitterPageError(error); };
  view.create({ctx.config.webX, ctx.config.webY, ctx.config.webWidth, ctx.config.webHeight},
              std::move(events));
  tw_sendMSG = twitterIntentURL(settings.twitterIntent, tw_postMessage);
  view.load(tw_sendMSG);
}

// The first arrival on a home page loads the tweet page again and empties tw_sendMSG; a second
// arrival finds it empty and closes the share. An address containing "complete" also closes it.
// Events that come after closing stop at the null test.
void Sharing::twitterPageChange(const std::string& location) {
  if (!twWebView) return;
  if (location == settings.twitterHomeMobile || location == settings.twitterHome) {
    if (tw_sendMSG.empty()) return twitterLogOut();
    // A sign-in ends on the home page: the tweet page once more.
    twWebView->stop();
    twWebView->load(tw_sendMSG);
    tw_sendMSG.clear();
    return;
  }
  if (location.find("complete") != std::string::npos) {
    setCoverMessage("Twitter Send Success");
    twitterLogOut();
  }
}

// Only the message changes: the view and its button stay until the player closes them.
void Sharing::twitterPageError(const std::string&) {
  if (!twWebView) return;
  setCoverMessage("Twitter Access Error");
}

void Sharing::closeTwView() {
  ctx.sound.playSE("Tap");
  // Closing takes the button away with its handler.
  twitterLogOut();
}

void Sharing::twitterLogOut() {
  closeTwitter(false);
}

void Sharing::closeTwitter(bool sceneGone) {
  ui::Control& top = ctx.stage.top();
  if (ui::Control* btn = top.find("tw_closeBtn")) {
    btn->onTap = nullptr;
    top.remove(*btn);
  }
  if (twWebView) {
    platform::WebView* view = twWebView;
    // Cleared before dispose, so that an event raised during the disposal meets the null test in
    // the handlers and twitterOpen() already answers false.
    twWebView = nullptr;
    view->dispose();
  }
  tw_sendMSG.clear();
  // The cover went with its scene, so there is no message to put back; clearing the flag lets the
  // next share record a fresh rectangle.
  if (sceneGone) {
    msgMoved_ = false;
    return;
  }
  if (ui::Control* cover = ctx.flow.coverScreenMC()) {
    if (msgMoved_) {
      if (ui::Control* msg = cover->get("msgMC")) msg->rect = msgRect_;
    }
    if (ui::Control* band = cover->find("msgBandMC")) band->visible = false;
  }
  msgMoved_ = false;
  ctx.flow.showCover(false);
}

// ---- LINE ----

void Sharing::goLine(ShareFrom from) {
  ctx.sound.playSE("Tap");
  sendLine(composeLine(from));
}

// Raises no cover and registers nothing with the scene, so a LINE share leaves nothing to close.
void Sharing::sendLine(const std::string& text) {
  ln_sendMSG = lineURL(settings.lineLink, text);
  ctx.pf.browser.open(ln_sendMSG);
}

// ---- Facebook ----

void Sharing::goFacebook(ShareFrom from) {
  ctx.sound.playSE("Tap");
  tieToScene();
  raiseCover("Now Access to Facebook");
  dispFBCloseBtn();
  fb_postMessage = composeLine(from);
  sendFacebook();
}

void Sharing::dispFBCloseBtn() {
  // The notice of sendFacebook carries its own close button.
}

void Sharing::sendFacebook() {
  // Posting to Facebook is not offered: a short notice over the cover, closed by its button or
  // after a moment, and the cover with it.
  ui::Control& top = ctx.stage.top();
  if (ui::Control* old = top.find("fb_noticeMC")) top.remove(*old);
  const double w = 400, h = 200;
  ui::Control& notice =
      top.add("fb_noticeMC", ui::Kind::Container,
              {(ctx.config.stageW - w) / 2, (ctx.config.stageH - h) / 2 - 40, w, h});
  notice.art = "dialog";
  ui::Control& msg = notice.add("fb_noticeText", ui::Kind::Text, {20, 24, w - 40, 90});
  msg.text =
      ctx.tr("Facebookへの投稿は\nご利用いただけません", "Sharing to Facebook\nis not available");
  msg.fontSize = 22;
  ui::Control& close = notice.add("fb_closeBtn", ui::Kind::Button, {(w - 160) / 2, 124, 160, 56});
  close.art = "button";
  close.text = ctx.tr("とじる", "Close");
  close.onTap = [this] {
    ctx.sound.playSE("Tap");
    closeFBNotice();
  };
  fbNoticeOpen_ = true;
  fbNoticeTimer_ = ctx.flow.scope().after(kFacebookNoticeMs, [this] { closeFBNotice(); });
}

void Sharing::closeFBNotice() {
  closeFacebook(false);
}

void Sharing::closeFacebook(bool sceneGone) {
  // The button, the back key, the timer and the scene's end can all arrive here. The first one
  // does the work; a later one must not hide a cover that something else has raised since.
  if (!fbNoticeOpen_) return;
  fbNoticeOpen_ = false;
  fbNoticeTimer_.reset();
  ui::Control& top = ctx.stage.top();
  if (ui::Control* notice = top.find("fb_noticeMC")) top.remove(*notice);
  if (!sceneGone) ctx.flow.showCover(false);
}

}  // namespace app
