// The service's settings, with the defaults the command line starts from.
#pragma once

#include <cstdint>
#include <string>

namespace maze::service {

struct Config {
  std::string game = "maze";
  std::int64_t transferValidMs = 10 * 60 * 1000;
  int maxFriendLinks = 200;     // confirmed friends plus the requests a player has sent
  int maxPendingRequests = 50;  // requests waiting for a player's answer, counted apart
  int rankingRows = 100;
  int ownRows = 50;
  std::int64_t newsCacheMs = 1000;  // news written by the admin command shows within this time
  int transferKdfIterations = 20000;
  // Password derivation runs on this many threads, with at most `kdfQueue` waiting; past that
  // the request is refused as busy.
  int kdfThreads = 2;
  int kdfQueue = 32;
  // World lists are the same for every viewer, and a player's friend ranking and friend list
  // are asked for again and again: all are kept until a play, a friend link or a name change
  // could alter them, and at most this long (for writes by other processes). 0 turns them off.
  std::int64_t worldListCacheMs = 1000;
  // Quotas; 0 turns one off. Redemption attempts (right or wrong) per client address and per
  // minute, and per password bucket and minute (one bucket holds a 2^-20 part of all
  // passwords, so no affordable flood fills every bucket and locks an owner out);
  // registrations per client address and hour; one-time passwords per account and hour; plays
  // per account and minute; friend requests per account and day. All are shared by the
  // processes on one database (QuotaBook).
  int redeemTriesPerMinute = 10;
  int redeemTriesPerBucketPerMinute = 10;
  int registrationsPerHour = 30;
  int passwordsPerHour = 10;
  int playsPerMinute = 20;
  int friendRequestsPerDay = 100;
  // Transfers open at once at most; past it a password is refused as busy. It bounds the odds
  // of a guess: at most maxOpenTransfers / 10^12.
  int maxOpenTransfers = 10000;
  // How often the quotas' hits are written and the other processes' counts read.
  std::int64_t quotaFlushMs = 250;
  // How often expired transfers and quota counts are deleted (0: only when the store meets
  // them), by a thread of the service's own, at most `purgeBatch` rows of each a transaction.
  std::int64_t purgeEveryMs = 60 * 1000;
  int purgeBatch = 1000;
  // Database work never runs on the I/O threads: requests that read run on `dbReaders`
  // threads, those that write on `dbWriters`, each kind with at most `dbQueue` waiting. Past
  // that, and for a request that has waited `dbWaitMs` before it could begin, the answer is
  // busy at once.
  int dbReaders = 8;
  int dbWriters = 4;
  int dbQueue = 512;
  std::int64_t dbWaitMs = 5000;
  // Friend rankings and friend lists are kept for at most this many players and this many
  // bytes of replies; past either, the players used least recently leave first.
  int friendCachePlayers = 50000;
  std::int64_t friendCacheBytes = std::int64_t(128) << 20;
};

}  // namespace maze::service
