// News document, unread badge and notification permission.
#include "service/news.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "rules/endpoints.h"
#include "service/lookup.h"
#include "service/messages.h"

namespace maze::service {

bool isNewsDate(std::string_view s) {
  // YYYY-MM-DD hh:mm:ss, digits where digits belong.
  static constexpr std::string_view kShape = "dddd-dd-dd dd:dd:dd";
  if (s.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    bool digit = s[i] >= '0' && s[i] <= '9';
    if (kShape[i] == 'd' ? !digit : s[i] != kShape[i]) return false;
  }
  return true;
}

std::shared_ptr<const NewsSnapshot> NewsHandlers::loadNews(std::int64_t now) {
  auto snap = std::make_shared<NewsSnapshot>();
  const bool read = store_.listNews(config_.game, snap->items) == store::Err::none;
  if (read) snap->document = renderNews_ ? renderNews_(snap->items) : std::string();
  std::lock_guard lock(newsMu_);
  newsLoading_ = false;
  if (!read) {
    newsTrouble_ = true;  // until a read succeeds
    return news_;
  }
  newsTrouble_ = false;
  // A slower read that began earlier does not replace a later one.
  if (!news_ || now >= newsLoadedMs_) {
    news_ = std::move(snap);
    newsLoadedMs_ = now;
  }
  return news_;
}

std::shared_ptr<const NewsSnapshot> NewsHandlers::news() {
  const std::int64_t now = clock_.nowMs();
  {
    std::lock_guard lock(newsMu_);
    if (news_ && now - newsLoadedMs_ < config_.newsCacheMs && now >= newsLoadedMs_) return news_;
  }
  return loadNews(now);
}

void NewsHandlers::news(NewsDone done) {
  const std::int64_t now = clock_.nowMs();
  std::shared_ptr<const NewsSnapshot> snap;
  bool refresh = false, serve = false;
  {
    std::lock_guard lock(newsMu_);
    snap = news_;
    const std::int64_t age = now - newsLoadedMs_;
    const bool young = snap && age >= 0 && age < config_.newsCacheMs;
    // Past half its lifetime the news is read again in the background while the one held is
    // sent. Past its lifetime a request waits for a read, unless one is under way already or
    // the reads have been failing: then the one held is sent, so that a database that does not
    // answer leaves the news as it was.
    serve = (young && age * 2 < config_.newsCacheMs) ||
            (snap && (young || newsLoading_ || newsTrouble_));
    refresh = !newsLoading_ && !(young && age * 2 < config_.newsCacheMs);
    if (refresh) newsLoading_ = true;
  }
  if (serve) {
    if (refresh && !work_.readPool().trySubmit([this, now] { loadNews(now); })) {
      std::lock_guard lock(newsMu_);
      newsLoading_ = false;
    }
    return done(std::move(snap));
  }
  // Answered by the read, or with the news in hand when the read takes longer than kHoldMs.
  struct Held {
    std::atomic<bool> answered{false};
    NewsDone done;
    std::shared_ptr<const NewsSnapshot> inHand;
    void answer(std::shared_ptr<const NewsSnapshot> s) {
      if (answered.exchange(true)) return;
      done(s ? std::move(s) : std::move(inHand));
    }
  };
  auto held = std::make_shared<Held>();
  held->done = std::move(done);
  held->inHand = snap;
  if (snap)
    work_.at(std::chrono::steady_clock::now() + std::chrono::milliseconds(Dispatcher::kHoldMs),
             [held] { held->answer(nullptr); });
  if (!work_.readPool().trySubmit([this, held, now] { held->answer(loadNews(now)); })) {
    if (refresh) {
      std::lock_guard lock(newsMu_);
      newsLoading_ = false;
    }
    held->answer(nullptr);
  }
}

void NewsHandlers::badge(const Form& f, ReplyDone done) {
  if (f.get(rules::field::kGameName) != config_.game) return done(Reply::failure(msg::kBadGame));
  news([date = std::string(f.get(rules::field::kDate)), done = std::move(done)](
           std::shared_ptr<const NewsSnapshot> snap) { done(badgeOf(snap, date)); });
}

Reply NewsHandlers::badgeOf(const std::shared_ptr<const NewsSnapshot>& snap,
                            std::string_view date) {
  // A game that has never received the news sends its stored default, which is not a well-formed
  // time ("1970-01-01 00:00;00"): any such date means "before every item".
  if (!isNewsDate(date)) date = {};
  if (!snap) return Reply::failure(msg::kServer);
  // Items are in date order, and the fixed shape makes text order time order.
  auto later = std::upper_bound(snap->items.begin(), snap->items.end(), date,
                                [](std::string_view d, const store::NewsItem& item) {
                                  return d < std::string_view(item.date);
                                });
  Reply r;
  r.ok = true;
  r.top = {{rules::field::kBadge, std::to_string(snap->items.end() - later)}};
  return r;
}

void NewsHandlers::notificationRegister(const Form& f, ReplyDone done) {
  work_.onDb(
      work_.writePool(), [this, f] { return notificationRegister(f); }, std::move(done));
}

void NewsHandlers::notificationChange(const Form& f, ReplyDone done) {
  work_.onDb(
      work_.writePool(), [this, f] { return notificationChange(f); }, std::move(done));
}

Reply NewsHandlers::badge(const Form& f) {
  if (f.get(rules::field::kGameName) != config_.game) return Reply::failure(msg::kBadGame);
  return badgeOf(news(), f.get(rules::field::kDate));
}

namespace {

bool permissionRequestOk(const Form& f, const Config& c, Reply& r) {
  if (f.get(rules::field::kGameName) != c.game) {
    r = Reply::failure(msg::kBadGame);
    return false;
  }
  if (f.get(rules::field::kDeviceToken).size() > 512) {
    r = Reply::failure(msg::kBadToken);
    return false;
  }
  return true;
}

}  // namespace

Reply NewsHandlers::notificationRegister(const Form& f) {
  store::Account a;
  Reply r;
  if (!authenticate(store_, f.get(rules::field::kSecretId), a, r)) return r;
  if (!permissionRequestOk(f, config_, r)) return r;
  int permission = 0;
  if (store_.registerPermission(a.id, config_.game, f.get(rules::field::kDeviceToken), 1,
                                permission) != store::Err::none)
    return Reply::failure(msg::kServer);
  r.ok = true;
  r.top = {{rules::field::kPermission, std::to_string(permission)}};
  return r;
}

Reply NewsHandlers::notificationChange(const Form& f) {
  store::Account a;
  Reply r;
  if (!authenticate(store_, f.get(rules::field::kSecretId), a, r)) return r;
  if (!permissionRequestOk(f, config_, r)) return r;
  std::string_view p = f.get(rules::field::kPermission);
  if (p != "0" && p != "1") return Reply::failure(msg::kBadPermission);
  if (store_.setPermission(a.id, config_.game, f.get(rules::field::kDeviceToken), p == "1") !=
      store::Err::none)
    return Reply::failure(msg::kServer);
  r.ok = true;
  r.top = {{rules::field::kPermission, std::string(p)}};
  return r;
}

}  // namespace maze::service
