// Accounts through the screens: registration from the friend menu and the result, name
// synchronisation, name change, moving an account with a one-time password, and the shared ID
// file that the maker's apps read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "storage/shared_id.h"
#include "storage/user_record.h"
#include "support/faulty_files.h"
#include "support/test_app.h"

namespace {

using testing_support::TestApp;
namespace fs = std::filesystem;
using namespace std::string_literals;

// Compared as the whole text of menuErrorID, not as a prefix. The cases in English and French
// expect "Connect error" instead.
constexpr const char* kConnectJa = "通信エラーが発生しました";

// Builds the reply that completes a registration. The IDs go into the XML unescaped, so callers
// must pass plain text without markup characters.
std::string registered(const std::string& userID, const std::string& secretID) {
  return TestApp::envelope(
      "true", "<user_id>" + userID + "</user_id><secret_id>" + secretID + "</secret_id>");
}

// Like registered(), with the account's name added, as the answer to a one-time password. The name
// is not escaped either.
std::string transferred(const std::string& userID, const std::string& secretID,
                        const std::string& name) {
  return TestApp::envelope("true", "<user_id>" + userID + "</user_id><secret_id>" + secretID +
                                       "</secret_id><name>" + name + "</name>");
}

// Opens a store of its own on every call, so the tests see what was really saved and not the app's
// state in memory. A record that does not load gives an empty array.
storage::SaveArray onDisk(TestApp& t) {
  return storage::UserRecordStore(t.paths.priv, "UserInfo").load().value_or(storage::SaveArray{});
}

// A missing entry and an entry of another type come back as two different markers. An expected ""
// therefore passes only when a record is on disk and holds an empty text at that position.
std::string savedText(TestApp& t, std::size_t pos) {
  const storage::SaveArray a = onDisk(t);
  if (pos >= a.size()) return "<none>";
  const auto* s = std::get_if<std::string>(&a[pos]);
  return s ? *s : "<not text>";
}

// A record that already holds an account, written before the app starts.
void writeAccount(TestApp& t, const std::string& name, const std::string& uid,
                  const std::string& sid) {
  namespace pos = storage::save_pos;
  // Starts from the defaults so that every other field is valid, then sets the three account
  // fields. A failed ASSERT here leaves only this helper; the calling test runs on.
  storage::SaveArray v = storage::defaultSaveArray(false);
  v[pos::userName] = name;
  v[pos::userID] = uid;
  v[pos::secretID] = sid;
  ASSERT_TRUE(storage::UserRecordStore(t.paths.priv, "UserInfo").save(v));
}

fs::path idFile(TestApp& t) {
  return t.paths.shared / ".corvelEduID";
}

// Gives nullopt both when the file is not there or not readable and when its text does not decode.
// It reads with the built-in tables, so a test that gives the app other valid tables has to decode
// the file itself.
std::optional<storage::SharedIds> idsInFile(TestApp& t) {
  const storage::SharedIdFile f(t.paths.shared, ".corvelEduID");
  const auto r = f.read();
  if (r.state != storage::SharedIdFile::State::present) return std::nullopt;
  return storage::readSharedIds(r.text, storage::defaultIdTables());
}

// Composes the content with the same library functions the app's file is read by, so a test can
// stand in for another app that wrote an account there first.
void writeIdFile(TestApp& t, const std::string& userID, const std::string& secretID) {
  testing_support::FakeRandom r(7);
  ASSERT_TRUE(
      storage::SharedIdFile(t.paths.shared, ".corvelEduID")
          .write(storage::composeSharedIds(userID, secretID, storage::defaultIdTables(), r)));
}

// Goes through the title first, as a normal start does. When the record holds an account, the
// start has already sent a getname/ request, which stays pending until the test answers it.
void toFriendMenu(TestApp& t) {
  t.startToTitle();
  t.flow().gotoScene(app::SceneId::Friend);
  ASSERT_EQ(t.scene(), "friend");
}

// Counts all tap sounds since the app was created, so a test must take the number before a press
// and compare it afterwards.
int taps(TestApp& t) {
  return static_cast<int>(std::count_if(t.sound.calls.begin(), t.sound.calls.end(), [](auto& c) {
    return c.what == "play" && c.asset == "SeTap";
  }));
}

// The one dialog of the scene shown over the cover, or "" when none is.
std::string shownDialog(TestApp& t) {
  // Names are joined with "+", so two dialogs open at once give a text such as
  // "menuEntry+menuError" and fail any comparison with a single name. A new dialog has to be added
  // to this list, or the tests will not notice it.
  std::string shown;
  for (const char* n : {"menuEntry", "menuEntry2", "menuError", "menuErrorID", "menuEntryBefore",
                        "menuChangeBefore", "menuLinkOther", "menuLinkSameError", "menuDispID2",
                        "menuEntryIDE", "menuEntryIDE_OK", "menuEntryIDE_ER", "menuErrorSystem"}) {
    if (t.visible(n)) shown += shown.empty() ? n : "+"s + n;
  }
  return shown;
}

// From the friend menu without an account to the name field.
void openNameEntry(TestApp& t) {
  // Two steps are needed: the menu's button opens an explaining dialog, and only that dialog's
  // button opens the field. With an account the menu shows btnChange instead, so this works only
  // without one.
  ASSERT_TRUE(t.tap("friendMenuMC/btnEntry"));
  ASSERT_EQ(shownDialog(t), "menuEntryBefore");
  ASSERT_TRUE(t.tap("menuEntryBefore/btnEntry"));
  ASSERT_EQ(shownDialog(t), "menuEntry");
  EXPECT_TRUE(t.visible("coverScreenMC"));
}

// Puts the text straight into the control, past the field's length limit and without calling
// onTextChanged. That lets tests submit names a player could not type, but a counter beside the
// field is not updated.
void typeName(TestApp& t, const std::string& path, const std::string& text) {
  ui::Control* c = t.find(path);
  ASSERT_NE(c, nullptr) << path;
  ASSERT_EQ(c->kind, ui::Kind::TextInput) << path;
  c->text = text;
}

// Registration from the friend menu ----------------------------------------------------------

TEST(Registration, FromTheFriendMenuEveryEnding) {
  // One row for each way the request can end. A missing reply stands for a transport failure, and
  // account says whether the player must have an account afterwards.
  struct Case {
    const char* what;
    const char* lang;
    std::optional<std::string> reply;  // nullopt: transport failure
    const char* dialog;                // what opens
    const char* errorText;             // menuErrorID's text
    bool account;
  };
  const Case cases[] = {
      {"true", "ja", registered("100000001", "secret1"), "menuEntry2", "", true},
      {"false", "ja", TestApp::envelope("false", "", "名前が長すぎます"), "menuError", "", false},
      {"false, English", "en", TestApp::envelope("false"), "menuError", "", false},
      {"no connection", "ja", std::nullopt, "menuErrorID", kConnectJa, false},
      {"no connection, English", "en", std::nullopt, "menuErrorID", "Connect error", false},
      {"no connection, French", "fr", std::nullopt, "menuErrorID", "Connect error", false},
      // No answer to read is told as a failed connection.
      {"TRUE in capitals", "ja", TestApp::envelope("TRUE", "<user_id>1</user_id>"), "menuErrorID",
       kConnectJa, false},
      {"not XML", "ja", "<response><result>true", "menuErrorID", kConnectJa, false},
      {"IDs longer than the service issues", "ja", registered(std::string(200, '1'), "secret1"),
       "menuErrorID", kConnectJa, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh app for every row, so that an account or ID file left by one ending cannot make the
    // next one pass.
    TestApp t(c.lang);
    toFriendMenu(t);
    openNameEntry(t);
    typeName(t, "menuEntry/nameMC", "迷路たろう");
    ASSERT_TRUE(t.tap("menuEntry/btnDecide"));
    // The dialog goes; the cover and the indicator stay while the request is out.
    EXPECT_EQ(shownDialog(t), "");
    EXPECT_TRUE(t.visible("coverScreenMC"));
    EXPECT_TRUE(t.flow().loaderShown());
    // Exactly one request may be out, and its form is compared as a whole, so an extra field would
    // fail the test as surely as a missing one.
    ASSERT_EQ(t.pendingCount("regist/"), 1);
    const std::vector<std::pair<std::string, std::string>> form = {{"name", "迷路たろう"}};
    EXPECT_EQ(t.sentForm("regist/"), form);
    ASSERT_TRUE(c.reply ? t.reply("regist/", *c.reply) : t.failRequest("regist/"));

    EXPECT_EQ(shownDialog(t), c.dialog);
    EXPECT_TRUE(t.visible("coverScreenMC"));
    EXPECT_FALSE(t.flow().loaderShown());
    if (std::string(c.dialog) == "menuErrorID") {
      EXPECT_EQ(t.text("menuErrorID/errorMSG"), c.errorText);
    }
    // The two buttons exclude each other: an account offers the name change, no account offers the
    // registration.
    EXPECT_EQ(t.visible("friendMenuMC/btnChange"), c.account);
    EXPECT_EQ(t.visible("friendMenuMC/btnEntry"), !c.account);
    if (c.account) {
      EXPECT_EQ(t.user().userName, "迷路たろう");
      EXPECT_EQ(t.user().userID, "100000001");
      EXPECT_EQ(t.user().secretID, "secret1");
      EXPECT_EQ(t.text("friendMenuMC/playerIDMC"), "100000001");
      EXPECT_EQ(savedText(t, storage::save_pos::userName), "迷路たろう");
      EXPECT_EQ(savedText(t, storage::save_pos::secretID), "secret1");
      // No file before: the account is written there for the maker's other apps.
      const auto ids = idsInFile(t);
      ASSERT_TRUE(ids);
      EXPECT_EQ(*ids, (storage::SharedIds{"100000001", "secret1"}));
    } else {
      // Every ending but success must leave no trace: nothing in memory, an empty secret in the
      // saved record, no ID on the menu and no shared file.
      EXPECT_EQ(t.user().secretID, "");
      EXPECT_EQ(t.user().userName, "");
      EXPECT_EQ(savedText(t, storage::save_pos::secretID), "");
      EXPECT_EQ(t.text("friendMenuMC/playerIDMC"), "");
      EXPECT_FALSE(fs::exists(idFile(t)));
    }
  }
}

TEST(Registration, EmptyNameSendsNothingAndSpacesAreSentAsTyped) {
  TestApp t;
  toFriendMenu(t);
  openNameEntry(t);
  EXPECT_EQ(t.find("menuEntry/nameMC")->text, "");
  // Deciding with an empty field must neither send a request nor close the dialog.
  ASSERT_TRUE(t.tap("menuEntry/btnDecide"));
  EXPECT_EQ(t.pendingCount("regist/"), 0);
  EXPECT_EQ(shownDialog(t), "menuEntry");
  // Still armed after the empty decide.
  typeName(t, "menuEntry/nameMC", "  ");
  ASSERT_TRUE(t.tap("menuEntry/btnDecide"));
  // Two spaces are not empty for the screen: they are sent untrimmed, and it is left to the
  // service to judge them.
  const std::vector<std::pair<std::string, std::string>> form = {{"name", "  "}};
  EXPECT_EQ(t.sentForm("regist/"), form);
}

TEST(Registration, RefusalOffersAFreshEmptyFieldAndClosingThereSendsNothing) {
  TestApp t;
  toFriendMenu(t);
  openNameEntry(t);
  typeName(t, "menuEntry/nameMC", "taken");
  ASSERT_TRUE(t.tap("menuEntry/btnDecide"));
  ASSERT_TRUE(t.reply("regist/", TestApp::envelope("false", "", "x")));
  ASSERT_EQ(shownDialog(t), "menuError");
  // Taken just before the press, so that the check counts this button's sound alone and not those
  // of the way here.
  const int before = taps(t);
  ASSERT_TRUE(t.tap("menuError/btnY"));
  EXPECT_EQ(taps(t), before + 1);
  EXPECT_EQ(shownDialog(t), "menuEntry");
  // The refused name "taken" must not come back: the field opens empty, as on the first visit.
  EXPECT_EQ(t.find("menuEntry/nameMC")->text, "");
  // A second press on the refusal's button, gone with its dialog, does nothing.
  ASSERT_TRUE(t.tap("menuEntry/btnClose"));
  EXPECT_EQ(shownDialog(t), "");
  EXPECT_FALSE(t.visible("coverScreenMC"));
  EXPECT_EQ(t.pendingCount("regist/"), 0);
}

TEST(Registration, ErrorAndCompleteDialogsCloseEverything) {
  // Both final dialogs, the completed registration and the failed connection, must take the cover
  // away with them; a cover left behind would still be visible over the menu.
  for (const bool ok : {true, false}) {
    TestApp t;
    toFriendMenu(t);
    openNameEntry(t);
    typeName(t, "menuEntry/nameMC", "a");
    ASSERT_TRUE(t.tap("menuEntry/btnDecide"));
    ASSERT_TRUE(ok ? t.reply("regist/", registered("1", "s")) : t.failRequest("regist/"));
    ASSERT_TRUE(t.tap(ok ? "menuEntry2/btnClose" : "menuErrorID/btnY"));
    EXPECT_EQ(shownDialog(t), "");
    EXPECT_FALSE(t.visible("coverScreenMC"));
  }
}

TEST(Registration, ListAndSearchWithoutAnAccountLeadToRegistering) {
  // Both buttons would leave for another scene if there were an account. Without one the scene
  // must stay "friend" and the explaining dialog opens, with no request needed to find out.
  for (const char* button : {"friendMenuMC/btnList", "friendMenuMC/btnSearch"}) {
    SCOPED_TRACE(button);
    TestApp t;
    toFriendMenu(t);
    ASSERT_TRUE(t.tap(button));
    EXPECT_EQ(t.scene(), "friend");
    EXPECT_EQ(shownDialog(t), "menuEntryBefore");
    ASSERT_TRUE(t.tap("menuEntryBefore/btnClose"));
    EXPECT_EQ(shownDialog(t), "");
    EXPECT_FALSE(t.visible("coverScreenMC"));
  }
}

// Record and shared file name different accounts. Saving must keep "mine" in the record and leave
// the file's "other" untouched; only taking an account over with a password replaces another
// account in the file.
TEST(SharedIdFile, AnotherAppsFileIsNotWrittenOverBySaving) {
  TestApp t;
  writeAccount(t, "名", "100000001", "mine");
  writeIdFile(t, "900000009", "other");
  t.start();
  t.record().saveData();
  EXPECT_EQ(t.user().secretID, "mine");
  EXPECT_EQ(*idsInFile(t), (storage::SharedIds{"900000009", "other"}));
}

TEST(Registration, FromTheResultSendsThePlayOnlyFromThere) {
  TestApp t;
  t.startToTitle();
  t.flow().gotoScene(app::SceneId::Result);
  // Reaching the result without an account sends no play, and the join button stands where the
  // retry button will be.
  EXPECT_EQ(t.pendingCount("ranking/maze/regist/"), 0);
  ASSERT_TRUE(t.visible("btnJoinRank"));
  ASSERT_FALSE(t.visible("btnRetry"));
  ASSERT_TRUE(t.tap("btnJoinRank"));
  ASSERT_EQ(shownDialog(t), "menuEntry");
  EXPECT_TRUE(t.visible("coverScreenMC"));
  typeName(t, "menuEntry/nameMC", "りざると");
  ASSERT_TRUE(t.tap("menuEntry/btnDecide"));
  ASSERT_TRUE(t.reply("regist/", registered("100000002", "sec2")));
  EXPECT_EQ(shownDialog(t), "menuEntry2");
  // The result changes before the complete dialog is closed.
  EXPECT_FALSE(t.visible("btnJoinRank"));
  EXPECT_TRUE(t.visible("btnRetry"));
  // The play can go out only after the registration's answer, because it is sent under the secret
  // ID that the answer brought.
  ASSERT_EQ(t.pendingCount("ranking/maze/regist/"), 1);
  const auto form = t.sentForm("ranking/maze/regist/");
  // Looks for the one pair instead of comparing the whole form, so the play's other fields can
  // change without breaking this test.
  EXPECT_NE(
      std::find(form.begin(), form.end(), std::pair<std::string, std::string>{"secret_id", "sec2"}),
      form.end());
  ASSERT_TRUE(t.tap("menuEntry2/btnClose"));
  EXPECT_FALSE(t.visible("coverScreenMC"));

  // The friend menu's registration sends no play.
  TestApp f;
  // The counterpart from the other scene: the same registration succeeds here, yet no ranking
  // request may follow, since there is no result to send.
  toFriendMenu(f);
  openNameEntry(f);
  typeName(f, "menuEntry/nameMC", "a");
  ASSERT_TRUE(f.tap("menuEntry/btnDecide"));
  ASSERT_TRUE(f.reply("regist/", registered("1", "s")));
  EXPECT_EQ(f.pendingCount("ranking/maze/regist/"), 0);
}

TEST(Registration, FromTheResultRefusedAndFailed) {
  for (const bool refused : {true, false}) {
    SCOPED_TRACE(refused ? "refused" : "no connection");
    TestApp t;
    t.startToTitle();
    t.flow().gotoScene(app::SceneId::Result);
    ASSERT_TRUE(t.tap("btnJoinRank"));
    typeName(t, "menuEntry/nameMC", "a");
    ASSERT_TRUE(t.tap("menuEntry/btnDecide"));
    // A refusal and a lost connection part ways here: the first leads back to the name field, the
    // second closes everything.
    ASSERT_TRUE(refused ? t.reply("regist/", TestApp::envelope("false"))
                        : t.failRequest("regist/"));
    EXPECT_EQ(shownDialog(t), refused ? "menuError" : "menuErrorID");
    if (!refused) {
      EXPECT_EQ(t.text("menuErrorID/errorMSG"), kConnectJa);
    }
    // Neither failure may change the result screen, so joining the ranking is still on offer.
    EXPECT_TRUE(t.visible("btnJoinRank"));
    ASSERT_TRUE(t.tap(refused ? "menuError/btnY" : "menuErrorID/btnY"));
    EXPECT_EQ(shownDialog(t), refused ? "menuEntry" : "");
    // The cover stays after a refusal because the name field is open again above it; after a
    // connection error nothing is left to cover.
    EXPECT_EQ(t.visible("coverScreenMC"), refused);
  }
}

// A refused name that holds characters a name cannot have (invisible ones the player cannot
// see) gets a refusal that says so, from each of the three scenes; any other refused name the
// usual text.
TEST(Registration, ARefusalSaysWhenTheNameHasCharactersThatCannotBeUsed) {
  const std::string unusableJa =
      "その名前には使えない文字が\n含まれています。\n別の名前でためしてください。";
  const std::string unusableEn =
      "That name contains characters\nthat cannot be used.\nPlease try another name.";
  const std::string refusedJa = "その名前は登録できませんでした。\n別の名前でためしてください。";
  const std::string refusedEn = "That name could not be registered.\nPlease try another name.";
  struct Case {
    const char* what;
    std::string name;
    bool unusable;
  };
  // The literals are split because a hex escape takes every hex digit that follows: "\x01b" would
  // be one character, not a control character and a "b". The bytes E2 80 8B are U+200B, and E2 80
  // AE are U+202E.
  const Case cases[] = {
      {"zero-width space",
       "迷路\xE2\x80\x8B"
       "たろう",
       true},
      {"right-to-left override",
       "\xE2\x80\xAE"
       "abc",
       true},
      {"control character",
       "a\x01"
       "b",
       true},
      {"taken", "迷路たろう", false},
  };
  // The three scenes that can open the name field. Its number appears in the trace, so "from 2" in
  // a failure means the ranking.
  enum class From { Friend, Result, Ranking };
  for (const From from : {From::Friend, From::Result, From::Ranking}) {
    for (const char* lang : {"ja", "en"}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + lang + " from " + std::to_string(int(from)));
        TestApp t(lang);
        t.startToTitle();
        if (from == From::Friend) {
          t.flow().gotoScene(app::SceneId::Friend);
          openNameEntry(t);
        } else if (from == From::Result) {
          t.flow().gotoScene(app::SceneId::Result);
          ASSERT_TRUE(t.tap("btnJoinRank"));
        } else {
          t.flow().gotoScene(app::SceneId::Ranking);
          ASSERT_TRUE(t.tap("btnWorld"));
        }
        ASSERT_EQ(shownDialog(t), "menuEntry");
        typeName(t, "menuEntry/nameMC", c.name);
        ASSERT_TRUE(t.tap("menuEntry/btnDecide"));
        EXPECT_EQ(t.sentForm("regist/"),
                  (std::vector<std::pair<std::string, std::string>>{{"name", c.name}}))
            << "the name goes as typed";
        // The service gives the same answer for every name, and its message "refused" is not what
        // the dialog shows. The difference in text must therefore come from looking at the name
        // that was typed.
        ASSERT_TRUE(t.reply("regist/", TestApp::envelope("false", "", "refused")));
        ASSERT_EQ(shownDialog(t), "menuError");
        const bool ja = std::string(lang) == "ja";
        EXPECT_EQ(t.text("menuError/errorEntryMSG"),
                  c.unusable ? (ja ? unusableJa : unusableEn) : (ja ? refusedJa : refusedEn));
        // The next refusal of a name without them says the usual again.
        ASSERT_TRUE(t.tap("menuError/btnY"));
        // Same app, second refusal, now with a plain name: a dialog that kept the special text
        // from the first round would fail here.
        typeName(t, "menuEntry/nameMC", "ok");
        ASSERT_TRUE(t.tap("menuEntry/btnDecide"));
        ASSERT_TRUE(t.reply("regist/", TestApp::envelope("false")));
        EXPECT_EQ(t.text("menuError/errorEntryMSG"), ja ? refusedJa : refusedEn);
      }
    }
  }
}

