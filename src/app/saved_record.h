#pragma once

#include <memory>

#include "storage/play_history.h"
#include "storage/user_record.h"

namespace app {

class AppController;

// The saved record "UserInfo": the fifteen saved fields copied into and out of `saveArray`.
class SavedRecord {
 public:
  explicit SavedRecord(AppController& a) : app(a) {}
  AppController& app;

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
  storage::UserRecordStore& store();
  std::unique_ptr<storage::UserRecordStore> store_;
  storage::FileAccess* files_ = &storage::systemFileAccess();
};

// The play history "playData.db".
class History {
 public:
  explicit History(AppController& a) : app(a) {}
  AppController& app;

  void openSQL();
  void savePlayData(std::int64_t play);
  void SQLaddRecord(const std::string& date, const std::string& time, int play);
  void SQLSaveErrorHandler(const std::string& error);

  storage::PlayHistory dbConnect;
};

}  // namespace app
