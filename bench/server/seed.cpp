// Fills a maze-server database for the load test: players, plays as the game makes them (score
// 100, a time per level) spread over the last weeks (a share of them today), and one player with a
// given number of confirmed friends. Writes the secret IDs that the wrk scripts use: player 0 (the
// one with friends) and players drawn at random over all of them, as active players are spread.
// With --today it tops up a database it seeded before, whose daily lists emptied when the day
// turned: today's share of the plays again, in seconds rather than a full seed's minutes.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "http/xml.h"
#include "service/clock.h"
#include "service/crypto.h"
#include "service/service.h"
#include "store/open.h"

using namespace maze;

namespace {

constexpr long kActivePlayers = 2000;  // the secrets the wrk scripts cycle through
constexpr long kTodayShare = 10;       // one play in this many is today's

std::string userIdOf(long player) {
  return std::to_string(100000000 + player);
}

// Adds `plays` plays: player 0 and its friends first, once each at level 0 today, then plays
// of random players at random levels, one in kTodayShare of them today (every one with
// `allToday`).
bool addPlays(store::Store& st, const service::Service& svc, const std::vector<std::int64_t>& ids,
              int friends, long plays, bool allToday, std::mt19937_64& rng) {
  const std::int64_t now = service::SystemClock().nowMs();
  const long players = long(ids.size());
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
    const bool circle = i <= friends && i < players;
    p.account = ids[circle ? i : who(rng)];
    p.game = "maze";
    p.level = circle ? 0 : level(rng);
    p.score = 100;
    p.response = playTime(p.level);
    p.os = "seed";
    if (circle || allToday || i % kTodayShare == 0) {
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
      if (st.addPlays(batch) != store::Err::none) return false;
      batch.clear();
    }
  }
  return true;
}

// Seeds an empty database; writes secrets.txt and friend_secret.txt into `out`.
int seedAll(store::Store& st, const service::Service& svc, const std::string& out, long players,
            long plays, int friends) {
  service::SystemClock clock;
  std::mt19937_64 rng(42);
  // The active players: player 0 first (the scripts take it from the top), then the others
  // drawn without repeats over all players, in a shuffled order.
  std::vector<long> order(static_cast<std::size_t>(players));
  std::iota(order.begin(), order.end(), 0L);
  const long active = std::min(players, kActivePlayers);
  for (long i = 1; i < active; ++i)
    std::swap(order[i], order[std::uniform_int_distribution<long>(i, players - 1)(rng)]);
  std::vector<long> slot(static_cast<std::size_t>(players),
                         -1);  // player -> its line in secrets.txt
  for (long i = 0; i < active; ++i) slot[order[i]] = i;
  std::vector<std::string> activeSecrets(static_cast<std::size_t>(active));

  std::vector<std::int64_t> ids;
  for (long i = 0; i < players; ++i) {
    unsigned char raw[16];
    service::randomBytes(raw, sizeof raw);
    std::string secret = service::toHex(raw, sizeof raw);
    store::Account a;
    // Seeded IDs are sequential and start with 1: real ones are random nine-digit numbers.
    if (st.createAccount(userIdOf(i), service::sha256(secret), "player" + std::to_string(i),
                         clock.nowMs(), a) != store::Err::none)
      return 1;
    ids.push_back(a.id);
    if (slot[i] >= 0) activeSecrets[slot[i]] = secret;
    if (i == 0) std::ofstream(out + "/friend_secret.txt") << secret << "\n";
  }
  std::ofstream secrets(out + "/secrets.txt");
  for (const auto& s : activeSecrets) secrets << s << "\n";
  if (!secrets.flush()) return 1;
  // Player 0 and its friends 1..friends.
  for (int f = 1; f <= friends && f < players; ++f) {
    store::FriendAskOutcome o;
    if (st.friendAsk(ids[0], ids[f], 1000, 1000, clock.nowMs(), o) != store::Err::none ||
        st.friendApprove(ids[f], ids[0], 1000) != store::Err::none)
      return 1;
  }
  if (!addPlays(st, svc, ids, friends, plays, false, rng)) return 1;
  std::int64_t id;
  for (int i = 0; i < 10; ++i)
    st.addNews("maze", "2024-0" + std::to_string(1 + i % 9) + "-01 10:00:00",
               "<p>お知らせ " + std::to_string(i) + ": new levels &amp; <b>events</b></p>", id);
  std::printf("seeded %ld players, %ld plays, %d friends\n", players, plays, friends);
  return 0;
}

