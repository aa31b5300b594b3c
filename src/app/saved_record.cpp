#include "app/saved_record.h"

#include <array>
#include <variant>

#include "app/accounts.h"
#include "app/config.h"
#include "app/scene_context.h"
#include "app/scene_flow.h"
#include "app/user_state.h"
#include "platform/platform.h"
#include "storage/day_string.h"

namespace app {

namespace {

// Where each saved position lives in UserState, in the order of storage::kSavedFields.
using FieldRef = std::variant<std::string UserState::*, int UserState::*, bool UserState::*>;
constexpr std::array<FieldRef, storage::save_pos::count> kFieldOf = {
    &UserState::userName,     &UserState::userID,          &UserState::secretID,
    &UserState::userPass,     &UserState::playCount,       &UserState::lockLevel,
    &UserState::monBaseType,  &UserState::soundFlag,       &UserState::nextMsgDate,
    &UserState::maxPlayCount, &UserState::lastStartedDate, &UserState::PushNotifToken,
    &UserState::dispHelpFlag, &UserState::PushNotifFlag,   &UserState::checkNewsDay,
};

constexpr bool fieldsMatchTheTable() {
  for (std::size_t i = 0; i < kFieldOf.size(); ++i) {
    if (kFieldOf[i].index() != static_cast<std::size_t>(storage::kSavedFields[i].type)) {
      return false;
    }
  }
  return true;
}
static_assert(fieldsMatchTheTable(), "each field has the type of its saved position");

}  // namespace

storage::UserRecordStore& SavedRecord::store() {
  if (!store_) {
    store_ = std::make_unique<storage::UserRecordStore>(
        ctx.pf.paths.privateDir(),
        ctx.config.sharedObjName.empty() ? std::string("UserInfo") : ctx.config.sharedObjName,
        *files_);
  }
  return *store_;
}

void SavedRecord::setBeforeRenameHook(storage::UserRecordStore::BeforeRenameHook hook) {
  store().setBeforeRenameHook(std::move(hook));
}

void SavedRecord::setFileAccess(storage::FileAccess& files) {
  files_ = &files;
  store_.reset();
}

void SavedRecord::setSaveArray() {
  saveArray.clear();
  for (const FieldRef& field : kFieldOf) {
    std::visit(
        [&](auto member) {
          using T = std::remove_reference_t<decltype(ctx.user.*member)>;
          saveArray.emplace_back(std::in_place_type<T>, ctx.user.*member);
        },
        field);
  }
}

storage::SaveArray SavedRecord::loadSO(const storage::SaveArray& defaults) {
  if (std::optional<storage::SaveArray> stored = store().load()) return *stored;
  saveSO(defaults);
  return defaults;
}

bool SavedRecord::saveSO(const storage::SaveArray& list) {
  const storage::Status st = store().save(list);
  if (!st.ok) {
    ctx.flow.showDataError(storage::getSharedObjectErrorMsg(ctx.pf.appInfo.languageCode()));
    return false;
  }
  return true;
}

void SavedRecord::loadData() {
  setSaveArray();
  // Positions beyond the table are ignored; missing ones, or ones of the wrong type or out of
  // their range, keep their defaults.
  saveArray = storage::overlaySaved(saveArray, loadSO(saveArray));
  for (std::size_t i = 0; i < kFieldOf.size(); ++i) {
    std::visit(
        [&](auto member) {
          using T = std::remove_reference_t<decltype(ctx.user.*member)>;
          ctx.user.*member = std::get<T>(saveArray[i]);
        },
        kFieldOf[i]);
  }
  // The account of the maker's other apps, when this one has none; adopting it asks for its
  // name, so the name is asked for once either way.
  if (ctx.user.secretID.empty())
    accounts.loadDataLinkFiles();
  else
    accounts.syncUserName(ctx.user.secretID);
}

void SavedRecord::saveData() {
  if (!ctx.user.secretID.empty() && !accounts.checkDataLinkFiles()) accounts.saveDataLinkFiles();
  setSaveArray();
  saveSO(saveArray);
}

void History::openSQL() {
  const storage::Status st = dbConnect.open(ctx.config.dbFile);
  if (!st.ok) {
    SQLSaveErrorHandler(openFailedMsg());
    return;
  }
  // Kept plays of an earlier run; if the history still refuses them they wait for the next play.
  (void)writeKept();
}

void History::savePlayData(std::int64_t play) {
  const platform::CalendarTime t = ctx.pf.clock.localTime();
  SQLaddRecord(storage::dayString(t), storage::timeOfDay(t), storage::capPlayTime(play));
}

std::filesystem::path History::pendingFile() const {
  return std::filesystem::path(ctx.config.dbFile).replace_extension(".pending");
}

bool History::writeKept() {
  storage::PendingPlays pending(pendingFile());
  const std::optional<storage::KeptPlays> kept = pending.load();
  // A kept file that cannot be read is left as it is for the player's sake, and does not hold
  // back the plays that follow.
  if (!kept || kept->rows.empty()) return true;
  if (!dbConnect.isOpen()) return false;
  if (!dbConnect.addKeptRecords(*kept).ok) {
    dbConnect.close();  // the next try opens afresh
    return false;
  }
  // A file that outlives this removal is harmless: its rows are not added twice.
  (void)pending.clear();
  return true;
}

void History::SQLaddRecord(const std::string& date, const std::string& time, int play) {
  // A failed open at start-up is retried by the next play.
  if (!dbConnect.isOpen()) (void)dbConnect.open(ctx.config.dbFile);
  if (dbConnect.isOpen() && writeKept()) {
    if (dbConnect.addRecord(date, time, play).ok) return;
    dbConnect.close();  // the next try opens afresh
  }
  storage::PendingPlays pending(pendingFile());
  const storage::Status kept = pending.add({date, time, play});
  SQLSaveErrorHandler(kept.ok ? playKeptMsg() : playLostMsg());
}

void History::SQLSaveErrorHandler(const std::string& error) {
  // An abandoned play moves to the next scene at once; the error must still reach the player.
  ctx.flow.showDataError(error);
}

std::string History::playKeptMsg() const {
  return ctx.tr(
      "プレイの記録を保存できませんでした。記録は残してあり、次に保存できるときに書き込みます。",
      "This play could not be saved to the history. It is kept and will be written as soon as "
      "the history can be saved again.");
}

std::string History::playLostMsg() const {
  return ctx.tr("プレイの記録を保存できませんでした。",
                "This play could not be saved to the history.");
}

std::string History::openFailedMsg() const {
  return ctx.tr("プレイの記録を開けませんでした。", "The play history could not be opened.");
}

}  // namespace app
