#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/file_access.h"
#include "storage/saved_fields.h"
#include "storage/status.h"

// The saved user record "UserInfo": an ordered list of typed values kept in one file.
namespace storage {

// The fifteen start-up values of kSavedFields in save order; a demo-event build starts with
// lockLevel 1.
SaveArray defaultSaveArray(bool demoEvent);

// `defaults` with each stored value copied over it by position; stored positions beyond the
// table, and values of another type than the position's or outside its range, are ignored.
SaveArray overlaySaved(SaveArray defaults, const SaveArray& stored);

// The save error text for the player's language ("ja" Japanese, anything else English).
std::string getSharedObjectErrorMsg(std::string_view languageCode);

// File text of a list (versioned, one typed value a line, escaped) and back; nullopt if malformed.
std::string encodeRecord(const SaveArray& values);
std::optional<SaveArray> decodeRecord(std::string_view text);

// What load() did with a record file it could not use.
struct LoadIssue {
  enum class Kind {
    undecodable,  // read whole but not a record: moved aside to keptAs
    unreadable,   // opening or reading failed: left where it is, untouched
  };
  Kind kind = Kind::undecodable;
  std::string reason;
  std::filesystem::path keptAs;  // where the file was moved; empty if it was not moved
};

// The record as one file "<name>.rec" in a directory, replaced atomically on every save.
// One store per directory: load() clears the temporaries that interrupted saves left behind.
class UserRecordStore {
 public:
  // Called after the new file is written and synced, before it replaces the record; returning
  // false stops the save right there, leaving everything as a process killed at that point would.
  using BeforeRenameHook = std::function<bool()>;

  // Largest record file: load() reads up to this many bytes, and save() refuses a record whose
  // text would be longer, so whatever was written can be read back.
  static constexpr std::size_t kMaxRecordBytes = 1 << 20;

  UserRecordStore(std::filesystem::path directory, std::string recordName,
                  FileAccess& files = systemFileAccess());

  // The stored list, or nullopt when there is no usable record (first run, one moved aside, or
  // one that could not be read).
  std::optional<SaveArray> load();
  // Replaces the record with `values`; on failure the previous record stays as it was. Refused
  // for a record longer than kMaxRecordBytes, and while a record that load() could not read or move
  // aside is still in place: writing would replace an account that was never seen.
  Status save(const SaveArray& values);

  // Set by load() when it found a record it could not use.
  const std::optional<LoadIssue>& lastLoadIssue() const { return lastLoadIssue_; }
  // False after load() left an unusable record in place; true again after a load that succeeds.
  bool mayWrite() const { return !protect_; }
  const std::filesystem::path& file() const { return file_; }
  void setBeforeRenameHook(BeforeRenameHook hook) { beforeRename_ = std::move(hook); }

 private:
  void removeStaleTemporaries() const;
  std::filesystem::path keepAside(std::string& reason) const;

  std::filesystem::path directory_;
  std::filesystem::path file_;
  FileAccess& files_;
  std::optional<LoadIssue> lastLoadIssue_;
  bool protect_ = false;
  BeforeRenameHook beforeRename_;
};

}  // namespace storage
