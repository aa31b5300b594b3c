// Accounts across devices through the game's screens and the shell's HTTP client, against a real
// maze-server on loopback. Each TestApp has its own private and home folders: one device each.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <filesystem>
#include <functional>
#include <memory>

#include "e2e_support.h"
#include "event_loop.h"
#include "shell/qt/qt_platform.h"
#include "storage/shared_id.h"
#include "support/test_app.h"

namespace {

using testing_support::TestApp;
namespace fs = std::filesystem;

using e2e::idle;
using e2e::until;

std::optional<storage::SharedIds> idsInFile(TestApp& t) {
  const auto r = storage::SharedIdFile(t.paths.shared, ".corvelEduID").read();
  if (r.state != storage::SharedIdFile::State::present) return std::nullopt;
  return storage::readSharedIds(r.text, storage::defaultIdTables());
}

class Devices : public ::testing::Test {
 protected:
  void SetUp() override {
    service_.start();
    settings_ = service_.settings();
  }
  std::unique_ptr<TestApp> device() { return std::make_unique<TestApp>("ja", settings_, http_); }
  static void toFriendMenu(TestApp& t) {
    t.flow().gotoScene(app::SceneId::Friend);
    ASSERT_EQ(t.scene(), "friend");
  }

  e2e::LoopbackService service_{"accounts"};
  app::DeploymentSettings settings_;
  shell::QtHttp http_;
};

TEST_F(Devices, RegisterSyncTheNameAndMoveTheAccountToTwoMoreDevices) {
  // Device A registers from the friend menu.
  auto a = device();
  a->startToTitle();
  ASSERT_TRUE(idle(*a));
  toFriendMenu(*a);
  ASSERT_TRUE(a->tap("friendMenuMC/btnEntry"));
  ASSERT_TRUE(a->tap("menuEntryBefore/btnEntry"));
  a->find("menuEntry/nameMC")->text = "迷路たろう";
  ASSERT_TRUE(a->tap("menuEntry/btnDecide"));
  ASSERT_TRUE(idle(*a));
  ASSERT_TRUE(a->visible("menuEntry2"));
  const std::string userID = a->user().userID;
  const std::string secretID = a->user().secretID;
  ASSERT_FALSE(userID.empty());
  ASSERT_FALSE(secretID.empty());
  EXPECT_EQ(a->text("friendMenuMC/playerIDMC"), userID);
  EXPECT_EQ(idsInFile(*a), (storage::SharedIds{userID, secretID}));
  ASSERT_TRUE(a->tap("menuEntry2/btnClose"));

  // A new name on the service, and the friend menu fetching it when the device lost it.
  bool changed = false;
  a->accounts().changeUserName("迷路じろう", {[&] { changed = true; }, {}, {}});
  ASSERT_TRUE(idle(*a));
  ASSERT_TRUE(changed);
  a->user().userName.clear();
  a->flow().gotoScene(app::SceneId::Title);
  toFriendMenu(*a);
  ASSERT_TRUE(idle(*a));
  EXPECT_EQ(a->user().userName, "迷路じろう");

  // A issues a one-time password.
  ASSERT_TRUE(a->tap("friendMenuMC/btnLink"));
  ASSERT_TRUE(a->tap("menuLinkOther/btnEXPORT"));
  ASSERT_TRUE(idle(*a));
  ASSERT_TRUE(a->visible("menuDispID2"));
  const std::string pass = a->text("menuDispID2/passMC");
  ASSERT_EQ(pass.size(), 12u) << pass;

  // Device B, which had an account of its own, takes A's over.
  auto b = device();
  b->startToTitle();
  ASSERT_TRUE(idle(*b));
  toFriendMenu(*b);
  ASSERT_TRUE(b->tap("friendMenuMC/btnEntry"));
  ASSERT_TRUE(b->tap("menuEntryBefore/btnEntry"));
  b->find("menuEntry/nameMC")->text = "べつの人";
  ASSERT_TRUE(b->tap("menuEntry/btnDecide"));
  ASSERT_TRUE(idle(*b));
  ASSERT_TRUE(b->tap("menuEntry2/btnClose"));
  ASSERT_NE(b->user().secretID, secretID);

  ASSERT_TRUE(b->tap("friendMenuMC/btnLink"));
  ASSERT_TRUE(b->tap("menuLinkOther/btnINPORT"));
  b->find("menuEntryIDE/passMC")->text = pass;
  ASSERT_TRUE(b->tap("menuEntryIDE/btnDecide"));
  ASSERT_TRUE(idle(*b));
  ASSERT_TRUE(b->visible("menuEntryIDE_OK"));
  EXPECT_EQ(b->text("menuEntryIDE_OK/nameMC"), "迷路じろう");
  EXPECT_EQ(b->user().userID, userID);
  EXPECT_EQ(b->text("friendMenuMC/playerIDMC"), userID);
  const std::string movedSecret = b->user().secretID;
  ASSERT_FALSE(movedSecret.empty());
  // B's shared file held B's own account; it now names the one taken over.
  EXPECT_EQ(idsInFile(*b), (storage::SharedIds{userID, movedSecret}));

  // The password works once.
  auto again = device();
  again->startToTitle();
  toFriendMenu(*again);
  ASSERT_TRUE(again->tap("friendMenuMC/btnLink"));
  ASSERT_TRUE(again->tap("menuLinkOther/btnINPORT"));
  again->find("menuEntryIDE/passMC")->text = pass;
  ASSERT_TRUE(again->tap("menuEntryIDE/btnDecide"));
  ASSERT_TRUE(idle(*again));
  EXPECT_TRUE(again->visible("menuEntryIDE_ER"));
  EXPECT_EQ(again->user().secretID, "");

  // Device C starts with B's home file and no record of its own: it adopts the account and
  // learns its name from the service.
  auto c = device();
  fs::copy_file(b->paths.shared / ".corvelEduID", c->paths.shared / ".corvelEduID");
  c->start();
  EXPECT_EQ(c->user().userID, userID);
  EXPECT_EQ(c->user().secretID, movedSecret);
  ASSERT_TRUE(idle(*c));
  EXPECT_EQ(c->user().userName, "迷路じろう");
}

}  // namespace
