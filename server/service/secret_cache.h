// The accounts of the secret IDs seen, so that the busiest requests, which need only an
// account's id and user ID, read nothing from the store for it: a secret ID always names the
// same account.
#pragma once

#include <cstdint>
#include <list>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "service/reply.h"
#include "store/store.h"

namespace maze::service {

class SecretCache {
 public:
  explicit SecretCache(store::Store& store) : store_(store) {}
  SecretCache(const SecretCache&) = delete;
  SecretCache& operator=(const SecretCache&) = delete;

  // The account of a secret seen before, from memory only (`name` empty).
  bool known(std::string_view secretId, store::Account& account);
  // The same, read from the store when it was not seen; on failure `reply` holds the answer to
  // send. Only secrets that name an account are kept, so made-up ones cannot fill the memory.
  bool resolve(std::string_view secretId, store::Account& account, Reply& reply);

 private:
  struct Shard {
    std::mutex mu;
    struct Entry {
      store::Hash hash;
      store::Account account;
      std::list<std::uint64_t>::iterator lru;
    };
    // By the hash's first bytes; a different hash under the same key is not kept. The least
    // recently used leave first.
    std::unordered_map<std::uint64_t, Entry> byHash;
    std::list<std::uint64_t> lru;  // most recently used first
  };
  Shard& shardOf(const store::Hash& hash, std::uint64_t& key);

  store::Store& store_;
  Shard shards_[16];  // chosen by the hash, so the I/O threads rarely meet
};

}  // namespace maze::service
