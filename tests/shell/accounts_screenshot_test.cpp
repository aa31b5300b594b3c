// The friend menu and the dialogs of registration and account transfer, rendered offscreen; the
// name and password fields as native line edits, Japanese input through the input method.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <functional>

#include "game/result.h"
#include "shell/qt/qt_platform.h"
#include "shell/qt/stage_widget.h"
#include "shot_util.h"
#include "storage/user_record.h"

namespace {

using namespace shelltest;
using testing_support::TestApp;

// Saves a registered user into the app's private folder. Callers run it after constructing the
// TestApp and before startToTitle, so the record is on disk when the app starts. A failed ASSERT
// leaves this helper but not the calling test.
void writeAccount(TestApp& t) {
  namespace pos = storage::save_pos;
  // Starts from the default array, so the positions not set here keep valid defaults.
  storage::SaveArray v = storage::defaultSaveArray(false);
  v[pos::userName] = std::string("迷路たろう");
  v[pos::userID] = std::string("100000123");
  v[pos::secretID] = std::string("0123456789abcdef0123456789abcdef");
  ASSERT_TRUE(storage::UserRecordStore(t.paths.priv, "UserInfo").save(v));
}

void toFriendMenu(TestApp& t) {
  t.startToTitle();
  t.flow().gotoScene(app::SceneId::Friend);
  ASSERT_EQ(t.scene(), "friend");
}

// Pixels of a stage rectangle dark enough to be text.
int darkPixels(const QImage& img, ui::Rect r) {
  int n = 0;
  // Stage coordinates are used directly as picture coordinates, so the picture must have one pixel
  // per stage unit. Fractions are cut off, and the right and bottom edges are excluded.
  for (int y = int(r.y); y < int(r.y + r.h); ++y)
    for (int x = int(r.x); x < int(r.x + r.w); ++x) n += luminance(img.pixelColor(x, y)) < 110;
  return n;
}

TEST(AccountScreenshots, FriendMenuWithAndWithoutAnAccount) {
  for (const bool account : {false, true}) {
    for (const char* lang : {"ja", "en"}) {
      SCOPED_TRACE(std::string(lang) + (account ? " with account" : " without"));
      TestApp t(lang);
      if (account) writeAccount(t);
      toFriendMenu(t);
      const QImage img =
          shot(t, std::string("friend-menu-") + (account ? "account-" : "new-") + lang);
      EXPECT_GT(distinctColours(img), 500);
      // The register button is the warm primary one; the change-name button a plain one.
      const ui::Rect slot = t.find("friendMenuMC/btnEntry")->stageRect();
      // Samples the button near its left edge, half-way down. Red minus blue measures warmth:
      // above 80 counts as the primary colour, below 40 as a plain one.
      const QColor face = pixelAt(img, slot.x + 12, slot.y + slot.h / 2);
      if (account) {
        EXPECT_LT(face.red() - face.blue(), 40);
      } else {
        EXPECT_GT(face.red() - face.blue(), 80);
      }
      // The user ID is printed in the card only with an account.
      const ui::Rect id = t.find("friendMenuMC/playerIDMC")->stageRect();
      // Comparing with the flag checks both ways: more than 200 dark pixels with an account, at
      // most 200 without.
      EXPECT_EQ(darkPixels(img, id) > 200, account);
    }
  }
}

// Opens one dialog of the friend menu the way a player would.
struct DialogCase {
  // Names the control looked up and checked for visibility, and also goes into the picture's file
  // name.
  const char* dialog;
  // Whether an account is saved before the app starts, which changes what the same taps lead to.
  bool account;
  // Runs with the friend menu already showing and must leave the dialog open.
  std::function<void(TestApp&)> open;
  // Appended to the file name. Two cases show menuError, and without a suffix the second picture
  // would overwrite the first.
  const char* look = "";  // the same dialog with other contents
};

std::string envelope(const std::string& result, const std::string& data = "") {
  return TestApp::envelope(result, data);
}

TEST(AccountScreenshots, EveryDialogOfRegistrationAndTransfer) {
  const DialogCase cases[] = {
      {"menuEntryBefore", false, [](TestApp& t) { t.tap("friendMenuMC/btnEntry"); }},
      {"menuEntry", false,
       [](TestApp& t) {
         t.tap("friendMenuMC/btnEntry");
         t.tap("menuEntryBefore/btnEntry");
         t.find("menuEntry/nameMC")->text = "迷路たろう";
       }},
      {"menuEntry2", false,
       [](TestApp& t) {
         t.tap("friendMenuMC/btnEntry");
         t.tap("menuEntryBefore/btnEntry");
         t.find("menuEntry/nameMC")->text = "a";
         t.tap("menuEntry/btnDecide");
         t.reply("regist/",
                 envelope("true", "<user_id>100000001</user_id><secret_id>ab</secret_id>"));
       }},
      {"menuError", false,
       [](TestApp& t) {
         t.tap("friendMenuMC/btnEntry");
         t.tap("menuEntryBefore/btnEntry");
         t.find("menuEntry/nameMC")->text = "a";
         t.tap("menuEntry/btnDecide");
         t.reply("regist/", envelope("false"));
       }},
      {"menuError", false,
       [](TestApp& t) {
         t.tap("friendMenuMC/btnEntry");
         t.tap("menuEntryBefore/btnEntry");
         // The bytes in the middle are U+200E, an invisible left-to-right mark, so the name looks
         // ordinary on screen but holds an extra character.
         t.find("menuEntry/nameMC")->text = "迷路\xE2\x80\x8Eたろう";
         t.tap("menuEntry/btnDecide");
         t.reply("regist/", envelope("false"));
       },
       "-unusable"},
      {"menuErrorID", false,
       [](TestApp& t) {
         t.tap("friendMenuMC/btnEntry");
         t.tap("menuEntryBefore/btnEntry");
         t.find("menuEntry/nameMC")->text = "a";
         t.tap("menuEntry/btnDecide");
         // The request fails instead of being answered, which leads to menuErrorID; a reply of
         // false to the same request leads to menuError.
         t.failRequest("regist/");
       }},
      {"menuChangeBefore", true, [](TestApp& t) { t.tap("friendMenuMC/btnChange"); }},
      {"menuLinkOther", false, [](TestApp& t) { t.tap("friendMenuMC/btnLink"); }},
      {"menuLinkSameError", false,
       [](TestApp& t) {
         t.tap("friendMenuMC/btnLink");
         // Without an account the export button leads straight to an error dialog. The next case
         // makes the same two taps with an account and goes on to ask the service for a password.
         t.tap("menuLinkOther/btnEXPORT");
       }},
      {"menuDispID2", true,
       [](TestApp& t) {
         t.tap("friendMenuMC/btnLink");
         t.tap("menuLinkOther/btnEXPORT");
         t.reply("onetimepass2/", envelope("true", "<pass>482139075661</pass>"));
       }},
      {"menuEntryIDE", false,
       [](TestApp& t) {
         t.tap("friendMenuMC/btnLink");
         t.tap("menuLinkOther/btnINPORT");
         t.find("menuEntryIDE/passMC")->text = "482139075661";
       }},
      {"menuEntryIDE_OK", false,
       [](TestApp& t) {
         t.tap("friendMenuMC/btnLink");
         t.tap("menuLinkOther/btnINPORT");
         t.find("menuEntryIDE/passMC")->text = "482139075661";
         t.tap("menuEntryIDE/btnDecide");
         t.reply("secret2/", envelope("true",
                                      "<user_id>100000123</user_id><secret_id>ab</secret_id>"
                                      "<name>迷路たろう</name>"));
       }},
      {"menuEntryIDE_ER", false,
       [](TestApp& t) {
         t.tap("friendMenuMC/btnLink");
         t.tap("menuLinkOther/btnINPORT");
         t.find("menuEntryIDE/passMC")->text = "1";
         t.tap("menuEntryIDE/btnDecide");
         t.reply("secret2/", envelope("false"));
       }},
  };
  for (const DialogCase& c : cases) {
    for (const char* lang : {"ja", "en"}) {
      SCOPED_TRACE(std::string(c.dialog) + " " + lang);
      TestApp t(lang);
      if (c.account) writeAccount(t);
      toFriendMenu(t);
      // With an account the menu asks for the name. Answering here settles that request before the
      // dialog is opened.
      if (c.account) t.reply("getname/", envelope("false"));
      c.open(t);
      // Ends the test if the dialog is absent, since the lines below measure its rectangle.
      ASSERT_TRUE(t.visible(c.dialog));
      const QImage img = shot(t, std::string("friend-") + c.dialog + c.look + "-" + lang);
      const ui::Rect card = t.find(c.dialog)->stageRect();
      // A white card with text and buttons on it, over a darkened screen.
      EXPECT_GT(luminance(pixelAt(img, card.x + 10, card.y + 14)), 235);
      // Counts over the whole card, so lettering and dark parts of the buttons both add to the
      // number.
      EXPECT_GT(darkPixels(img, card), 400);
      // The strip is the full width and the top 60 rows, where the darkened screen shows rather
      // than the card.
      EXPECT_LT(luminance(meanColour(img, {0, 0, 480, 60})), 160);
    }
  }
}

// A decided name while the service has not answered: the indicator over the cover; and the
// name change that cannot reach the service: the connection error over the screen.
TEST(AccountScreenshots, WaitingForTheServiceAndItsConnectionError) {
  for (const char* lang : {"ja", "en"}) {
    SCOPED_TRACE(lang);
    {
      // The block ends this app before the next one is built, so the waiting request and its
      // indicator do not carry over.
      TestApp t(lang);
      toFriendMenu(t);
      t.tap("friendMenuMC/btnEntry");
      t.tap("menuEntryBefore/btnEntry");
      t.find("menuEntry/nameMC")->text = "迷路たろう";
      t.tap("menuEntry/btnDecide");
      // No reply is given after the tap, so the request is still open and the indicator must be up
      // when the picture is taken.
      ASSERT_TRUE(t.flow().loaderShown());
      const QImage img = shot(t, std::string("friend-registration-waiting-") + lang);
      // The indicator stands out at the centre of the darkened screen.
      EXPECT_GT(distinctColours(img.copy(192, 352, 96, 96)), 4);
      EXPECT_LT(luminance(meanColour(img, {0, 0, 480, 60})), 160);
    }
    {
      TestApp t(lang);
      writeAccount(t);
      toFriendMenu(t);
      t.reply("getname/", envelope("false"));
      t.flow().gotoScene(app::SceneId::NameChange);
      t.find("nameMC")->text = "あたらしい名前";
      t.tap("btnDecide");
      // The text breaks off before its closing tags. It arrives as a reply but cannot be parsed,
      // and the screen must treat that as a connection error rather than trust the "true" it
      // contains.
      t.reply("changename/", "<response><result>true");  // not a reply to read
      ASSERT_TRUE(t.visible("menuErrorSystem"));
      const QImage img = shot(t, std::string("namechange-connect-error-") + lang);
      const ui::Rect card = t.find("menuErrorSystem")->stageRect();
      EXPECT_GT(luminance(pixelAt(img, card.x + 10, card.y + 14)), 235);
      EXPECT_GT(darkPixels(img, card), 200);
    }
  }
}

TEST(AccountScreenshots, RegistrationOverTheResult) {
  TestApp t("ja");
  t.startToTitle();
  t.flow().gotoScene(app::SceneId::Result);
  // From the result the join button opens menuEntry directly, without the menuEntryBefore step
  // that the friend menu has. No account was written, so the button is offered.
  ASSERT_TRUE(t.tap("btnJoinRank"));
  t.find("menuEntry/nameMC")->text = "迷路たろう";
  const QImage entry = shot(t, "result-menuEntry-ja");
  const ui::Rect card = t.find("menuEntry")->stageRect();
  EXPECT_GT(luminance(pixelAt(entry, card.x + 10, card.y + 14)), 235);
  EXPECT_GT(darkPixels(entry, card), 400);
  ASSERT_TRUE(t.tap("menuEntry/btnDecide"));
  ASSERT_TRUE(
      t.reply("regist/", envelope("true", "<user_id>1</user_id><secret_id>ab</secret_id>")));
  // Closing the confirmation uncovers the result, so the next picture shows its buttons without a
  // dialog over them.
  ASSERT_TRUE(t.tap("menuEntry2/btnClose"));
  // The retry button in the join button's place, in the primary colour.
  const QImage after = shot(t, "result-registered-ja");
  const ui::Rect retry = t.find("btnRetry")->stageRect();
  const QColor face = pixelAt(after, retry.x + 12, retry.y + retry.h / 2);
  EXPECT_GT(face.red() - face.blue(), 80);
}

TEST(AccountScreenshots, AScoreRefusedOverTheResult) {
  TestApp t("ja");
  t.startToTitle();
  // The account is set in memory after the start instead of on disk, which is enough for the
  // result to send its score.
  t.user().userID = "1";
  t.user().secretID = "ab";
  t.scene<game::Result>().open(0, 83456);
  // Taken while the score request is still open, before any dialog exists. It is the bright
  // baseline for the comparison at the end, so it must come before the reply.
  const QImage before = shot(t, "result-registered-sending-ja");
  ASSERT_TRUE(t.reply("ranking/maze/regist/",
                      TestApp::envelope("false", "", "スコアを登録できませんでした")));
  ASSERT_TRUE(t.visible("menuErrorID"));
  const QImage img = shot(t, "result-score-refused-ja");
  const ui::Rect card = t.find("menuErrorID")->stageRect();
  EXPECT_GT(luminance(pixelAt(img, card.x + 10, card.y + 14)), 235);
  EXPECT_GT(darkPixels(img, card), 400);
  // The cover dims the result around the dialog.
  const ui::Rect home = t.find("btnHome")->stageRect();
  // Compares the same rectangle in both pictures instead of using a fixed level: if the home
  // button averaged 200 before, it must now be below 170.
  EXPECT_LT(luminance(meanColour(img, home)) + 30, luminance(meanColour(before, home)));
}

// The window with its native fields, as the player sees it.
QImage grabWindow(shell::StageWidget& w, const std::string& name) {
  // Brings the native line edits in step with the stage's controls first; otherwise the grab could
  // show fields that are out of date.
  w.syncTextInputs();
  const QImage img = w.grab().toImage();
  QDir().mkpath(MAZE_SHOTS_DIR);
  img.save(QString::fromStdString(std::string(MAZE_SHOTS_DIR) + "/" + name + ".png"));
  return img;
}

TEST(AccountTextInputs, AJapaneseNameTypedThroughTheInputMethodIsSentAsTyped) {
  TestApp t("ja");
  toFriendMenu(t);
  shell::StageWidget w(t.controller());
  shell::QtTextInput input;
  // The input finds its line edits through this window, so it is set before focus is called.
  input.window = &w;
  w.resize(480, 800);
  w.show();
  t.tap("friendMenuMC/btnEntry");
  t.tap("menuEntryBefore/btnEntry");
  ui::Control* name = t.find("menuEntry/nameMC");
  ASSERT_NE(name, nullptr);
  // The dialog asked for the keyboard on its field.
  ASSERT_FALSE(t.textInput.focused.empty());
  // The app talks to the test's recording text input, so the request is checked there and then
  // repeated by hand on the Qt one below.
  EXPECT_EQ(t.textInput.focused.back(), name->uid());
  w.activateWindow();
  // A widget gets keyboard focus only in an active window, and activation is asynchronous, so the
  // test waits before it asks for focus.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  input.focus(name->uid());
  QLineEdit* ed = w.textInputFor(name->uid());
  ASSERT_NE(ed, nullptr);
  EXPECT_TRUE(ed->hasFocus());
  EXPECT_EQ(ed->inputMethodHints(), Qt::ImhNone);

  // Composition first (shown underlined in the field, not yet the control's text), then the
  // converted text committed, as a Japanese input method delivers it.
  QInputMethodEvent compose(QString::fromUtf8("めいろ"), {});
  QCoreApplication::sendEvent(ed, &compose);
  // Text still being composed must not reach the control, or a half-converted name could be sent.
  EXPECT_EQ(name->text, "");
  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf8("迷路たろう"));
  QCoreApplication::sendEvent(ed, &commit);
  EXPECT_EQ(name->text, "迷路たろう");
  const QImage img = grabWindow(w, "friend-menuEntry-typed-ja");
  const ui::Rect field = name->stageRect();
  EXPECT_GT(darkPixels(img, field), 300);

