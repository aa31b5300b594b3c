// The name change screen with scripted service replies.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/test_app.h"

using testing_support::TestApp;

namespace {

void onNameChange(TestApp& t) {
  t.startToTitle();
  if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
  t.user().userID = "100001";
  t.user().secretID = "SECRET1";
  t.user().userName = "まえの名前";
  t.flow().gotoScene(app::SceneId::NameChange);
}

int taps(const TestApp& t) {
  int n = 0;
  for (const auto& c : t.sound.calls) n += c.what == "play" && c.asset == "SeTap";
  return n;
}

}  // namespace

TEST(NameChangeScreen, EntryShowsTheNameAndTheAttentionInTheDevicesLanguage) {
  struct Case {
    const char* lang;
    int state;
  } cases[] = {{"ja", 1}, {"en", 2}, {"fr", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    TestApp t(c.lang);
    onNameChange(t);
    EXPECT_EQ(t.text("oldNameMC"), "まえの名前");
    EXPECT_EQ(t.text("nameMC"), "");
    EXPECT_EQ(t.find("nameMC")->kind, ui::Kind::TextInput);
    ASSERT_FALSE(t.textInput.focused.empty()) << "the field asks for the keyboard";
    EXPECT_EQ(t.textInput.focused.back(), t.find("nameMC")->uid());
    EXPECT_EQ(t.find("attentionMC")->state, c.state);
    EXPECT_FALSE(t.text("attentionMC").empty());
    EXPECT_FALSE(t.visible("coverScreenMC"));
    ASSERT_TRUE(t.tap("btnReturn"));
    EXPECT_EQ(t.scene(), "friend");
  }
}

TEST(NameChangeScreen, AnEmptyOrUnchangedNameSendsNothing) {
  for (const char* typed : {"", "まえの名前"}) {
    TestApp t;
    onNameChange(t);
    t.find("nameMC")->text = typed;
    const int before = taps(t);
    ASSERT_TRUE(t.tap("btnDecide"));
    EXPECT_EQ(taps(t), before + 1) << typed;
    EXPECT_TRUE(t.http.pending.empty()) << typed;
  }
}

TEST(NameChangeScreen, AnswersAndTheirTwoSecondNotices) {
  struct Case {
    const char* what;
    std::optional<std::string> body;  // nullopt: transport failure
    const char* notice;               // nullptr: the system error with the connection text
    const char* nameAfter;
  } cases[] = {
      {"true", TestApp::envelope("true"), "menuMC", "あたらしい名前"},
      {"false", TestApp::envelope("false", "", "ng"), "menuNG", "まえの名前"},
      {"transport failure", std::nullopt, nullptr, "まえの名前"},
      {"neither", TestApp::envelope("maybe"), nullptr, "まえの名前"},
      {"not XML", std::string("<r><result>true"), nullptr, "まえの名前"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestApp t;
    onNameChange(t);
    t.find("nameMC")->text = "あたらしい名前";
    ASSERT_TRUE(t.tap("btnDecide"));
    EXPECT_EQ(t.sentForm("changename/"),
              (std::vector<std::pair<std::string, std::string>>{{"secret_id", "SECRET1"},
                                                                {"name", "あたらしい名前"}}));
    // The player waits for the answer: the cover and the indicator keep a second decide away.
    EXPECT_TRUE(t.visible("coverScreenMC"));
    EXPECT_TRUE(t.flow().loaderShown());
    ASSERT_TRUE(c.body ? t.reply("changename/", *c.body) : t.failRequest("changename/"));
    EXPECT_FALSE(t.flow().loaderShown());
    EXPECT_EQ(t.user().userName, c.nameAfter);
    EXPECT_TRUE(t.visible("coverScreenMC"));
    EXPECT_EQ(t.visible("menuErrorSystem"), c.notice == nullptr);
    if (!c.notice) {
      EXPECT_EQ(t.text("menuErrorSystem/errorMSG"), "通信エラーが発生しました");
      ASSERT_TRUE(t.tap("menuErrorSystem/btnY"));
    }
    EXPECT_EQ(t.visible("menuMC"), c.notice && std::string(c.notice) == "menuMC");
    EXPECT_EQ(t.visible("menuNG"), c.notice && std::string(c.notice) == "menuNG");
    EXPECT_EQ(t.text("oldNameMC"), "まえの名前") << "the notice first, the name after it";
    t.advanceTimeOnly(1999);
    EXPECT_EQ(t.visible("coverScreenMC"), c.notice != nullptr);
    t.advanceTimeOnly(1);
    EXPECT_FALSE(t.visible("coverScreenMC"));
    EXPECT_FALSE(t.visible("menuMC"));
    EXPECT_FALSE(t.visible("menuNG"));
    EXPECT_EQ(t.text("oldNameMC"), c.notice ? c.nameAfter : "まえの名前");
    EXPECT_EQ(t.text("nameMC"), "あたらしい名前") << "the typed name stays";
    EXPECT_EQ(t.scheduler.pendingTimers(), 0u);
    // Deciding the same text again sends only while it differs from the stored name.
    ASSERT_TRUE(t.tap("btnDecide"));
    EXPECT_EQ(t.pendingCount("changename/"), std::string(c.nameAfter) == "あたらしい名前" ? 0 : 1);
  }
}

// A refused name holding characters that cannot be used in a name (invisible ones among them)
// gets a notice that says so; another refused name the usual one.
TEST(NameChangeScreen, ARefusalSaysWhenTheNameHasCharactersThatCannotBeUsed) {
  struct Case {
    const char* lang;
    std::string name;
    const char* notice;
  } cases[] = {
      {"ja", "あたらしい\xE2\x80\x8D名前", "使えない文字があるため\n名前を変更できませんでした。"},
      {"en", "new\xE2\x80\x8Ename",
       "Your name has characters\nthat cannot be used,\nso it was not changed."},
      {"ja", "あたらしい名前", "名前を変更できませんでした。"},
      {"en", "new name", "Your name could not be changed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestApp t(c.lang);
    onNameChange(t);
    t.find("nameMC")->text = c.name;
    ASSERT_TRUE(t.tap("btnDecide"));
    ASSERT_TRUE(t.reply("changename/", TestApp::envelope("false", "", "ng")));
    ASSERT_TRUE(t.visible("menuNG"));
    EXPECT_EQ(t.text("menuNG/ngMSG"), c.notice);
  }
}

TEST(NameChangeScreen, AnAnswerAfterTheScreenWasLeftStillStoresTheName) {
  TestApp t;
  onNameChange(t);
  t.find("nameMC")->text = "あたらしい名前";
  ASSERT_TRUE(t.tap("btnDecide"));
  t.back();  // the cover blocks taps, not the back key
  ASSERT_EQ(t.scene(), "title");
  t.flow().gotoScene(app::SceneId::Friend);
  ASSERT_FALSE(t.flow().loaderShown()) << "the indicator went with its screen";
  ASSERT_TRUE(t.reply("changename/", TestApp::envelope("true")));
  EXPECT_EQ(t.user().userName, "あたらしい名前");
  EXPECT_FALSE(t.visible("coverScreenMC"));
  // No notice timer for a screen that is gone; only the title's badge request still waits.
  EXPECT_EQ(t.scheduler.pendingTimers(), static_cast<std::size_t>(t.service().pending()));
}

TEST(NameChangeScreen, LeavingDuringTheNoticeDropsItsTimer) {
  TestApp t;
  onNameChange(t);
  t.find("nameMC")->text = "あたらしい名前";
  ASSERT_TRUE(t.tap("btnDecide"));
  ASSERT_TRUE(t.reply("changename/", TestApp::envelope("false")));
  ASSERT_TRUE(t.visible("menuNG"));
  t.back();  // the cover blocks taps, not the back key
  EXPECT_EQ(t.scene(), "title");
  // No timer is left but the time-out of the title's own badge request.
  EXPECT_EQ(t.scheduler.pendingTimers(), static_cast<std::size_t>(t.service().pending()));
  t.advanceTimeOnly(3000);
  EXPECT_EQ(t.scene(), "title");
}
