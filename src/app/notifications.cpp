#include "app/notifications.h"

#include <iterator>
#include <string>

#include "app/app_controller.h"
#include "net/replies.h"
#include "net/requests.h"

namespace app {

ui::Control* Notifications::badgeMC() {
  ui::Control* news = app.stageMC.scene().find("btnNews");
  return news ? news->find("badgeMC") : nullptr;
}

void Notifications::showBadge(int count) {
  ui::Control* badge = badgeMC();
  if (!badge) return;
  // A count below zero is no number of unread items: shown as none rather than "-3".
  badge->visible = count > 0;
  if (count <= 0) return;
  ui::Control* text = badge->find("textMC");
  if (!text) return;
  text->text = std::to_string(count);
  // Smaller digits for longer counts, so that they stay inside the circle.
  static constexpr double kFontByDigits[] = {20, 20, 20, 16, 12};
  text->fontSize =
      text->text.size() < std::size(kFontByDigits) ? kFontByDigits[text->text.size()] : 10;
}

void Notifications::getNewsCount() {
  showBadge(0);
  const Token token = app.flow.scope().token();
  app.service.send(
      net::getNewsCount(app.user.checkNewsDay, app.config.sendScoreAppName),
      [this, token](const net::Completion& c) { onCompleteGetNewsCount(token, c); },
      [this, token] { onErrorGetNewsCount(token); });
}

void Notifications::onCompleteGetNewsCount(const Token& token, const net::Completion& c) {
  // Any reply but "true" counts 0; so does a "true" without a decimal `badge`.
  const int count = c.outcome == net::Outcome::success ? net::readBadge(c.reply) : 0;
  if (token.live()) showBadge(count);
}

void Notifications::onErrorGetNewsCount(const Token& token) {
  if (token.live()) showBadge(0);
}

void Notifications::entryPushNotification(PNext PnextFunction) {
  const Token token = app.flow.scope().token();
  app.service.send(
      net::entryPushNotification(app.user.secretID, app.config.sendScoreAppName,
                                 app.user.PushNotifToken),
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

void Notifications::changePushNotification(PNext PnextFunction) {
  const Token token = app.flow.scope().token();
  app.service.send(
      net::changePushNotification(app.user.secretID, app.config.sendScoreAppName,
                                  app.user.PushNotifToken, app.user.PushNotifFlag),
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

void Notifications::onCompletePermission(const Token& token, const PNext& next,
                                         const net::Completion& c) {
  if (c.outcome == net::Outcome::success) {
    // The flag holds only what the service confirmed, and is saved before anything is shown.
    app.user.PushNotifFlag = net::readPermission(c.reply);
    app.saveData();
    // The continuation redraws the screen that asked; a screen already left has nothing to
    // redraw.
    if (next && token.live()) next(app.user.PushNotifFlag);
  } else if (c.outcome == net::Outcome::refusal) {
    if (token.live()) app.flow.showSystemError(c.reply.error_msg);
  } else {
    // No answer to read: the switch keeps its state, and the player learns why.
    onErrorPermission(token);
  }
}

void Notifications::onErrorPermission(const Token& token) {
  if (token.live()) app.flow.showSystemError(app.service.getServerConnectErrorMsg());
}

}  // namespace app
