#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "net/reply.h"
#include "net/requests.h"
#include "platform/http.h"

// Sending a request and turning what comes back into one of the five ways a request can end.
namespace net {

enum class Outcome {
  transportFailure,  // no reply: the onError step
  malformed,         // a body that is not one well-formed XML document: neither step
  success,           // `result` "true"
  refusal,           // `result` "false"
  neither,           // any other `result`: neither step
};

struct Completion {
  Outcome outcome = Outcome::transportFailure;
  ServerReply reply;  // the envelope for success, refusal and neither; empty otherwise
};

Completion complete(const platform::HttpResult& result);

// POSTs the request to baseURL + its path; `done` runs once, later, with the completion.
// Whatever the completion needs from the time of sending (the name sent, the dialog's scene
// number, the continuation) belongs in `done`'s captures, so overlapping requests never share
// it. The news document carries no envelope: post it directly and use parseNewsDocument.
void send(platform::Http& http, std::string_view baseURL, const Request& request,
          std::function<void(const Completion&)> done);

// Tells the reply to the latest of overlapping requests from those it superseded (a day-start
// friend list still out when the friend list screen fetches its own).
class LatestRequest {
 public:
  using Ticket = std::uint64_t;
  // Called when a request is sent; every earlier ticket stops being the latest.
  Ticket start() { return ++latest_; }
  bool isLatest(Ticket ticket) const { return ticket == latest_; }

 private:
  Ticket latest_ = 0;
};

}  // namespace net
