// Maps a request (method, target, body) to the service and writes the reply. Knows nothing of
// sockets, so it is tested without a network.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "service/service.h"

namespace maze::http {

struct Answer {
  unsigned status = 200;
  std::string body;
  std::string allow;  // for 405
  std::string contentType = "text/xml; charset=UTF-8";
};

// An answer with the envelope for a refusal at the HTTP level (404, 405, 413, 400).
Answer refusal(unsigned status, const char* message);

class Router {
 public:
  explicit Router(service::Service& service);

  // Calls `done` with the answer, at once or, for a score submission, once its play has
  // committed (then on the store's writer thread), or for a one-time password once its keys
  // are derived (on the service's pool). Reads nothing of its arguments afterwards.
  using AnswerDone = std::function<void(Answer)>;
  void handle(std::string_view method, std::string_view target, std::string_view body,
              const std::string& clientAddress, AnswerDone done) const;

 private:
  using Handler =
      std::function<void(const service::Form&, const std::string&, service::Service::ReplyDone)>;
  service::Service& service_;
  std::unordered_map<std::string, Handler> routes_;
  // The news document under both names the game's builds ask for ("jp.xml", "jp_iOS.xml").
  std::string newsPath_;
  std::string newsPathOther_;
  // The review page the game opens and its share messages link to.
  std::string reviewPath_;
};

}  // namespace maze::http
