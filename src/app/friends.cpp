#include "app/friends.h"

#include "app/scene_context.h"
#include "app/scene_flow.h"
#include "app/service_client.h"
#include "app/user_state.h"
#include "net/replies.h"
#include "net/requests.h"

namespace app {

using net::Outcome;

void ConnectionErrorDialog::init(const std::string& message, std::function<void()> retry) {
  if (!mc) return;
  if (ui::Control* msg = mc->get("errorMSG")) msg->text = message;
  arm("btnY", [this, retry = std::move(retry)] {
    hide();
    retry();
  });
}

bool Friends::readRows(Ticket ticket, const net::ServerReply& reply) {
  std::optional<std::vector<net::FriendEntry>> rows = net::readFriendList(reply);
  if (!rows) return false;
  // A fetch overtaken by a later one leaves the list to the later one's reply.
  if (latest_.isLatest(ticket)) friendList = std::move(*rows);
  return true;
}

// ---- List fetches ----

void Friends::loadFriendList(Next nextFunction) {
  friendList.clear();
  if (ctx.user.secretID.empty()) {
    latest_.start();  // a fetch still out must not fill the list after this one
    if (nextFunction) nextFunction();
    return;
  }
  getFriendList(ctx.user.secretID, std::move(nextFunction));
}

void Friends::loadDayStartFriendList(Next nextFunction) {
  friendList.clear();
  getDayStartFriendList(ctx.user.secretID, std::move(nextFunction));
}

void Friends::getFriendList(const std::string& secretID, Next nextFunction) {
  const Ticket ticket = latest_.start();
  const Token token = ctx.flow.scope().token();
  service.send(
      net::getFriendList(secretID),
      [this, ticket, token, next = nextFunction](const net::Completion& c) {
        onCompleteGetFriendList(ticket, token, next, c);
      },
      [this, token, next = nextFunction] { onErrorGetFriendList(token, next); },
      ServiceClient::kScreenRead);
}

void Friends::onCompleteGetFriendList(Ticket ticket, Token token, const Next& nextFunction,
                                      const net::Completion& c) {
  if (c.outcome == Outcome::refusal) {
    if (token.live()) ctx.flow.showSystemError(c.reply.error_msg);
  } else if (c.outcome != Outcome::success || !readRows(ticket, c.reply)) {
    // No list to read: the player is told, as for a failed connection.
    if (token.live()) ctx.flow.showSystemError(service.getServerConnectErrorMsg());
  }
  // Whatever the reply was, a malformed body included: the screen waits for it.
  if (nextFunction) nextFunction();
}

void Friends::onErrorGetFriendList(Token token, const Next& nextFunction) {
  if (token.live()) ctx.flow.showSystemError(service.getServerConnectErrorMsg());
  if (nextFunction) nextFunction();
}

void Friends::getDayStartFriendList(const std::string& secretID, Next nextFunction) {
  const Ticket ticket = latest_.start();
  const Token token = ctx.flow.scope().token();
  service.send(
      net::getFriendList(secretID),
      [this, ticket, next = nextFunction](const net::Completion& c) {
        onCompleteDayStartGetFriendList(ticket, next, c);
      },
      [this, token, next = nextFunction] { onErrorDayStartGetFriendList(token, next); },
      ServiceClient::kScreenRead);
}

void Friends::onCompleteDayStartGetFriendList(Ticket ticket, const Next& nextFunction,
                                              const net::Completion& c) {
  // A list too long to be the service's reads as a refusal: the list stays empty.
  if (c.outcome == Outcome::success) (void)readRows(ticket, c.reply);
  // A refusal shows nothing; the title goes on, also after a body that is not XML.
  if (nextFunction) nextFunction();
}

void Friends::onErrorDayStartGetFriendList(Token token, Next nextFunction) {
  // The title waits behind the dialog; its button asks again with the same next step.
  if (!token.live() || !menuErrorConnection.show(ctx.flow, ctx.stage, "menuErrorConnection"))
    return;
  menuErrorConnection.init(
      service.getDayStartServerConnectErrorMsg(),
      [this, next = std::move(nextFunction)] { loadDayStartFriendList(next); });
}

// ---- One other player ----

void Friends::getUserNameFromID(const std::string& secretID, const std::string& userID,
                                Found found) {
  const Token token = ctx.flow.scope().token();
  service.send(
      net::getUserNameFromID(secretID, userID),
      [this, token, found](const net::Completion& c) {
        onCompleteGetUserNameFromID(token, found, c);
      },
      [this, token, found] { onErrorGetUserNameFromID(token, found); }, ServiceClient::kWaited);
}

void Friends::onCompleteGetUserNameFromID(Token token, const Found& found,
                                          const net::Completion& c) {
  if (!token.live()) return;
  // Anything but a readable "true" is "not found": the search screen shows nothing else while it
  // waits.
  found(c.outcome == Outcome::success ? net::readUserName(c.reply) : std::nullopt);
}

void Friends::onErrorGetUserNameFromID(Token token, const Found& found) {
  if (token.live()) found(std::nullopt);
}

void Friends::demandFriend(const std::string& secretID, const std::string& userID, Sent sent) {
  const Token token = ctx.flow.scope().token();
  service.send(
      net::demandFriend(secretID, userID),
      [this, token, sent](const net::Completion& c) { onCompleteDemandFriend(token, sent, c); },
      [this, token, sent] { onErrorDemandFriend(token, sent); }, ServiceClient::kWaited);
}

void Friends::onCompleteDemandFriend(Token token, const Sent& sent, const net::Completion& c) {
  if (token.live()) sent(c.outcome == Outcome::success);
}

void Friends::onErrorDemandFriend(Token token, const Sent& sent) {
  if (token.live()) sent(false);
}

void Friends::approvalFriend(const std::string& secretID, const std::string& userID, Next done) {
  const Token token = ctx.flow.scope().token();
  service.send(
      net::approvalFriend(secretID, userID),
      [this, token, done](const net::Completion& c) { onCompleteApprovalFriend(token, done, c); },
      [this, token] { onErrorApprovalFriend(token); }, ServiceClient::kWaited);
}

void Friends::onCompleteApprovalFriend(Token token, const Next& done, const net::Completion& c) {
  endLinkChange(token, done, c);
}

void Friends::onErrorApprovalFriend(Token token) {
  if (token.live()) ctx.flow.showSystemError(service.getServerConnectErrorMsg());
}

void Friends::refuseFriend(const std::string& secretID, const std::string& userID, Next done) {
  const Token token = ctx.flow.scope().token();
  service.send(
      net::refuseFriend(secretID, userID),
      [this, token, done](const net::Completion& c) { onCompleteRefuseFriend(token, done, c); },
      [this, token] { onErrorRefuseFriend(token); }, ServiceClient::kWaited);
}

void Friends::onCompleteRefuseFriend(Token token, const Next& done, const net::Completion& c) {
  endLinkChange(token, done, c);
}

void Friends::endLinkChange(Token token, const Next& done, const net::Completion& c) {
  if (!token.live()) return;
  // The player is told of every ending: the row is still there after any but "true".
  switch (c.outcome) {
    case Outcome::success:
      done();
      break;
    case Outcome::refusal:
      ctx.flow.showSystemError(c.reply.error_msg);
      break;
    default:
      // No answer to read: told as a failed connection.
      ctx.flow.showSystemError(service.getServerConnectErrorMsg());
      break;
  }
}

void Friends::onErrorRefuseFriend(Token token) {
  if (token.live()) ctx.flow.showSystemError(service.getServerConnectErrorMsg());
}

}  // namespace app
