#pragma once

#include <filesystem>
#include <memory>

#include "app/scene_context.h"
#include "storage/pending_plays.h"
#include "storage/play_history.h"
#include "storage/user_record.h"

namespace app {

class Accounts;

// The saved record "UserInfo": the fifteen saved fields copied into and out of `saveArray`.
class SavedRecord {
 public:
  SavedRecord(const SceneContext& c, Accounts& a) : ctx(c), accounts(a) {}

  storage::SaveArray saveArray;

  void setSaveArray();
  storage::SaveArray loadSO(const storage::SaveArray& defaults);
  bool saveSO(const storage::SaveArray& list);
  void loadData();
  void saveData();

  // Test hook: runs between writing the temporary file and renaming it; false fails the save.
  void setBeforeRenameHook(storage::UserRecordStore::BeforeRenameHook hook);
  // Test hook: the file reads of the record go through `files`, which must outlive this object.
  // Set before start().
  void setFileAccess(storage::FileAccess& files);

 private:
  SceneContext ctx;
  Accounts& accounts;
  storage::UserRecordStore& store();
  std::unique_ptr<storage::UserRecordStore> store_;
  storage::FileAccess* files_ = &storage::systemFileAccess();
};

// The play history "playData.db".
class History {
 public:
  explicit History(const SceneContext& c) : ctx(c) {}

  // Opens the history, then writes the plays kept while it could not be written.
  void openSQL();
  void savePlayData(std::int64_t play);
  // Adds the row after any kept ones. A row the history does not take (locked beyond the busy
  // time-out, full, read-only) is kept in the pending file and written by the next play or the
  // next start; the player is told in their language that it is kept.
  void SQLaddRecord(const std::string& date, const std::string& time, int play);
  void SQLSaveErrorHandler(const std::string& error);

  // The kept plays' file beside the history ("playData.pending").
  std::filesystem::path pendingFile() const;
  // The texts the player sees: the play kept, the play lost (not even the pending file could be
  // written), the history not opened at start-up.
  std::string playKeptMsg() const;
  std::string playLostMsg() const;
  std::string openFailedMsg() const;

  storage::PlayHistory dbConnect;

 private:
  SceneContext ctx;
  // Writes the kept plays; false while they are still waiting (nothing newer may go first).
  bool writeKept();
};

}  // namespace app
