#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "net/form.h"

// The service's requests: each is a path under the base URL and the form fields it sends. Every
// field is sent, also when its value is empty. All requests go by POST.
namespace net {

struct Request {
  std::string path;  // relative to the base URL, which ends in "/"
  Form fields;

  std::string url(std::string_view baseURL) const { return std::string(baseURL) + path; }
  std::string body() const { return encodeForm(fields); }
};

// Longest time a score carries: 59'59"99.
inline constexpr std::int64_t kMaxScoreTime = 3'599'999;

// Account.
Request nameEntry(std::string_view name);
Request syncUserName(std::string_view secretID);
Request changeUserName(std::string_view secretID, std::string_view name);
// `id` carries the secret ID, not the public user ID.
Request getOneTimePass2(std::string_view secretID);
Request getSecretID2(std::string_view pass);

// Friends; one request serves the screens' list and the day-start list.
Request getFriendList(std::string_view secretID);
Request getUserNameFromID(std::string_view secretID, std::string_view userID);
Request demandFriend(std::string_view secretID, std::string_view userID);
Request approvalFriend(std::string_view secretID, std::string_view userID);
// Refuses a request or removes a friend.
Request refuseFriend(std::string_view secretID, std::string_view userID);

// News badge and notification permission.
Request getNewsCount(std::string_view checkNewsDay, std::string_view gameName);
Request entryPushNotification(std::string_view secretID, std::string_view gameName,
                              std::string_view deviceToken);
// The permission asked for: the opposite of the flag (1 for 0, 0 for 1, by parity otherwise).
int requestedPermission(int pushNotifFlag);
// Asks for requestedPermission(pushNotifFlag).
Request changePushNotification(std::string_view secretID, std::string_view gameName,
                               std::string_view deviceToken, int pushNotifFlag);

// Rankings and news. `term`: rules::periodOfTerm (1 today, 2 this week, anything else all time).
// The time is sent as at most kMaxScoreTime.
Request sendScore(std::string_view gameName, std::string_view secretID, int level,
                  std::int64_t score, std::int64_t timeMs, std::string_view os);
Request getWorldRankingList(std::string_view gameName, std::string_view secretID, int level,
                            int term);
Request getFriendRankingList(std::string_view gameName, std::string_view secretID, int level,
                             int term);
Request getSelfRankingList(std::string_view gameName, std::string_view secretID, int level);
// The news document: the same "jp" one for every language, an empty form.
Request getNewsList(std::string_view gameName);
// The review page's path (a link the game opens and shares, not a request).
std::string reviewPath(std::string_view gameName);

}  // namespace net
