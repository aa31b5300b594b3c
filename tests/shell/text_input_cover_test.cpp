// The native line edits over the text fields obey the stage's layers: while a cover, the loading
// indicator or a dialog lies over a field, its edit is gone (nothing typed shows through, nothing
// can be typed) and the field's text is drawn in the stage beneath what covers it. The window is
// grabbed with its child widgets, at two sizes, and kept under shell-shots/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "shot_util.h"
#include "window_harness.h"

namespace {

using shelltest::Window;
using testing_support::TestApp;

constexpr QSize kSizes[] = {{480, 800}, {1080, 1920}};

std::string sizeName(QSize s) {
  return std::to_string(s.width()) + "x" + std::to_string(s.height());
}

void toScene(TestApp& t, app::SceneId id, bool account = true) {
  t.startToTitle();
  if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
  if (account) {
    t.user().userID = "100001";
    t.user().secretID = "SECRET1";
    t.user().userName = "まえのなまえ";
  }
  t.flow().gotoScene(id);
}

// Types into the edit over `field` as the player would: keys for digits, an input method's
// commit for the rest.
void type(Window& win, TestApp& t, const std::string& field, const std::string& text) {
  win.w.settle();
  QLineEdit* ed = win.w.textInputFor(t.find(field)->uid());
  ASSERT_NE(ed, nullptr) << field;
  ed->setFocus();
  QInputMethodEvent commit;
  commit.setCommitString(QString::fromStdString(text));
  QCoreApplication::sendEvent(ed, &commit);
  ASSERT_EQ(t.text(field), text);
}

// The window as grabbed (line edits included) against the stage alone, drawn at the same moment:
// where the field lies they must be the same picture.
void expectFieldCovered(Window& win, TestApp& t, const std::string& field,
                        const std::string& shot) {
  SCOPED_TRACE(shot);
  win.w.settle();
  Window::deliver();
  ui::Control* c = t.find(field);
  ASSERT_NE(c, nullptr);
  QLineEdit* ed = win.w.textInputFor(c->uid());
  EXPECT_TRUE(ed == nullptr || !ed->isVisible()) << "no edit over a covered field";
  EXPECT_EQ(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr)
      << "no edit takes the typing";
  const std::string before = c->text;
  QTest::keyClicks(QApplication::focusWidget() ? QApplication::focusWidget() : &win.w, "55");
  EXPECT_EQ(c->text, before) << "keys typed meanwhile reach no field";
  const QImage grabbed = shelltest::keepShot(win.w.grab().toImage(), shot);
  shell::RenderState rs;
  rs.ja = t.ja();
  rs.timeMs = t.clock.monotonicMs();
  const QImage stage = shell::renderStage(t.stage(), win.w.size(), rs);
  const ui::Rect r = c->stageRect();
  const QRect px =
      win.w.letterbox().toWindow(QRectF(r.x, r.y, r.w, r.h)).toAlignedRect() & grabbed.rect();
  int differing = 0;
  for (int y = px.top(); y <= px.bottom(); ++y)
    for (int x = px.left(); x <= px.right(); ++x)
      differing += shelltest::colourDistance(grabbed.pixelColor(x, y), stage.pixelColor(x, y)) > 40;
  EXPECT_EQ(differing, 0) << "pixels of the field that the stage did not draw";
}

// Uncovered again: the edit is back with what was typed, and the typing goes on in it.
void expectFieldBack(Window& win, TestApp& t, const std::string& field, const std::string& text) {
  win.w.settle();
  Window::deliver();
  QLineEdit* ed = win.w.textInputFor(t.find(field)->uid());
  ASSERT_NE(ed, nullptr);
  EXPECT_TRUE(ed->isVisible());
  EXPECT_EQ(ed->text().toStdString(), text);
  EXPECT_EQ(QApplication::focusWidget(), ed);
}

struct Window2 {
  Window2(TestApp& t, QSize size) : win(t) {
    win.w.resize(size);
    Window::deliver();
    win.w.activateWindow();
    (void)QTest::qWaitForWindowActive(&win.w);
  }
  Window win;
};

}  // namespace

