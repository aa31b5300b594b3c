// The game's online service, independent of HTTP: each operation takes the decoded form of a
// request and answers a Reply that the HTTP layer writes as the XML envelope. The service only
// composes its pieces: where work runs (Dispatcher), the quotas, the secrets seen, the list
// cache, and the handlers of each concern.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "service/accounts.h"
#include "service/clock.h"
#include "service/config.h"
#include "service/dispatch.h"
#include "service/friends.h"
#include "service/housekeeper.h"
#include "service/list_cache.h"
#include "service/names.h"
#include "service/news.h"
#include "service/quota.h"
#include "service/rankings.h"
#include "service/replies.h"
#include "service/reply.h"
#include "service/secret_cache.h"
#include "service/transfers.h"
#include "service/work_pool.h"
#include "store/store.h"

namespace maze::service {

class Service {
 public:
  Service(store::Store& store, const Clock& clock, const Zone& zone, Config config,
          NewsRenderer renderNews, ReplyRenderer renderReply);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  const Config& config() const { return config_; }

  using ReplyDone = service::ReplyDone;
  using NewsDone = service::NewsDone;

  // The forms the HTTP layer calls, each answering through `done`: at once, on the calling
  // (I/O) thread, when memory answers (a refusal of the request's shape, a cached list, the
  // news), otherwise later on a database thread, never waiting on the database here. `busy`
  // at once when the database threads' queue is full.
  void regist(const Form& f, const std::string& clientAddress, ReplyDone done) {
    accounts_.regist(f, clientAddress, std::move(done));
  }
  void getName(const Form& f, ReplyDone done) { accounts_.getName(f, std::move(done)); }
  void changeName(const Form& f, ReplyDone done) { accounts_.changeName(f, std::move(done)); }
  void friendList(const Form& f, ReplyDone done) { friends_.friendList(f, std::move(done)); }
  void friendGetName(const Form& f, ReplyDone done) { friends_.friendGetName(f, std::move(done)); }
  void friendAdd(const Form& f, ReplyDone done) { friends_.friendAdd(f, std::move(done)); }
  void friendApprove(const Form& f, ReplyDone done) { friends_.friendApprove(f, std::move(done)); }
  void friendDelete(const Form& f, ReplyDone done) { friends_.friendDelete(f, std::move(done)); }
  void badge(const Form& f, ReplyDone done) { news_.badge(f, std::move(done)); }
  void notificationRegister(const Form& f, ReplyDone done) {
    news_.notificationRegister(f, std::move(done));
  }
  void notificationChange(const Form& f, ReplyDone done) {
    news_.notificationChange(f, std::move(done));
  }
  void rankingList(const Form& f, RankScope scope, store::PeriodKind kind, ReplyDone done) {
    rankings_.rankingList(f, scope, kind, std::move(done));
  }
  void rankingSelf(const Form& f, ReplyDone done) { rankings_.rankingSelf(f, std::move(done)); }
  void news(NewsDone done) { news_.news(std::move(done)); }

  // The plain forms below do their work on the calling thread, store calls included (for the
  // database threads, tools and tests).

  // `clientAddress` keys the per-address quotas; callers inside the process that have none
  // pass an empty one, and that quota does not apply.
  Reply regist(const Form& f, const std::string& clientAddress = {}) {
    return accounts_.regist(f, clientAddress);
  }
  Reply getName(const Form& f) { return accounts_.getName(f); }
  Reply changeName(const Form& f) { return accounts_.changeName(f); }
  // Both derive keys from the password on the pool (`done` then runs there), or refuse at once
  // as busy when it is full. The plain forms wait for the answer.
  void oneTimePass(const Form& f, ReplyDone done) { transfers_.oneTimePass(f, std::move(done)); }
  Reply oneTimePass(const Form& f) { return transfers_.oneTimePass(f); }
  void redeem(const Form& f, const std::string& clientAddress, ReplyDone done) {
    transfers_.redeem(f, clientAddress, std::move(done));
  }
  Reply redeem(const Form& f, const std::string& clientAddress) {
    return transfers_.redeem(f, clientAddress);
  }

  Reply friendList(const Form& f) { return friends_.friendList(f); }
  Reply friendGetName(const Form& f) { return friends_.friendGetName(f); }
  Reply friendAdd(const Form& f) { return friends_.friendAdd(f); }
  Reply friendApprove(const Form& f) { return friends_.friendApprove(f); }
  Reply friendDelete(const Form& f) { return friends_.friendDelete(f); }

  Reply badge(const Form& f) { return news_.badge(f); }
  Reply notificationRegister(const Form& f) { return news_.notificationRegister(f); }
  Reply notificationChange(const Form& f) { return news_.notificationChange(f); }

  // Score submission answers once the play has committed; `done` may run on the store's
  // writer thread. The plain form waits for it.
  void rankingRegist(const Form& f, ReplyDone done) { rankings_.rankingRegist(f, std::move(done)); }
  Reply rankingRegist(const Form& f) { return rankings_.rankingRegist(f); }
  Reply rankingList(const Form& f, RankScope scope, store::PeriodKind kind) {
    return rankings_.rankingList(f, scope, kind);
  }
  Reply rankingSelf(const Form& f) { return rankings_.rankingSelf(f); }

  // Null only when the store fails and nothing was read before.
  std::shared_ptr<const NewsSnapshot> news() { return news_.news(); }

  // Deletes expired transfers and quota counts, batch after batch; the service's own thread
  // calls it every `purgeEveryMs`.
  void purgeNow() { housekeeper_.purgeNow(); }
  // Finishes the database work and derivations already accepted (their replies included) and
  // refuses new ones. For shutting down before whatever the replies go to disappears.
  void stopWork();
  // Writes the quotas' hits and learns the other processes' counts (QuotaBook::flush); runs on
  // a thread of its own from startQuotaFlush, every `quotaFlushMs`, and at stopWork.
  store::Err flushQuotas(bool announce = false) { return quotas_.flush(announce); }
  void startQuotaFlush() { quotas_.startFlush(config_.quotaFlushMs); }
  // The pools, for tests that fill them.
  WorkPool& kdfPool() { return work_.kdfPool(); }
  WorkPool& readPool() { return work_.readPool(); }
  WorkPool& writePool() { return work_.writePool(); }

  // Period key of a moment for a period kind, in the configured zone.
  std::int64_t periodKey(store::PeriodKind kind, std::int64_t unixMs) const {
    return service::periodKey(zone_, kind, unixMs);
  }
  // "YYYY-MM-DD hh:mm" in the configured zone.
  std::string localMinute(std::int64_t unixMs) const { return service::localMinute(zone_, unixMs); }

 private:
  // In the order they are built: each piece holds only those before it.
  const Zone& zone_;
  const Config config_;
  Replies replies_;
  Dispatcher work_;
  Quotas quotas_;
  SecretCache secrets_;
  ListCache lists_;
  AccountHandlers accounts_;
  TransferHandlers transfers_;
  FriendHandlers friends_;
  RankingHandlers rankings_;
  NewsHandlers news_;
  Housekeeper housekeeper_;
};

}  // namespace maze::service
