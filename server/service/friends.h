// Friend links: ask, ask back, approve, refuse, cancel, remove; and the friend list.
#pragma once

#include "service/clock.h"
#include "service/config.h"
#include "service/dispatch.h"
#include "service/list_cache.h"
#include "service/quota.h"
#include "service/reply.h"
#include "service/secret_cache.h"
#include "store/store.h"

namespace maze::service {

class FriendHandlers {
 public:
  FriendHandlers(store::Store& store, const Clock& clock, const Config& config, Quotas& quotas,
                 Dispatcher& work, SecretCache& secrets, ListCache& lists)
      : store_(store),
        clock_(clock),
        config_(config),
        quotas_(quotas),
        work_(work),
        secrets_(secrets),
        lists_(lists) {}

  // The friend list answers from memory when it can (Dispatcher::answerFromMemory); the rest
  // from a database thread.
  void friendList(const Form& f, ReplyDone done);
  void friendGetName(const Form& f, ReplyDone done);
  void friendAdd(const Form& f, ReplyDone done);
  void friendApprove(const Form& f, ReplyDone done);
  void friendDelete(const Form& f, ReplyDone done);

  // On the calling thread, store calls included.
  Reply friendList(const Form& f);
  Reply friendGetName(const Form& f);
  Reply friendAdd(const Form& f);
  Reply friendApprove(const Form& f);
  Reply friendDelete(const Form& f);

 private:
  store::Store& store_;
  const Clock& clock_;
  const Config& config_;
  Quotas& quotas_;
  Dispatcher& work_;
  SecretCache& secrets_;
  ListCache& lists_;
};

}  // namespace maze::service
