// Friend links: ask, ask back, approve, refuse, cancel, remove.
#include "ops/metrics.h"
#include "rules/endpoints.h"
#include "service/messages.h"
#include "service/service.h"

namespace maze::service {

Reply Service::friendList(const Form& f) {
  store::Account a;
  Reply r;
  if (!authenticateIds(f.get(rules::field::kSecretId), a, r)) return r;
  r.body = friendLinks(a.id);
  if (!r.body) return Reply::failure(msg::kServer);
  r.ok = true;
  return r;
}

void Service::friendList(const Form& f, ReplyDone done) {
  store::Account a;
  if (knownSecret(f.get(rules::field::kSecretId), a)) {
    std::shared_ptr<const std::string> held;
    auto body =
        friendCachedFast(held, a.id, -1, 0, 0, [this, id = a.id] { return friendLinksBuild(id); });
    return answerFromMemory(
        std::move(body), std::move(held), [this, f] { return friendList(f); }, std::move(done));
  }
  onDb(
      readPool_, [this, f] { return friendList(f); }, std::move(done));
}

void Service::friendGetName(const Form& f, ReplyDone done) {
  onDb(
      readPool_, [this, f] { return friendGetName(f); }, std::move(done));
}

void Service::friendAdd(const Form& f, ReplyDone done) {
  onDb(
      writePool_, [this, f] { return friendAdd(f); }, std::move(done));
}

void Service::friendApprove(const Form& f, ReplyDone done) {
  onDb(
      writePool_, [this, f] { return friendApprove(f); }, std::move(done));
}

void Service::friendDelete(const Form& f, ReplyDone done) {
  onDb(
      writePool_, [this, f] { return friendDelete(f); }, std::move(done));
}

std::shared_ptr<const std::string> Service::friendLinks(std::int64_t account) {
  return friendCached(account, -1, 0, 0, friendLinksBuild(account));
}

Service::BuildList Service::friendLinksBuild(std::int64_t account) {
  return [this, account](bool) -> std::shared_ptr<const std::string> {
    std::vector<store::FriendLink> links;
    if (store_.friendLinks(account, links) != store::Err::none) return nullptr;
    Reply r;
    r.ok = true;
    r.rowName = rules::kFriendList.rowName;
    for (auto& l : links)
      r.rows.push_back({{"name", std::move(l.name)},
                        {"user_id", std::move(l.userId)},
                        {"status", std::to_string(l.status)}});
    return std::make_shared<const std::string>(renderReply_(r));
  };
}

Reply Service::friendGetName(const Form& f) {
  store::Account a, other;
  Reply r;
  if (!authenticate(f.get(rules::field::kSecretId), a, r)) return r;
  if (!otherPlayer(f.get(rules::field::kUserId), a, other, r)) return r;
  r.ok = true;
  r.data = {{"name", other.name}, {"user_id", other.userId}};
  return r;
}

Reply Service::friendAdd(const Form& f) {
  store::Account a, other;
  Reply r;
  // The quota first, from memory: a refused request reads nothing either.
  if (!authenticateIds(f.get(rules::field::kSecretId), a, r)) return r;
  if (!withinQuota("friend_requests", std::to_string(a.id), 24 * 60 * 60 * 1000,
                   config_.friendRequestsPerDay, msg::kTooManyFriendRequests, r))
    return r;
  if (!otherPlayer(f.get(rules::field::kUserId), a, other, r)) return r;
  store::FriendAskOutcome outcome;
  switch (store_.friendAsk(a.id, other.id, config_.maxFriendLinks, config_.maxPendingRequests,
                           clock_.nowMs(), outcome)) {
    case store::Err::none:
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
  friendsChanged(a.id, other.id);
  r.ok = true;
  r.data = {{"status", outcome == store::FriendAskOutcome::becameFriends ? "1" : "0"}};
  return r;
}

Reply Service::friendApprove(const Form& f) {
  store::Account a, other;
  Reply r;
  if (!authenticate(f.get(rules::field::kSecretId), a, r)) return r;
  if (!otherPlayer(f.get(rules::field::kUserId), a, other, r)) return r;
  switch (store_.friendApprove(a.id, other.id, config_.maxFriendLinks)) {
    case store::Err::none:
      friendsChanged(a.id, other.id);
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

Reply Service::friendDelete(const Form& f) {
  store::Account a, other;
  Reply r;
  if (!authenticate(f.get(rules::field::kSecretId), a, r)) return r;
  if (!otherPlayer(f.get(rules::field::kUserId), a, other, r)) return r;
  switch (store_.friendRemove(a.id, other.id)) {
    case store::Err::none:
      friendsChanged(a.id, other.id);
      r.ok = true;
      return r;
    case store::Err::notFound:
      return Reply::failure(msg::kNoLink);
    default:
      return Reply::failure(msg::kServer);
  }
}

}  // namespace maze::service
