/*
 * Turns the secret ID or user ID of a request into an account, or into the refusal to send back.
 * The shape is checked before the store is asked, and the store's errors go through one mapping.
 * On false, `reply` is already set and the caller can return it as it is.
 */
#include "service/lookup.h"

#include "service/crypto.h"
#include "service/messages.h"

namespace maze::service {

bool wellFormedSecret(std::string_view secretId) {
  bool wellFormed = secretId.size() == 32;
  for (char c : secretId)
    wellFormed = wellFormed && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
  return wellFormed;
}

bool secretShapeOk(std::string_view secretId, Reply& reply) {
  if (wellFormedSecret(secretId)) return true;
  reply = Reply::failure(msg::kBadSecret);
  return false;
}

bool found(store::Err e, const char* notFound, Reply& reply) {
  switch (e) {
    case store::Err::none:
      return true;
    case store::Err::notFound:
      reply = Reply::failure(notFound);
      return false;
    case store::Err::busy:
      reply = Reply::failure(msg::kBusy);
      return false;
    default:
      reply = Reply::failure(msg::kServer);
      return false;
  }
}

bool authenticate(store::Store& store, std::string_view secretId, store::Account& account,
                  Reply& reply) {
  if (!secretShapeOk(secretId, reply)) return false;
  // Accounts are looked up by the hash of the secret, and an unknown secret gets the same text as
  // a malformed one.
  return found(store.accountBySecret(sha256(secretId), account), msg::kBadSecret, reply);
}

bool otherPlayer(store::Store& store, std::string_view userId, const store::Account& self,
                 store::Account& other, Reply& reply) {
  if (userId.empty() || userId.size() > 32) {
    reply = Reply::failure(msg::kNoPlayer);
    return false;
  }
  if (!found(store.accountByUserId(userId, other), msg::kNoPlayer, reply)) return false;
  // Compared by account id, so only after the lookup has filled `other`.
  if (other.id == self.id) {
    reply = Reply::failure(msg::kSelf);
    return false;
  }
  return true;
}

}  // namespace maze::service
