// Reading the accounts a request names, with the refusal to answer when that fails.
#pragma once

#include <string_view>

#include "service/reply.h"
#include "store/store.h"

namespace maze::service {

// A secret ID is 32 lowercase hex digits; anything else cannot match and is not looked up.
bool wellFormedSecret(std::string_view secretId);
// False, with `reply` set, for a secret ID that cannot name any account.
bool secretShapeOk(std::string_view secretId, Reply& reply);
// A lookup's answer: found, or the refusal `notFound`, or a fault of the store.
bool found(store::Err e, const char* notFound, Reply& reply);
// Resolves `secret_id` to its whole account; on failure `reply` holds the answer to send.
bool authenticate(store::Store& store, std::string_view secretId, store::Account& account,
                  Reply& reply);
// The player `userId` names, who must not be `self`.
bool otherPlayer(store::Store& store, std::string_view userId, const store::Account& self,
                 store::Account& other, Reply& reply);

}  // namespace maze::service
