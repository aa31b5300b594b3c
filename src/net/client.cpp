/*
 * Posts requests and sorts each raw HTTP result into a Completion before the caller's handler sees
 * it.
 */
#include "net/client.h"

#include <string>
#include <utility>

namespace net {

Completion complete(const platform::HttpResult& result) {
  Completion c;
  // The defaults already say transportFailure with an empty reply.
  if (!result.ok) return c;
  auto reply = parseServerReply(result.body);
  if (!reply) {
    c.outcome = Outcome::malformed;
    return c;
  }
  switch (reply->outcome()) {
    case ReplyResult::success:
      c.outcome = Outcome::success;
      break;
    case ReplyResult::refusal:
      c.outcome = Outcome::refusal;
      break;
    case ReplyResult::neither:
      c.outcome = Outcome::neither;
      break;
  }
  // Moved only after outcome() has read it.
  c.reply = std::move(*reply);
  return c;
}

void send(platform::Http& http, std::string_view baseURL, const Request& request,
          std::function<void(const Completion&)> done) {
  // The handler is moved into the callback, which owns it until the reply arrives.
  http.post(request.url(baseURL), request.body(),
            [done = std::move(done)](const platform::HttpResult& r) { done(complete(r)); });
}

}  // namespace net
