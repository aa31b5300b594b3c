/*
 * Turns a method, target and body into one Answer. The constructor fills a table from path to
 * handler, which is only read afterwards. A request enters at handle(), which drops the query and
 * wraps the caller's callback in a timer, then route() tries the review page, the news and last
 * the table, whose handlers take a decoded form and POST only. Answers may come later on another
 * thread, so the callbacks own what they still need. The handlers keep a reference to the service,
 * which must outlive the router.
 */
#include "http/router.h"

#include <chrono>

#include "http/form.h"
#include "http/xml.h"
#include "rules/endpoints.h"
#include "service/messages.h"

namespace maze::http {

using service::Form;
using service::Reply;
using store::PeriodKind;

Answer refusal(unsigned status, const char* message) {
  Answer a;
  a.status = status;
  a.body = renderReply(Reply::failure(message));
  return a;
}

Router::Router(service::Service& s) : service_(s) {
  // Each answers at once from memory or later from a database thread (see Service).
  using Done = service::Service::ReplyDone;
  // Adapts an operation that takes no client address, dropping it. `op` is captured by value,
  // since the handler outlives this call.
  auto async = [&s](void (service::Service::*op)(const Form&, Done)) -> Handler {
    return [&s, op](const Form& f, const std::string&, Done done) { (s.*op)(f, std::move(done)); };
  };
  // Rooted at "/", with the game's name as configured.
  auto path = [&s](const rules::Endpoint& e) {
    std::string p = "/";  // appended, not "/" + ...: GCC 12 misreads that one as overlapping
    return p += rules::pathOf(e, s.config().game);
  };
  routes_[path(rules::kRegist)] = [&s](const Form& f, const std::string& addr, Done done) {
    s.regist(f, addr, std::move(done));
  };
  routes_[path(rules::kGetName)] = async(&service::Service::getName);
  routes_[path(rules::kChangeName)] = async(&service::Service::changeName);
  // Both answer from the derivation pool.
  routes_[path(rules::kOneTimePass)] = async(&service::Service::oneTimePass);
  routes_[path(rules::kRedeem)] = [&s](const Form& f, const std::string& addr, Done done) {
    s.redeem(f, addr, std::move(done));
  };
  routes_[path(rules::kFriendList)] = async(&service::Service::friendList);
  routes_[path(rules::kFriendGetName)] = async(&service::Service::friendGetName);
  routes_[path(rules::kFriendAdd)] = async(&service::Service::friendAdd);
  routes_[path(rules::kFriendChange)] = async(&service::Service::friendApprove);
  routes_[path(rules::kFriendDelete)] = async(&service::Service::friendDelete);
  routes_[path(rules::kBadge)] = async(&service::Service::badge);
  routes_[path(rules::kNotificationRegist)] = async(&service::Service::notificationRegister);
  routes_[path(rules::kNotificationChange)] = async(&service::Service::notificationChange);

  routes_[path(rules::kRankingRegist)] = async(&service::Service::rankingRegist);
  routes_[path(rules::kRankingSelf)] = async(&service::Service::rankingSelf);
  // Three periods by two scopes make six passes; `scope` and `kind` are captured by value, as the
  // loop variables are gone when a request comes.
  for (PeriodKind kind : {PeriodKind::daily, PeriodKind::weekly, PeriodKind::past})
    for (service::RankScope scope : {service::RankScope::world, service::RankScope::friends})
      routes_[path(rules::rankingList(scope == service::RankScope::friends, kind))] =
          [&s, scope, kind](const Form& f, const std::string&, Done done) {
            s.rankingList(f, scope, kind, std::move(done));
          };
  // Kept out of routes_, as these take GET and no form. So owns() and the latency table have to
  // name them one by one.
  newsPath_ = path(rules::kNews);
  newsPathOther_ = path(rules::kNewsOther);
  reviewPath_ = path(rules::kReview);

  auto histogram = [](const std::string& path) {
    return &ops::registry().histogram("maze_http_request_seconds",
                                      "Time from a request's arrival to its answer, by path.",
                                      ops::latencyBuckets(), {{"path", path}});
  };
  // Runs once routes_ is complete: a path added after this would be served but timed under
  // "other".
  for (const auto& [path, handler] : routes_) latency_[path] = histogram(path);
  for (const std::string* p : {&newsPath_, &newsPathOther_, &reviewPath_})
    latency_[*p] = histogram(*p);
  otherLatency_ = histogram("other");
}

// Expects `prefix` to end in '/', as its last character is cut off whatever it is. "/play/" gives
// the bare "/play", so "/play/x" and "/play" count as under it and "/player" does not. An empty
// prefix matches every path.
bool Router::owns(std::string_view prefix) const {
  const std::string_view bare = prefix.substr(0, prefix.size() - (prefix.empty() ? 0 : 1));
  auto under = [&](std::string_view path) {
    return path.substr(0, prefix.size()) == prefix || path == bare;
  };
  for (const auto& [path, handler] : routes_)
    if (under(path)) return true;
  return under(newsPath_) || under(newsPathOther_) || under(reviewPath_);
}

ops::Histogram& Router::latency(std::string_view path) const {
  auto it = latency_.find(std::string(path));
  return it == latency_.end() ? *otherLatency_ : *it->second;
}

namespace {

constexpr const char* kReviewPage =
    "<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\">"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
    "<title>迷路 / Maze</title></head>"
    "<body style=\"font-family: sans-serif; text-align: center; padding: 3em 1em;\">"
    "<h1>迷路 / Maze</h1>"
    "<p>遊んでくれてありがとう！<br>レビューはお使いのアプリストアから書けます。</p>"
    "<p>Thanks for playing!<br>You can write a review in your device's app store.</p>"
    "</body></html>\n";

}  // namespace

void Router::handle(std::string_view method, std::string_view target, std::string_view body,
                    const std::string& clientAddress, AnswerDone done) const {
  std::string_view path = target.substr(0, target.find('?'));
  // The histogram is looked up now and not in the callback, since `path` views the caller's
  // target, which may be gone by the time of the answer. The time is taken before done() runs, so
  // writing the reply is not counted.
  route(
      method, path, body, clientAddress,
      [&h = latency(path), start = std::chrono::steady_clock::now(),
       done = std::move(done)](Answer a) {
        h.observe(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        done(std::move(a));
      });
}

void Router::route(std::string_view method, std::string_view path, std::string_view body,
                   const std::string& clientAddress, AnswerDone done) const {
  if (path == reviewPath_) {
    if (method != "GET") {
      Answer a = refusal(405, service::msg::kMethod);
      a.allow = "GET";
      return done(std::move(a));
    }
    Answer a;
    a.body = kReviewPage;
    a.contentType = "text/html; charset=UTF-8";
    return done(std::move(a));
  }
  // Comes before the form is decoded: a POST for the news is answered whatever its body holds.
  if (path == newsPath_ || path == newsPathOther_) {
    if (method != "GET" && method != "POST") {
      Answer a = refusal(405, service::msg::kMethod);
      a.allow = "GET, POST";
      return done(std::move(a));
    }
    return service_.news(
        [done = std::move(done)](std::shared_ptr<const service::NewsSnapshot> snap) {
          if (!snap) return done(refusal(500, service::msg::kServer));
          Answer a;
          // Shares ownership of the whole snapshot while pointing at its document, so the text is
          // not copied and lives until the last answer using it is released.
          a.sharedBody = std::shared_ptr<const std::string>(snap, &snap->document);
          done(std::move(a));
        });
  }
  auto it = routes_.find(std::string(path));
  // Tested before the method, so a GET for an unknown path gets 404 and not 405.
  if (it == routes_.end()) return done(refusal(404, service::msg::kNotFound));
  if (method != "POST") {
    Answer a = refusal(405, service::msg::kMethod);
    a.allow = "POST";
    return done(std::move(a));
  }
  Form form;
  // Only the envelope tells of this failure: the status stays 200, unlike the 404 and 405 above.
  if (!decodeForm(body, form)) return done(refusal(200, service::msg::kBadRequest));
  // A connection whose peer could not be read still counts against the address quotas.
  static const std::string kUnknownAddress = "unknown";
  // `form` is a local and `clientAddress` the caller's, so a handler that answers later must take
  // what it needs from them before it returns.
  it->second(form, clientAddress.empty() ? kUnknownAddress : clientAddress,
             [done = std::move(done)](Reply r) {
               Answer a;
               // Carried over by hand, as the listener takes an answer without it for the end of
               // the client's refusal streak.
               a.overQuota = r.overQuota;
               if (r.body)
                 a.sharedBody = std::move(r.body);
               else
                 a.body = renderReply(r);
               done(std::move(a));
             });
}

}  // namespace maze::http
