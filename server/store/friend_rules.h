// The friend-link rules, the same for every store. Each store runs them inside its own write
// transaction, having locked whatever its engine needs, through `links`:
//   int status(a, b)            the link a holds to b, -1 none, -2 on failure;
//   int64 count(a, waiting)     a's confirmed links and its own requests, or (waiting) the
//                               requests waiting for a; < 0 on failure;
//   Err set(a, b, status, now)  stores a's link to b;
//   Err confirm(a, b)           makes both ends of the pair's link confirmed (1);
//   int64 unlink(a, b)          removes both ends of the pair's link: the rows removed, < 0 on
//                               failure;
//   int giveWay(a, asker)       when `asker` has played, removes the oldest request waiting
//                               for a from an account that has never played: 1 done, 0 not
//                               (no such request, or `asker` has not played), -1 on failure.
// Link statuses as seen from their holder: 0 it asked, 1 friends, 2 the other asked.
#pragma once

#include <cstdint>

#include "store/store.h"

namespace maze::store {

// The decisions, over what the rows said.

// Whether `account` may approve, holding `status` towards the other player: only a request the
// other sent (2) can be approved.
constexpr Err approvable(int status) {
  return status == -2 ? Err::failed : status == 2 ? Err::none : Err::notFound;
}
// Whether a player holding `links` in its capped part (friends and its own requests) may hold
// one more.
constexpr Err roomFor(std::int64_t links, int maxLinks) {
  return links < 0 ? Err::failed : links >= maxLinks ? Err::full : Err::none;
}
// A removal's answer from the rows it removed: any link, in whatever state, may be removed by
// either end.
constexpr Err removed(std::int64_t rows) {
  return rows < 0 ? Err::failed : rows == 0 ? Err::notFound : Err::none;
}

template <class Links>
Err askFriend(Links& links, std::int64_t account, std::int64_t other, int maxLinks, int maxPending,
              std::int64_t nowMs, FriendAskOutcome& out) {
  const int st = links.status(account, other);
  if (st == -2) return Err::failed;
  if (st == 2) {  // the other player asked first: this confirms it
    if (Err e = roomFor(links.count(account, false), maxLinks); e != Err::none) return e;
    out = FriendAskOutcome::becameFriends;
    Err e = links.set(account, other, 1, nowMs);
    return e == Err::none ? links.set(other, account, 1, nowMs) : e;
  }
  if (st >= 0) return Err::conflict;
  const std::int64_t mine = links.count(account, false), theirs = links.count(other, false),
                     waiting = links.count(other, true);
  if (mine < 0 || theirs < 0 || waiting < 0) return Err::failed;
  if (mine >= maxLinks || theirs >= maxLinks) return Err::full;
  if (waiting >= maxPending) {
    // Throwaway accounts (never played) cannot hold a player's pending slots against the
    // players who play: the oldest of their requests gives way to a player's.
    const int gaveWay = links.giveWay(other, account);
    if (gaveWay < 0) return Err::failed;
    if (gaveWay == 0) return Err::limited;
  }
  out = FriendAskOutcome::asked;
  Err e = links.set(account, other, 0, nowMs);
  return e == Err::none ? links.set(other, account, 2, nowMs) : e;
}

// `account` approves the request `other` sent it; the approver's cap counts, the asker's
// already holds the request.
template <class Links>
Err approveFriend(Links& links, std::int64_t account, std::int64_t other, int maxLinks) {
  if (Err e = approvable(links.status(account, other)); e != Err::none) return e;
  if (Err e = roomFor(links.count(account, false), maxLinks); e != Err::none) return e;
  return links.confirm(account, other);
}

// Refusing a request, cancelling one's own and removing a friend are all this.
template <class Links>
Err removeFriend(Links& links, std::int64_t account, std::int64_t other) {
  return removed(links.unlink(account, other));
}

}  // namespace maze::store
