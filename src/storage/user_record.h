#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "storage/status.h"

// The saved user record "UserInfo": an ordered list of typed values kept in one file.
namespace storage {

// One saved value; text, int and boolean stay distinct through a save and a load.
using SavedValue = std::variant<std::string, int, bool>;
using SaveArray = std::vector<SavedValue>;

// Positions of the saved fields in the list.
namespace save_pos {
enum : std::size_t {
  userName,
  userID,
  secretID,
  userPass,
  playCount,
  lockLevel,
  monBaseType,
  soundFlag,
  nextMsgDate,
  maxPlayCount,
  lastStartedDate,
  PushNotifToken,
  dispHelpFlag,
  PushNotifFlag,
  checkNewsDay,
  count
};
}  // namespace save_pos

// The fifteen start-up values in save order; a demo-event build starts with lockLevel 1.
SaveArray defaultSaveArray(bool demoEvent);

// `defaults` with each stored value copied over it by position; stored positions beyond the
// defaults, and values of another type than the default's, are ignored.
SaveArray overlaySaved(SaveArray defaults, const SaveArray& stored);

// The save error text for the player's language ("ja" Japanese, anything else English).
std::string getSharedObjectErrorMsg(std::string_view languageCode);

// File text of a list (versioned, one typed value a line, escaped) and back; nullopt if malformed.
std::string encodeRecord(const SaveArray& values);
std::optional<SaveArray> decodeRecord(std::string_view text);

// What load() did with a record file it could not read.
struct LoadIssue {
  std::string reason;
  std::filesystem::path keptAs;  // where the file was moved; empty if it could not be moved
};

// The record as one file "<name>.rec" in a directory, replaced atomically on every save.
// One store per directory: load() clears the temporaries that interrupted saves left behind.
class UserRecordStore {
 public:
  // Called after the new file is written and synced, before it replaces the record; returning
  // false stops the save right there, leaving everything as a process killed at that point would.
  using BeforeRenameHook = std::function<bool()>;

  UserRecordStore(std::filesystem::path directory, std::string recordName);

  // The stored list, or nullopt when there is no usable record (first run or one kept aside).
  std::optional<SaveArray> load();
  // Replaces the record with `values`; on failure the previous record stays as it was.
  Status save(const SaveArray& values);

  // Set by load() when it found a record it could not read.
  const std::optional<LoadIssue>& lastLoadIssue() const { return lastLoadIssue_; }
  const std::filesystem::path& file() const { return file_; }
  void setBeforeRenameHook(BeforeRenameHook hook) { beforeRename_ = std::move(hook); }

 private:
  void removeStaleTemporaries() const;
  std::filesystem::path keepAside(std::string& reason) const;

  std::filesystem::path directory_;
  std::filesystem::path file_;
  std::optional<LoadIssue> lastLoadIssue_;
  BeforeRenameHook beforeRename_;
};

}  // namespace storage