TEST(Registration, ACompletionAfterTheScreenWasLeftStoresTheAccountAndOpensNothing) {
  TestApp t;
  toFriendMenu(t);
  openNameEntry(t);
  typeName(t, "menuEntry/nameMC", "late");
  ASSERT_TRUE(t.tap("menuEntry/btnDecide"));
  // Leaving the scene must not cancel the request or drop its answer, for the service has already
  // created the account and the player would otherwise lose it.
  t.back();  // to the title while the request is out
  ASSERT_EQ(t.scene(), "title");
  ASSERT_TRUE(t.reply("regist/", registered("100000003", "sec3")));
  EXPECT_EQ(t.user().secretID, "sec3");
  EXPECT_EQ(savedText(t, storage::save_pos::userName), "late");
  EXPECT_TRUE(idsInFile(t));
  // The title is showing now, so none of the registration's dialogs may open over it.
  EXPECT_EQ(shownDialog(t), "");
  // Back on the friend menu the account shows.
  t.flow().gotoScene(app::SceneId::Friend);
  // The menu is built from the stored account on entry, so it is right even though the answer came
  // while another scene was showing.
  EXPECT_TRUE(t.visible("friendMenuMC/btnChange"));
  EXPECT_EQ(t.text("friendMenuMC/playerIDMC"), "100000003");
}

