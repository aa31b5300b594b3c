#pragma once

#include <functional>

#include "app/scene.h"
#include "net/client.h"
#include "ui/control.h"

namespace app {

class AppController;

// The news badge on the title's news button and the player's push-notification permission.
// Each completion acts only on what its own request kept: the showing of the screen that sent
// it, and for the permission requests the caller's continuation `PnextFunction`.
class Notifications {
 public:
  // Receives the permission the service confirmed.
  using PNext = std::function<void(int)>;
  using Token = SceneScope::Token;

  explicit Notifications(AppController& a) : app(a) {}
  Notifications(const Notifications&) = delete;
  Notifications& operator=(const Notifications&) = delete;

  AppController& app;

  // Hides the badge of the news button on screen and asks for the count of news items newer
  // than `checkNewsDay`. The answer reaches the badge only while the showing that asked lasts.
  void getNewsCount();
  void onCompleteGetNewsCount(const Token& token, const net::Completion& c);
  void onErrorGetNewsCount(const Token& token);

  // Registers the device and learns the permission the service holds.
  void entryPushNotification(PNext PnextFunction = {});
  void onCompleteEntryPushNotification(const Token& token, const PNext& PnextFunction,
                                       const net::Completion& c);
  void onErrorEntryPushNotification(const Token& token);

  // Asks for the opposite of `PushNotifFlag`.
  void changePushNotification(PNext PnextFunction = {});
  void onCompleteRefusePushNotification(const Token& token, const PNext& PnextFunction,
                                        const net::Completion& c);
  void onErrorRefusePushNotification(const Token& token);

  // The badge of the current scene's news button; null when no news button is on screen.
  ui::Control* badgeMC();

 private:
  void showBadge(int count);
  // The shared steps of both permission completions.
  void onCompletePermission(const Token& token, const PNext& next, const net::Completion& c);
  void onErrorPermission(const Token& token);
};

}  // namespace app
