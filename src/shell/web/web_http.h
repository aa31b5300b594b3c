#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>

#include "platform/http.h"

namespace web {

// platform::Http over the browser's fetch: POST with a form body, credentials left out (the
// service takes its IDs in the form), the reply read piece by piece and cut off beyond
// `maxBody`, the whole transfer ended after `deadlineMs` (an AbortController), as the desktop
// ends it. cancel() aborts the fetch and its `done` never runs. The service must allow the page's
// origin (CORS) unless it serves the page itself.
//
// Wiring: construct any time; nothing needs a user gesture.
class WebHttp : public platform::Http {
 public:
  static constexpr int kDeadlineMs = 30000;
  // Tests shorten the deadline and the body limit.
  explicit WebHttp(int deadlineMs = kDeadlineMs, std::size_t maxBody = platform::kMaxReplyBytes);
  ~WebHttp() override;
  WebHttp(const WebHttp&) = delete;
  WebHttp& operator=(const WebHttp&) = delete;

  RequestId post(const std::string& url, const std::string& body,
                 std::function<void(const platform::HttpResult&)> done) override;
  void cancel(RequestId id) override;
  // Transfers started and not yet ended or cancelled.
  std::size_t inFlight() const { return pending_.size(); }

  // Called from the browser's side.
  void onDone(RequestId id, platform::HttpResult result);

 private:
  int deadlineMs_;
  std::size_t maxBody_;
  RequestId lastId_ = 0;
  std::map<RequestId, std::function<void(const platform::HttpResult&)>> pending_;
};

}  // namespace web
