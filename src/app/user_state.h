#pragma once

#include <string>

#include "storage/saved_fields.h"

namespace app {

// The saved fields of the user record, in memory. During a launch these are the truth; the
// record on disk is a copy as of the last save. They start at the defaults of the saved table.
struct UserState {
  using P = std::size_t;
  static constexpr int intDefault(P p) { return storage::savedIntDefault(p); }
  static std::string textDefault(P p) { return std::string(storage::savedTextDefault(p)); }

  std::string userName = textDefault(storage::save_pos::userName);
  std::string userID = textDefault(storage::save_pos::userID);
  std::string secretID = textDefault(storage::save_pos::secretID);
  std::string userPass = textDefault(storage::save_pos::userPass);
  int playCount = intDefault(storage::save_pos::playCount);
  int lockLevel = intDefault(storage::save_pos::lockLevel);
  int monBaseType = intDefault(storage::save_pos::monBaseType);
  bool soundFlag = storage::savedBoolDefault(storage::save_pos::soundFlag);
  std::string nextMsgDate = textDefault(storage::save_pos::nextMsgDate);
  int maxPlayCount = intDefault(storage::save_pos::maxPlayCount);
  std::string lastStartedDate = textDefault(storage::save_pos::lastStartedDate);
  std::string PushNotifToken = textDefault(storage::save_pos::PushNotifToken);
  int dispHelpFlag = intDefault(storage::save_pos::dispHelpFlag);
  int PushNotifFlag = intDefault(storage::save_pos::PushNotifFlag);
  std::string checkNewsDay = textDefault(storage::save_pos::checkNewsDay);
};

}  // namespace app
