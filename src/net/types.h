#pragma once

#include <cstdint>
#include <string>

namespace net {

// One row of the friend list; `status` is a rules::FriendStatus, kept as it came.
struct FriendEntry {
  std::string name;
  std::string user_id;
  int status = 0;
  friend bool operator==(const FriendEntry&, const FriendEntry&) = default;
};

// One ranking row: the player's name (world and friend lists) or the record's `created` text
// (own records), the score and the play's time in milliseconds.
struct RankingRow {
  std::string label;
  std::int64_t score = 0;
  std::int64_t response = 0;
  friend bool operator==(const RankingRow&, const RankingRow&) = default;
};

// One entry of the news document: `comment` is HTML, `date` is shown as it came.
struct NewsItem {
  std::string comment;
  std::string date;
  friend bool operator==(const NewsItem&, const NewsItem&) = default;
};

}  // namespace net