// Tops up a database seeded with the same counts, when today's world list of level 0 or player
// 0's friend list is short of what the load expects (100 rows; player 0 and every friend).
int topUp(store::Store& st, const service::Service& svc, long players, long plays, int friends) {
  const std::int64_t todayKey =
      svc.periodKey(store::PeriodKind::daily, service::SystemClock().nowMs());
  store::Account zero;
  if (st.accountByUserId(userIdOf(0), zero) != store::Err::none) {
    std::fprintf(stderr, "maze-seed: no player 0: not a seeded database\n");
    return 1;
  }
  std::vector<store::RankEntry> world, circle;
  if (st.topRanking("maze", 0, store::PeriodKind::daily, todayKey, 100, world) !=
          store::Err::none ||
      st.friendRanking(zero.id, "maze", 0, store::PeriodKind::daily, todayKey, friends + 1,
                       circle) != store::Err::none)
    return 1;
  const long wantCircle = std::min<long>(friends, players - 1) + 1;
  if (long(world.size()) >= std::min(100L, players) && long(circle.size()) >= wantCircle) {
    std::printf("today's lists are full (%zu world, %zu friend rows): nothing to add\n",
                world.size(), circle.size());
    return 0;
  }
  std::vector<std::int64_t> ids;
  ids.reserve(std::size_t(players));
  for (long i = 0; i < players; ++i) {
    store::Account a;
    if (st.accountByUserId(userIdOf(i), a) != store::Err::none) {
      std::fprintf(stderr, "maze-seed: no player %ld: seeded with fewer players?\n", i);
      return 1;
    }
    ids.push_back(a.id);
  }
  // Its own stream: a top-up's plays need not repeat the seed's.
  std::mt19937_64 rng(todayKey);
  const long add = std::max<long>(plays / kTodayShare, friends + 1);
  if (!addPlays(st, svc, ids, friends, add, true, rng)) return 1;
  std::printf("today's lists were short (%zu world, %zu friend rows): added %ld plays of today\n",
              world.size(), circle.size(), add);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool today = argc > 1 && std::strcmp(argv[1], "--today") == 0;
  if (argc != 6 + int(today)) {
    std::fprintf(stderr,
                 "usage: maze-seed DB OUT_DIR PLAYERS PLAYS FRIENDS  (DB as for --db)\n"
                 "       maze-seed --today DB OUT_DIR PLAYERS PLAYS FRIENDS  (tops up a database\n"
                 "         seeded with these counts when today's lists are short)\n");
    return 2;
  }
  char** arg = argv + 1 + int(today);
  const std::string db = arg[0], out = arg[1];
  const long players = std::stol(arg[2]), plays = std::stol(arg[3]);
  const int friends = std::stoi(arg[4]);
  if (players < 1 || plays < 0 || friends < 0) {
    std::fprintf(stderr, "maze-seed: PLAYERS must be at least 1, PLAYS and FRIENDS not negative\n");
    return 2;
  }
  if (!service::useProcessZone("Asia/Tokyo")) return 1;
  store::StoreSpec spec;
  std::string error;
  std::unique_ptr<store::Store> opened;
  if (store::parseStoreSpec(db, spec)) opened = store::openStore(spec, {}, error);
  if (!opened) {
    std::fprintf(stderr, "%s: %s\n", store::describe(spec).c_str(), error.c_str());
    return 1;
  }
  service::SystemClock clock;
  service::ProcessZone zone;
  service::Service svc(*opened, clock, zone, {}, http::renderNews, http::renderReply);
  return today ? topUp(*opened, svc, players, plays, friends)
               : seedAll(*opened, svc, out, players, plays, friends);
}
