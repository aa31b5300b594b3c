#pragma once

#include <string>
#include <string_view>

#include "app/config.h"
#include "app/scene.h"
#include "app/scene_context.h"
#include "platform/browser.h"
#include "platform/scheduler.h"

namespace app {

class Rankings;

// Which ranking screen a share starts from: it picks the words of the shared text.
enum class ShareFrom { World, Friend };

// The shared texts, Japanese in every language. `rankMessage` is the ranking's heading and place
// text; `link` the share link (`ftURL`).
// "【<app>】 ワールドランキング 難易度：" or "【<app>】 お友達ランキング 難易度：".
std::string sharePrefix(ShareFrom from, const std::string& appName);
// The tweet: every line feed of the place text and the link becomes "%0D", the encoded carriage
// return Twitter reads as a line break, and " %0D" separates the link.
std::string twitterText(ShareFrom from, const std::string& appName, const std::string& levelName,
                        const std::string& rankMessage, const std::string& link);
// LINE and Facebook: line feeds kept, " \n" before the link.
std::string lineText(ShareFrom from, const std::string& appName, const std::string& levelName,
                     const std::string& rankMessage, const std::string& link);

// UTF-8 percent-encoding of a query value: RFC 3986 unreserved characters stay, every other
// byte becomes %XX (upper-case hex), so "&", "#", "+", spaces and quotes arrive as text.
std::string percentEncode(std::string_view text);
// The same for a tweet, whose "%0D" sequences are already the encoded line breaks: they pass as
// they are, while any other "%" is encoded like the rest.
std::string encodeTweet(std::string_view tweet);
// The tweet intent at `intentHost` (ending in "/") for `tweet`.
std::string twitterIntentURL(const std::string& intentHost, std::string_view tweet);
// The LINE link at `lineHost` (ending in "/") that sends `text`.
std::string lineURL(const std::string& lineHost, std::string_view text);

// Sharing the player's place from a ranking screen: Twitter in an embedded web view over the
// screen above a strip at the bottom, LINE through the system, Facebook a short notice only.
// A share belongs to the showing of the screen it started from: leaving that screen ends it.
class Sharing {
 public:
  Sharing(const SceneContext& c, const DeploymentSettings& s, Rankings& r)
      : ctx(c), settings(s), rankings(r) {}
  Sharing(const Sharing&) = delete;
  Sharing& operator=(const Sharing&) = delete;
  ~Sharing();

  // The three share buttons of the world and friend ranking screens (`rw_goTwitter`,
  // `rf_goTwitter`, ... call these with their screen).
  void goTwitter(ShareFrom from);
  void goLine(ShareFrom from);
  void goFacebook(ShareFrom from);

  // Twitter.
  void dispTWCloseBtn();
  void twitterView();
  void twitterInit();
  void twitterPageChange(const std::string& location);
  void twitterPageError(const std::string& error);
  void closeTwView();
  void twitterLogOut();
  // LINE.
  void sendLine(const std::string& text);
  // Facebook: the button tells the player that posting there is not available.
  void dispFBCloseBtn();
  void sendFacebook();
  void closeFBNotice();
  // The back key while a share is open on the screen: the share closes as its own close step
  // would, and the key does nothing more. False when no share is open.
  bool closeOnBack();

  // Whether a Twitter share is open (its web view, close button and cover are up).
  bool twitterOpen() const { return twWebView != nullptr; }
  bool facebookNoticeOpen() const { return fbNoticeOpen_; }

  // How long the Facebook notice stays before it closes itself.
  static constexpr int kFacebookNoticeMs = 2000;
  // The web view leaves this strip at the bottom of the stage free for the cover's message and
  // the close button.
  static constexpr double kCloseButtonW = 120, kCloseButtonH = 72;

  std::string tw_postMessage;
  std::string tw_sendMSG;
  std::string ln_sendMSG;
  std::string fb_postMessage;
  platform::WebView* twWebView = nullptr;

 private:
  SceneContext ctx;
  const DeploymentSettings& settings;
  Rankings& rankings;
  void raiseCover(const std::string& message);
  void setCoverMessage(const std::string& message);
  // Makes sure the showing on screen ends any share it holds.
  void tieToScene();
  // Ends whatever is open; `sceneGone`: the scene's controls have already left the display.
  void endShares(bool sceneGone);
  void closeTwitter(bool sceneGone);
  void closeFacebook(bool sceneGone);
  std::string levelName() const;
  std::string composeLine(ShareFrom from) const;

  SceneScope::Token tiedTo_;
  bool fbNoticeOpen_ = false;
  platform::TimerHandle fbNoticeTimer_;
  ui::Rect msgRect_;  // where the cover's message stood before the share moved it
  bool msgMoved_ = false;
};

}  // namespace app
