#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/reply.h"
#include "net/types.h"

// What each request reads from a reply whose `result` is "true".
namespace net {

// "regist/": the IDs the service issued for the name sent.
struct RegisteredIds {
  std::string user_id;
  std::string secret_id;
};
RegisteredIds readRegistration(const ServerReply& reply);

// "getname/" and "friend/getname/": data.name.
std::string readUserName(const ServerReply& reply);

// "onetimepass2/": data.pass.
std::string readOneTimePass(const ServerReply& reply);

// "secret2/": the account taken over.
struct TransferredAccount {
  std::string user_id;
  std::string secret_id;
  std::string name;
};
TransferredAccount readTransferredAccount(const ServerReply& reply);

// "friend/list/": one entry per child of <data>. A status that is not a decimal integer reads 0,
// so the row counts neither as a friend nor as a request from the other player.
std::vector<FriendEntry> readFriendList(const ServerReply& reply);
// Rows with status 1.
int confirmedFriends(const std::vector<FriendEntry>& list);

// "badge/ios/" and the permission requests: the top-level integer; 0 when missing or not a
// number.
int readBadge(const ServerReply& reply);
int readPermission(const ServerReply& reply);

// A world or friend ranking list, and where the player stands in it.
struct RankingList {
  std::vector<RankingRow> rows;
  // `num` of the last row carrying the player's user ID, and that row's position.
  std::optional<std::int64_t> playerNum;
  std::size_t playerRow = 0;
};
// Rows from `name`, `score`, `response` (leading-digit integers, 0 when missing). A row is the
// player's when its `user_id` equals `userID`; an empty `userID` matches no row.
RankingList readRankingList(const ServerReply& reply, std::string_view userID);
// Own records: the label is the record's `created` text.
std::vector<RankingRow> readSelfRanking(const ServerReply& reply);

// The period heading that starts rankMessage: "今日のランキング " (1), "今週のランキング " (2),
// "すべてのランキング " (anything else).
std::string rankingHeading(int term);
// What rankMessage gets after the heading: the player's place and time or score by
// SNSScoreType, or "現在\u3000順位外" when the player is not in the list. The time and score come
// from the row at position `num`; when the service numbers rows otherwise (num outside the
// list) they come from the player's own row.
std::string placeText(const RankingList& list, int snsScoreType);

// The news document (no envelope): every `info` child of the root in order; nullopt when the
// body is not a well-formed XML document.
std::optional<std::vector<NewsItem>> parseNewsDocument(std::string_view body);

}  // namespace net
