// Moving an account to another device.
#include "service/transfers.h"

#include <algorithm>
#include <future>
#include <vector>

#include "ops/metrics.h"
#include "rules/endpoints.h"
#include "service/crypto.h"
#include "service/lookup.h"
#include "service/messages.h"
#include "service/text.h"

namespace maze::service {
namespace {

constexpr std::size_t kSecretBytes = 16;  // 128 bits
constexpr std::size_t kSaltBytes = 16;
// One-time passwords are twelve digits without a leading zero (9 * 10^11 of them). A password's
// bucket keeps 20 of its ~40 bits in the row, so a redemption derives keys for the few live
// transfers of one bucket instead of for all of them, and mostly for none; a stolen row still
// needs a slow search through the ~860,000 passwords of its bucket, with its own salt.
constexpr int kPassDigits = 12;
constexpr std::uint64_t kPassFloor = 100000000000;  // 10^11
constexpr int kBucketMask = 0xFFFFF;
// Derivations per request, bounding its cost. A bucket holding more is skipped at issue, so a
// redemption never needs more.
constexpr std::size_t kMaxCandidates = 32;
constexpr std::int64_t kHourMs = 60 * 60 * 1000;

// The password both names the transfer (tag) and unlocks the secret ID it carries (key), so the
// stored row gives neither the password nor the secret ID without a slow search.
struct TransferKeys {
  store::Hash tag{};
  std::vector<unsigned char> key;  // kSecretBytes
};

TransferKeys transferKeys(std::string_view pass, const std::vector<unsigned char>& salt,
                          int iterations) {
  std::string_view saltText(reinterpret_cast<const char*>(salt.data()), salt.size());
  auto dk = pbkdf2(pass, saltText, iterations, 32 + kSecretBytes);
  TransferKeys k;
  std::copy(dk.begin(), dk.begin() + 32, k.tag.begin());
  k.key.assign(dk.begin() + 32, dk.end());
  return k;
}

bool opens(const store::Transfer& t, std::string_view pass, int iterations) {
  TransferKeys k = transferKeys(pass, t.salt, iterations);
  return sameBytes(k.tag.data(), t.tag.data(), k.tag.size());
}

bool isPass(std::string_view s) {
  if (s.size() != kPassDigits || s[0] == '0') return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

int transferBucket(std::string_view pass) {
  store::Hash h = sha256(std::string("maze-server transfer bucket ").append(pass));
  return ((h[0] << 16) | (h[1] << 8) | h[2]) & kBucketMask;
}

void TransferHandlers::oneTimePass(const Form& f, ReplyDone done) {
  // A secret already seen is judged here, quota and all: a flood of refused requests reads
  // nothing and costs no hand-off to a database thread and back.
  store::Account a;
  if (secrets_.known(f.get(rules::field::kId), a))
    return oneTimePassFor(std::move(a), f.get(rules::field::kId), std::move(done));
  work_.onDbAsync(
      work_.writePool(), [this, f](ReplyDone answer) { oneTimePassNow(f, std::move(answer)); },
      std::move(done));
}

void TransferHandlers::oneTimePassNow(const Form& f, ReplyDone done) {
  store::Account a;
  Reply r;
  if (!secrets_.resolve(f.get(rules::field::kId), a, r)) return done(std::move(r));
  oneTimePassFor(std::move(a), f.get(rules::field::kId), std::move(done));
}

void TransferHandlers::oneTimePassFor(store::Account a, std::string_view id, ReplyDone done) {
  std::string secretId(id);
  Reply r;
  if (!quotas_.within("passwords", std::to_string(a.id), kHourMs, config_.passwordsPerHour,
                      msg::kTooManyPasswords, r))
    return done(std::move(r));
  auto job = [this, a = std::move(a), secretId = std::move(secretId), done]() mutable {
    done(issuePassword(a, secretId));
  };
  if (!work_.kdfPool().trySubmit(std::move(job))) {
    ops::countQuotaRefusal("kdf_busy");
    done(Reply::failure(msg::kBusy));
  }
}

Reply TransferHandlers::issuePassword(const store::Account& a, std::string_view secretId) {
  std::vector<unsigned char> secret;
  fromHex(secretId, secret);  // checked by authenticate
  std::vector<store::Transfer> candidates;
  // The open transfers bound the odds of a guess (each opens one password): past the cap,
  // wait for some to be used or to expire.
  if (config_.maxOpenTransfers > 0) {
    std::int64_t open = 0;
    // The account's own transfer is replaced, so it does not count.
    if (store_.openTransfers(clock_.nowMs(), a.id, open) != store::Err::none)
      return Reply::failure(msg::kServer);
    if (open >= config_.maxOpenTransfers) {
      ops::countQuotaRefusal("open_transfers");
      return Reply::failure(msg::kBusy);
    }
  }
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::uint64_t n;
    store::Transfer t;
    t.account = a.id;
    t.salt.resize(kSaltBytes);
    if (!randomBelow(9 * kPassFloor, n) || !randomBytes(t.salt.data(), t.salt.size()))
      return Reply::failure(msg::kServer);
    std::string pass = std::to_string(kPassFloor + n);
    t.bucket = transferBucket(pass);
    const std::int64_t now = clock_.nowMs();
    if (store_.transferCandidates(t.bucket, now, candidates) != store::Err::none)
      return Reply::failure(msg::kServer);
    // A password must open one transfer only: draw again when it would open another account's
    // (the account's own is replaced), or when the bucket is too full to search.
    if (candidates.size() >= kMaxCandidates) continue;
    bool taken = false;
    for (const auto& c : candidates)
      taken = taken || (c.account != a.id && opens(c, pass, config_.transferKdfIterations));
    if (taken) continue;
    TransferKeys k = transferKeys(pass, t.salt, config_.transferKdfIterations);
    t.tag = k.tag;
    t.sealed.resize(kSecretBytes);
    for (std::size_t i = 0; i < kSecretBytes; ++i) t.sealed[i] = secret[i] ^ k.key[i];
    if (store_.putTransfer(t, now + config_.transferValidMs, now) != store::Err::none)
      return Reply::failure(msg::kServer);
    Reply r;
    r.ok = true;
    r.data = {{rules::field::kPass, pass}};
    return r;
  }
  return Reply::failure(msg::kServer);
}

Reply TransferHandlers::oneTimePass(const Form& f) {
  std::promise<Reply> reply;
  auto answered = reply.get_future();
  oneTimePassNow(f, [&reply](Reply r) { reply.set_value(std::move(r)); });
  return answered.get();
}

void TransferHandlers::redeem(const Form& f, const std::string& clientAddress, ReplyDone done) {
  // Judged in memory on the calling thread; only the derivation and the lookup of its bucket's
  // transfers go to the password pool.
  redeemNow(f, clientAddress, std::move(done));
}

void TransferHandlers::redeemNow(const Form& f, const std::string& clientAddress, ReplyDone done) {
  // Every attempt counts, before any work: racing attempts cannot slip through together, and
  // a right password is rare next to the limit.
  Reply refused;
  if (!clientAddress.empty() &&
      !quotas_.within("redeem_tries", quotaAddress(clientAddress), 60 * 1000,
                      config_.redeemTriesPerMinute, msg::kTooManyTries, refused))
    return done(std::move(refused));
  std::string pass(f.get(rules::field::kPass));
  if (!isPass(pass)) return done(Reply::failure(msg::kBadPass));
  // No limit across all addresses: a flood of wrong guesses from many addresses would refuse
  // the owner's right one too. A guess is judged against one bucket's transfers only, so the
  // bucket is what is limited: an owner is refused only when its own bucket was guessed into
  // past the limit, and filling every bucket takes 2^20 times the limit a minute.
  if (!quotas_.within("redeem_bucket", std::to_string(transferBucket(pass)), 60 * 1000,
                      config_.redeemTriesPerBucketPerMinute, msg::kTooManyTries, refused))
    return done(std::move(refused));
  auto job = [this, pass = std::move(pass), done]() mutable { done(openTransfer(pass)); };
  if (!work_.kdfPool().trySubmit(std::move(job))) {
    ops::countQuotaRefusal("kdf_busy");
    done(Reply::failure(msg::kBusy));
  }
}

Reply TransferHandlers::openTransfer(std::string_view pass) {
  std::vector<store::Transfer> candidates;
  if (store_.transferCandidates(transferBucket(pass), clock_.nowMs(), candidates) !=
      store::Err::none)
    return Reply::failure(msg::kServer);
  if (candidates.size() > kMaxCandidates) candidates.resize(kMaxCandidates);
  std::vector<std::int64_t> matches;
  for (const auto& c : candidates)
    if (opens(c, pass, config_.transferKdfIterations)) matches.push_back(c.id);
  if (matches.empty()) return Reply::failure(msg::kBadPass);
  store::Transfer t;
  if (matches.size() > 1) {
    // Two issues raced to the same password: it cannot say which account it is for.
    for (std::int64_t id : matches) store_.takeTransfer(id, clock_.nowMs(), t);
    return Reply::failure(msg::kBadPass);
  }
  store::Err e = store_.takeTransfer(matches.front(), clock_.nowMs(), t);
  if (e == store::Err::notFound) return Reply::failure(msg::kBadPass);  // taken meanwhile
  if (e != store::Err::none || t.sealed.size() != kSecretBytes) return Reply::failure(msg::kServer);
  TransferKeys k = transferKeys(pass, t.salt, config_.transferKdfIterations);
  unsigned char secret[kSecretBytes];
  for (std::size_t i = 0; i < kSecretBytes; ++i) secret[i] = t.sealed[i] ^ k.key[i];
  std::string secretId = toHex(secret, sizeof secret);
  store::Account a;
  // The opened secret must still name the account the transfer was issued for.
  if (store_.accountBySecret(sha256(secretId), a) != store::Err::none || a.id != t.account)
    return Reply::failure(msg::kBadPass);
  Reply r;
  r.ok = true;
  r.data = {{rules::field::kUserId, a.userId},
            {rules::field::kSecretId, secretId},
            {rules::field::kName, a.name}};
  return r;
}

Reply TransferHandlers::redeem(const Form& f, const std::string& clientAddress) {
  std::promise<Reply> reply;
  auto answered = reply.get_future();
  redeemNow(f, clientAddress, [&reply](Reply r) { reply.set_value(std::move(r)); });
  return answered.get();
}

}  // namespace maze::service
