/*
 * Asks the service for the news count and registers or changes the player's push notification
 * permission. Each request captures the token of the current showing, and its completion or error
 * handler checks that token before it touches a screen. The two push requests end in the same pair
 * of handlers, which store the confirmed flag, save it and then continue or show an error.
 */
#include "app/notifications.h"

#include <string>

#include "app/config.h"
#include "app/saved_record.h"
#include "app/scene_context.h"
#include "app/scene_flow.h"
#include "app/service_client.h"
#include "app/user_state.h"
#include "net/replies.h"
#include "net/requests.h"

namespace app {

// The callbacks hold this, so the object has to outlive its pending requests. Failures reach the
// caller as a count of 0 and show no dialog.
void Notifications::getNewsCount(Count count) {
  const Token token = ctx.flow.scope().token();
  service.send(
      net::getNewsCount(ctx.user.checkNewsDay, ctx.config.sendScoreAppName),
      [this, token, count](const net::Completion& c) { onCompleteGetNewsCount(token, count, c); },
      [this, token, count] { onErrorGetNewsCount(token, count); });
}

void Notifications::onCompleteGetNewsCount(const Token& token, const Count& count,
                                           const net::Completion& c) {
  // Any reply but "true" counts 0; so does a "true" without a decimal `badge`.
  const int n = c.outcome == net::Outcome::success ? net::readBadge(c.reply) : 0;
  if (token.live()) count(n);
}

void Notifications::onErrorGetNewsCount(const Token& token, const Count& count) {
  if (token.live()) count(0);
}

// The continuation is moved into the completion callback alone; after an error it is not called.
void Notifications::entryPushNotification(PNext PnextFunction) {
  const Token token = ctx.flow.scope().token();
  service.send(
      net::entryPushNotification(ctx.user.secretID, ctx.config.sendScoreAppName,
                                 ctx.user.PushNotifToken),
      [this, token, next = std::move(PnextFunction)](const net::Completion& c) {
        onCompleteEntryPushNotification(token, next, c);
      },
      [this, token] { onErrorEntryPushNotification(token); });
}

void Notifications::onCompleteEntryPushNotification(const Token& token, const PNext& PnextFunction,
                                                    const net::Completion& c) {
  onCompletePermission(token, PnextFunction, c);
}

void Notifications::onErrorEntryPushNotification(const Token& token) {
  onErrorPermission(token);
}

// Sends PushNotifFlag as it stands when the request is built; on success the flag is then
// overwritten with the value read from the reply.
void Notifications::changePushNotification(PNext PnextFunction) {
  const Token token = ctx.flow.scope().token();
  service.send(
      net::changePushNotification(ctx.user.secretID, ctx.config.sendScoreAppName,
                                  ctx.user.PushNotifToken, ctx.user.PushNotifFlag),
      [this, token, next = std::move(PnextFunction)](const net::Completion& c) {
        onCompleteRefusePushNotification(token, next, c);
      },
      [this, token] { onErrorRefusePushNotification(token); });
}

void Notifications::onCompleteRefusePushNotification(const Token& token, const PNext& PnextFunction,
                                                     const net::Completion& c) {
  onCompletePermission(token, PnextFunction, c);
}

void Notifications::onErrorRefusePushNotification(const Token& token) {
  onErrorPermission(token);
}

// Success updates and saves the flag even when the screen has been left, since the setting belongs
// to the user and not to the showing. A refusal or any other ending leaves the flag and the saved
// record untouched and does not call the continuation.
void Notifications::onCompletePermission(const Token& token, const PNext& next,
                                         const net::Completion& c) {
  if (c.outcome == net::Outcome::success) {
    // The flag holds only what the service confirmed, and is saved before anything is shown.
    ctx.user.PushNotifFlag = net::readPermission(c.reply);
    record.saveData();
    // The continuation redraws the screen that asked; a screen already left has nothing to
    // redraw.
    if (next && token.live()) next(ctx.user.PushNotifFlag);
  } else if (c.outcome == net::Outcome::refusal) {
    // A refusal carries its own message from the service, unlike a failed connection, which uses
    // the general one.
    if (token.live()) ctx.flow.showSystemError(c.reply.error_msg);
  } else {
    // No answer to read: the switch keeps its state, and the player learns why.
    onErrorPermission(token);
  }
}

// Reached both from the error callbacks and from completions that are neither success nor refusal,
// so both show the same message.
void Notifications::onErrorPermission(const Token& token) {
  if (token.live()) ctx.flow.showSystemError(service.getServerConnectErrorMsg());
}

}  // namespace app
