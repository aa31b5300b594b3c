#pragma once

#include <string>

namespace app {

class AppController;

// Which ranking screen a share starts from: it picks the words of the shared text.
enum class ShareFrom { World, Friend };

// Sharing the player's place from a ranking screen: Twitter in an embedded web view over the
// screen, LINE through the system, Facebook a notice only.
class Sharing {
 public:
  explicit Sharing(AppController& a) : app(a) {}
  Sharing(const Sharing&) = delete;
  Sharing& operator=(const Sharing&) = delete;

  AppController& app;

  // The three share buttons of the world and friend ranking screens (`rw_goTwitter`,
  // `rf_goTwitter`, ... call these with their screen).
  void goTwitter(ShareFrom from);
  void goLine(ShareFrom from);
  void goFacebook(ShareFrom from);

  std::string tw_postMessage;
  std::string tw_sendMSG;
  std::string ln_sendMSG;
  std::string fb_postMessage;
};

}  // namespace app
