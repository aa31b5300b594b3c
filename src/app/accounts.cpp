/*
 * Carries out the service requests that create, rename and move the player's account, and copies
 * the results into the user state, the saved record and the shared ID file. A request method
 * captures what its completion needs and passes the service a reply handler and a connection error
 * handler. The onComplete methods do the storing, while the dialogs run from separate functions
 * tied to the scene that asked. The shared file methods take the file name and ID tables from the
 * configuration, so both must be set before these methods are called. A separate helper checks a
 * name's text and touches no account.
 */
#include "app/accounts.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "app/config.h"
#include "app/rankings.h"
#include "app/saved_record.h"
#include "app/scene_context.h"
#include "app/scene_flow.h"
#include "app/service_client.h"
#include "app/user_state.h"
#include "net/replies.h"
#include "net/requests.h"
#include "platform/platform.h"
#include "storage/shared_id.h"

namespace app {

namespace {

// Success alone does not mean the reply can be used: the readers of IDs, passwords and names may
// still return nothing, so handlers that need such a value check both.
bool succeeded(const net::Completion& c) {
  return c.outcome == net::Outcome::success;
}
bool refused(const net::Completion& c) {
  return c.outcome == net::Outcome::refusal;
}

// Calling an empty std::function throws std::bad_function_call, so a step the caller left unset is
// skipped here.
template <class Fn, class... Args>
void run(const Fn& fn, Args&&... args) {
  if (fn) fn(std::forward<Args>(args)...);
}

// The next code point of UTF-8 text at `i`, moving `i` past it; false for a malformed, overlong
// or surrogate sequence.
bool nextCodePoint(std::string_view s, std::size_t& i, char32_t& out) {
  // The caller must pass i below s.size(), because the lead byte is read unchecked. The cast
  // matters where char is signed: without it a byte such as 0xE3 would be negative and pass for
  // ASCII.
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t b0 = byte(i);
  int n = 0;
  char32_t cp = 0, min = 0;
  if (b0 < 0x80) {
    out = b0;
    ++i;
    return true;
  } else if ((b0 & 0xE0) == 0xC0) {
    // n counts the continuation bytes, and min is the smallest value that needs this length. The
    // bytes C0 80 decode to 0, which is below 0x80, so this overlong form of NUL is refused
    // further down.
    n = 1, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 2, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    return false;
  }
  for (int k = 1; k <= n; ++k) {
    // Catches text that ends inside a sequence as well as a byte that is not of the form 10xxxxxx.
    // On failure i has not moved, so a caller must stop rather than retry.
    if (i + k >= s.size() || (byte(i + k) & 0xC0) != 0x80) return false;
    // Each continuation byte adds six bits: E3 81 82 starts as 0x3, becomes 0xC1 and ends as
    // 0x3042.
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  out = cp;
  i += std::size_t(n) + 1;
  return true;
}

// Control (Cc), format (Cf), line and paragraph separators, default-ignorable code points but
// the variation selectors, and noncharacters, as of Unicode 15.
bool unusable(char32_t c) {
  struct Range {
    char32_t from, to;
  };
  // Both ends of a range are included. The variation selectors are left out by gaps: FE00 to FE0F
  // appears in no range, and E0100 to E01EF lies between the last two.
  static constexpr Range kRanges[] = {
      {0x0000, 0x001F},   {0x007F, 0x009F},   {0x00AD, 0x00AD},   {0x034F, 0x034F},
      {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
      {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x115F, 0x1160},   {0x17B4, 0x17B5},
      {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x206F},
      {0x3164, 0x3164},   {0xFDD0, 0xFDEF},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},
      {0xFFF0, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F},
      {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE00FF}, {0xE01F0, 0xE0FFF},
  };
  // The mask drops the lowest bit and the plane number, so 0x1FFFE and 0x1FFFF both reduce to
  // 0xFFFE and one test covers the pair in every plane.
  if ((c & 0xFFFE) == 0xFFFE) return true;  // U+xxFFFE and U+xxFFFF of every plane
  for (const Range& r : kRanges)
    if (c >= r.from && c <= r.to) return true;
  return false;
}

// White space (and the braille blank), which the service trims from both ends of a name.
bool blank(char32_t c) {
  // Tab, line feed, U+0085, U+2028 and some others are also in the unusable ranges. They are
  // harmless at the ends of a name, where they are trimmed first, but count against it in the
  // middle.
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000 || c == 0x2800;
}

}  // namespace

// Decodes the whole name before trimming, since blanks must also be dropped from the end and code
// points vary in length. Malformed text is reported at once. An empty or all-blank name gives
// false, so this does not tell whether a name is present.
bool hasUnusableCharacters(std::string_view name) {
  std::vector<char32_t> cps;
  for (std::size_t i = 0; i < name.size();) {
    char32_t c = 0;
    if (!nextCodePoint(name, i, c)) return true;
    cps.push_back(c);
  }
  // For a space, "a", a tab, "b" and a space, from becomes 1 and to becomes 4; the tab at index 2
  // is still inside, so the answer is true.
  std::size_t from = 0, to = cps.size();
  while (from < to && blank(cps[from])) ++from;
  while (to > from && blank(cps[to - 1])) --to;
  return std::any_of(cps.begin() + std::ptrdiff_t(from), cps.begin() + std::ptrdiff_t(to),
                     unusable);
}

bool Accounts::hasAccount() const {
  return !ctx.user.secretID.empty();
}

// Registration.

void Accounts::nameEntry(const std::string& name, int scNo, const ScoreSent& play,
                         RegistrationUi ui) {
  const std::string entName = name;
  SceneScope& scope = ctx.flow.scope();
  // Guarded on its own because it runs from the later score request, by which time the scene that
  // registered may be gone.
  Rankings::ScoreFailed scoreFailed =
      scope.guard([f = ui.scoreFailed](const std::string& text) { run(f, text); });
  service.send(net::nameEntry(entName),
               scope.guard(
                   [this, entName, scNo, play, scoreFailed](const net::Completion& c) {
                     onCompleteNameEntry(c, entName, scNo, play, scoreFailed);
                   },
                   [this, ui](const net::Completion& c) {
                     // Uses the same test as the storing half, so the registered step is not shown
                     // for IDs that were not stored. A success with unreadable IDs is no refusal
                     // either and falls through to the connection text.
                     if (succeeded(c) && net::readRegistration(c.reply))
                       run(ui.registered);
                     else if (refused(c))
                       run(ui.refused);
                     else  // no answer to read: told as a failed connection
                       run(ui.failed, service.getServerConnectErrorMsg());
                   }),
               scope.guard([this] { onErrorNameEntry(); },
                           [this, ui] { run(ui.failed, service.getServerConnectErrorMsg()); }),
               ServiceClient::kWaited);
}

void Accounts::onCompleteNameEntry(const net::Completion& c, const std::string& entName, int scNo,
                                   const ScoreSent& play,
                                   const Rankings::ScoreFailed& scoreFailed) {
  // Returns silently on a refusal or unreadable reply, leaving the old account fields intact;
  // telling the player is the other handler's work.
  if (!succeeded(c)) return;
  const std::optional<net::RegisteredIds> ids = net::readRegistration(c.reply);
  if (!ids) return;
  ctx.user.userName = entName;
  ctx.user.userID = ids->user_id;
  ctx.user.secretID = ids->secret_id;
  record.saveData();
  // Comes after the IDs are stored, because the score is sent under the new secret ID.
  if (scNo == 2) sendScoreAfterRegistration(ctx.user.secretID, play, scoreFailed);
}

void Accounts::sendScoreAfterRegistration(const std::string& secretID, const ScoreSent& play,
                                          const Rankings::ScoreFailed& scoreFailed) {
  rankings.sendScore(secretID, play, ctx.pf.appInfo.osName(), scoreFailed);
}

// Name synchronisation.

void Accounts::syncUserName(const std::string& secretID) {
  // Sent without a scene guard: there is nothing to show, so the name is stored even if the scene
  // has changed when the reply arrives.
  service.send(
      net::syncUserName(secretID), [this](const net::Completion& c) { onCompleteGetUserName(c); },
      [this] { onErrorGetUserName(); });
}

void Accounts::onCompleteGetUserName(const net::Completion& c) {
  if (!succeeded(c)) return;
  // A name longer than the service issues is no name: the stored one stays.
  std::optional<std::string> name = net::readUserName(c.reply);
  if (!name) return;
  ctx.user.userName = std::move(*name);
  record.saveData();
}

// Name change.

void Accounts::changeUserName(const std::string& name, ChangeNameUi ui) {
  const std::string entName = name;
  SceneScope& scope = ctx.flow.scope();
  service.send(
      net::changeUserName(ctx.user.secretID, entName),
      scope.guard([this, entName](const net::Completion& c) { onCompleteChangeName(c, entName); },
                  [this, ui](const net::Completion& c) {
                    if (succeeded(c))
                      run(ui.changed);
                    else if (refused(c))
                      run(ui.refused);
                    else
                      run(ui.failed, service.getServerConnectErrorMsg());
                  }),
      scope.guard([this] { onErrorChangeName(); },
                  [this, ui] { run(ui.failed, service.getServerConnectErrorMsg()); }),
      ServiceClient::kWaited);
}

void Accounts::onCompleteChangeName(const net::Completion& c, const std::string& entName) {
  if (!succeeded(c)) return;
  ctx.user.userName = entName;
  record.saveData();
}

// Moving an account with a one-time password.

void Accounts::getOneTimePass2(OneTimePassUi ui) {
  SceneScope& scope = ctx.flow.scope();
  service.send(net::getOneTimePass2(ctx.user.secretID),
               scope.guard([this, ui](const net::Completion& c) {
                 // Nothing in the account changes here, so the whole handler is tied to the scene.
                 // A refusal shows the service's own message, unlike the other requests, which
                 // have a separate refused step.
                 const std::optional<std::string> pass =
                     succeeded(c) ? net::readOneTimePass(c.reply) : std::nullopt;
                 if (pass)
                   run(ui.issued, *pass);
                 else if (refused(c))
                   run(ui.failed, c.reply.error_msg);
                 else
                   run(ui.failed, service.getServerConnectErrorMsg());
               }),
               scope.guard([this, ui] { run(ui.failed, service.getServerConnectErrorMsg()); }),
               ServiceClient::kWaited);
}

void Accounts::getSecretID2(const std::string& pass, TransferUi ui) {
  SceneScope& scope = ctx.flow.scope();
  service.send(net::getSecretID2(pass),
               scope.guard([this](const net::Completion& c) { onCompleteGetSecretID2(c); },
                           [this, ui](const net::Completion& c) {
                             const std::optional<net::TransferredAccount> a =
                                 succeeded(c) ? net::readTransferredAccount(c.reply) : std::nullopt;
                             if (a)
                               run(ui.taken, a->name);
                             else if (refused(c))
                               run(ui.refused);
                             else
                               run(ui.failed, service.getServerConnectErrorMsg());
                           }),
               scope.guard([this, ui] { run(ui.failed, service.getServerConnectErrorMsg()); }),
               ServiceClient::kWaited);
}

void Accounts::onCompleteGetSecretID2(const net::Completion& c) {
  if (!succeeded(c)) return;
  const std::optional<net::TransferredAccount> a = net::readTransferredAccount(c.reply);
  // The three fields are replaced together or not at all, so an unreadable reply cannot mix two
  // accounts.
  if (!a) return;
  ctx.user.userID = a->user_id;
  ctx.user.secretID = a->secret_id;
  ctx.user.userName = a->name;
  record.saveData();
  // The account taken over is the one the maker's other apps find from now on.
  saveDataLinkFiles();
}

// The shared ID file.

std::string Accounts::dataLinkFilePath() const {
  return storage::SharedIdFile(ctx.pf.paths.sharedDir(), ctx.config.dataLinkFileName)
      .path()
      .string();
}

bool Accounts::loadDataLinkFiles() {
  const storage::SharedIdFile file(ctx.pf.paths.sharedDir(), ctx.config.dataLinkFileName);
  const storage::SharedIdFile::ReadResult r = file.read();
  // Having no file yet is a normal start, so it counts as success and the account stays as it is.
  if (r.state == storage::SharedIdFile::State::missing) return true;
  // Unreadable: not ours to judge or repair; the app starts without it.
  if (r.state == storage::SharedIdFile::State::inaccessible) return false;
  const std::optional<storage::SharedIds> ids = storage::readSharedIds(r.text, ctx.config.idTables);
  if (!ids) return false;
  // IDs from the file are adopted only when both local ones are empty; a device holding either
  // keeps its own. The return value is true in both cases, so it does not tell whether anything
  // was adopted.
  if (ctx.user.secretID.empty() && ctx.user.userID.empty()) {
    ctx.user.userID = ids->userID;
    ctx.user.secretID = ids->secretID;
    record.saveData();
    // The file supplies the two IDs but no name, so the name is asked from the service and saved
    // when it arrives.
    syncUserName(ctx.user.secretID);
  }
  return true;
}

bool Accounts::saveDataLinkFiles() {
  const storage::SharedIdFile file(ctx.pf.paths.sharedDir(), ctx.config.dataLinkFileName);
  const std::string content = storage::composeSharedIds(ctx.user.userID, ctx.user.secretID,
                                                        ctx.config.idTables, ctx.pf.random);
  // A refused write leaves the previous file as it was; the player is not troubled with it.
  (void)file.write(content);
  // True even after a refused write, so callers cannot use it to learn whether the file is up to
  // date.
  return true;
}

// An inaccessible file gives true here but false from loadDataLinkFiles, and a missing one the
// reverse, so the two results must not be swapped for one another.
bool Accounts::checkDataLinkFiles() const {
  const storage::SharedIdFile file(ctx.pf.paths.sharedDir(), ctx.config.dataLinkFileName);
  // A file that cannot even be looked at counts as there: it is never written over blind.
  return file.probe() != storage::SharedIdFile::State::missing;
}

}  // namespace app
