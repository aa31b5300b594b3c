#pragma once

#include <functional>
#include <string>

namespace platform {

struct HttpResult {
  bool ok = false;    // false: transport failure (no connection, time-out, no reply body)
  int status = 0;     // HTTP status when known
  std::string body;   // reply text when ok, whatever the status
  std::string error;  // transport error text when !ok
};

class Http {
 public:
  virtual ~Http() = default;
  // Sends `body` (application/x-www-form-urlencoded) to `url` by POST; `done` runs exactly once,
  // later, on the event thread.
  virtual void post(const std::string& url, const std::string& body,
                    std::function<void(const HttpResult&)> done) = 0;
};

}  // namespace platform
