#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/reply.h"
#include "net/types.h"

// What each request reads from a reply whose `result` is "true". A reader returns nullopt for a
// reply that holds more than the service ever sends (more rows, a longer name or ID): such a
// reply is refused as malformed, so no reply can fill the memory or the saved record.
namespace net {

// Far above what the service issues: names of 1 to 20 code points (80 bytes of UTF-8 at most),
// IDs and one-time passwords of a few dozen characters, 200 friends plus 50 waiting requests,
// 100 ranking rows.
inline constexpr std::size_t kMaxNameBytes = 256;
inline constexpr std::size_t kMaxIdBytes = 128;
inline constexpr std::size_t kMaxFriendRows = 1000;
inline constexpr std::size_t kMaxRankingRows = 1000;
// The news document: items, and the size of one item's comment and date.
inline constexpr std::size_t kMaxNewsItems = 1000;
inline constexpr std::size_t kMaxNewsCommentBytes = 64 * 1024;
inline constexpr std::size_t kMaxNewsDateBytes = 64;

// "regist/": the IDs the service issued for the name sent.
struct RegisteredIds {
  std::string user_id;
  std::string secret_id;
};
std::optional<RegisteredIds> readRegistration(const ServerReply& reply);

// "getname/" and "friend/getname/": data.name.
std::optional<std::string> readUserName(const ServerReply& reply);

// "onetimepass2/": data.pass.
std::optional<std::string> readOneTimePass(const ServerReply& reply);

// "secret2/": the account taken over.
struct TransferredAccount {
  std::string user_id;
  std::string secret_id;
  std::string name;
};
std::optional<TransferredAccount> readTransferredAccount(const ServerReply& reply);

// "friend/list/": one entry per child of <data>. A status that is not a decimal integer reads 0,
// so the row counts neither as a friend nor as a request from the other player.
std::optional<std::vector<FriendEntry>> readFriendList(const ServerReply& reply);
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
std::optional<RankingList> readRankingList(const ServerReply& reply, std::string_view userID);
// Own records: the label is the record's `created` text.
std::optional<std::vector<RankingRow>> readSelfRanking(const ServerReply& reply);

// The period heading that starts rankMessage: "今日のランキング " (1), "今週のランキング " (2),
// "すべてのランキング " (anything else).
std::string rankingHeading(int term);
// What rankMessage gets after the heading: the player's place and time or score by
// SNSScoreType, or "現在\u3000順位外" when the player is not in the list. The time and score come
// from the row at position `num`; when the service numbers rows otherwise (num outside the
// list) they come from the player's own row.
std::string placeText(const RankingList& list, int snsScoreType);

// The news document (no envelope): every `info` child of the root in order; nullopt when the
// body is not a well-formed XML document or holds more than the bounds above.
std::optional<std::vector<NewsItem>> parseNewsDocument(std::string_view body);

}  // namespace net