// Name synchronisation ----------------------------------------------------------------------

TEST(NameSync, AtStartUpEveryEnding) {
  // One row per ending; name is what both the memory and the saved record must hold afterwards.
  // Only a readable "true" may replace the old name.
  struct Case {
    const char* what;
    std::optional<std::string> reply;
    const char* name;
  };
  // The first reply has a space on each side of the name and the expected name has none, so the
  // reader must trim it. A result other than true or false counts as no answer, even with a name
  // inside.
  const Case cases[] = {
      {"true", TestApp::envelope("true", "<name> 新しい名前 </name>"), "新しい名前"},
      {"false", TestApp::envelope("false", "", "no"), "古い名前"},
      {"no connection", std::nullopt, "古い名前"},
      {"neither", TestApp::envelope("yes", "<name>x</name>"), "古い名前"},
      // Longer than any name the service issues: refused, so the record stays readable.
      {"a name of 257 bytes",
       TestApp::envelope("true", "<name>" + std::string(257, 'n') + "</name>"), "古い名前"},
      {"a name of 1.2 MB",
       TestApp::envelope("true", "<name>" + std::string(1'200'000, 'n') + "</name>"), "古い名前"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestApp t;
    writeAccount(t, "古い名前", "100000004", "sec4");
    t.start();
    // Starting with an account in the record is enough to send the request; no screen has to be
    // opened.
    ASSERT_EQ(t.pendingCount("getname/"), 1);
    const std::vector<std::pair<std::string, std::string>> form = {{"secret_id", "sec4"}};
    EXPECT_EQ(t.sentForm("getname/"), form);
    ASSERT_TRUE(c.reply ? t.reply("getname/", *c.reply) : t.failRequest("getname/"));
    EXPECT_EQ(t.user().userName, c.name);
    EXPECT_EQ(savedText(t, storage::save_pos::userName), c.name);
    // The synchronisation works in the background: a failure is not told to the player, whatever
    // its kind.
    EXPECT_EQ(shownDialog(t), "");
    EXPECT_FALSE(std::filesystem::exists(t.paths.priv / "UserInfo.rec.corrupt-1"));
  }
}

TEST(NameSync, NoAccountNoRequest) {
  TestApp t;
  // Without a secret ID there is nothing to ask by, so the start stays silent.
  t.start();
  EXPECT_EQ(t.pendingCount("getname/"), 0);
}

TEST(NameSync, TheFriendMenuAsksWhenTheNameIsMissing) {
  for (const std::string& name : {""s, "ある"s}) {
    TestApp t;
    writeAccount(t, name, "100000005", "sec5");
    t.start();
    // The start's own request is answered first, and without a name. Otherwise it would still be
    // pending and be counted as the friend menu's.
    ASSERT_TRUE(t.reply("getname/", TestApp::envelope("false")));
    t.advance(3000);
    t.flow().gotoScene(app::SceneId::Friend);
    // With the name still empty the menu asks once more; with a name it sends nothing.
    EXPECT_EQ(t.pendingCount("getname/"), name.empty() ? 1 : 0);
    EXPECT_EQ(shownDialog(t), "");
    EXPECT_TRUE(t.visible("friendMenuMC/btnChange"));
    EXPECT_FALSE(t.visible("friendMenuMC/btnEntry"));
    EXPECT_EQ(t.text("friendMenuMC/playerIDMC"), "100000005");
  }
}

// Name change --------------------------------------------------------------------------------

TEST(NameChange, EveryEnding) {
  // shown is the callback expected to run, written as "changed", "refused" or "failed" with the
  // text passed to it.
  struct Case {
    const char* what;
    std::optional<std::string> reply;
    const char* name;
    const char* shown;
  };
  const Case cases[] = {
      {"true", TestApp::envelope("true"), "新名", "changed"},
      {"false", TestApp::envelope("false", "", "x"), "旧名", "refused"},
      {"no connection", std::nullopt, "旧名", "failed 通信エラーが発生しました"},
      {"neither", TestApp::envelope(""), "旧名", "failed 通信エラーが発生しました"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestApp t;
    writeAccount(t, "旧名", "100000006", "sec6");
    t.startToTitle();
    // Answered with "false" so that the synchronisation leaves the old name in place and only the
    // change under test can alter it.
    ASSERT_TRUE(t.reply("getname/", TestApp::envelope("false")));
    std::string shown;
    // Calls the account service directly, without the name change screen. The three callbacks are
    // success, refusal and failure in that order, and each leaves its mark in shown.
    t.accounts().changeUserName("新名",
                                {[&] { shown = "changed"; }, [&] { shown = "refused"; },
                                 [&](const std::string& text) { shown = "failed " + text; }});
    const std::vector<std::pair<std::string, std::string>> form = {{"secret_id", "sec6"},
                                                                   {"name", "新名"}};
    EXPECT_EQ(t.sentForm("changename/"), form);
    ASSERT_TRUE(c.reply ? t.reply("changename/", *c.reply) : t.failRequest("changename/"));
    EXPECT_EQ(shown, c.shown);
    // The new name is taken over only once the service has agreed; after a refusal or a failure,
    // memory and record both keep the old one.
    EXPECT_EQ(t.user().userName, c.name);
    EXPECT_EQ(savedText(t, storage::save_pos::userName), c.name);
  }
}

// Moving the account away ---------------------------------------------------------------------

TEST(Transfer, MovingAwayWithoutAnAccountLeadsToTheNameEntry) {
  TestApp t;
  toFriendMenu(t);
  ASSERT_TRUE(t.tap("friendMenuMC/btnLink"));
  ASSERT_EQ(shownDialog(t), "menuLinkOther");
  ASSERT_TRUE(t.tap("menuLinkOther/btnEXPORT"));
  // Without an account there is nothing to issue a password for, so the button must open its own
  // dialog and send no request.
  EXPECT_EQ(t.pendingCount("onetimepass2/"), 0);
  ASSERT_EQ(shownDialog(t), "menuLinkSameError");
  // This way into the name field skips the explaining dialog that the menu's entry button shows
  // first.
  ASSERT_TRUE(t.tap("menuLinkSameError/btnName"));
  EXPECT_EQ(shownDialog(t), "menuEntry");
  EXPECT_TRUE(t.visible("coverScreenMC"));
}

TEST(Transfer, IssuingAPasswordEveryEnding) {
  struct Case {
    const char* what;
    const char* lang;
    std::optional<std::string> reply;
    const char* dialog;
    const char* text;  // passMC or errorMSG
  };
  // Unlike a refused registration, a refusal here shows the service's own error_msg, and an empty
  // text when the reply has none. An unreadable or overlong answer is told as a failed connection.
  const Case cases[] = {
      {"true", "ja", TestApp::envelope("true", "<pass>12345678</pass>"), "menuDispID2", "12345678"},
      {"false", "ja", TestApp::envelope("false", "", "しばらく待ってください"), "menuErrorID",
       "しばらく待ってください"},
      {"false without error_msg", "ja", "<r><result>false</result></r>", "menuErrorID", ""},
      {"no connection", "ja", std::nullopt, "menuErrorID", kConnectJa},
      {"no connection, English", "en", std::nullopt, "menuErrorID", "Connect error"},
      {"neither", "ja", TestApp::envelope("maybe"), "menuErrorID", kConnectJa},
      {"a password longer than the service issues", "ja",
       TestApp::envelope("true", "<pass>" + std::string(300, '1') + "</pass>"), "menuErrorID",
       kConnectJa},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestApp t(c.lang);
    writeAccount(t, "名", "100000007", "sec7");
    toFriendMenu(t);
    ASSERT_TRUE(t.reply("getname/", TestApp::envelope("false")));
    ASSERT_TRUE(t.tap("friendMenuMC/btnLink"));
    ASSERT_TRUE(t.tap("menuLinkOther/btnEXPORT"));
    EXPECT_EQ(shownDialog(t), "");
    // The secret ID goes out under the field name "id" here, not "secret_id" as in the name
    // requests.
    const std::vector<std::pair<std::string, std::string>> form = {{"id", "sec7"}};
    EXPECT_EQ(t.sentForm("onetimepass2/"), form);
    ASSERT_TRUE(c.reply ? t.reply("onetimepass2/", *c.reply) : t.failRequest("onetimepass2/"));
    EXPECT_EQ(shownDialog(t), c.dialog);
    EXPECT_EQ(t.visible("coverScreenMC"), std::string(c.dialog) != "");
    const std::string dialog = c.dialog;
    if (dialog == "menuDispID2") {
      EXPECT_EQ(t.text("menuDispID2/passMC"), c.text);
    }
    if (dialog == "menuErrorID") {
      EXPECT_EQ(t.text("menuErrorID/errorMSG"), c.text);
    }
    // The account stays on this device.
    EXPECT_EQ(t.user().secretID, "sec7");
    if (!dialog.empty()) {
      ASSERT_TRUE(t.tap(dialog == "menuDispID2" ? "menuDispID2/btnOK" : "menuErrorID/btnY"));
      EXPECT_EQ(shownDialog(t), "");
      EXPECT_FALSE(t.visible("coverScreenMC"));
    }
  }
}

// Taking an account over -----------------------------------------------------------------------

TEST(Transfer, TakingOverEveryEnding) {
  // hadAccount sets up an account to be replaced; taken says whether the one from the reply must
  // be in place at the end.
  struct Case {
    const char* what;
    bool hadAccount;
    std::optional<std::string> reply;
    const char* dialog;
    bool taken;
  };
  const Case cases[] = {
      {"true", false, transferred("100000008", "sec8", "引継ぎ"), "menuEntryIDE_OK", true},
      {"true over an account", true, transferred("100000008", "sec8", "引継ぎ"), "menuEntryIDE_OK",
       true},
      {"false", true, TestApp::envelope("false", "", "x"), "menuEntryIDE_ER", false},
      {"no connection", false, std::nullopt, "menuErrorID", false},
      {"neither", false, "<r/>", "menuErrorID", false},
      {"a name longer than the service issues", false,
       transferred("100000008", "sec8", std::string(300, 'n')), "menuErrorID", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestApp t;
    // Record and shared file start with the same old account, so each of them shows separately
    // whether the takeover replaced it.
    if (c.hadAccount) {
      writeAccount(t, "前の名前", "100000001", "old");
      writeIdFile(t, "100000001", "old");
    }
    toFriendMenu(t);
    // Only a start with an account sends getname/; without one there would be no request to answer
    // and the ASSERT would fail.
    if (c.hadAccount) {
      ASSERT_TRUE(t.reply("getname/", TestApp::envelope("false")));
    }
    ASSERT_TRUE(t.tap("friendMenuMC/btnLink"));
    ASSERT_TRUE(t.tap("menuLinkOther/btnINPORT"));
    ASSERT_EQ(shownDialog(t), "menuEntryIDE");
    EXPECT_EQ(t.find("menuEntryIDE/passMC")->text, "");
    ASSERT_TRUE(t.tap("menuEntryIDE/btnDecide"));  // empty: nothing
    EXPECT_EQ(t.pendingCount("secret2/"), 0);
    EXPECT_EQ(shownDialog(t), "menuEntryIDE");
    typeName(t, "menuEntryIDE/passMC", "87654321");
    ASSERT_TRUE(t.tap("menuEntryIDE/btnDecide"));
    EXPECT_EQ(shownDialog(t), "");
    const std::vector<std::pair<std::string, std::string>> form = {{"pass", "87654321"}};
    EXPECT_EQ(t.sentForm("secret2/"), form);
    ASSERT_TRUE(c.reply ? t.reply("secret2/", *c.reply) : t.failRequest("secret2/"));

    EXPECT_EQ(shownDialog(t), c.dialog);
    const std::string dialog = c.dialog;
    if (dialog == "menuErrorID") {
      EXPECT_EQ(t.text("menuErrorID/errorMSG"), kConnectJa);
    }
    // "sec8" after a takeover, otherwise whatever was there before: "old" for a player with an
    // account, empty for one without. A failed takeover must never cost the player the existing
    // account.
    const std::string secret = c.taken ? "sec8" : c.hadAccount ? "old" : "";
    EXPECT_EQ(t.user().secretID, secret);
    EXPECT_EQ(savedText(t, storage::save_pos::secretID), secret);
    EXPECT_EQ(t.visible("friendMenuMC/btnChange"), c.taken || c.hadAccount);
    EXPECT_EQ(t.visible("friendMenuMC/btnEntry"), !(c.taken || c.hadAccount));
    if (c.taken) {
      EXPECT_EQ(t.text("menuEntryIDE_OK/nameMC"), "引継ぎ");
      EXPECT_EQ(t.user().userName, "引継ぎ");
      EXPECT_EQ(t.text("friendMenuMC/playerIDMC"), "100000008");
      // The file always names the account taken over, also when it held another one.
      const auto ids = idsInFile(t);
      ASSERT_TRUE(ids);
      EXPECT_EQ(*ids, (storage::SharedIds{"100000008", "sec8"}));
    } else if (c.hadAccount) {
      // A failed attempt leaves the file alone as well, so it still agrees with the record.
      EXPECT_EQ(*idsInFile(t), (storage::SharedIds{"100000001", "old"}));
    } else {
      EXPECT_FALSE(fs::exists(idFile(t)));
    }
  }
}

TEST(Transfer, RetryAfterARefusedPasswordOffersAnEmptyField) {
  TestApp t;
  toFriendMenu(t);
  ASSERT_TRUE(t.tap("friendMenuMC/btnLink"));
  ASSERT_TRUE(t.tap("menuLinkOther/btnINPORT"));
  typeName(t, "menuEntryIDE/passMC", "11111111");
  ASSERT_TRUE(t.tap("menuEntryIDE/btnDecide"));
  ASSERT_TRUE(t.reply("secret2/", TestApp::envelope("false")));
  // Retrying returns to the password field, not to the menu, and the refused "11111111" must be
  // gone from it.
  ASSERT_TRUE(t.tap("menuEntryIDE_ER/btnY"));
  EXPECT_EQ(shownDialog(t), "menuEntryIDE");
  EXPECT_EQ(t.find("menuEntryIDE/passMC")->text, "");
  EXPECT_TRUE(t.visible("coverScreenMC"));
  ASSERT_TRUE(t.tap("menuEntryIDE/btnClose"));
  EXPECT_EQ(shownDialog(t), "");
  EXPECT_FALSE(t.visible("coverScreenMC"));
}

TEST(Transfer, EveryCloseButtonClosesEverything) {
  const char* closers[] = {"menuLinkOther/btnClose", "menuEntryBefore/btnClose",
                           "menuChangeBefore/btnClose", "menuLinkSameError/btnClose"};
  for (const char* closer : closers) {
    SCOPED_TRACE(closer);
    TestApp t;
    // The name change dialog can be reached only with an account, since the menu hides its button
    // without one. The other three are opened without an account.
    const bool change = std::string(closer).starts_with("menuChangeBefore");
    if (change) writeAccount(t, "名", "1", "s");
    toFriendMenu(t);
    // The part before the slash is the dialog's name: "menuLinkOther/btnClose" gives
    // "menuLinkOther".
    const std::string dialog = std::string(closer).substr(0, std::string(closer).find('/'));
    if (dialog == "menuLinkOther" || dialog == "menuLinkSameError") {
      ASSERT_TRUE(t.tap("friendMenuMC/btnLink"));
      // This dialog lies one step deeper: asking to move an account away when there is none opens
      // it.
      if (dialog == "menuLinkSameError") {
        ASSERT_TRUE(t.tap("menuLinkOther/btnEXPORT"));
      }
    } else {
      ASSERT_TRUE(t.tap(change ? "friendMenuMC/btnChange" : "friendMenuMC/btnEntry"));
    }
    ASSERT_EQ(shownDialog(t), dialog);
    ASSERT_TRUE(t.tap(closer));
    EXPECT_EQ(shownDialog(t), "");
    EXPECT_FALSE(t.visible("coverScreenMC"));
  }
}

TEST(Transfer, ChangeNameLeadsToTheNameChangeScreen) {
  TestApp t;
  writeAccount(t, "名", "1", "s");
  toFriendMenu(t);
  ASSERT_TRUE(t.tap("friendMenuMC/btnChange"));
  // The button in the dialog leaves the friend menu for a scene of its own instead of opening the
  // name field here.
  ASSERT_TRUE(t.tap("menuChangeBefore/btnChange"));
  EXPECT_EQ(t.scene(), "nameChange");
}

TEST(Transfer, ATakeoverAnsweredAfterTheScreenWasLeftStillMovesTheAccount) {
  TestApp t;
  toFriendMenu(t);
  ASSERT_TRUE(t.tap("friendMenuMC/btnLink"));
  ASSERT_TRUE(t.tap("menuLinkOther/btnINPORT"));
  typeName(t, "menuEntryIDE/passMC", "22222222");
  ASSERT_TRUE(t.tap("menuEntryIDE/btnDecide"));
  // The scene is left while the password is being redeemed. The answer must still be stored in
  // both memory and shared file, with no dialog over the other scene.
  t.flow().gotoScene(app::SceneId::Other);
  ASSERT_TRUE(t.reply("secret2/", transferred("100000010", "sec10", "後")));
  EXPECT_EQ(t.user().secretID, "sec10");
  EXPECT_EQ(*idsInFile(t), (storage::SharedIds{"100000010", "sec10"}));
  EXPECT_EQ(shownDialog(t), "");
}

// The shared ID file at start-up and on saving --------------------------------------------------

TEST(SharedIdFile, AdoptedAtStartUpWhenTheRecordHasNoAccount) {
  TestApp t;
  writeIdFile(t, "100000011", "sec11");
  // Read before the start and compared byte for byte at the end. Decoded IDs would not show a
  // rewrite, because the encoding picks letters at random and the same IDs can be written in
  // different ways.
  const std::string before = [&] {
    std::ifstream in(idFile(t));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  t.start();
  EXPECT_EQ(t.user().userID, "100000011");
  EXPECT_EQ(t.user().secretID, "sec11");
  // Adopting is not only for this run: the account is saved to the record at once.
  EXPECT_EQ(savedText(t, storage::save_pos::secretID), "sec11");
  // One synchronisation, from the adoption.
  EXPECT_EQ(t.pendingCount("getname/"), 1);
  // The file carries no name, so the adopted account gets its name from this answer, and the
  // record must then hold it.
  ASSERT_TRUE(t.reply("getname/", TestApp::envelope("true", "<name>共有</name>")));
  EXPECT_EQ(savedText(t, storage::save_pos::userName), "共有");
  // The file is read, not rewritten.
  std::ifstream in(idFile(t));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
}

TEST(SharedIdFile, FilesThatAreNotUsed) {
  const storage::IdTables& tables = storage::defaultIdTables();
  // A single separator letter; a usable file has exactly one between its two encoded IDs. The
  // cases below have none, two, or no content at all.
  const std::string sep = tables.separeteKey.substr(0, 1);
  testing_support::FakeRandom r(3);
  const std::string u = storage::encodeID("123", tables, r);
  struct Case {
    const char* what;
    std::string content;
  };
  const Case cases[] = {
      {"no separator", u + u},
      {"the separator twice", u + sep + u + sep + u},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestApp t;
    { std::ofstream(idFile(t), std::ios::binary) << c.content; }
    // The stream above was a temporary in its own block, so the content is flushed and closed
    // before the app reads the file.
    t.start();
    EXPECT_EQ(t.user().secretID, "");
    EXPECT_EQ(t.user().userID, "");
    EXPECT_EQ(t.pendingCount("getname/"), 0);
    // A file that cannot be used is ignored but not deleted, since another app may have put it
    // there.
    EXPECT_TRUE(fs::exists(idFile(t)));
  }
}

TEST(SharedIdFile, AFileThatCannotBeReadOrWrittenIsLeftAloneSilently) {
  // A directory where the file should be: it exists, but reads and writes both fail.
  TestApp t;
  // A directory is used because it makes reading and writing fail without changing any
  // permissions, so it also works for a user whom permissions do not stop.
  fs::create_directory(idFile(t));
  t.startToTitle();
  EXPECT_EQ(t.user().secretID, "");
  EXPECT_EQ(shownDialog(t), "");
  t.flow().gotoScene(app::SceneId::Friend);
  openNameEntry(t);
  typeName(t, "menuEntry/nameMC", "a");
  ASSERT_TRUE(t.tap("menuEntry/btnDecide"));
  ASSERT_TRUE(t.reply("regist/", registered("1", "s")));
  // The registration counts as complete although the shared file could not be written; the record
  // is what keeps the account for this app.
  EXPECT_EQ(shownDialog(t), "menuEntry2");
  EXPECT_EQ(savedText(t, storage::save_pos::secretID), "s");
  EXPECT_TRUE(fs::is_directory(idFile(t)));
  // A takeover tries to rewrite it, and fails just as quietly.
  ASSERT_TRUE(t.tap("menuEntry2/btnClose"));
  ASSERT_TRUE(t.tap("friendMenuMC/btnLink"));
  ASSERT_TRUE(t.tap("menuLinkOther/btnINPORT"));
  typeName(t, "menuEntryIDE/passMC", "1");
  ASSERT_TRUE(t.tap("menuEntryIDE/btnDecide"));
  ASSERT_TRUE(t.reply("secret2/", transferred("2", "t", "n")));
  // Taking over writes the file even when something is already there, so this is the second way to
  // meet the failure. The player still sees success.
  EXPECT_EQ(shownDialog(t), "menuEntryIDE_OK");
  EXPECT_TRUE(fs::is_directory(idFile(t)));
}

TEST(SharedIdFile, WrittenAgainByTheNextSaveOnceDeleted) {
  TestApp t;
  writeAccount(t, "名", "100000012", "sec12");
  t.start();
  EXPECT_FALSE(fs::exists(idFile(t)));  // loading saves nothing
  // Any save writes the file when it is missing, not just a registration. After the removal below,
  // the next save must bring it back.
  t.record().saveData();
  ASSERT_TRUE(idsInFile(t));
  EXPECT_EQ(*idsInFile(t), (storage::SharedIds{"100000012", "sec12"}));
  fs::remove(idFile(t));
  t.record().saveData();
  EXPECT_TRUE(idsInFile(t));
  // Without an account no file is written.
  TestApp n;
  n.start();
  n.record().saveData();
  EXPECT_FALSE(fs::exists(idFile(n)));
}

TEST(SharedIdFile, AnUnreadableRecordStillRefusesEverySave) {
  // The record holds another account but cannot be read (an I/O error): the run starts without
  // an account and adopts the shared file's, in memory only. The record is never written over,
  // and the file is left as it was.
  testing_support::FaultyFiles files;
  // Declared after files, so it is destroyed first and the file access it was given outlives it.
  TestApp t;
  writeAccount(t, "記録の名前", "100000099", "recorded");
  const fs::path rec = t.paths.priv / "UserInfo.rec";
  const auto bytes = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before = bytes(rec);
  writeIdFile(t, "100000013", "sec13");
  const std::string fileBefore = bytes(idFile(t));
  // Only reads fail, with EIO. The record exists and is intact, which is different from a record
  // that is missing or damaged.
  files.fault = testing_support::FaultyFiles::Fault{testing_support::FaultyFiles::Op::read, EIO};
  // Must come before start(), or the record would be read through the ordinary file access and
  // load without trouble.
  t.record().setFileAccess(files);
  t.start();
  // From here on the files work again. A save that leaves the record alone now does so because the
  // app refuses it, not because the write failed.
  files.fault.reset();
  EXPECT_EQ(t.user().secretID, "sec13");
  ASSERT_TRUE(t.reply("getname/", TestApp::envelope("true", "<name>共有</name>")));
  // Saving now would replace "recorded" with the adopted account, and the account in the record
  // would be lost for good; the bytes must be unchanged.
  t.record().saveData();
  EXPECT_EQ(bytes(rec), before);
  EXPECT_EQ(bytes(idFile(t)), fileBefore);
}

TEST(SharedIdFile, LetterTablesFromTheSettings) {
  const storage::IdTables& d = storage::defaultIdTables();
  // The same letters with groups 0 and 1 swapped: a valid table of its own.
  std::string valid;
  // Takes group 1 for i = 0, group 0 for i = 1, and each other group for itself. No letter is
  // added or lost, so the table stays valid while differing from the built-in one.
  for (int i = 0; i < 10; ++i) {
    const int from = i == 0 ? 1 : i == 1 ? 0 : i;
    valid += "id_digit_" + std::to_string(i) + " = " + d.encKey[from] + "\n";
  }
  valid += "id_separators = " + d.separeteKey + "\n";
  struct Case {
    const char* what;
    std::string text;
    bool used;
  };
  // used means the table is accepted without an error. Each of the other rows must report one and
  // leave the tables as they were.
  const Case cases[] = {
      {"a whole valid table", valid, true},
      {"one group changed, breaking the invariant", "id_digit_3 = AB\n", false},
      {"separators that repeat a group's letter",
       "id_separators = " + d.encKey[0].substr(0, 1) + d.separeteKey.substr(1) + "\n", false},
      {"a bad digit key", "id_digit_x = QQ\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app::DeploymentSettings s;
    std::vector<std::string> errors;
    app::parseSettings("settings.ini", c.text, s, errors);
    EXPECT_EQ(errors.empty(), c.used);
    if (c.used) {
      // The swap shows that the settings' table was really taken, and not the built-in one kept
      // silently.
      EXPECT_EQ(s.idTables.encKey[0], d.encKey[1]);
    } else {
      // A faulty setting rejects the change as a whole, so no half-changed table can remain that
      // would encode IDs it cannot decode.
      EXPECT_EQ(s.idTables.encKey, d.encKey);
      EXPECT_EQ(s.idTables.separeteKey, d.separeteKey);
    }
    // The app writes and reads the file with the tables it was given.
    TestApp t("ja", s);
    writeAccount(t, "n", "1234", "5678");
    t.start();
    t.record().saveData();
    const storage::SharedIdFile f(t.paths.shared, ".corvelEduID");
    // Decoded with s.idTables because the first case writes with swapped groups, which the
    // built-in tables used by idsInFile() would read as other digits.
    const auto ids = storage::readSharedIds(f.read().text, s.idTables);
    ASSERT_TRUE(ids);
    EXPECT_EQ(*ids, (storage::SharedIds{"1234", "5678"}));
  }
}

TEST(SharedIdFile, BrokenTablesGivenInCodeFallBackToTheBuiltInOnes) {
  app::DeploymentSettings s;
  // Set directly in the structure, past the checks of parseSettings(), so the app itself has to
  // notice the broken table.
  s.idTables.separeteKey = "AAA";
  TestApp t("ja", s);
  writeAccount(t, "n", "42", "4242");
  t.start();
  t.record().saveData();
  // idsInFile() decodes with the built-in tables, so getting "42" and "4242" back shows that the
  // app wrote with them too.
  EXPECT_EQ(*idsInFile(t), (storage::SharedIds{"42", "4242"}));
}

}  // namespace

// Where a name is typed, a counter beside the field says how much of its 20 characters is used,
// so a field that stops taking characters does not stop silently.
TEST(NameFields, ACounterShowsTheLimitAndMarksAFullField) {
  // The text in the field, the counter expected beside it, and whether it must be marked as full.
  // The two emoji are eight bytes but count as 2, and only the twentieth character changes the
  // colour.
  struct Typed {
    std::string text;
    const char* count;
    bool full;
  } typed[] = {
      {"", "0/20", false},
      {"迷路たろう", "5/20", false},  // characters, not bytes
      {"\U0001F600\U0001F600", "2/20", false},
      {"abcdefghijklmnopqrs", "19/20", false},
      {"abcdefghijklmnopqrst", "20/20", true},
  };
  // The two places where a name is typed. open brings a new app to the field; the paths differ
  // because one field lies in a dialog and the other directly on its screen.
  struct Field {
    const char* what;
    std::function<void(TestApp&)> open;
    const char* field;
    const char* counter;
  } fields[] = {
      {"registration",
       [](TestApp& t) {
         toFriendMenu(t);
         openNameEntry(t);
       },
       "menuEntry/nameMC", "menuEntry/nameCountMC"},
      {"name change",
       [](TestApp& t) {
         t.startToTitle();
         // The account is set in memory after the start, so no name synchronisation goes out and
         // nothing has to be answered first.
         t.user().userID = "100001";
         t.user().secretID = "SECRET1";
         t.flow().gotoScene(app::SceneId::NameChange);
       },
       "nameMC", "nameCountMC"},
  };
  for (const Field& f : fields) {
    SCOPED_TRACE(f.what);
    TestApp t("en");
    ASSERT_NO_FATAL_FAILURE(f.open(t));
    ui::Control* field = t.find(f.field);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->maxLength, 20);
    ASSERT_TRUE(t.visible(f.counter));
    // Taken before anything is typed, so it is the colour of a counter that is not full.
    const std::uint32_t normal = t.find(f.counter)->color;
    for (const Typed& c : typed) {
      SCOPED_TRACE(c.text);
      // As the shell hands over what was typed.
      field->text = c.text;
      ASSERT_TRUE(field->onTextChanged);
      // Setting the text does not update the counter by itself, so the handler is called by hand.
      // It is checked first because calling an empty std::function would throw.
      field->onTextChanged(field->text);
      EXPECT_EQ(t.text(f.counter), c.count);
      // Only a difference from the normal colour is required, not a certain colour, and it must
      // appear at 20 characters and not at 19.
      EXPECT_EQ(t.find(f.counter)->color != normal, c.full);
    }
  }
}
