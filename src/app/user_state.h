#pragma once

#include <string>

namespace app {

// The saved fields of the user record, in memory. During a launch these are the truth; the
// record on disk is a copy as of the last save.
struct UserState {
  std::string userName;
  std::string userID;
  std::string secretID;
  std::string userPass;
  int playCount = 5;
  int lockLevel = 0;
  int monBaseType = 0;
  bool soundFlag = true;
  std::string nextMsgDate;
  int maxPlayCount = 5;
  std::string lastStartedDate;
  std::string PushNotifToken;
  int dispHelpFlag = 0;
  int PushNotifFlag = 0;
  std::string checkNewsDay = "1970-01-01 00:00;00";
};

}  // namespace app
