#include "net/requests.h"

#include "rules/ranking_period.h"

namespace net {
namespace {

Request make(std::string path, Form fields) {
  return {std::move(path), std::move(fields)};
}

FormField field(std::string_view name, std::string_view value) {
  return {std::string(name), std::string(value)};
}

// "ranking/<game>/" with the game's name escaped: it comes from configuration.
std::string rankingPath(std::string_view gameName) {
  return "ranking/" + pathSegment(gameName) + "/";
}

std::string termPath(int term) {
  return std::string(rules::periodName(rules::periodOfTerm(term))) + "/";
}

}  // namespace

Request nameEntry(std::string_view name) {
  return make("regist/", {field("name", name)});
}

Request syncUserName(std::string_view secretID) {
  return make("getname/", {field("secret_id", secretID)});
}

Request changeUserName(std::string_view secretID, std::string_view name) {
  return make("changename/", {field("secret_id", secretID), field("name", name)});
}

Request getOneTimePass2(std::string_view secretID) {
  return make("onetimepass2/", {field("id", secretID)});
}

Request getSecretID2(std::string_view pass) {
  return make("secret2/", {field("pass", pass)});
}

Request getFriendList(std::string_view secretID) {
  return make("friend/list/", {field("secret_id", secretID)});
}

Request getUserNameFromID(std::string_view secretID, std::string_view userID) {
  return make("friend/getname/", {field("secret_id", secretID), field("user_id", userID)});
}

Request demandFriend(std::string_view secretID, std::string_view userID) {
  return make("friend/add/", {field("secret_id", secretID), field("user_id", userID)});
}

Request approvalFriend(std::string_view secretID, std::string_view userID) {
  return make("friend/change/", {field("secret_id", secretID), field("user_id", userID)});
}

Request refuseFriend(std::string_view secretID, std::string_view userID) {
  return make("friend/delete/", {field("secret_id", secretID), field("user_id", userID)});
}

Request getNewsCount(std::string_view checkNewsDay, std::string_view gameName) {
  return make("badge/ios/", {field("date", checkNewsDay), field("game_name", gameName)});
}

Request entryPushNotification(std::string_view secretID, std::string_view gameName,
                              std::string_view deviceToken) {
  return make("notification/ios/regist/",
              {field("secret_id", secretID), field("game_name", gameName),
               field("device_token", deviceToken)});
}

// (flag + 1) mod 2, without the overflow of flag + 1 and never negative.
int requestedPermission(int pushNotifFlag) {
  return pushNotifFlag % 2 == 0 ? 1 : 0;
}

Request changePushNotification(std::string_view secretID, std::string_view gameName,
                               std::string_view deviceToken, int pushNotifFlag) {
  return make("notification/ios/change/",
              {field("secret_id", secretID), field("game_name", gameName),
               field("device_token", deviceToken),
               field("permission", std::to_string(requestedPermission(pushNotifFlag)))});
}

Request sendScore(std::string_view gameName, std::string_view secretID, int level,
                  std::int64_t score, std::int64_t timeMs, std::string_view os) {
  const std::int64_t response = timeMs > kMaxScoreTime ? kMaxScoreTime : timeMs;
  return make(rankingPath(gameName) + "regist/",
              {field("secret_id", secretID), field("score", std::to_string(score)),
               field("response", std::to_string(response)), field("os", os),
               field("level", std::to_string(level))});
}

Request getWorldRankingList(std::string_view gameName, std::string_view secretID, int level,
                            int term) {
  return make(rankingPath(gameName) + "list/world/" + termPath(term),
              {field("secret_id", secretID), field("level", std::to_string(level))});
}

Request getFriendRankingList(std::string_view gameName, std::string_view secretID, int level,
                             int term) {
  return make(rankingPath(gameName) + "list/friend/" + termPath(term),
              {field("secret_id", secretID), field("level", std::to_string(level))});
}

Request getSelfRankingList(std::string_view gameName, std::string_view secretID, int level) {
  return make(rankingPath(gameName) + "list/self/",
              {field("secret_id", secretID), field("level", std::to_string(level))});
}

Request getNewsList(std::string_view gameName) {
  return make("information/" + pathSegment(gameName) + "/jp.xml", {});
}

}  // namespace net
