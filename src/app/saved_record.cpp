#include "app/saved_record.h"

#include "app/app_controller.h"
#include "storage/day_string.h"

namespace app {

namespace {

const std::string& str(const storage::SaveArray& a, std::size_t i) {
  return std::get<std::string>(a[i]);
}
int num(const storage::SaveArray& a, std::size_t i) {
  return std::get<int>(a[i]);
}

}  // namespace

storage::UserRecordStore& SavedRecord::store() {
  if (!store_) {
    store_ = std::make_unique<storage::UserRecordStore>(
        app.pf.paths.privateDir(),
        app.config.sharedObjName.empty() ? std::string("UserInfo") : app.config.sharedObjName);
  }
  return *store_;
}

void SavedRecord::setBeforeRenameHook(storage::UserRecordStore::BeforeRenameHook hook) {
  store().setBeforeRenameHook(std::move(hook));
}

void SavedRecord::setSaveArray() {
  const UserState& u = app.user;
  saveArray = {u.userName,     u.userID,        u.secretID,        u.userPass,
               u.playCount,    u.lockLevel,     u.monBaseType,     u.soundFlag,
               u.nextMsgDate,  u.maxPlayCount,  u.lastStartedDate, u.PushNotifToken,
               u.dispHelpFlag, u.PushNotifFlag, u.checkNewsDay};
}

storage::SaveArray SavedRecord::loadSO(const storage::SaveArray& defaults) {
  if (std::optional<storage::SaveArray> stored = store().load()) return *stored;
  saveSO(defaults);
  return defaults;
}

bool SavedRecord::saveSO(const storage::SaveArray& list) {
  const storage::Status st = store().save(list);
  if (!st.ok) {
    app.flow.showSystemError(storage::getSharedObjectErrorMsg(app.pf.appInfo.languageCode()));
    return false;
  }
  return true;
}

void SavedRecord::loadData() {
  setSaveArray();
  // Positions beyond the table are ignored; missing ones, or ones of the wrong type, keep
  // their defaults.
  saveArray = storage::overlaySaved(saveArray, loadSO(saveArray));
  UserState& u = app.user;
  using namespace storage::save_pos;
  u.userName = str(saveArray, userName);
  u.userID = str(saveArray, userID);
  u.secretID = str(saveArray, secretID);
  u.userPass = str(saveArray, userPass);
  u.playCount = num(saveArray, playCount);
  u.lockLevel = num(saveArray, lockLevel);
  u.monBaseType = num(saveArray, monBaseType);
  u.soundFlag = std::get<bool>(saveArray[soundFlag]);
  u.nextMsgDate = str(saveArray, nextMsgDate);
  u.maxPlayCount = num(saveArray, maxPlayCount);
  u.lastStartedDate = str(saveArray, lastStartedDate);
  u.PushNotifToken = str(saveArray, PushNotifToken);
  u.dispHelpFlag = num(saveArray, dispHelpFlag);
  u.PushNotifFlag = num(saveArray, PushNotifFlag);
  u.checkNewsDay = str(saveArray, checkNewsDay);
  // The shared ID file and the name synchronisation hook in here (account work).
}

void SavedRecord::saveData() {
  // Writing the shared ID file for an account hooks in here (account work).
  setSaveArray();
  saveSO(saveArray);
}

void History::openSQL() {
  const storage::Status st = dbConnect.open(app.config.dbFile);
  if (!st.ok) SQLSaveErrorHandler(st.error);
}

void History::savePlayData(std::int64_t play) {
  const platform::CalendarTime t = app.pf.clock.localTime();
  SQLaddRecord(storage::dayString(t), storage::timeOfDay(t), storage::capPlayTime(play));
}

void History::SQLaddRecord(const std::string& date, const std::string& time, int play) {
  if (!dbConnect.isOpen()) {
    // A failed open at start-up is retried by the next play.
    const storage::Status st = dbConnect.open(app.config.dbFile);
    if (!st.ok) {
      SQLSaveErrorHandler(st.error);
      return;
    }
  }
  const storage::Status st = dbConnect.addRecord(date, time, play);
  if (!st.ok) SQLSaveErrorHandler(st.error);
}

void History::SQLSaveErrorHandler(const std::string& error) {
  app.flow.showSystemError(error);
}

}  // namespace app
