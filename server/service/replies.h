// Writing replies ahead: the bare "true" and the refusals repeat a few texts, so each is
// written once and its bytes are sent again.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "service/reply.h"

namespace maze::service {

class Replies {
 public:
  explicit Replies(ReplyRenderer render);
  Replies(const Replies&) = delete;
  Replies& operator=(const Replies&) = delete;

  std::string render(const Reply& r) const { return render_(r); }
  // The bare "true" reply, written; null when there is no renderer.
  const std::shared_ptr<const std::string>& okBody() const { return okBody_; }
  // A refusal with `message`, its body written when there is a renderer. `message` is one of
  // the refusal literals: its address names it.
  Reply refusal(const char* message) const;

 private:
  ReplyRenderer render_;
  std::shared_ptr<const std::string> okBody_;
  // Tells these pre-rendered refusals from those of another service.
  const std::uint64_t serial_ = nextSerial();
  static std::uint64_t nextSerial() {
    static std::atomic<std::uint64_t> serial{0};
    return ++serial;
  }
};

}  // namespace maze::service
