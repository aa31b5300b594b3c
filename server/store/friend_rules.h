// The friend-request rules, the same for every store. Each store runs them inside its own write
// transaction, having locked whatever its engine needs, through `links`:
//   int status(a, b)            the link a holds to b, -1 none, -2 on failure;
//   int64 count(a, waiting)     a's confirmed links and its own requests, or (waiting) the
//                               requests waiting for a; < 0 on failure;
//   Err set(a, b, status, now)  stores a's link to b;
//   int giveWay(a, asker)       when `asker` has played, removes the oldest request waiting
//                               for a from an account that has never played: 1 done, 0 not
//                               (no such request, or `asker` has not played), -1 on failure.
#pragma once

#include <cstdint>

#include "store/store.h"

namespace maze::store {

template <class Links>
Err askFriend(Links& links, std::int64_t account, std::int64_t other, int maxLinks, int maxPending,
              std::int64_t nowMs, FriendAskOutcome& out) {
  const int st = links.status(account, other);
  if (st == -2) return Err::failed;
  if (st == 2) {  // the other player asked first: this confirms it
    const std::int64_t mine = links.count(account, false);
    if (mine < 0) return Err::failed;
    if (mine >= maxLinks) return Err::full;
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

}  // namespace maze::store
