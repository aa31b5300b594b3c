// Parsing the service's longest replies on the event thread: a friend list of 200 rows and a
// ranking list of 100 rows, from the body text to the rows the screens show.
#include <benchmark/benchmark.h>

#include <string>

#include "net/replies.h"
#include "net/reply.h"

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
    benchmark::DoNotOptimize(list.data());
    if (list.size() != 200) state.SkipWithError("wrong row count");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_FriendList200)->Unit(benchmark::kMicrosecond);

void BM_RankingList100(benchmark::State& state) {
  const std::string body = rankingReply(100);
  for (auto _ : state) {
    auto reply = net::parseServerReply(body);
    auto list = net::readRankingList(*reply, "10000050");
    auto place = net::placeText(list, 2);
    benchmark::DoNotOptimize(place.data());
    if (list.rows.size() != 100 || !list.playerNum) state.SkipWithError("wrong rows");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_RankingList100)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
