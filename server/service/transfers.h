// Moving an account to another device: a one-time password issued on the old one, redeemed on
// the new one. Both derive keys from the password on the derivation pool.
#pragma once

#include <string>
#include <string_view>

#include "service/clock.h"
#include "service/config.h"
#include "service/dispatch.h"
#include "service/quota.h"
#include "service/reply.h"
#include "service/secret_cache.h"
#include "store/store.h"

namespace maze::service {

class TransferHandlers {
 public:
  TransferHandlers(store::Store& store, const Clock& clock, const Config& config, Quotas& quotas,
                   Dispatcher& work, SecretCache& secrets)
      : store_(store),
        clock_(clock),
        config_(config),
        quotas_(quotas),
        work_(work),
        secrets_(secrets) {}

  // `done` runs on the derivation pool, or at once with a refusal (busy when the pool is full).
  // The plain forms wait for the answer.
  void oneTimePass(const Form& f, ReplyDone done);
  Reply oneTimePass(const Form& f);
  void redeem(const Form& f, const std::string& clientAddress, ReplyDone done);
  Reply redeem(const Form& f, const std::string& clientAddress);

 private:
  // Checks and quotas of a password request, then the derivation on its pool.
  void oneTimePassNow(const Form& f, ReplyDone done);
  void oneTimePassFor(store::Account a, std::string_view secretId, ReplyDone done);
  void redeemNow(const Form& f, const std::string& clientAddress, ReplyDone done);
  Reply issuePassword(const store::Account& a, std::string_view secretId);
  Reply openTransfer(std::string_view pass);

  store::Store& store_;
  const Clock& clock_;
  const Config& config_;
  Quotas& quotas_;
  Dispatcher& work_;
  SecretCache& secrets_;
};

// The bucket that a one-time password's transfer is kept under (0 to 2^20 - 1).
int transferBucket(std::string_view pass);

}  // namespace maze::service
