/*
 * Turns each call the game makes to the service into a Request value, a path plus form fields, and
 * sends nothing itself. Each builder picks an endpoint from the rules module, lets endpointPath
 * turn it into a path, and lists its fields in the order they will be encoded. The ranking lists
 * first choose their endpoint from the term. The functions share no state and need no order of
 * calls; the caller later joins the path to the base URL with url() and encodes the fields with
 * body().
 */
#include "net/requests.h"

#include "rules/endpoints.h"
#include "rules/ranking_period.h"

namespace net {
namespace {

namespace f = rules::field;

Request make(std::string path, Form fields) {
  return {std::move(path), std::move(fields)};
}

// Copies both views into owned strings, so the finished Request does not depend on the caller's
// buffers while it waits to be sent.
FormField field(std::string_view name, std::string_view value) {
  return {std::string(name), std::string(value)};
}

// Paths of the game's own endpoints; its name is escaped: it comes from configuration.
std::string endpointPath(const rules::Endpoint& e, std::string_view gameName = {}) {
  return rules::pathOf(e, pathSegment(gameName));
}

// The flag passed to rankingList is the only difference from friendList: false picks the world
// lists, true the friends' ones.
const rules::Endpoint& worldList(int term) {
  return rules::rankingList(false, rules::periodOfTerm(term));
}

const rules::Endpoint& friendList(int term) {
  return rules::rankingList(true, rules::periodOfTerm(term));
}

}  // namespace

Request nameEntry(std::string_view name) {
  return make(endpointPath(rules::kRegist), {field(f::kName, name)});
}

Request syncUserName(std::string_view secretID) {
  return make(endpointPath(rules::kGetName), {field(f::kSecretId, secretID)});
}

Request changeUserName(std::string_view secretID, std::string_view name) {
  return make(endpointPath(rules::kChangeName),
              {field(f::kSecretId, secretID), field(f::kName, name)});
}

Request getOneTimePass2(std::string_view secretID) {
  return make(endpointPath(rules::kOneTimePass), {field(f::kId, secretID)});
}

Request getSecretID2(std::string_view pass) {
  return make(endpointPath(rules::kRedeem), {field(f::kPass, pass)});
}

Request getFriendList(std::string_view secretID) {
  return make(endpointPath(rules::kFriendList), {field(f::kSecretId, secretID)});
}

Request getUserNameFromID(std::string_view secretID, std::string_view userID) {
  return make(endpointPath(rules::kFriendGetName),
              {field(f::kSecretId, secretID), field(f::kUserId, userID)});
}

// Sends the same two fields as approvalFriend and refuseFriend; only the endpoint tells the
// service which action is meant.
Request demandFriend(std::string_view secretID, std::string_view userID) {
  return make(endpointPath(rules::kFriendAdd),
              {field(f::kSecretId, secretID), field(f::kUserId, userID)});
}

Request approvalFriend(std::string_view secretID, std::string_view userID) {
  return make(endpointPath(rules::kFriendChange),
              {field(f::kSecretId, secretID), field(f::kUserId, userID)});
}

Request refuseFriend(std::string_view secretID, std::string_view userID) {
  return make(endpointPath(rules::kFriendDelete),
              {field(f::kSecretId, secretID), field(f::kUserId, userID)});
}

// The game name travels as a form field here, so it is passed raw and not through pathSegment;
// body() does the form encoding.
Request getNewsCount(std::string_view checkNewsDay, std::string_view gameName) {
  return make(endpointPath(rules::kBadge),
              {field(f::kDate, checkNewsDay), field(f::kGameName, gameName)});
}

Request entryPushNotification(std::string_view secretID, std::string_view gameName,
                              std::string_view deviceToken) {
  return make(endpointPath(rules::kNotificationRegist),
              {field(f::kSecretId, secretID), field(f::kGameName, gameName),
               field(f::kDeviceToken, deviceToken)});
}

// (flag + 1) mod 2, without the overflow of flag + 1 and never negative.
int requestedPermission(int pushNotifFlag) {
  // Compares with 0 because C++ gives a negative remainder for negative odd numbers: -3 % 2 is -1,
  // which still yields 0 here, while -2 yields 1.
  return pushNotifFlag % 2 == 0 ? 1 : 0;
}

Request changePushNotification(std::string_view secretID, std::string_view gameName,
                               std::string_view deviceToken, int pushNotifFlag) {
  return make(endpointPath(rules::kNotificationChange),
              {field(f::kSecretId, secretID), field(f::kGameName, gameName),
               field(f::kDeviceToken, deviceToken),
               field(f::kPermission, std::to_string(requestedPermission(pushNotifFlag)))});
}

Request sendScore(std::string_view gameName, std::string_view secretID, int level,
                  std::int64_t score, std::int64_t timeMs, std::string_view os) {
  // Only the upper end is limited: 3,600,000 becomes 3,599,999, while smaller values, negative
  // ones included, pass unchanged.
  const std::int64_t response = timeMs > kMaxScoreTime ? kMaxScoreTime : timeMs;
  return make(endpointPath(rules::kRankingRegist, gameName),
              {field(f::kSecretId, secretID), field(f::kScore, std::to_string(score)),
               field(f::kResponse, std::to_string(response)), field(f::kOs, os),
               field(f::kLevel, std::to_string(level))});
}

// The term shows only in the path, through the endpoint chosen; the form carries the level but no
// term, so a new period needs an endpoint and not a field.
Request getWorldRankingList(std::string_view gameName, std::string_view secretID, int level,
                            int term) {
  return make(endpointPath(worldList(term), gameName),
              {field(f::kSecretId, secretID), field(f::kLevel, std::to_string(level))});
}

Request getFriendRankingList(std::string_view gameName, std::string_view secretID, int level,
                             int term) {
  return make(endpointPath(friendList(term), gameName),
              {field(f::kSecretId, secretID), field(f::kLevel, std::to_string(level))});
}

Request getSelfRankingList(std::string_view gameName, std::string_view secretID, int level) {
  return make(endpointPath(rules::kRankingSelf, gameName),
              {field(f::kSecretId, secretID), field(f::kLevel, std::to_string(level))});
}

Request getNewsList(std::string_view gameName) {
  return make(endpointPath(rules::kNews, gameName), {});
}

std::string reviewPath(std::string_view gameName) {
  return endpointPath(rules::kReview, gameName);
}

}  // namespace net
