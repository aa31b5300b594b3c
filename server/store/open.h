// Chooses and opens the store named by the --db setting: "sqlite:PATH" or a bare path for the
// embedded SQLite file, "postgresql://..." (or "postgres://...") for a PostgreSQL database.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "store/pg_store.h"
#include "store/sqlite_store.h"
#include "store/store.h"

namespace maze::store {

enum class StoreKind { sqlite, postgresql };

struct StoreSpec {
  StoreKind kind = StoreKind::sqlite;
  std::string target;  // the file path, or the connection URL
};

// False when the setting names nothing usable (an empty path).
bool parseStoreSpec(std::string_view setting, StoreSpec& out);

// The setting for messages: the path, or the URL without its password.
std::string describe(const StoreSpec& spec);

// Null on failure, with the reason in `error` (never a password).
std::unique_ptr<Store> openStore(const StoreSpec& spec, const SqliteOptions& sqlite,
                                 const PgOptions& pg, std::string& error);
inline std::unique_ptr<Store> openStore(const StoreSpec& spec, const SqliteOptions& sqlite,
                                        std::string& error) {
  return openStore(spec, sqlite, PgOptions{}, error);
}

}  // namespace maze::store
