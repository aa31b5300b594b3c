/*
 * Turns parsed server replies into typed values, and builds the ranking texts shown to the player.
 * Most readers work on a ServerReply and check sizes before handing anything back, so one
 * oversized value rejects the whole reply rather than being cut short. The news reader differs in
 * parsing its XML body directly. Ranking data passes from readRankingList, which notes where the
 * player stands, to placeText, which words it.
 */
#include "net/replies.h"

#include <algorithm>
#include <pugixml.hpp>

#include "net/xml_read.h"
#include "platform/http.h"
#include "rules/endpoints.h"
#include "rules/friend_status.h"
#include "rules/time_text.h"

namespace net {

namespace {

namespace f = rules::field;

// Counts bytes, not characters, so a Japanese name uses three bytes for a typical character. A
// text exactly at the limit passes.
bool fits(const std::string& text, std::size_t maxBytes) {
  return text.size() <= maxBytes;
}

}  // namespace

// A missing field comes back as an empty string and passes the size check, so callers can receive
// empty IDs.
std::optional<RegisteredIds> readRegistration(const ServerReply& reply) {
  RegisteredIds ids{reply.dataField(f::kUserId), reply.dataField(f::kSecretId)};
  if (!fits(ids.user_id, kMaxIdBytes) || !fits(ids.secret_id, kMaxIdBytes)) return std::nullopt;
  return ids;
}

std::optional<std::string> readUserName(const ServerReply& reply) {
  std::string name = reply.dataField(f::kName);
  if (!fits(name, kMaxNameBytes)) return std::nullopt;
  return name;
}

std::optional<std::string> readOneTimePass(const ServerReply& reply) {
  std::string pass = reply.dataField(f::kPass);
  if (!fits(pass, kMaxIdBytes)) return std::nullopt;
  return pass;
}

std::optional<TransferredAccount> readTransferredAccount(const ServerReply& reply) {
  TransferredAccount a{reply.dataField(f::kUserId), reply.dataField(f::kSecretId),
                       reply.dataField(f::kName)};
  if (!fits(a.user_id, kMaxIdBytes) || !fits(a.secret_id, kMaxIdBytes) ||
      !fits(a.name, kMaxNameBytes))
    return std::nullopt;
  return a;
}

std::optional<std::vector<FriendEntry>> readFriendList(const ServerReply& reply) {
  // The row count is checked before reserving, which bounds the allocation as well.
  if (reply.data.size() > kMaxFriendRows) return std::nullopt;
  std::vector<FriendEntry> list;
  list.reserve(reply.data.size());
  for (const ReplyElement& row : reply.data) {
    FriendEntry e{row.field(f::kName), row.field(f::kUserId),
                  parseDecimal(row.field(f::kStatus)).value_or(0)};
    if (!fits(e.name, kMaxNameBytes) || !fits(e.user_id, kMaxIdBytes)) return std::nullopt;
    list.push_back(std::move(e));
  }
  return list;
}

// Counts only confirmed rows; the list's size would include the other statuses too.
int confirmedFriends(const std::vector<FriendEntry>& list) {
  return static_cast<int>(std::count_if(
      list.begin(), list.end(), [](const FriendEntry& e) { return e.status == rules::kFriends; }));
}

int readBadge(const ServerReply& reply) {
  return parseDecimal(reply.badge).value_or(0);
}

int readPermission(const ServerReply& reply) {
  return parseDecimal(reply.permission).value_or(0);
}

std::optional<RankingList> readRankingList(const ServerReply& reply, std::string_view userID) {
  if (reply.data.size() > kMaxRankingRows) return std::nullopt;
  RankingList list;
  list.rows.reserve(reply.data.size());
  for (const ReplyElement& row : reply.data) {
    // The empty check is needed because a row without a user ID reads as "" and would otherwise
    // match a player who has none.
    if (!userID.empty() && row.field(f::kUserId) == userID) {
      // A missing or non-numeric `num` gives 0, not an unset value, so the player still counts as
      // listed.
      list.playerNum = leadingInteger(row.field(f::kNum));
      // Taken before the row is appended, so the current size is the index this row is about to
      // get. A later matching row overwrites both values.
      list.playerRow = list.rows.size();
    }
    RankingRow r{row.field(f::kName), leadingInteger(row.field(f::kScore)),
                 leadingInteger(row.field(f::kResponse))};
    if (!fits(r.label, kMaxNameBytes)) return std::nullopt;
    list.rows.push_back(std::move(r));
  }
  return list;
}

// Fills the same row type as the world lists, but the label holds the creation time instead of a
// name.
std::optional<std::vector<RankingRow>> readSelfRanking(const ServerReply& reply) {
  if (reply.data.size() > kMaxRankingRows) return std::nullopt;
  std::vector<RankingRow> rows;
  rows.reserve(reply.data.size());
  for (const ReplyElement& row : reply.data) {
    RankingRow r{row.field(f::kCreated), leadingInteger(row.field(f::kScore)),
                 leadingInteger(row.field(f::kResponse))};
    // The label is a date and time; a name's bound is ample for it.
    if (!fits(r.label, kMaxNameBytes)) return std::nullopt;
    rows.push_back(std::move(r));
  }
  return rows;
}

// Each heading ends in a space because the place text follows it directly.
std::string rankingHeading(int term) {
  switch (term) {
    case 1:
      return "今日のランキング ";
    case 2:
      return "今週のランキング ";
    default:
      return "すべてのランキング ";
  }
}

std::string placeText(const RankingList& list, int snsScoreType) {
  if (!list.playerNum) return "現在\u3000順位外";
  const std::int64_t num = *list.playerNum;
  // Place 3 in a list of 100 reads index 2, while place 150 falls back to playerRow. The test for
  // at least 1 comes first, so the cast to unsigned never sees a negative number.
  const bool numbered = num >= 1 && static_cast<std::uint64_t>(num) <= list.rows.size();
  // playerRow is in range because readRankingList sets it together with playerNum, just before
  // appending that row.
  const RankingRow& row = list.rows[numbered ? static_cast<std::size_t>(num - 1) : list.playerRow];
  // A negative time from the service would come out as garbage digits.
  const std::string time = rules::timeText(std::max<std::int64_t>(row.response, 0));
  const std::string place = "現在" + std::to_string(num) + "位\n";
  switch (snsScoreType) {
    case 2:
      return place + "タイム：" + time;
    case 1:
      return place + "スコア：" + std::to_string(row.score) + "点";
    default:
      return place + "スコア：" + std::to_string(row.score) + "点\u3000タイム：" + time;
  }
}

std::optional<std::vector<NewsItem>> parseNewsDocument(std::string_view body) {
  // The size is checked before the parser builds a tree from the body.
  if (body.size() > platform::kMaxReplyBytes) return std::nullopt;
  pugi::xml_document doc;
  if (!xml::loadDocument(doc, body)) return std::nullopt;
  // Copied into strings because pugixml takes null-terminated names.
  const std::string rowName(rules::kNews.rowName), comment(f::kComment), date(f::kDate);
  std::vector<NewsItem> items;
  for (pugi::xml_node info : doc.document_element().children(rowName.c_str())) {
    // Tested before adding, so 1000 items are accepted and the next one rejects the document.
    if (items.size() == kMaxNewsItems) return std::nullopt;
    NewsItem item{xml::elementText(info.child(comment.c_str())),
                  xml::elementText(info.child(date.c_str()))};
    if (!fits(item.comment, kMaxNewsCommentBytes) || !fits(item.date, kMaxNewsDateBytes))
      return std::nullopt;
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace net
