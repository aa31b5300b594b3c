#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

struct HttpResult {
  bool ok = false;    // false: transport failure (no connection, time-out, no reply body)
  int status = 0;     // HTTP status when known
  std::string body;   // reply text when ok, whatever the status
  std::string error;  // transport error text when !ok
};

// The largest reply body taken from the service: many times the largest real reply (a news
// document of a few hundred items; a friend list of 250 rows is some 30 KB). A longer body is a
// transport failure in the platform and is refused by the core's readers as well.
inline constexpr std::size_t kMaxReplyBytes = 4u << 20;

class Http {
 public:
  using RequestId = std::uint64_t;

  virtual ~Http() = default;
  // Sends `body` (application/x-www-form-urlencoded) to `url` by POST; `done` runs exactly once,
  // later, on the event thread, unless the request is cancelled first. A platform ends a
  // transfer that has not finished within its own deadline, and one whose reply grows beyond
  // what any reply of the service holds, as a transport failure.
  virtual RequestId post(const std::string& url, const std::string& body,
                         std::function<void(const HttpResult&)> done) = 0;
  // Stops a request the game no longer waits for: the transfer is aborted and its `done` never
  // runs. An id that has already ended, or was never issued, is ignored.
  virtual void cancel(RequestId id) = 0;
};

}  // namespace platform
