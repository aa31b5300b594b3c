// Score submission and the world, friend and own-record lists.
#include "service/rankings.h"

#include <algorithm>
#include <future>

#include "ops/metrics.h"
#include "rules/endpoints.h"
#include "rules/levels.h"
#include "service/lookup.h"
#include "service/messages.h"
#include "service/names.h"
#include "service/text.h"

namespace maze::service {
namespace {

bool parseLevel(std::string_view s, int& level) {
  std::int64_t v;
  if (!parseDecimal(s, v) || v < 0 || v > 3) return false;
  level = int(v);
  return true;
}

}  // namespace

std::int64_t fastestPlayMs(int level) {
  // From the game's level table: the grid side is mapSize + 1, and any route from the entrance
  // (row 1, column 0) to the exit (row side - 2, last column) crosses at least (side - 1) +
  // (side - 3) cells, each taking framesPerCell frames. The game's frame tick comes every 16 ms;
  // two frames are kept in hand for a late first tick, which the next ones may catch up on, and
  // for millisecond rounding.
  constexpr std::int64_t kFrameMs = 16;
  const rules::Level& l = rules::kLevels[std::size_t(level)];
  const int side = l.mapSize + 1;
  const std::int64_t frames = std::int64_t(2 * side - 4) * l.framesPerCell;
  return (frames - 2) * kFrameMs;
}

void RankingHandlers::rankingRegist(const Form& f, ReplyDone done) {
  store::Account a;
  Reply r;
  if (!secrets_.known(f.get(rules::field::kSecretId), a)) {
    // The account must be read first: on a database thread, which then goes on as below.
    return work_.onDbAsync(
        work_.readPool(),
        [this, f](ReplyDone answer) {
          store::Account known;
          Reply refused;
          if (!secrets_.resolve(f.get(rules::field::kSecretId), known, refused))
            return answer(std::move(refused));
          rankingRegist(f, std::move(answer));
        },
        std::move(done));
  }
  int level;
  if (!parseLevel(f.get(rules::field::kLevel), level)) return done(Reply::failure(msg::kBadLevel));
  // Every finished play scores 100; its time is capped at 59'59"99 and cannot beat the
  // fastest route through the level.
  std::int64_t score, response;
  if (!parseDecimal(f.get(rules::field::kScore), score) || score != 100 ||
      !parseDecimal(f.get(rules::field::kResponse), response) || response < fastestPlayMs(level) ||
      response > 3599999)
    return done(Reply::failure(msg::kBadScore));
  // A player's plays are written to the shared count only once they reach half of this
  // process's share, so plays at a player's pace cost no write of their own.
  const int share = (config_.playsPerMinute + quotas_.processes() - 1) / quotas_.processes();
  if (!quotas_.within("plays", std::to_string(a.id), 60 * 1000, config_.playsPerMinute,
                      msg::kTooManyPlays, r, std::max(1, share / 2)))
    return done(std::move(r));
  store::NewPlay p;
  p.account = a.id;
  p.game = config_.game;
  p.level = level;
  p.score = score;
  p.response = response;
  p.os = cleanOs(f.get(rules::field::kOs));
  p.createdMs = clock_.nowMs();
  p.dayKey = periodKey(zone_, store::PeriodKind::daily, p.createdMs);
  p.weekKey = periodKey(zone_, store::PeriodKind::weekly, p.createdMs);
  const std::int64_t createdMs = p.createdMs;
  store_.submitPlay(std::move(p), [this, account = a.id, level, userId = std::move(a.userId), score,
                                   response, createdMs, done = std::move(done)](store::Err e) {
    if (e != store::Err::none)
      return done(Reply::failure(e == store::Err::busy ? msg::kBusy : msg::kServer));
    lists_.playAdded(account, level, userId, score, response, createdMs);
    Reply ok;
    ok.ok = true;
    ok.body = replies_.okBody();  // the same bytes for every play: written once
    done(std::move(ok));
  });
}

Reply RankingHandlers::rankingRegist(const Form& f) {
  std::promise<Reply> reply;
  auto answered = reply.get_future();
  store::Account a;
  Reply refused;
  // Looked up here, so that the asynchronous form takes its fast path.
  if (!secrets_.resolve(f.get(rules::field::kSecretId), a, refused)) return refused;
  rankingRegist(f, [&reply](Reply r) { reply.set_value(std::move(r)); });
  return answered.get();
}

void RankingHandlers::rankingList(const Form& f, RankScope scope, store::PeriodKind kind,
                                  ReplyDone done) {
  store::Account a;
  int level;
  Reply refused;
  // Refusals of the request's shape need no database (an unknown secret is refused first).
  if (!secretShapeOk(f.get(rules::field::kSecretId), refused)) return done(std::move(refused));
  const bool known = secrets_.known(f.get(rules::field::kSecretId), a);
  if (!parseLevel(f.get(rules::field::kLevel), level)) {
    if (known) return done(Reply::failure(msg::kBadLevel));
  } else if (known) {
    const std::int64_t period = periodKey(zone_, kind, clock_.nowMs());
    std::shared_ptr<const std::string> held;
    auto body = scope == RankScope::world
                    ? lists_.worldListFast(level, kind, period, held)
                    : lists_.friendRankingFast(held, a.id, level, kind, period);
    return work_.answerFromMemory(
        std::move(body), std::move(held),
        [this, f, scope, kind] { return rankingList(f, scope, kind); }, std::move(done));
  }
  work_.onDb(
      work_.readPool(), [this, f, scope, kind] { return rankingList(f, scope, kind); },
      std::move(done));
}

void RankingHandlers::rankingSelf(const Form& f, ReplyDone done) {
  work_.onDb(
      work_.readPool(), [this, f] { return rankingSelf(f); }, std::move(done));
}

Reply RankingHandlers::rankingList(const Form& f, RankScope scope, store::PeriodKind kind) {
  store::Account a;
  Reply r;
  if (!secrets_.resolve(f.get(rules::field::kSecretId), a, r)) return r;
  int level;
  if (!parseLevel(f.get(rules::field::kLevel), level)) return Reply::failure(msg::kBadLevel);
  std::int64_t period = periodKey(zone_, kind, clock_.nowMs());
  r.body = scope == RankScope::world ? lists_.worldList(level, kind, period)
                                     : lists_.friendRanking(a.id, level, kind, period);
  if (!r.body) return Reply::failure(msg::kServer);
  r.ok = true;
  return r;
}

Reply RankingHandlers::rankingSelf(const Form& f) {
  store::Account a;
  Reply r;
  if (!secrets_.resolve(f.get(rules::field::kSecretId), a, r)) return r;
  int level;
  if (!parseLevel(f.get(rules::field::kLevel), level)) return Reply::failure(msg::kBadLevel);
  std::vector<store::OwnPlay> plays;
  if (store_.ownBest(a.id, config_.game, level, config_.ownRows, plays) != store::Err::none)
    return Reply::failure(msg::kServer);
  r.ok = true;
  r.rowName = rules::kRankingSelf.rowName;
  int num = 0;
  for (const auto& p : plays)
    r.rows.push_back({{rules::field::kNum, std::to_string(++num)},
                      {rules::field::kCreated, localMinute(zone_, p.createdMs)},
                      {rules::field::kScore, std::to_string(p.score)},
                      {rules::field::kResponse, std::to_string(p.response)}});
  return r;
}

}  // namespace maze::service
