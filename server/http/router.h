// Maps a request (method, target, body) to the service and writes the reply. Knows nothing of
// sockets, so it is tested without a network.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ops/metrics.h"
#include "service/service.h"

namespace maze::http {

struct Answer {
  unsigned status = 200;
  std::string body;
  // Sent instead of `body` when set: a reply kept by a cache goes out without a copy.
  std::shared_ptr<const std::string> sharedBody;
  std::string allow;                                    // for 405
  std::string contentType = "text/xml; charset=UTF-8";  // none when empty
  // Further header fields (the served files' caching and policy).
  std::vector<std::pair<std::string, std::string>> headers;
  // An answer to HEAD: the header fields of the body (its length among them) without it.
  bool headOnly = false;
  // A quota's refusal: the listener slows a connection that keeps getting them.
  bool overQuota = false;
};

// An answer with the envelope for a refusal at the HTTP level (404, 405, 413, 400).
Answer refusal(unsigned status, const char* message);

// What a listener hands each request to.
class Handler {
 public:
  virtual ~Handler() = default;
  // Calls `done` with the answer, at once or later on another thread. Reads nothing of its
  // arguments afterwards.
  using AnswerDone = std::function<void(Answer)>;
  virtual void handle(std::string_view method, std::string_view target, std::string_view body,
                      const std::string& clientAddress, AnswerDone done) const = 0;
};

class Router final : public Handler {
 public:
  explicit Router(service::Service& service);

  // Calls `done` with the answer, at once when memory answers, or later: once the database
  // work is done (on a database thread), a play has committed (on the store's writer thread)
  // or a password's keys are derived (on the derivation pool). Reads nothing of its arguments
  // afterwards.
  // Counts each request and its time to the answer by path (unknown paths as one).
  void handle(std::string_view method, std::string_view target, std::string_view body,
              const std::string& clientAddress, AnswerDone done) const override;

  // Whether a path of the service's own lies under `prefix` ("/play/"), so that files served
  // there would hide it.
  bool owns(std::string_view prefix) const;

 private:
  void route(std::string_view method, std::string_view path, std::string_view body,
             const std::string& clientAddress, AnswerDone done) const;
  ops::Histogram& latency(std::string_view path) const;

  using Handler =
      std::function<void(const service::Form&, const std::string&, service::Service::ReplyDone)>;
  service::Service& service_;
  std::unordered_map<std::string, Handler> routes_;
  // The news document under both names the game's builds ask for ("jp.xml", "jp_iOS.xml").
  std::string newsPath_;
  std::string newsPathOther_;
  // The review page the game opens and its share messages link to.
  std::string reviewPath_;
  // Per known path, and one for all others, so that clients cannot mint series.
  std::unordered_map<std::string, ops::Histogram*> latency_;
  ops::Histogram* otherLatency_;
};

}  // namespace maze::http
