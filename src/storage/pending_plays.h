#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/status.h"

// Plays that ended while the history could not take them (locked beyond the busy time-out, a
// full disk, a read-only file): kept in a small file beside it until a later write succeeds.
namespace storage {

struct PlayRow {
  std::string date;  // DayString
  std::string time;  // "hh:mm:ss"
  int play = 0;      // ms, 0 for an abandoned play
  bool operator==(const PlayRow&) const = default;
};

// The kept rows and the mark that the history takes with them (see PlayHistory::addKeptRecords).
struct KeptPlays {
  std::int32_t batch = 0;  // 1 .. INT32_MAX; 0 only for an empty file that does not exist
  std::vector<PlayRow> rows;
  bool operator==(const KeptPlays&) const = default;
};

// File text (versioned, the batch mark, then one tab-separated row a line) and back; nullopt if
// the text is not such a file. Dates and times are the app's own: digits, '-' and ':' only.
std::string encodePendingPlays(const KeptPlays& kept);
std::optional<KeptPlays> decodePendingPlays(std::string_view text);

class PendingPlays {
 public:
  // Far more plays than a history that stays unwritable for weeks would gather; the file stays
  // small enough to be read whole.
  static constexpr std::size_t kMaxRows = 10'000;
  static constexpr std::size_t kMaxFileBytes = 1 << 20;

  explicit PendingPlays(std::filesystem::path file) : file_(std::move(file)) {}

  // The rows kept; none when there is no file. A file that cannot be read, or is not a pending
  // file, reads as nullopt and is left where it is.
  std::optional<KeptPlays> load() const;
  // Adds one row, replacing the file atomically (the old file or the new one, never a part); a
  // new file gets a new batch mark. Refused past kMaxRows, or while the file on disk cannot be
  // read (it is never written over).
  Status add(const PlayRow& row);
  // Removes the file once its rows are in the history.
  Status clear();
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
};

}  // namespace storage
