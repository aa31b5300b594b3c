#include "service/replies.h"

#include <utility>
#include <vector>

namespace maze::service {

Replies::Replies(ReplyRenderer render) : render_(std::move(render)) {
  if (render_) {
    Reply ok;
    ok.ok = true;
    okBody_ = std::make_shared<const std::string>(render_(ok));
  }
}

Reply Replies::refusal(const char* message) const {
  if (!render_) return Reply::failure(message);
  // Each thread renders each text once for this service and then sends those bytes. Keyed by
  // the service's serial, as a later service may take a freed one's address.
  struct Rendered {
    std::uint64_t service;
    const char* message;
    std::shared_ptr<const std::string> body;
  };
  thread_local std::vector<Rendered> rendered;
  Reply reply = Reply::failure(message);  // the text too, for callers in this process
  for (const Rendered& r : rendered)
    if (r.service == serial_ && r.message == message) {
      reply.body = r.body;
      return reply;
    }
  if (rendered.size() >= 64) rendered.clear();
  reply.body = std::make_shared<const std::string>(render_(reply));
  rendered.push_back({serial_, message, reply.body});
  return reply;
}

}  // namespace maze::service
