// Checks made on an existing SQLite database before the service starts on it, so that a file
// it cannot use stops it with a reason instead of failing request by request afterwards.
#pragma once

#include <string>

namespace maze::store {

// True when `path` does not exist yet (the store creates it), or when this process can write
// it and it passes SQLite's quick_check. Otherwise false with `error` saying what is wrong.
bool checkSqliteDatabase(const std::string& path, std::string& error);

}  // namespace maze::store
