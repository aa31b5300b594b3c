// Registration and names.
#pragma once

#include <string>

#include "service/clock.h"
#include "service/config.h"
#include "service/dispatch.h"
#include "service/list_cache.h"
#include "service/quota.h"
#include "service/reply.h"
#include "store/store.h"

namespace maze::service {

class AccountHandlers {
 public:
  AccountHandlers(store::Store& store, const Clock& clock, const Config& config, Quotas& quotas,
                  Dispatcher& work, ListCache& lists)
      : store_(store),
        clock_(clock),
        config_(config),
        quotas_(quotas),
        work_(work),
        lists_(lists) {}

  // Each answers through `done`: refusals of the request's shape and of the address's quota at
  // once, the rest from a database thread.
  void regist(const Form& f, const std::string& clientAddress, ReplyDone done);
  void getName(const Form& f, ReplyDone done);
  void changeName(const Form& f, ReplyDone done);

  // On the calling thread, store calls included. `clientAddress` keys the per-address quota;
  // empty, it does not apply.
  Reply regist(const Form& f, const std::string& clientAddress);
  Reply getName(const Form& f);
  Reply changeName(const Form& f);

 private:
  bool withinRegistrations(const std::string& clientAddress, Reply& refused);
  Reply createAccount(const std::string& name);

  store::Store& store_;
  const Clock& clock_;
  const Config& config_;
  Quotas& quotas_;
  Dispatcher& work_;
  ListCache& lists_;
};

}  // namespace maze::service