TEST(TextInputCover, FriendSearchIdStaysUnderTheCoverAndTheDialogs) {
  for (const char* lang : {"ja", "en"}) {
    for (QSize size : kSizes) {
      const std::string name = std::string("-") + lang + "-" + sizeName(size);
      TestApp t(lang);
      toScene(t, app::SceneId::FriendSearch);
      Window2 ww(t, size);
      Window& win = ww.win;
      ASSERT_NO_FATAL_FAILURE(type(win, t, "friendIDMC", "987654321"));
      shelltest::keepShot(win.w.grab().toImage(), "cover-search-typed" + name);
      ASSERT_TRUE(t.tap("btnSearch"));
      ASSERT_TRUE(t.reply("friend/getname/", TestApp::envelope("false", "", "no such user")));
      expectFieldCovered(win, t, "friendIDMC", "cover-search-not-found" + name);
      ASSERT_TRUE(t.tap("notFoundMC/btnReturn"));
      expectFieldBack(win, t, "friendIDMC", "987654321");

      ASSERT_TRUE(t.tap("btnSearch"));
      ASSERT_TRUE(t.reply("friend/getname/", TestApp::envelope("true", "<name>ともだち</name>")));
      expectFieldCovered(win, t, "friendIDMC", "cover-search-found" + name);
      ASSERT_TRUE(t.tap("foundMC/btnAdd"));
      ASSERT_TRUE(t.reply("friend/add/", TestApp::envelope("true")));
      expectFieldCovered(win, t, "friendIDMC", "cover-search-sent" + name);
      ASSERT_TRUE(t.tap("menuRequest/btnReturn"));
      expectFieldBack(win, t, "friendIDMC", "987654321");
    }
  }
}

TEST(TextInputCover, NewNameStaysUnderTheNotice) {
  for (const char* lang : {"ja", "en"}) {
    for (QSize size : kSizes) {
      const std::string name = std::string("-") + lang + "-" + sizeName(size);
      TestApp t(lang);
      toScene(t, app::SceneId::NameChange);
      Window2 ww(t, size);
      Window& win = ww.win;
      ASSERT_NO_FATAL_FAILURE(type(win, t, "nameMC", "めいろのくにのながいながいなまえですよね"));
      shelltest::keepShot(win.w.grab().toImage(), "cover-name-typed" + name);
      ASSERT_TRUE(t.tap("btnDecide"));
      ASSERT_TRUE(t.reply("changename/", TestApp::envelope("true")));
      expectFieldCovered(win, t, "nameMC", "cover-name-changed" + name);
    }
  }
}

// Fields inside dialogs (a name to register, the transfer password) lie under the system error
// dialog when it opens over them (a save error, for one).
TEST(TextInputCover, DialogFieldsStayUnderTheErrorDialog) {
  struct Case {
    const char* what;
    bool account;
    std::vector<const char*> taps;
    const char* field;
    const char* typed;
  } cases[] = {
      {"registration",
       false,
       {"btnEntry", "menuEntryBefore/btnEntry"},
       "menuEntry/nameMC",
       "なまえ"},
      {"transfer", true, {"btnLink", "menuLinkOther/btnINPORT"}, "menuEntryIDE/passMC", "123456"},
  };
  for (const Case& c : cases) {
    for (QSize size : kSizes) {
      const std::string name = std::string("-") + c.what + "-" + sizeName(size);
      TestApp t("ja");
      toScene(t, app::SceneId::Friend, c.account);
      Window2 ww(t, size);
      Window& win = ww.win;
      for (const char* b : c.taps) ASSERT_TRUE(t.tap(b)) << b;
      ASSERT_NO_FATAL_FAILURE(type(win, t, c.field, c.typed));
      t.flow().showSystemError("Save error");
      expectFieldCovered(win, t, c.field, std::string("cover-error") + name);
      ASSERT_TRUE(t.tap("menuErrorSystem/btnY"));
      expectFieldBack(win, t, c.field, c.typed);
    }
  }
}
