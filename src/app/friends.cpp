#include "app/friends.h"

#include "app/app_controller.h"
#include "net/replies.h"
#include "net/requests.h"
#include "screens/friends/friend_list.h"
#include "screens/friends/friend_search.h"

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

void Friends::readRows(Ticket ticket, const net::ServerReply& reply) {
  // A fetch overtaken by a later one leaves the list to the later one's reply.
  if (latest_.isLatest(ticket)) app.friendList = net::readFriendList(reply);
}

// ---- List fetches ----

void Friends::loadFriendList(Next nextFunction) {
  app.friendList.clear();
  if (app.user.secretID.empty()) {
    latest_.start();  // a fetch still out must not fill the list after this one
    if (nextFunction) nextFunction();
    return;
  }
  getFriendList(app.user.secretID, std::move(nextFunction));
}

void Friends::loadDayStartFriendList(Next nextFunction) {
  app.friendList.clear();
  getDayStartFriendList(app.user.secretID, std::move(nextFunction));
}

void Friends::getFriendList(const std::string& secretID, Next nextFunction) {
  const Ticket ticket = latest_.start();
  const Token token = app.flow.scope().token();
  app.service.send(
      net::getFriendList(secretID),
      [this, ticket, token, next = nextFunction](const net::Completion& c) {
        onCompleteGetFriendList(ticket, token, next, c);
      },
      [this, token, next = nextFunction] { onErrorGetFriendList(token, next); });
}

void Friends::onCompleteGetFriendList(Ticket ticket, Token token, const Next& nextFunction,
                                      const net::Completion& c) {
  if (c.outcome == Outcome::success) {
    readRows(ticket, c.reply);
  } else if (c.outcome == Outcome::refusal && token.live()) {
    app.flow.showSystemError(c.reply.error_msg);
  }
  // Whatever the reply was, a malformed body included: the screen waits for it.
  if (nextFunction) nextFunction();
}

void Friends::onErrorGetFriendList(Token token, const Next& nextFunction) {
  if (token.live()) app.flow.showSystemError(app.service.getServerConnectErrorMsg());
  if (nextFunction) nextFunction();
}

void Friends::getDayStartFriendList(const std::string& secretID, Next nextFunction) {
  const Ticket ticket = latest_.start();
  const Token token = app.flow.scope().token();
  app.service.send(
      net::getFriendList(secretID),
      [this, ticket, next = nextFunction](const net::Completion& c) {
        onCompleteDayStartGetFriendList(ticket, next, c);
      },
      [this, token, next = nextFunction] { onErrorDayStartGetFriendList(token, next); });
}

void Friends::onCompleteDayStartGetFriendList(Ticket ticket, const Next& nextFunction,
                                              const net::Completion& c) {
  if (c.outcome == Outcome::success) readRows(ticket, c.reply);
  // A refusal shows nothing; the title goes on, also after a body that is not XML.
  if (nextFunction) nextFunction();
}

void Friends::onErrorDayStartGetFriendList(Token token, Next nextFunction) {
  // The title waits behind the dialog; its button asks again with the same next step.
  if (!token.live() || !menuErrorConnection.show(app, "menuErrorConnection")) return;
  menuErrorConnection.init(
      app.service.getDayStartServerConnectErrorMsg(),
      [this, next = std::move(nextFunction)] { loadDayStartFriendList(next); });
}

// ---- One other player ----

void Friends::getUserNameFromID(const std::string& secretID, const std::string& userID) {
  const Token token = app.flow.scope().token();
  app.service.send(
      net::getUserNameFromID(secretID, userID),
      [this, token](const net::Completion& c) { onCompleteGetUserNameFromID(token, c); },
      [this, token] { onErrorGetUserNameFromID(token); });
}

void Friends::onCompleteGetUserNameFromID(Token token, const net::Completion& c) {
  if (!token.live()) return;
  auto& search = app.scene<screens::FriendSearch>();
  // Anything but "true" is "not found": the search screen shows nothing else while it waits.
  if (c.outcome == Outcome::success)
    search.fs_searchFound(net::readUserName(c.reply));
  else
    search.fs_searchNotFound();
}

void Friends::onErrorGetUserNameFromID(Token token) {
  if (token.live()) app.scene<screens::FriendSearch>().fs_searchNotFound();
}

void Friends::demandFriend(const std::string& secretID, const std::string& userID) {
  const Token token = app.flow.scope().token();
  app.service.send(
      net::demandFriend(secretID, userID),
      [this, token](const net::Completion& c) { onCompleteDemandFriend(token, c); },
      [this, token] { onErrorDemandFriend(token); });
}

void Friends::onCompleteDemandFriend(Token token, const net::Completion& c) {
  if (!token.live()) return;
  auto& search = app.scene<screens::FriendSearch>();
  // The cover is up since the found dialog closed: every ending opens a dialog.
  if (c.outcome == Outcome::success)
    search.fs_requestSent();
  else
    search.fs_searchNotFound();
}

void Friends::onErrorDemandFriend(Token token) {
  if (token.live()) app.scene<screens::FriendSearch>().fs_searchNotFound();
}

void Friends::approvalFriend(const std::string& secretID, const std::string& userID) {
  const Token token = app.flow.scope().token();
  app.service.send(
      net::approvalFriend(secretID, userID),
      [this, token](const net::Completion& c) { onCompleteApprovalFriend(token, c); },
      [this, token] { onErrorApprovalFriend(token); });
}

void Friends::onCompleteApprovalFriend(Token token, const net::Completion& c) {
  // The list is fetched again only to redraw the screen that asked.
  if (!token.live()) return;
  auto& list = app.scene<screens::FriendList>();
  switch (c.outcome) {
    case Outcome::success:
      list.fl_dispOK();
      loadFriendList(list.scope().guard([&list] { list.dispFriendList(); }));
      break;
    case Outcome::refusal:
      app.flow.showSystemError(c.reply.error_msg);
      break;
    default:
      // No answer to show: lift the cover the question left, so the screen is usable.
      app.flow.showCover(false);
      break;
  }
}

void Friends::onErrorApprovalFriend(Token token) {
  if (token.live()) app.flow.showSystemError(app.service.getServerConnectErrorMsg());
}

void Friends::refuseFriend(const std::string& secretID, const std::string& userID) {
  const Token token = app.flow.scope().token();
  app.service.send(
      net::refuseFriend(secretID, userID),
      [this, token](const net::Completion& c) { onCompleteRefuseFriend(token, c); },
      [this, token] { onErrorRefuseFriend(token); });
}

void Friends::onCompleteRefuseFriend(Token token, const net::Completion& c) {
  if (!token.live()) return;
  auto& list = app.scene<screens::FriendList>();
  if (c.outcome == Outcome::success) {
    list.fl_dispNG();
    loadFriendList(list.scope().guard([&list] { list.dispFriendList(); }));
  } else {
    app.flow.showCover(false);
  }
}

void Friends::onErrorRefuseFriend(Token token) {
  if (token.live()) app.flow.showCover(false);
}

}  // namespace app
