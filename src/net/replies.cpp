#include "net/replies.h"

#include <algorithm>
#include <pugixml.hpp>

#include "game/result.h"
#include "net/xml_read.h"

namespace net {

RegisteredIds readRegistration(const ServerReply& reply) {
  return {reply.dataField("user_id"), reply.dataField("secret_id")};
}

std::string readUserName(const ServerReply& reply) {
  return reply.dataField("name");
}

std::string readOneTimePass(const ServerReply& reply) {
  return reply.dataField("pass");
}

TransferredAccount readTransferredAccount(const ServerReply& reply) {
  return {reply.dataField("user_id"), reply.dataField("secret_id"), reply.dataField("name")};
}

std::vector<FriendEntry> readFriendList(const ServerReply& reply) {
  std::vector<FriendEntry> list;
  list.reserve(reply.data.size());
  for (const ReplyElement& row : reply.data) {
    list.push_back(
        {row.field("name"), row.field("user_id"), parseDecimal(row.field("status")).value_or(0)});
  }
  return list;
}

int confirmedFriends(const std::vector<FriendEntry>& list) {
  return static_cast<int>(
      std::count_if(list.begin(), list.end(), [](const FriendEntry& e) { return e.status == 1; }));
}

int readBadge(const ServerReply& reply) {
  return parseDecimal(reply.badge).value_or(0);
}

int readPermission(const ServerReply& reply) {
  return parseDecimal(reply.permission).value_or(0);
}

RankingList readRankingList(const ServerReply& reply, std::string_view userID) {
  RankingList list;
  list.rows.reserve(reply.data.size());
  for (const ReplyElement& row : reply.data) {
    if (!userID.empty() && row.field("user_id") == userID) {
      list.playerNum = leadingInteger(row.field("num"));
      list.playerRow = list.rows.size();
    }
    list.rows.push_back({row.field("name"), leadingInteger(row.field("score")),
                         leadingInteger(row.field("response"))});
  }
  return list;
}

std::vector<RankingRow> readSelfRanking(const ServerReply& reply) {
  std::vector<RankingRow> rows;
  rows.reserve(reply.data.size());
  for (const ReplyElement& row : reply.data) {
    rows.push_back({row.field("created"), leadingInteger(row.field("score")),
                    leadingInteger(row.field("response"))});
  }
  return rows;
}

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
  const bool numbered = num >= 1 && static_cast<std::uint64_t>(num) <= list.rows.size();
  const RankingRow& row = list.rows[numbered ? static_cast<std::size_t>(num - 1) : list.playerRow];
  // A negative time from the service would come out as garbage digits.
  const std::string time = game::timeText(std::max<std::int64_t>(row.response, 0));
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
  pugi::xml_document doc;
  if (!xml::loadDocument(doc, body)) return std::nullopt;
  std::vector<NewsItem> items;
  for (pugi::xml_node info : doc.document_element().children("info")) {
    items.push_back(
        {xml::elementText(info.child("comment")), xml::elementText(info.child("date"))});
  }
  return items;
}

}  // namespace net
