#include "app/accounts.h"

#include <utility>

#include "app/app_controller.h"
#include "net/replies.h"
#include "net/requests.h"
#include "storage/shared_id.h"

namespace app {

namespace {

bool succeeded(const net::Completion& c) {
  return c.outcome == net::Outcome::success;
}
bool refused(const net::Completion& c) {
  return c.outcome == net::Outcome::refusal;
}

template <class Fn, class... Args>
void run(const Fn& fn, Args&&... args) {
  if (fn) fn(std::forward<Args>(args)...);
}

}  // namespace

bool Accounts::hasAccount() const {
  return !app.user.secretID.empty();
}

// Registration.

void Accounts::nameEntry(const std::string& name, int scNo, RegistrationUi ui) {
  const std::string entName = name;
  SceneScope& scope = app.flow.scope();
  const ScoreSent play{app.gameLevel, app.score, app.totalTime};
  Rankings::ScoreFailed scoreFailed =
      scope.guard([f = ui.scoreFailed](const std::string& text) { run(f, text); });
  app.service.send(
      net::nameEntry(entName),
      scope.guard(
          [this, entName, scNo, play, scoreFailed](const net::Completion& c) {
            onCompleteNameEntry(c, entName, scNo, play, scoreFailed);
          },
          [this, ui](const net::Completion& c) {
            if (succeeded(c) && net::readRegistration(c.reply))
              run(ui.registered);
            else if (refused(c))
              run(ui.refused);
            else  // no answer to read: told as a failed connection
              run(ui.failed, app.service.getServerConnectErrorMsg());
          }),
      scope.guard([this] { onErrorNameEntry(); },
                  [this, ui] { run(ui.failed, app.service.getServerConnectErrorMsg()); }),
      ServiceClient::kWaited);
}

void Accounts::onCompleteNameEntry(const net::Completion& c, const std::string& entName, int scNo,
                                   const ScoreSent& play,
                                   const Rankings::ScoreFailed& scoreFailed) {
  if (!succeeded(c)) return;
  const std::optional<net::RegisteredIds> ids = net::readRegistration(c.reply);
  if (!ids) return;
  app.user.userName = entName;
  app.user.userID = ids->user_id;
  app.user.secretID = ids->secret_id;
  app.saveData();
  if (scNo == 2) sendScoreAfterRegistration(app.user.secretID, play, scoreFailed);
}

void Accounts::sendScoreAfterRegistration(const std::string& secretID, const ScoreSent& play,
                                          const Rankings::ScoreFailed& scoreFailed) {
  app.rankings.sendScore(secretID, play, app.pf.appInfo.osName(), scoreFailed);
}

// Name synchronisation.

void Accounts::syncUserName(const std::string& secretID) {
  app.service.send(
      net::syncUserName(secretID), [this](const net::Completion& c) { onCompleteGetUserName(c); },
      [this] { onErrorGetUserName(); });
}

void Accounts::onCompleteGetUserName(const net::Completion& c) {
  if (!succeeded(c)) return;
  // A name longer than the service issues is no name: the stored one stays.
  std::optional<std::string> name = net::readUserName(c.reply);
  if (!name) return;
  app.user.userName = std::move(*name);
  app.saveData();
}

// Name change.

void Accounts::changeUserName(const std::string& name, ChangeNameUi ui) {
  const std::string entName = name;
  SceneScope& scope = app.flow.scope();
  app.service.send(
      net::changeUserName(app.user.secretID, entName),
      scope.guard([this, entName](const net::Completion& c) { onCompleteChangeName(c, entName); },
                  [this, ui](const net::Completion& c) {
                    if (succeeded(c))
                      run(ui.changed);
                    else if (refused(c))
                      run(ui.refused);
                    else
                      run(ui.failed, app.service.getServerConnectErrorMsg());
                  }),
      scope.guard([this] { onErrorChangeName(); },
                  [this, ui] { run(ui.failed, app.service.getServerConnectErrorMsg()); }),
      ServiceClient::kWaited);
}

void Accounts::onCompleteChangeName(const net::Completion& c, const std::string& entName) {
  if (!succeeded(c)) return;
  app.user.userName = entName;
  app.saveData();
}

// Moving an account with a one-time password.

void Accounts::getOneTimePass2(OneTimePassUi ui) {
  SceneScope& scope = app.flow.scope();
  app.service.send(
      net::getOneTimePass2(app.user.secretID), scope.guard([this, ui](const net::Completion& c) {
        const std::optional<std::string> pass =
            succeeded(c) ? net::readOneTimePass(c.reply) : std::nullopt;
        if (pass)
          run(ui.issued, *pass);
        else if (refused(c))
          run(ui.failed, c.reply.error_msg);
        else
          run(ui.failed, app.service.getServerConnectErrorMsg());
      }),
      scope.guard([this, ui] { run(ui.failed, app.service.getServerConnectErrorMsg()); }),
      ServiceClient::kWaited);
}

void Accounts::getSecretID2(const std::string& pass, TransferUi ui) {
  SceneScope& scope = app.flow.scope();
  app.service.send(
      net::getSecretID2(pass),
      scope.guard([this](const net::Completion& c) { onCompleteGetSecretID2(c); },
                  [this, ui](const net::Completion& c) {
                    const std::optional<net::TransferredAccount> a =
                        succeeded(c) ? net::readTransferredAccount(c.reply) : std::nullopt;
                    if (a)
                      run(ui.taken, a->name);
                    else if (refused(c))
                      run(ui.refused);
                    else
                      run(ui.failed, app.service.getServerConnectErrorMsg());
                  }),
      scope.guard([this, ui] { run(ui.failed, app.service.getServerConnectErrorMsg()); }),
      ServiceClient::kWaited);
}

void Accounts::onCompleteGetSecretID2(const net::Completion& c) {
  if (!succeeded(c)) return;
  const std::optional<net::TransferredAccount> a = net::readTransferredAccount(c.reply);
  if (!a) return;
  app.user.userID = a->user_id;
  app.user.secretID = a->secret_id;
  app.user.userName = a->name;
  app.saveData();
  // The account taken over is the one the maker's other apps find from now on.
  saveDataLinkFiles();
}

// The shared ID file.

std::string Accounts::dataLinkFilePath() const {
  return storage::SharedIdFile(app.pf.paths.sharedDir(), app.config.dataLinkFileName)
      .path()
      .string();
}

bool Accounts::loadDataLinkFiles() {
  const storage::SharedIdFile file(app.pf.paths.sharedDir(), app.config.dataLinkFileName);
  const storage::SharedIdFile::ReadResult r = file.read();
  if (r.state == storage::SharedIdFile::State::missing) return true;
  // Unreadable: not ours to judge or repair; the app starts without it.
  if (r.state == storage::SharedIdFile::State::inaccessible) return false;
  const std::optional<storage::SharedIds> ids = storage::readSharedIds(r.text, app.config.idTables);
  if (!ids) return false;
  if (app.user.secretID.empty() && app.user.userID.empty()) {
    app.user.userID = ids->userID;
    app.user.secretID = ids->secretID;
    app.saveData();
    syncUserName(app.user.secretID);
  }
  return true;
}

bool Accounts::saveDataLinkFiles() {
  const storage::SharedIdFile file(app.pf.paths.sharedDir(), app.config.dataLinkFileName);
  const std::string content = storage::composeSharedIds(app.user.userID, app.user.secretID,
                                                        app.config.idTables, app.pf.random);
  // A refused write leaves the previous file as it was; the player is not troubled with it.
  (void)file.write(content);
  return true;
}

bool Accounts::checkDataLinkFiles() const {
  const storage::SharedIdFile file(app.pf.paths.sharedDir(), app.config.dataLinkFileName);
  // A file that cannot even be looked at counts as there: it is never written over blind.
  return file.probe() != storage::SharedIdFile::State::missing;
}

}  // namespace app
