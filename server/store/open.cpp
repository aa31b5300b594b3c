#include "store/open.h"

#include "store/pg_store.h"

namespace maze::store {

bool parseStoreSpec(std::string_view setting, StoreSpec& out) {
  for (std::string_view scheme : {"postgresql://", "postgres://"})
    if (setting.substr(0, scheme.size()) == scheme) {
      out = {StoreKind::postgresql, std::string(setting)};
      return true;
    }
  constexpr std::string_view kSqlite = "sqlite:";
  if (setting.substr(0, kSqlite.size()) == kSqlite) setting.remove_prefix(kSqlite.size());
  out = {StoreKind::sqlite, std::string(setting)};
  return !setting.empty();
}

std::string describe(const StoreSpec& spec) {
  return spec.kind == StoreKind::postgresql ? redactedUrl(spec.target) : spec.target;
}

std::unique_ptr<Store> openStore(const StoreSpec& spec, const SqliteOptions& sqlite,
                                 const PgOptions& pg, std::string& error) {
  if (spec.kind == StoreKind::postgresql) {
    auto s = std::make_unique<PgStore>(spec.target, pg);
    if (!s->ok()) {
      error = s->error();
      return nullptr;
    }
    return s;
  }
  auto s = std::make_unique<SqliteStore>(spec.target, sqlite);
  if (!s->ok()) {
    error = s->error();
    return nullptr;
  }
  return s;
}

}  // namespace maze::store
