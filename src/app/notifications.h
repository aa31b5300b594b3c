#pragma once

#include <functional>

#include "app/scene.h"
#include "app/scene_context.h"
#include "net/client.h"

namespace app {

class ServiceClient;
class SavedRecord;

// The count of unread news (the title's badge) and the player's push-notification permission.
// Each completion acts only on what its own request kept: the showing of the screen that sent
// it, and for the permission requests the caller's continuation `PnextFunction`.
class Notifications {
 public:
  // Receives the permission the service confirmed.
  using PNext = std::function<void(int)>;
  using Token = SceneScope::Token;

  Notifications(const SceneContext& c, ServiceClient& s, SavedRecord& r)
      : ctx(c), service(s), record(r) {}
  Notifications(const Notifications&) = delete;
  Notifications& operator=(const Notifications&) = delete;

  // Asks for the count of news items newer than `checkNewsDay`; `count` receives it (0 for
  // every ending but a readable count) only while the showing that asked lasts.
  using Count = std::function<void(int count)>;
  void getNewsCount(Count count);
  void onCompleteGetNewsCount(const Token& token, const Count& count, const net::Completion& c);
  void onErrorGetNewsCount(const Token& token, const Count& count);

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

 private:
  SceneContext ctx;
  ServiceClient& service;
  SavedRecord& record;
  // The shared steps of both permission completions.
  void onCompletePermission(const Token& token, const PNext& next, const net::Completion& c);
  void onErrorPermission(const Token& token);
};

}  // namespace app
