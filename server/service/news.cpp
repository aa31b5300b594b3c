// News document, unread badge and notification permission.
#include <algorithm>

#include "service/messages.h"
#include "service/service.h"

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

std::shared_ptr<const NewsSnapshot> Service::news() {
  std::int64_t now = clock_.nowMs();
  std::lock_guard lock(newsMu_);
  if (news_ && now - newsLoadedMs_ < config_.newsCacheMs && now >= newsLoadedMs_) return news_;
  auto snap = std::make_shared<NewsSnapshot>();
  if (store_.listNews(config_.game, snap->items) != store::Err::none) return news_;
  snap->document = renderNews_ ? renderNews_(snap->items) : std::string();
  news_ = std::move(snap);
  newsLoadedMs_ = now;
  return news_;
}

Reply Service::badge(const Form& f) {
  if (f.get("game_name") != config_.game) return Reply::failure(msg::kBadGame);
  std::string_view date = f.get("date");
  // A game that has never received the news sends its stored default, which is not a well-formed
  // time ("1970-01-01 00:00;00"): any such date means "before every item".
  if (!isNewsDate(date)) date = {};
  auto snap = news();
  if (!snap) return Reply::failure(msg::kServer);
  // Items are in date order, and the fixed shape makes text order time order.
  auto later = std::upper_bound(snap->items.begin(), snap->items.end(), date,
                                [](std::string_view d, const store::NewsItem& item) {
                                  return d < std::string_view(item.date);
                                });
  Reply r;
  r.ok = true;
  r.top = {{"badge", std::to_string(snap->items.end() - later)}};
  return r;
}

namespace {

bool permissionRequestOk(const Form& f, const Config& c, Reply& r) {
  if (f.get("game_name") != c.game) {
    r = Reply::failure(msg::kBadGame);
    return false;
  }
  if (f.get("device_token").size() > 512) {
    r = Reply::failure(msg::kBadToken);
    return false;
  }
  return true;
}

}  // namespace

Reply Service::notificationRegister(const Form& f) {
  store::Account a;
  Reply r;
  if (!authenticate(f.get("secret_id"), a, r)) return r;
  if (!permissionRequestOk(f, config_, r)) return r;
  int permission = 0;
  if (store_.registerPermission(a.id, config_.game, f.get("device_token"), 1, permission) !=
      store::Err::none)
    return Reply::failure(msg::kServer);
  r.ok = true;
  r.top = {{"permission", std::to_string(permission)}};
  return r;
}

Reply Service::notificationChange(const Form& f) {
  store::Account a;
  Reply r;
  if (!authenticate(f.get("secret_id"), a, r)) return r;
  if (!permissionRequestOk(f, config_, r)) return r;
  std::string_view p = f.get("permission");
  if (p != "0" && p != "1") return Reply::failure(msg::kBadPermission);
  if (store_.setPermission(a.id, config_.game, f.get("device_token"), p == "1") != store::Err::none)
    return Reply::failure(msg::kServer);
  r.ok = true;
  r.top = {{"permission", std::string(p)}};
  return r;
}

}  // namespace maze::service
