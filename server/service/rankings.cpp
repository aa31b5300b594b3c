// Score submission and the world, friend and own-record lists.
#include "service/messages.h"
#include "service/service.h"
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

Reply Service::rankingRegist(const Form& f) {
  store::Account a;
  Reply r;
  if (!authenticate(f.get("secret_id"), a, r)) return r;
  int level;
  if (!parseLevel(f.get("level"), level)) return Reply::failure(msg::kBadLevel);
  std::int64_t score, response;
  if (!parseDecimal(f.get("score"), score) || score < 0 || score > 999999999 ||
      !parseDecimal(f.get("response"), response) || response < 1 || response > 3599999)
    return Reply::failure(msg::kBadScore);
  store::NewPlay p;
  p.account = a.id;
  p.game = config_.game;
  p.level = level;
  p.score = score;
  p.response = response;
  p.os = std::string(firstCodePoints(f.get("os"), 100));
  p.createdMs = clock_.nowMs();
  p.dayKey = periodKey(store::PeriodKind::daily, p.createdMs);
  p.weekKey = periodKey(store::PeriodKind::weekly, p.createdMs);
  if (store_.addPlay(p) != store::Err::none) return Reply::failure(msg::kServer);
  r.ok = true;
  return r;
}

Reply Service::rankingList(const Form& f, RankScope scope, store::PeriodKind kind) {
  store::Account a;
  Reply r;
  if (!authenticate(f.get("secret_id"), a, r)) return r;
  int level;
  if (!parseLevel(f.get("level"), level)) return Reply::failure(msg::kBadLevel);
  std::int64_t period = periodKey(kind, clock_.nowMs());
  std::vector<store::RankEntry> rows;
  store::Err e = scope == RankScope::world
                     ? store_.topRanking(config_.game, level, kind, period, config_.rankingRows, rows)
                     : store_.friendRanking(a.id, config_.game, level, kind, period,
                                            config_.rankingRows, rows);
  if (e != store::Err::none) return Reply::failure(msg::kServer);
  r.ok = true;
  r.rowName = "rank";
  r.rows.reserve(rows.size());
  int num = 0;
  for (auto& row : rows)
    r.rows.push_back({{"num", std::to_string(++num)},
                      {"user_id", std::move(row.userId)},
                      {"name", std::move(row.name)},
                      {"score", std::to_string(row.score)},
                      {"response", std::to_string(row.response)}});
  return r;
}

Reply Service::rankingSelf(const Form& f) {
  store::Account a;
  Reply r;
  if (!authenticate(f.get("secret_id"), a, r)) return r;
  int level;
  if (!parseLevel(f.get("level"), level)) return Reply::failure(msg::kBadLevel);
  std::vector<store::OwnPlay> plays;
  if (store_.ownBest(a.id, config_.game, level, config_.ownRows, plays) != store::Err::none)
    return Reply::failure(msg::kServer);
  r.ok = true;
  r.rowName = "record";
  int num = 0;
  for (const auto& p : plays)
    r.rows.push_back({{"num", std::to_string(++num)},
                      {"created", localMinute(p.createdMs)},
                      {"score", std::to_string(p.score)},
                      {"response", std::to_string(p.response)}});
  return r;
}

}  // namespace maze::service
