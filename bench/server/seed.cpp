// Fills a maze-server database for the load test: players, plays as the game makes them (score
// 100, a time per level) spread over the last weeks (a share of them today), and one player with a
// given number of confirmed friends. Writes the secret IDs that the wrk scripts use.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "http/xml.h"
#include "service/clock.h"
#include "service/crypto.h"
#include "service/service.h"
#include "store/open.h"

using namespace maze;

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: maze-seed DB OUT_DIR PLAYERS PLAYS FRIENDS  (DB as for --db)\n");
    return 2;
  }
  const std::string db = argv[1], out = argv[2];
  const long players = std::stol(argv[3]), plays = std::stol(argv[4]);
  const int friends = std::stoi(argv[5]);
  if (!service::useProcessZone("Asia/Tokyo")) return 1;
  store::StoreSpec spec;
  std::string error;
  std::unique_ptr<store::Store> opened;
  if (store::parseStoreSpec(db, spec)) opened = store::openStore(spec, {}, error);
  if (!opened) {
    std::fprintf(stderr, "%s: %s\n", store::describe(spec).c_str(), error.c_str());
    return 1;
  }
  store::Store& st = *opened;
  service::SystemClock clock;
  service::ProcessZone zone;
  service::Service svc(st, clock, zone, {}, http::renderNews, http::renderReply);
  std::mt19937_64 rng(42);

  std::vector<std::int64_t> ids;
  std::ofstream secrets(out + "/secrets.txt");
  for (long i = 0; i < players; ++i) {
    unsigned char raw[16];
    service::randomBytes(raw, sizeof raw);
    std::string secret = service::toHex(raw, sizeof raw);
    store::Account a;
    // Seeded IDs are sequential and start with 1: real ones are random nine-digit numbers.
    if (st.createAccount(std::to_string(100000000 + i), service::sha256(secret),
                         "player" + std::to_string(i), clock.nowMs(), a) != store::Err::none)
      return 1;
    ids.push_back(a.id);
    if (i < 2000) secrets << secret << "\n";
    if (i == 0) std::ofstream(out + "/friend_secret.txt") << secret << "\n";
  }
  // Player 0 and its friends 1..friends.
  for (int f = 1; f <= friends && f < players; ++f) {
    store::FriendAskOutcome o;
    if (st.friendAsk(ids[0], ids[f], 1000, 1000, clock.nowMs(), o) != store::Err::none ||
        st.friendApprove(ids[f], ids[0], 1000) != store::Err::none)
      return 1;
  }
  const std::int64_t now = clock.nowMs();
  std::uniform_int_distribution<long> who(0, players - 1);
  std::uniform_int_distribution<int> level(0, 3);
  // Every finished play scores 100 (the service takes no other score), so plays rank by time:
  // a little above the fastest route of the level, with a long tail of slower ones.
  std::lognormal_distribution<double> slower(0.0, 0.6);
  auto playTime = [&](int lv) {
    const double t = double(service::fastestPlayMs(lv)) * (1.1 + slower(rng));
    return std::min<std::int64_t>(std::int64_t(t), 3599999);
  };
  std::uniform_int_distribution<std::int64_t> past(0, 90LL * 86400 * 1000);
  std::uniform_int_distribution<std::int64_t> today(0, 6LL * 3600 * 1000);
  const std::int64_t todayKey = svc.periodKey(store::PeriodKind::daily, now);
  std::vector<store::NewPlay> batch;
  for (long i = 0; i < plays; ++i) {
    store::NewPlay p;
    // Player 0 and its friends play at least once today at level 0.
    long w = i <= friends ? i : who(rng);
    p.account = ids[w];
    p.game = "maze";
    p.level = i <= friends ? 0 : level(rng);
    p.score = 100;
    p.response = playTime(p.level);
    p.os = "seed";
    if (i <= friends || i % 10 == 0) {
      // Today in the zone: halve the offset until it lands after local midnight.
      std::int64_t back = today(rng);
      while (back > 0 && svc.periodKey(store::PeriodKind::daily, now - back) != todayKey) back /= 2;
      p.createdMs = now - back;
    } else {
      p.createdMs = now - past(rng);
    }
    p.dayKey = svc.periodKey(store::PeriodKind::daily, p.createdMs);
    p.weekKey = svc.periodKey(store::PeriodKind::weekly, p.createdMs);
    batch.push_back(std::move(p));
    if (batch.size() == 20000 || i + 1 == plays) {
      if (st.addPlays(batch) != store::Err::none) return 1;
      batch.clear();
    }
  }
  std::int64_t id;
  for (int i = 0; i < 10; ++i)
    st.addNews("maze", "2024-0" + std::to_string(1 + i % 9) + "-01 10:00:00",
               "<p>お知らせ " + std::to_string(i) + ": new levels &amp; <b>events</b></p>", id);
  std::printf("seeded %ld players, %ld plays, %d friends\n", players, plays, friends);
  return 0;
}
