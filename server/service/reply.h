// What the service's operations take and answer, independent of HTTP: the decoded form of a
// request and a Reply that the HTTP layer writes as the XML envelope.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/store.h"

namespace maze::service {

// Decoded form fields in arrival order. A missing field reads as empty; of repeated fields the
// first counts.
struct Form {
  std::vector<std::pair<std::string, std::string>> fields;
  std::string_view get(std::string_view name) const {
    for (const auto& [k, v] : fields)
      if (k == name) return v;
    return {};
  }
};

struct Field {
  Field() = default;
  // Names come from the endpoint table's field names.
  Field(std::string_view n, std::string v) : name(n), value(std::move(v)) {}
  std::string name;
  std::string value;
};

struct Reply {
  bool ok = false;
  std::string errorMsg;
  std::vector<Field> data;               // named children of <data>
  std::string rowName;                   // element name of each row in <data>
  std::vector<std::vector<Field>> rows;  // rows of <data>, after `data`
  std::vector<Field> top;                // children beside <data>: badge, permission
  // The whole reply already written (by the service's ReplyRenderer), shared with a cache.
  // When set it is sent as it is and the fields above are not looked at.
  std::shared_ptr<const std::string> body;
  // Refused by a quota: the client is past a limit, and its connection may be slowed.
  bool overQuota = false;

  static Reply failure(std::string message) {
    Reply r;
    r.errorMsg = std::move(message);
    return r;
  }
};

using ReplyDone = std::function<void(Reply)>;

// The news as last read from the store, with its document already written.
struct NewsSnapshot {
  std::vector<store::NewsItem> items;  // in date order
  std::string document;
};
using NewsDone = std::function<void(std::shared_ptr<const NewsSnapshot>)>;

using NewsRenderer = std::function<std::string(const std::vector<store::NewsItem>&)>;
// Writes a reply as the HTTP layer sends it; the ranking lists keep its output in their cache.
using ReplyRenderer = std::function<std::string(const Reply&)>;

enum class RankScope { world, friends };

}  // namespace maze::service
