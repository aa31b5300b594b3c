// Registration, names and moving an account to another device.
#include <cstdio>

#include "service/crypto.h"
#include "service/messages.h"
#include "service/service.h"
#include "service/text.h"

namespace maze::service {
namespace {

constexpr std::string_view kTransferSalt = "maze-server transfer v1";
constexpr std::size_t kSecretBytes = 16;  // 128 bits
constexpr std::size_t kNonceBytes = 16;

// The password both names the transfer (tag) and unlocks the secret ID it carries (key), so the
// stored row gives neither the password nor the secret ID without a slow search.
struct TransferKeys {
  store::Hash tag{};
  std::vector<unsigned char> key;
};

TransferKeys transferKeys(std::string_view pass, int iterations) {
  auto dk = pbkdf2(pass, kTransferSalt, iterations, 64);
  TransferKeys k;
  std::copy(dk.begin(), dk.begin() + 32, k.tag.begin());
  k.key.assign(dk.begin() + 32, dk.end());
  return k;
}

std::vector<unsigned char> pad(const std::vector<unsigned char>& key, const unsigned char* nonce) {
  std::string in(key.begin(), key.end());
  in.append(reinterpret_cast<const char*>(nonce), kNonceBytes);
  store::Hash h = sha256(in);
  return {h.begin(), h.begin() + kSecretBytes};
}

bool isPass(std::string_view s) {
  if (s.size() != 8) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::string normaliseName(std::string_view raw) {
  std::string_view name = trim(raw);
  if (!validUtf8(name) || hasControl(name)) return {};
  std::size_t n = codePoints(name);
  if (n < 1 || n > 20) return {};
  return std::string(name);
}

Reply Service::regist(const Form& f) {
  std::string name = normaliseName(f.get("name"));
  if (name.empty()) return Reply::failure(msg::kBadName);
  for (int attempt = 0; attempt < 8; ++attempt) {
    unsigned char secret[kSecretBytes];
    std::uint64_t n;
    // Nine digits without a leading zero: short enough to type, and a billion-wide space.
    if (!randomBytes(secret, sizeof secret) || !randomBelow(900000000, n))
      return Reply::failure(msg::kServer);
    std::string userId = std::to_string(100000000 + n);
    std::string secretId = toHex(secret, sizeof secret);
    store::Account account;
    store::Err e = store_.createAccount(userId, sha256(secretId), name, clock_.nowMs(), account);
    if (e == store::Err::conflict) continue;  // the user ID was taken: draw again
    if (e != store::Err::none) return Reply::failure(msg::kServer);
    Reply r;
    r.ok = true;
    r.data = {{"user_id", userId}, {"secret_id", secretId}};
    return r;
  }
  return Reply::failure(msg::kServer);
}

Reply Service::getName(const Form& f) {
  store::Account a;
  Reply r;
  if (!authenticate(f.get("secret_id"), a, r)) return r;
  r.ok = true;
  r.data = {{"name", a.name}};
  return r;
}

Reply Service::changeName(const Form& f) {
  store::Account a;
  Reply r;
  if (!authenticate(f.get("secret_id"), a, r)) return r;
  std::string name = normaliseName(f.get("name"));
  if (name.empty()) return Reply::failure(msg::kBadName);
  if (store_.setName(a.id, name) != store::Err::none) return Reply::failure(msg::kServer);
  namesChanged();
  r.ok = true;
  r.data = {{"name", name}};
  return r;
}

Reply Service::oneTimePass(const Form& f) {
  std::string_view secretId = f.get("id");
  store::Account a;
  Reply r;
  if (!authenticate(secretId, a, r)) return r;
  std::vector<unsigned char> secret;
  fromHex(secretId, secret);  // checked by authenticate
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::uint64_t n;
    unsigned char nonce[kNonceBytes];
    if (!randomBelow(90000000, n) || !randomBytes(nonce, sizeof nonce))
      return Reply::failure(msg::kServer);
    std::string pass = std::to_string(10000000 + n);
    TransferKeys k = transferKeys(pass, config_.transferKdfIterations);
    std::vector<unsigned char> sealed(nonce, nonce + kNonceBytes);
    auto p = pad(k.key, nonce);
    for (std::size_t i = 0; i < kSecretBytes; ++i) sealed.push_back(secret[i] ^ p[i]);
    std::int64_t now = clock_.nowMs();
    store::Err e = store_.putTransfer(a.id, k.tag, sealed, now + config_.transferValidMs, now);
    if (e == store::Err::conflict) continue;  // another account's live password: draw again
    if (e != store::Err::none) return Reply::failure(msg::kServer);
    r.ok = true;
    r.data = {{"pass", pass}};
    return r;
  }
  return Reply::failure(msg::kServer);
}

Reply Service::redeem(const Form& f, const std::string& clientAddress) {
  std::int64_t now = clock_.nowMs();
  if (!redeemLimiter_.allowed(clientAddress, now)) return Reply::failure(msg::kTooManyTries);
  std::string_view pass = f.get("pass");
  if (!isPass(pass)) {
    redeemLimiter_.failed(clientAddress, now);
    return Reply::failure(msg::kBadPass);
  }
  TransferKeys k = transferKeys(pass, config_.transferKdfIterations);
  store::PendingTransfer t;
  store::Err e = store_.takeTransfer(k.tag, now, t);
  if (e == store::Err::notFound) {
    redeemLimiter_.failed(clientAddress, now);
    return Reply::failure(msg::kBadPass);
  }
  if (e != store::Err::none || t.sealed.size() != kNonceBytes + kSecretBytes)
    return Reply::failure(msg::kServer);
  auto p = pad(k.key, t.sealed.data());
  unsigned char secret[kSecretBytes];
  for (std::size_t i = 0; i < kSecretBytes; ++i) secret[i] = t.sealed[kNonceBytes + i] ^ p[i];
  std::string secretId = toHex(secret, sizeof secret);
  store::Account a;
  // The opened secret must still name the account the transfer was issued for.
  if (store_.accountBySecret(sha256(secretId), a) != store::Err::none || a.id != t.account)
    return Reply::failure(msg::kBadPass);
  Reply r;
  r.ok = true;
  r.data = {{"user_id", a.userId}, {"secret_id", secretId}, {"name", a.name}};
  return r;
}

}  // namespace maze::service
