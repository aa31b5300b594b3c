#pragma once

#include <span>
#include <string>
#include <string_view>

#include "rules/ranking_period.h"

// The service's endpoints as the game and the service both know them: each path, the form
// fields a request carries and the reply elements the game reads. Plain data, so that the
// client, the service and a test that walks both read one table.
namespace rules {

namespace field {
inline constexpr std::string_view kName = "name";
inline constexpr std::string_view kSecretId = "secret_id";
inline constexpr std::string_view kUserId = "user_id";
// The one-time password request's field: it carries the secret ID.
inline constexpr std::string_view kId = "id";
inline constexpr std::string_view kPass = "pass";
inline constexpr std::string_view kStatus = "status";
inline constexpr std::string_view kDate = "date";
inline constexpr std::string_view kGameName = "game_name";
inline constexpr std::string_view kDeviceToken = "device_token";
inline constexpr std::string_view kPermission = "permission";
inline constexpr std::string_view kBadge = "badge";
inline constexpr std::string_view kScore = "score";
inline constexpr std::string_view kResponse = "response";
inline constexpr std::string_view kOs = "os";
inline constexpr std::string_view kLevel = "level";
inline constexpr std::string_view kNum = "num";
inline constexpr std::string_view kCreated = "created";
inline constexpr std::string_view kComment = "comment";
}  // namespace field

struct Endpoint {
  // The whole path when not perGame; else the path is head + game + "/" + tail.
  std::string_view head = {};
  bool perGame = false;
  std::string_view tail = {};
  std::span<const std::string_view> request = {};    // form fields, in the order sent
  std::span<const std::string_view> data = {};       // named children of <data> the game reads
  std::string_view rowName = {};                     // element name of each row of <data>, if any
  std::span<const std::string_view> rowFields = {};  // fields of a row the game reads
  std::span<const std::string_view> top = {};        // elements beside <data> the game reads
  bool sentByGame = true;                            // false: only the service answers it
  bool document = false;  // answers a document of its own (GET or POST), not the envelope
};

// Relative to the base URL (the service roots it at "/"). `game` goes in as given: the caller
// escapes it when it comes from outside.
inline std::string pathOf(const Endpoint& e, std::string_view game) {
  std::string p(e.head);
  if (e.perGame) {
    p += game;
    p += '/';
    p += e.tail;
  }
  return p;
}

namespace detail {
using F = std::string_view;
namespace f = field;
inline constexpr F kNameOnly[] = {f::kName};
inline constexpr F kSecretOnly[] = {f::kSecretId};
inline constexpr F kSecretName[] = {f::kSecretId, f::kName};
inline constexpr F kIdOnly[] = {f::kId};
inline constexpr F kPassOnly[] = {f::kPass};
inline constexpr F kSecretUser[] = {f::kSecretId, f::kUserId};
inline constexpr F kIds[] = {f::kUserId, f::kSecretId};
inline constexpr F kAccount[] = {f::kUserId, f::kSecretId, f::kName};
inline constexpr F kFriendRow[] = {f::kName, f::kUserId, f::kStatus};
inline constexpr F kBadgeAsk[] = {f::kDate, f::kGameName};
inline constexpr F kBadgeOnly[] = {f::kBadge};
inline constexpr F kPermissionOnly[] = {f::kPermission};
inline constexpr F kNotifRegist[] = {f::kSecretId, f::kGameName, f::kDeviceToken};
inline constexpr F kNotifChange[] = {f::kSecretId, f::kGameName, f::kDeviceToken, f::kPermission};
inline constexpr F kPlay[] = {f::kSecretId, f::kScore, f::kResponse, f::kOs, f::kLevel};
inline constexpr F kSecretLevel[] = {f::kSecretId, f::kLevel};
inline constexpr F kRankRow[] = {f::kUserId, f::kNum, f::kName, f::kScore, f::kResponse};
inline constexpr F kRecordRow[] = {f::kCreated, f::kScore, f::kResponse};
inline constexpr F kNewsRow[] = {f::kComment, f::kDate};

constexpr Endpoint list(std::string_view tail) {
  return {.head = "ranking/",
          .perGame = true,
          .tail = tail,
          .request = kSecretLevel,
          .rowName = "rank",
          .rowFields = kRankRow};
}
}  // namespace detail

inline constexpr Endpoint kRegist{
    .head = "regist/", .request = detail::kNameOnly, .data = detail::kIds};
inline constexpr Endpoint kGetName{
    .head = "getname/", .request = detail::kSecretOnly, .data = detail::kNameOnly};
inline constexpr Endpoint kChangeName{
    .head = "changename/", .request = detail::kSecretName, .data = detail::kNameOnly};
inline constexpr Endpoint kOneTimePass{
    .head = "onetimepass2/", .request = detail::kIdOnly, .data = detail::kPassOnly};
inline constexpr Endpoint kRedeem{
    .head = "secret2/", .request = detail::kPassOnly, .data = detail::kAccount};
inline constexpr Endpoint kFriendList{.head = "friend/list/",
                                      .request = detail::kSecretOnly,
                                      .rowName = "friend",
                                      .rowFields = detail::kFriendRow};
inline constexpr Endpoint kFriendGetName{
    .head = "friend/getname/", .request = detail::kSecretUser, .data = detail::kNameOnly};
inline constexpr Endpoint kFriendAdd{.head = "friend/add/", .request = detail::kSecretUser};
inline constexpr Endpoint kFriendChange{.head = "friend/change/", .request = detail::kSecretUser};
inline constexpr Endpoint kFriendDelete{.head = "friend/delete/", .request = detail::kSecretUser};
inline constexpr Endpoint kBadge{
    .head = "badge/ios/", .request = detail::kBadgeAsk, .top = detail::kBadgeOnly};
inline constexpr Endpoint kNotificationRegist{.head = "notification/ios/regist/",
                                              .request = detail::kNotifRegist,
                                              .top = detail::kPermissionOnly};
inline constexpr Endpoint kNotificationChange{.head = "notification/ios/change/",
                                              .request = detail::kNotifChange,
                                              .top = detail::kPermissionOnly};
inline constexpr Endpoint kRankingRegist{
    .head = "ranking/", .perGame = true, .tail = "regist/", .request = detail::kPlay};
inline constexpr Endpoint kWorldDaily = detail::list("list/world/daily/");
inline constexpr Endpoint kWorldWeekly = detail::list("list/world/weekly/");
inline constexpr Endpoint kWorldPast = detail::list("list/world/past/");
inline constexpr Endpoint kFriendDaily = detail::list("list/friend/daily/");
inline constexpr Endpoint kFriendWeekly = detail::list("list/friend/weekly/");
inline constexpr Endpoint kFriendPast = detail::list("list/friend/past/");
inline constexpr Endpoint kRankingSelf{.head = "ranking/",
                                       .perGame = true,
                                       .tail = "list/self/",
                                       .request = detail::kSecretLevel,
                                       .rowName = "record",
                                       .rowFields = detail::kRecordRow};
// The ranking list of a scope (the world's, or the player's and its friends') and a period.
constexpr const Endpoint& rankingList(bool friends, RankPeriod p) {
  switch (p) {
    case RankPeriod::daily:
      return friends ? kFriendDaily : kWorldDaily;
    case RankPeriod::weekly:
      return friends ? kFriendWeekly : kWorldWeekly;
    default:
      return friends ? kFriendPast : kWorldPast;
  }
}

namespace detail {
// A list's tail names its scope and its period as periodName spells it.
constexpr bool namesList(const Endpoint& e, std::string_view scope, RankPeriod p) {
  const std::string_view period = periodName(p);
  std::string_view t = e.tail;
  if (!t.starts_with("list/")) return false;
  t.remove_prefix(5);
  if (!t.starts_with(scope)) return false;
  t.remove_prefix(scope.size());
  if (!t.starts_with("/")) return false;
  t.remove_prefix(1);
  return t.starts_with(period) && t.substr(period.size()) == "/";
}
constexpr bool listsNamed() {
  for (RankPeriod p : {RankPeriod::daily, RankPeriod::weekly, RankPeriod::past})
    if (!namesList(rankingList(false, p), "world", p) ||
        !namesList(rankingList(true, p), "friend", p))
      return false;
  return true;
}
static_assert(listsNamed(), "a ranking list's path must name its period as periodName does");
}  // namespace detail

// The news document: rows are its root's children.
inline constexpr Endpoint kNews{.head = "information/",
                                .perGame = true,
                                .tail = "jp.xml",
                                .rowName = "info",
                                .rowFields = detail::kNewsRow,
                                .document = true};
// The same document under the name other builds ask for.
inline constexpr Endpoint kNewsOther{.head = "information/",
                                     .perGame = true,
                                     .tail = "jp_iOS.xml",
                                     .rowName = "info",
                                     .rowFields = detail::kNewsRow,
                                     .sentByGame = false,
                                     .document = true};
// The review page the game opens in a browser and its share messages link to (GET only).
inline constexpr Endpoint kReview{
    .head = "comment/", .perGame = true, .tail = "", .sentByGame = false, .document = true};

inline constexpr const Endpoint* kEndpoints[] = {&kRegist,
                                                 &kGetName,
                                                 &kChangeName,
                                                 &kOneTimePass,
                                                 &kRedeem,
                                                 &kFriendList,
                                                 &kFriendGetName,
                                                 &kFriendAdd,
                                                 &kFriendChange,
                                                 &kFriendDelete,
                                                 &kBadge,
                                                 &kNotificationRegist,
                                                 &kNotificationChange,
                                                 &kRankingRegist,
                                                 &kWorldDaily,
                                                 &kWorldWeekly,
                                                 &kWorldPast,
                                                 &kFriendDaily,
                                                 &kFriendWeekly,
                                                 &kFriendPast,
                                                 &kRankingSelf,
                                                 &kNews,
                                                 &kNewsOther,
                                                 &kReview};

}  // namespace rules