  // Longer than the field takes: cut at 20 characters.
  ed->clear();
  QTest::keyClicks(ed, "abcdefghijklmnopqrstuvwxyz");
  // Of the 26 letters the first 20, a to t, remain and the last six are dropped.
  EXPECT_EQ(name->text, "abcdefghijklmnopqrst");
  // Empties the field so that the name committed next is what gets sent, not an addition to the
  // letters.
  ed->clear();
  QInputMethodEvent again;
  again.setCommitString(QString::fromUtf8("迷路たろう"));
  QCoreApplication::sendEvent(ed, &again);

  ASSERT_TRUE(t.tap("menuEntry/btnDecide"));
  const std::vector<std::pair<std::string, std::string>> form = {{"name", "迷路たろう"}};
  // The whole form is compared, so an extra field would fail the test as surely as a wrong name.
  EXPECT_EQ(t.sentForm("regist/"), form);
  // The dialog is gone, and its field with it.
  w.syncTextInputs();
  EXPECT_EQ(w.textInputFor(name->uid()), nullptr);
  // The window has the keys again (arrow keys, Escape).
  EXPECT_TRUE(w.hasFocus());
}

TEST(AccountTextInputs, ThePasswordFieldTakesEightDigits) {
  TestApp t("ja");
  toFriendMenu(t);
  shell::StageWidget w(t.controller());
  w.resize(480, 800);
  w.show();
  t.tap("friendMenuMC/btnLink");
  t.tap("menuLinkOther/btnINPORT");
  ui::Control* pass = t.find("menuEntryIDE/passMC");
  ASSERT_NE(pass, nullptr);
  EXPECT_EQ(t.textInput.focused.back(), pass->uid());
  w.syncTextInputs();
  QLineEdit* ed = w.textInputFor(pass->uid());
  ASSERT_NE(ed, nullptr);
  EXPECT_EQ(ed->inputMethodHints(), Qt::ImhDigitsOnly);
  // The letter, hyphen and spaces are dropped, which leaves 15 digits; the field keeps the first
  // 12, and the final 2, 9 and 9 are lost.
  QTest::keyClicks(ed, "48a2-13 9075 6612 99");
  EXPECT_EQ(pass->text, "482139075661");
  grabWindow(w, "friend-menuEntryIDE-typed-ja");
}

}  // namespace

