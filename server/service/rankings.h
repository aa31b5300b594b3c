// Score submission and the world, friend and own-record lists.
#pragma once

#include "service/clock.h"
#include "service/config.h"
#include "service/dispatch.h"
#include "service/list_cache.h"
#include "service/quota.h"
#include "service/replies.h"
#include "service/reply.h"
#include "service/secret_cache.h"
#include "store/store.h"

namespace maze::service {

class RankingHandlers {
 public:
  RankingHandlers(store::Store& store, const Clock& clock, const Zone& zone, const Config& config,
                  const Replies& replies, Quotas& quotas, Dispatcher& work, SecretCache& secrets,
                  ListCache& lists)
      : store_(store),
        clock_(clock),
        zone_(zone),
        config_(config),
        replies_(replies),
        quotas_(quotas),
        work_(work),
        secrets_(secrets),
        lists_(lists) {}

  // A submission answers once the play has committed; `done` may run on the store's writer
  // thread. The plain form waits for it.
  void rankingRegist(const Form& f, ReplyDone done);
  Reply rankingRegist(const Form& f);
  // The lists answer from memory when they can (Dispatcher::answerFromMemory), else from a
  // database thread; the plain forms on the calling thread.
  void rankingList(const Form& f, RankScope scope, store::PeriodKind kind, ReplyDone done);
  void rankingSelf(const Form& f, ReplyDone done);
  Reply rankingList(const Form& f, RankScope scope, store::PeriodKind kind);
  Reply rankingSelf(const Form& f);

 private:
  store::Store& store_;
  const Clock& clock_;
  const Zone& zone_;
  const Config& config_;
  const Replies& replies_;
  Quotas& quotas_;
  Dispatcher& work_;
  SecretCache& secrets_;
  ListCache& lists_;
};

// The fastest time in milliseconds in which a play of `level` (0 to 3) can reach the exit.
std::int64_t fastestPlayMs(int level);

}  // namespace maze::service
