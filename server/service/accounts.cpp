// Registration and names.
#include "service/accounts.h"

#include "rules/endpoints.h"
#include "service/crypto.h"
#include "service/lookup.h"
#include "service/messages.h"
#include "service/names.h"

namespace maze::service {
namespace {

constexpr std::size_t kSecretBytes = 16;  // 128 bits
constexpr std::int64_t kHourMs = 60 * 60 * 1000;

// The refusal says why: a player cannot see an invisible character in the name typed.
const char* nameRefusal(NameFault fault) {
  return fault == NameFault::characters ? msg::kBadNameCharacters : msg::kBadName;
}

}  // namespace

Reply AccountHandlers::regist(const Form& f, const std::string& clientAddress) {
  NameCheck checked = checkName(f.get(rules::field::kName));
  if (checked.fault != NameFault::none) return Reply::failure(nameRefusal(checked.fault));
  Reply refused;
  if (!withinRegistrations(clientAddress, refused)) return refused;
  return createAccount(checked.name);
}

bool AccountHandlers::withinRegistrations(const std::string& clientAddress, Reply& refused) {
  return clientAddress.empty() ||
         quotas_.within("registrations", quotaAddress(clientAddress), kHourMs,
                        config_.registrationsPerHour, msg::kTooManyRegistrations, refused);
}

Reply AccountHandlers::createAccount(const std::string& name) {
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
    if (e != store::Err::none)
      return Reply::failure(e == store::Err::busy ? msg::kBusy : msg::kServer);
    Reply r;
    r.ok = true;
    r.data = {{rules::field::kUserId, userId}, {rules::field::kSecretId, secretId}};
    return r;
  }
  return Reply::failure(msg::kServer);
}

Reply AccountHandlers::changeName(const Form& f) {
  store::Account a;
  Reply r;
  if (!authenticate(store_, f.get(rules::field::kSecretId), a, r)) return r;
  NameCheck checked = checkName(f.get(rules::field::kName));
  if (checked.fault != NameFault::none) return Reply::failure(nameRefusal(checked.fault));
  const std::string& name = checked.name;
  if (store::Err e = store_.setName(a.id, name); e != store::Err::none)
    return Reply::failure(e == store::Err::busy ? msg::kBusy : msg::kServer);
  lists_.namesChanged();
  r.ok = true;
  r.data = {{rules::field::kName, name}};
  return r;
}

Reply AccountHandlers::getName(const Form& f) {
  store::Account a;
  Reply r;
  if (!authenticate(store_, f.get(rules::field::kSecretId), a, r)) return r;
  r.ok = true;
  r.data = {{rules::field::kName, a.name}};
  return r;
}

void AccountHandlers::regist(const Form& f, const std::string& clientAddress, ReplyDone done) {
  // A name the service refuses is refused here, on the I/O thread, without a database turn.
  NameCheck checked = checkName(f.get(rules::field::kName));
  if (checked.fault != NameFault::none) return done(Reply::failure(nameRefusal(checked.fault)));
  // The address's quota is judged here too: a flood of refused registrations costs no hand-off
  // to a database thread and back.
  Reply refused;
  if (!withinRegistrations(clientAddress, refused)) return done(std::move(refused));
  work_.onDb(
      work_.writePool(), [this, name = std::move(checked.name)] { return createAccount(name); },
      std::move(done));
}

void AccountHandlers::getName(const Form& f, ReplyDone done) {
  work_.onDb(
      work_.readPool(), [this, f] { return getName(f); }, std::move(done));
}

void AccountHandlers::changeName(const Form& f, ReplyDone done) {
  if (const NameFault fault = checkName(f.get(rules::field::kName)).fault; fault != NameFault::none)
    return done(Reply::failure(nameRefusal(fault)));
  work_.onDb(
      work_.writePool(), [this, f] { return changeName(f); }, std::move(done));
}

}  // namespace maze::service
