#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/dialog.h"
#include "app/scene.h"
#include "app/scene_context.h"
#include "net/client.h"
#include "net/replies.h"
#include "net/types.h"

namespace app {

class ServiceClient;

// The day-start connection dialog of the title: its one button asks again.
struct ConnectionErrorDialog : Dialog {
  void init(const std::string& message, std::function<void()> retry);
};

// The friend endpoints: the list fetches into `friendList` and the four operations on one other
// player. Each completion acts only on what its own request kept (the continuation, the showing
// of the screen that sent it); what it does to a screen runs only while that showing lasts.
class Friends {
 public:
  using Next = std::function<void()>;
  using Token = SceneScope::Token;
  using Ticket = net::LatestRequest::Ticket;

  Friends(const SceneContext& c, ServiceClient& s) : ctx(c), service(s) {}
  Friends(const Friends&) = delete;
  Friends& operator=(const Friends&) = delete;

  // The player's friend links as the latest fetch gave them.
  std::vector<net::FriendEntry> friendList;
  // Rows of friendList with status rules::kFriends.
  int confirmedFriends() const { return net::confirmedFriends(friendList); }

  // List fetches. Each empties friendList; only the latest fetch's rows fill it. The
  // continuation runs when the fetch has ended (not after a day-start transport failure: the
  // connection dialog asks again with it).
  void loadFriendList(Next nextFunction);
  void loadDayStartFriendList(Next nextFunction);

  void getFriendList(const std::string& secretID, Next nextFunction);
  void onCompleteGetFriendList(Ticket ticket, Token token, const Next& nextFunction,
                               const net::Completion& c);
  void onErrorGetFriendList(Token token, const Next& nextFunction);

  void getDayStartFriendList(const std::string& secretID, Next nextFunction);
  void onCompleteDayStartGetFriendList(Ticket ticket, const Next& nextFunction,
                                       const net::Completion& c);
  void onErrorDayStartGetFriendList(Token token, Next nextFunction);

  // The operations on one other player hand their outcome to the caller's callback, only while
  // the showing of the screen that sent them lasts. `found`: the name, or nothing for every
  // other ending; `sent`: whether the request was taken. Approval and refusal call `done` on
  // success only; their other endings show the system error dialog.
  using Found = std::function<void(const std::optional<std::string>& name)>;
  using Sent = std::function<void(bool sent)>;

  void getUserNameFromID(const std::string& secretID, const std::string& userID, Found found);
  void onCompleteGetUserNameFromID(Token token, const Found& found, const net::Completion& c);
  void onErrorGetUserNameFromID(Token token, const Found& found);

  void demandFriend(const std::string& secretID, const std::string& userID, Sent sent);
  void onCompleteDemandFriend(Token token, const Sent& sent, const net::Completion& c);
  void onErrorDemandFriend(Token token, const Sent& sent);

  void approvalFriend(const std::string& secretID, const std::string& userID, Next done);
  void onCompleteApprovalFriend(Token token, const Next& done, const net::Completion& c);
  void onErrorApprovalFriend(Token token);

  void refuseFriend(const std::string& secretID, const std::string& userID, Next done);
  void onCompleteRefuseFriend(Token token, const Next& done, const net::Completion& c);
  void onErrorRefuseFriend(Token token);

  ConnectionErrorDialog menuErrorConnection;

 private:
  SceneContext ctx;
  ServiceClient& service;
  // The ending of an approval or a refusal: `done` on "true", else the system error.
  void endLinkChange(Token token, const Next& done, const net::Completion& c);
  // False when the reply holds no list the service could have sent (too many rows, a name or
  // ID too long); the list is then left as it is.
  bool readRows(Ticket ticket, const net::ServerReply& reply);
  net::LatestRequest latest_;
};

}  // namespace app
