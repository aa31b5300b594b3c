// Every reader of the service's replies over arbitrary bodies: no crash, no undefined behaviour,
// and the invariants the screens rely on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "net/replies.h"
#include "net/reply.h"

namespace {

// Aborts instead of using assert, so a broken invariant still stops the run in a build with
// NDEBUG, and libFuzzer records the input as a crash.
void require(bool ok) {
  if (!ok) std::abort();
}

// True when trimming once more would remove nothing; an empty text passes too.
bool trimmed(std::string_view s) {
  return net::trimXmlSpace(s).size() == s.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  if (const auto reply = net::parseServerReply(body)) {
    require(trimmed(reply->result) && trimmed(reply->error_msg) && trimmed(reply->badge));
    (void)reply->outcome();
    for (const net::ReplyElement& e : reply->data) {
      require(trimmed(e.text));
      for (const net::ReplyField& f : e.fields) require(trimmed(f.text));
    }
    // Within the envelope's bounds every reader's own bound holds too, or it refuses the reply.
    if (const auto friends = net::readFriendList(*reply)) {
      require(friends->size() == reply->data.size());
      require(net::confirmedFriends(*friends) <= static_cast<int>(friends->size()));
    }
    // Each reply is read for three users, the empty one among them, since the player's own row
    // depends on who asks. A refused list is skipped, not counted as a failure.
    for (std::string_view user : {"", "1", "me"}) {
      const auto list = net::readRankingList(*reply, user);
      if (!list) continue;
      require(list->rows.size() == reply->data.size());
      // playerRow is an index into rows and is held to that range only when playerNum is set. With
      // no rows, a set playerNum would fail here.
      require(!list->playerNum || list->playerRow < list->rows.size());
      for (int type : {0, 1, 2}) require(!net::placeText(*list, type).empty());
    }
    if (const auto self = net::readSelfRanking(*reply)) require(self->size() == reply->data.size());
    require(reply->data.size() <= net::kMaxDataChildren);
    (void)net::readBadge(*reply);
    (void)net::readPermission(*reply);
    (void)net::readRegistration(*reply);
    (void)net::readTransferredAccount(*reply);
    (void)net::readOneTimePass(*reply);
    (void)net::readUserName(*reply);
  }
  // The same bytes go to the news parser whatever the reply parser made of them.
  if (const auto news = net::parseNewsDocument(body)) {
    require(news->size() <= net::kMaxNewsItems);
    for (const net::NewsItem& n : *news) require(trimmed(n.comment) && trimmed(n.date));
  }
  return 0;
}
