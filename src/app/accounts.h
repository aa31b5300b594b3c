#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/rankings.h"
#include "app/scene_context.h"
#include "net/client.h"

namespace app {

class ServiceClient;
class SavedRecord;

// Whether a name holds characters the service never takes in a name: bytes that are not UTF-8,
// control characters, invisible ones (zero-width spaces and joiners, bidi marks and embeddings,
// other format characters, fillers and other default-ignorable code points, variation selectors
// excepted, as emoji need them), line and paragraph separators, noncharacters; white space at
// either end does not count, as the service trims it. The refusal dialogs say so when a refused
// name has them.
bool hasUnusableCharacters(std::string_view name);

// The account of this device (`userName`, `userID`, `secretID` in UserState) and the service
// operations that change it: registration, name synchronisation, name change and the two halves
// of moving an account with a one-time password; and the shared ID file that the maker's apps
// read to find the account.
//
// Each request keeps what its completion needs (the name sent, the dialog's scene number) in its
// own captures. A completion first updates the account and the saved record, then runs the
// caller's visible step, and that only while the showing of the scene that sent it lasts.
class Accounts {
 public:
  Accounts(const SceneContext& c, ServiceClient& s, SavedRecord& r, Rankings& rk)
      : ctx(c), service(s), record(r), rankings(rk) {}

  bool hasAccount() const;  // a non-empty secretID: the friend screens' test

  // What the registration dialogs show for each ending.
  struct RegistrationUi {
    std::function<void()> registered;  // menuEntry2 and the scene's follow-up
    std::function<void()> refused;     // menuError
    // menuErrorID with the connection text: no connection, and also a reply that is neither
    // "true" nor "false" or cannot be read, so that every ending opens a dialog.
    std::function<void(const std::string&)> failed;
    // From the result: the play's score submission was refused or not sent (menuErrorID).
    Rankings::ScoreFailed scoreFailed;
  };
  // `scNo`: 1 friend menu, 2 result, 3 ranking. From the result, a successful registration also
  // sends the finished play `play` to the ranking service, also when the result was left
  // meanwhile.
  void nameEntry(const std::string& name, int scNo, RegistrationUi ui) {
    nameEntry(name, scNo, {}, std::move(ui));
  }
  void nameEntry(const std::string& name, int scNo, const ScoreSent& play, RegistrationUi ui);
  void onCompleteNameEntry(const net::Completion& c, const std::string& entName, int scNo,
                           const ScoreSent& play = {},
                           const Rankings::ScoreFailed& scoreFailed = {});
  void onErrorNameEntry() {}  // nothing changes; the dialog shows the connection text

  // Refreshes userName from the service; failures change nothing and show nothing. A name
  // longer than net::kMaxNameBytes is refused as a malformed reply.
  void syncUserName(const std::string& secretID);
  void onCompleteGetUserName(const net::Completion& c);
  void onErrorGetUserName() {}

  struct ChangeNameUi {
    std::function<void()> changed;                   // the success notice
    std::function<void()> refused;                   // the failure notice
    std::function<void(const std::string&)> failed;  // the system error with the connection text
  };
  // Any ending but "true" leaves the name as it was.
  void changeUserName(const std::string& name, ChangeNameUi ui);
  void onCompleteChangeName(const net::Completion& c, const std::string& entName);
  void onErrorChangeName() {}

  struct OneTimePassUi {
    std::function<void(const std::string& pass)> issued;  // menuDispID2
    std::function<void(const std::string& text)> failed;  // menuErrorID: error_msg or connection
  };
  // Issues a password that moves this device's account to another device.
  void getOneTimePass2(OneTimePassUi ui);

  struct TransferUi {
    std::function<void(const std::string& name)> taken;   // menuEntryIDE_OK
    std::function<void()> refused;                        // menuEntryIDE_ER
    std::function<void(const std::string& text)> failed;  // menuErrorID with the connection text
  };
  // Takes over the account that `pass` names; it replaces any account of this device. Only the
  // friend menu (scene number 1) offers it; its dialogs keep the number.
  void getSecretID2(const std::string& pass, TransferUi ui);
  void onCompleteGetSecretID2(const net::Completion& c);

  // The shared ID file. A file that exists but cannot be read or written is left alone and
  // nothing is said: the app goes on without it.
  bool loadDataLinkFiles();
  bool saveDataLinkFiles();
  bool checkDataLinkFiles() const;
  std::string dataLinkFilePath() const;

  // Sends the finished play after a registration from the result, with the new secret ID.
  void sendScoreAfterRegistration(const std::string& secretID, const ScoreSent& play,
                                  const Rankings::ScoreFailed& scoreFailed);

 private:
  SceneContext ctx;
  ServiceClient& service;
  SavedRecord& record;
  Rankings& rankings;
};

}  // namespace app
