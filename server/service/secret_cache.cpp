/*
 * Finds the account a secret ID names, from locked shards in memory first and from the store on a
 * miss. `resolve` tries `known`, then reads the store with no lock held, so a slow read does not
 * block others on the shard, and inserts the account under the lock. A map entry and its list node
 * are added and removed together, as each leads to the other.
 */
#include "service/secret_cache.h"

#include <cstring>
#include <iterator>

#include "service/crypto.h"
#include "service/lookup.h"
#include "service/messages.h"

namespace maze::service {

SecretCache::Shard& SecretCache::shardOf(const store::Hash& hash, std::uint64_t& key) {
  std::memcpy(&key, hash.data(), sizeof key);
  return shards_[key % std::size(shards_)];
}

bool SecretCache::known(std::string_view secretId, store::Account& account) {
  if (!wellFormedSecret(secretId)) return false;
  const store::Hash hash = sha256(secretId);
  std::uint64_t key;
  Shard& shard = shardOf(hash, key);
  std::lock_guard lock(shard.mu);
  auto it = shard.byHash.find(key);
  // The key is only the hash's first eight bytes, so the whole hash must match before an account
  // is given out.
  if (it == shard.byHash.end() || it->second.hash != hash) return false;
  shard.lru.splice(shard.lru.begin(), shard.lru, it->second.lru);
  account = it->second.account;
  return true;
}

bool SecretCache::resolve(std::string_view secretId, store::Account& account, Reply& reply) {
  if (!secretShapeOk(secretId, reply)) return false;
  if (known(secretId, account)) return true;
  const store::Hash hash = sha256(secretId);
  std::uint64_t key;
  Shard& shard = shardOf(hash, key);
  if (!found(store_.accountBySecret(hash, account), msg::kBadSecret, reply)) return false;
  account.name.clear();
  // About 150 bytes a secret: 16 shards of 32,768 hold half a million players in 80 MB.
  constexpr std::size_t kMaxPerShard = 32768;
  std::lock_guard lock(shard.mu);
  auto [it, added] = shard.byHash.try_emplace(key);
  if (!added) return true;  // another thread was first, or a different hash holds the key
  shard.lru.push_front(key);
  it->second = {hash, account, shard.lru.begin()};
  if (shard.byHash.size() > kMaxPerShard) {
    // `back()` refers into the list node, so the map entry is erased before the node goes.
    shard.byHash.erase(shard.lru.back());
    shard.lru.pop_back();
  }
  return true;
}

}  // namespace maze::service
