// Friend links: ask, ask back, approve, refuse, cancel, remove.
#include "service/friends.h"

#include "ops/metrics.h"
#include "rules/endpoints.h"
#include "service/lookup.h"
#include "service/messages.h"

namespace maze::service {

// Answers the friend requests in two layers: the overloads taking a ReplyDone choose where the
// work runs, and those returning a Reply do it on the calling thread. Reads go to the read pool
// and changes to the write pool, but the friend list is first looked for in memory. A synchronous
// handler resolves the caller, then the other player where one is named, and returns the Reply
// filled in by whichever check fails. After a successful change both players' cached lists are
// outdated through ListCache::friendsChanged.
Reply FriendHandlers::friendList(const Form& f) {
  store::Account a;
  Reply r;
  if (!secrets_.resolve(f.get(rules::field::kSecretId), a, r)) return r;
  r.body = lists_.friendLinks(a.id);
  if (!r.body) return Reply::failure(msg::kServer);
  r.ok = true;
  return r;
}

void FriendHandlers::friendList(const Form& f, ReplyDone done) {
  store::Account a;
  // When the account cannot be had here, the whole request moves to the read pool, where the
  // synchronous overload resolves the secret again.
  if (secrets_.known(f.get(rules::field::kSecretId), a)) {
    std::shared_ptr<const std::string> held;
    // This has to come before the moves below, since it also fills `held`. A null body is passed
    // on as well, with the synchronous overload as the way to read the list.
    auto body = lists_.friendLinksFast(held, a.id);
    return work_.answerFromMemory(
        std::move(body), std::move(held), [this, f] { return friendList(f); }, std::move(done));
  }
  work_.onDb(
      work_.readPool(), [this, f] { return friendList(f); }, std::move(done));
}

void FriendHandlers::friendGetName(const Form& f, ReplyDone done) {
  // The job copies the form, as the caller's reference may be gone when it runs, but it captures
  // `this` as a pointer, so the handlers must outlive queued work.
  work_.onDb(
      work_.readPool(), [this, f] { return friendGetName(f); }, std::move(done));
}

void FriendHandlers::friendAdd(const Form& f, ReplyDone done) {
  work_.onDb(
      work_.writePool(), [this, f] { return friendAdd(f); }, std::move(done));
}

void FriendHandlers::friendApprove(const Form& f, ReplyDone done) {
  work_.onDb(
      work_.writePool(), [this, f] { return friendApprove(f); }, std::move(done));
}

void FriendHandlers::friendDelete(const Form& f, ReplyDone done) {
  work_.onDb(
      work_.writePool(), [this, f] { return friendDelete(f); }, std::move(done));
}

Reply FriendHandlers::friendGetName(const Form& f) {
  store::Account a, other;
  Reply r;
  if (!authenticate(store_, f.get(rules::field::kSecretId), a, r)) return r;
  if (!otherPlayer(store_, f.get(rules::field::kUserId), a, other, r)) return r;
  r.ok = true;
  r.data = {{rules::field::kName, other.name}, {rules::field::kUserId, other.userId}};
  return r;
}

Reply FriendHandlers::friendAdd(const Form& f) {
  store::Account a, other;
  Reply r;
  // The quota first, from memory: a refused request reads nothing either.
  if (!secrets_.resolve(f.get(rules::field::kSecretId), a, r)) return r;
  if (!quotas_.within("friend_requests", std::to_string(a.id), 24 * 60 * 60 * 1000,
                      config_.friendRequestsPerDay, msg::kTooManyFriendRequests, r))
    return r;
  if (!otherPlayer(store_, f.get(rules::field::kUserId), a, other, r)) return r;
  store::FriendAskOutcome outcome;
  switch (store_.friendAsk(a.id, other.id, config_.maxFriendLinks, config_.maxPendingRequests,
                           clock_.nowMs(), outcome)) {
    case store::Err::none:
      // Success alone leaves the switch, so the cached lists are touched only after the store has
      // taken the ask.
      break;
    case store::Err::conflict:
      return Reply::failure(msg::kAlreadyLinked);
    case store::Err::full:
      return Reply::failure(msg::kFriendsFull);
    case store::Err::limited:
      ops::countQuotaRefusal("pending_requests");
      return Reply::failure(msg::kRequestsFull);
    case store::Err::busy:
      return Reply::failure(msg::kBusy);
    default:
      return Reply::failure(msg::kServer);
  }
  // Called after the write, so a list read begun earlier carries the old generation and counts as
  // outdated once stored.
  lists_.friendsChanged(a.id, other.id);
  r.ok = true;
  r.data = {{rules::field::kStatus, outcome == store::FriendAskOutcome::becameFriends ? "1" : "0"}};
  return r;
}

Reply FriendHandlers::friendApprove(const Form& f) {
  store::Account a, other;
  Reply r;
  if (!authenticate(store_, f.get(rules::field::kSecretId), a, r)) return r;
  if (!otherPlayer(store_, f.get(rules::field::kUserId), a, other, r)) return r;
  // Approving is held to the same link limit as asking, so it too can end in kFriendsFull.
  switch (store_.friendApprove(a.id, other.id, config_.maxFriendLinks)) {
    case store::Err::none:
      lists_.friendsChanged(a.id, other.id);
      r.ok = true;
      return r;
    case store::Err::notFound:
      return Reply::failure(msg::kNoRequest);
    case store::Err::full:
      return Reply::failure(msg::kFriendsFull);
    default:
      return Reply::failure(msg::kServer);
  }
}

Reply FriendHandlers::friendDelete(const Form& f) {
  store::Account a, other;
  Reply r;
  if (!authenticate(store_, f.get(rules::field::kSecretId), a, r)) return r;
  if (!otherPlayer(store_, f.get(rules::field::kUserId), a, other, r)) return r;
  switch (store_.friendRemove(a.id, other.id)) {
    case store::Err::none:
      lists_.friendsChanged(a.id, other.id);
      r.ok = true;
      return r;
    case store::Err::notFound:
      return Reply::failure(msg::kNoLink);
    default:
      return Reply::failure(msg::kServer);
  }
}

}  // namespace maze::service
