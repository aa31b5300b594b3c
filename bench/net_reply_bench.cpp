// Parsing the service's longest replies on the event thread: a friend list of 200 rows and a
// ranking list of 100 rows, from the body text to the rows the screens show; and a friend list
// of 200 rows and a world ranking of 100 rows from their replies to the rows laid out on their
// screens; and a hostile list at the reply limit, refused.
#include <benchmark/benchmark.h>

#include <string>

#include "net/replies.h"
#include "net/reply.h"
#include "platform/http.h"
#include "screens/friends/friend_list.h"
#include "screens/ranking/ranking_world.h"
#include "support/test_app.h"

namespace {

// Shaped like the service's replies: declaration, indentation, Japanese names.
std::string friendListReply(int rows) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<response>\n"
      "  <result>true</result>\n  <error_msg></error_msg>\n  <data>\n";
  for (int i = 0; i < rows; ++i) {
    out += "    <friend><name>ともだち" + std::to_string(i) + "</name><user_id>" +
           std::to_string(10000000 + i) + "</user_id><status>" + std::to_string(i % 3) +
           "</status></friend>\n";
  }
  return out + "  </data>\n</response>\n";
}

std::string rankingReply(int rows) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<response>\n"
      "  <result>true</result>\n  <error_msg></error_msg>\n  <data>\n";
  for (int i = 0; i < rows; ++i) {
    out += "    <rank><num>" + std::to_string(i + 1) + "</num><user_id>" +
           std::to_string(10000000 + i) + "</user_id><name>プレイヤー" + std::to_string(i) +
           "</name><score>3</score><response>" + std::to_string(60000 + i * 137) +
           "</response></rank>\n";
  }
  return out + "  </data>\n</response>\n";
}

void BM_FriendList200(benchmark::State& state) {
  const std::string body = friendListReply(200);
  for (auto _ : state) {
    auto reply = net::parseServerReply(body);
    auto list = net::readFriendList(*reply);
    benchmark::DoNotOptimize(list);
    if (!list || list->size() != 200) state.SkipWithError("wrong row count");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_FriendList200)->Unit(benchmark::kMicrosecond);

void BM_RankingList100(benchmark::State& state) {
  const std::string body = rankingReply(100);
  for (auto _ : state) {
    auto reply = net::parseServerReply(body);
    auto list = net::readRankingList(*reply, "10000050");
    if (!list || list->rows.size() != 100 || !list->playerNum) {
      state.SkipWithError("wrong rows");
      break;
    }
    auto place = net::placeText(*list, 2);
    benchmark::DoNotOptimize(place.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_RankingList100)->Unit(benchmark::kMicrosecond);

// The whole way of a reply on the friend list screen: the scripted reply reaches the service
// client, the friend list fetch reads its rows, and the screen lays out one row per entry.
void BM_FriendList200ParsedAndLaidOut(benchmark::State& state) {
  testing_support::TestApp t;
  t.startToTitle();
  if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
  t.user().secretID = "SECRET";
  t.user().lockLevel = 1;
  t.flow().gotoScene(app::SceneId::FriendList);
  const std::string body = friendListReply(200);
  auto& screen = t.scene<screens::FriendList>();
  if (!t.reply("friend/list/", body)) {
    state.SkipWithError("no fetch on entry");
    return;
  }
  for (auto _ : state) {
    t.friends().loadFriendList([&screen] { screen.dispFriendList(); });
    t.reply("friend/list/", body);
    if (t.flick().listBaseMC()->children().size() != 200) state.SkipWithError("wrong rows");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_FriendList200ParsedAndLaidOut)->Unit(benchmark::kMicrosecond);

// The same for the world ranking: the reply read into rankingList and the player's place, then
// one row per entry laid out on the screen, the indicator removed.
void BM_RankingList100ParsedAndLaidOut(benchmark::State& state) {
  testing_support::TestApp t;
  t.startToTitle();
  if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
  t.user().userID = "10000050";
  t.user().secretID = "SECRET";
  t.flow().gotoScene(app::SceneId::RankingWorld);
  const std::string path = "ranking/maze/list/world/past/";
  const std::string body = rankingReply(100);
  auto& screen = t.scene<screens::RankingWorld>();
  if (!t.reply(path, body)) {
    state.SkipWithError("no fetch on entry");
    return;
  }
  for (auto _ : state) {
    screen.loadRankingWList(0, 3);
    t.reply(path, body);
    if (screen.rowCount() != 100 || t.flow().loaderShown()) state.SkipWithError("wrong rows");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_RankingList100ParsedAndLaidOut)->Unit(benchmark::kMicrosecond);

// A hostile friend list just under the reply limit (platform::kMaxReplyBytes): parsed, found to
// hold more rows than any list, and refused. What a broken service can cost the event thread
// per reply.
void BM_FriendListRefusedAtTheReplyLimit(benchmark::State& state) {
  std::string body = friendListReply(0);
  const std::string tail = "  </data>\n</response>\n";
  body.resize(body.size() - tail.size());
  const std::string row = "<f><name>" + std::string(100, 'n') + "</name><user_id>1</user_id></f>";
  while (body.size() + row.size() + tail.size() <= platform::kMaxReplyBytes) body += row;
  body += tail;
  for (auto _ : state) {
    auto reply = net::parseServerReply(body);
    benchmark::DoNotOptimize(reply);
    if (reply) state.SkipWithError("a reply past the row bound was read");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_FriendListRefusedAtTheReplyLimit)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