// The counter beside each name field: drawn clear of the field, muted while there is room, warm
// once the field is full.
TEST(AccountScreenshots, NameCountersBesideTheFields) {
  struct Case {
    const char* what;
    // Brings up the screen with the name field from a fresh TestApp. Each case does its own start,
    // since the name change also needs an account written beforehand.
    std::function<void(TestApp&)> open;
    const char* field;
    const char* counter;
    const char* typed;
    // Decides both the expected count, 20/20 or 5/20, and whether the counter must be warm.
    bool full;
  } cases[] = {
      {"registration",
       [](TestApp& t) {
         toFriendMenu(t);
         t.tap("friendMenuMC/btnEntry");
         t.tap("menuEntryBefore/btnEntry");
       },
       "menuEntry/nameMC", "menuEntry/nameCountMC", "迷路たろう", false},
      {"name-change",
       [](TestApp& t) {
         writeAccount(t);
         t.startToTitle();
         t.flow().gotoScene(app::SceneId::NameChange);
       },
       "nameMC", "nameCountMC", "めいろのくにのながいながいなまえですよね", true},  // twenty
  };
  for (const Case& c : cases) {
    for (const char* lang : {"ja", "en"}) {
      SCOPED_TRACE(std::string(c.what) + " " + lang);
      TestApp t(lang);
      c.open(t);
      ui::Control* field = t.find(c.field);
      ASSERT_NE(field, nullptr);
      const std::string typed = c.typed;
      field->text = typed;
      // The text is set from code, so the change handler is called by hand, as typing would do,
      // before the counter is read.
      field->onTextChanged(typed);
      const QImage img = shot(t, std::string("name-counter-") + c.what + "-" + lang);
      const ui::Rect f = field->stageRect();
      const ui::Rect n = t.find(c.counter)->stageRect();
      // The counter must start at or below the field's bottom edge or end at or above its top
      // edge; being beside it at the same height does not pass.
      EXPECT_TRUE(n.y >= f.y + f.h || n.y + n.h <= f.y) << "clear of the field";
      // Characters are counted, not bytes: the five-character name takes 15 bytes in UTF-8.
      EXPECT_EQ(t.text(c.counter), c.full ? "20/20" : "5/20");
      int inked = 0, warm = 0;
      for (int y = int(n.y); y < int(n.y + n.h); ++y) {
        for (int x = int(n.x); x < int(n.x + n.w); ++x) {
          const QColor px = img.pixelColor(x, y);
          // The limit is looser than the 110 used for dark text, so that a muted counter still
          // registers as drawn.
          inked += luminance(px) < 200;
          warm += px.red() - px.blue() > 60;
        }
      }
      EXPECT_GT(inked, 40) << "the counter is drawn";
      // Checked both ways: a full field needs more than 20 warm pixels, and one with room may have
      // at most 20.
      EXPECT_EQ(warm > 20, c.full);
    }
  }
}
