// The settings screen's notification switch through the shell's HTTP client against a real
// maze-server on loopback: the permission it shows is the one the service keeps.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>
#include <memory>

#include "e2e_support.h"
#include "event_loop.h"
#include "shell/qt/qt_platform.h"
#include "support/test_app.h"

namespace {

using testing_support::TestApp;

using e2e::idle;
using e2e::until;

// The permission the service holds for the account, as a device that registers learns it.
int heldPermission(TestApp& other, const std::string& secretID) {
  other.user().secretID = secretID;
  int held = -1;
  other.notifications().entryPushNotification([&](int p) { held = p; });
  EXPECT_TRUE(idle(other));
  return held;
}

}  // namespace

TEST(SettingsE2e, NotificationSwitchChangesThePermissionOnTheService) {
  e2e::LoopbackService service("settings");
  service.start();
  const app::DeploymentSettings settings = service.settings();
  shell::QtHttp http;

  TestApp a("ja", settings, http);
  a.startToTitle();
  ASSERT_TRUE(idle(a));
  if (a.visible("menuBegin")) {
    ASSERT_TRUE(a.tap("menuBegin/btnClose"));
  }
  // Registered from the friend menu, as a player would.
  a.flow().gotoScene(app::SceneId::Friend);
  ASSERT_TRUE(a.tap("friendMenuMC/btnEntry"));
  ASSERT_TRUE(a.tap("menuEntryBefore/btnEntry"));
  a.find("menuEntry/nameMC")->text = "せってい";
  ASSERT_TRUE(a.tap("menuEntry/btnDecide"));
  ASSERT_TRUE(idle(a));
  ASSERT_TRUE(a.tap("menuEntry2/btnClose"));
  a.flow().gotoScene(app::SceneId::Title);
  ASSERT_TRUE(idle(a));
  const std::string secretID = a.user().secretID;
  ASSERT_FALSE(secretID.empty());

  TestApp b("ja", settings, http);
  b.startToTitle();
  ASSERT_TRUE(idle(b));

  ASSERT_TRUE(a.tap("btnSetting"));
  // The panel scrolled to its end, where the switch is.
  a.press({240, 600});
  a.drag({240, 590});
  a.drag({240, -1000});
  a.release({240, -1000});
  a.frames(120);
  struct Step {
    const char* tap;
    int permission;  // on the service and on screen afterwards
    const char* shown;
  };
  for (const Step& s : {Step{"btnPOFF", 1, "btnPON"}, Step{"btnPON", 0, "btnPOFF"}}) {
    SCOPED_TRACE(s.tap);
    ASSERT_TRUE(a.tap(s.tap));
    ASSERT_TRUE(idle(a));
    EXPECT_FALSE(a.visible("menuErrorSystem"));
    EXPECT_EQ(a.user().PushNotifFlag, s.permission);
    EXPECT_TRUE(a.visible(s.shown));
    EXPECT_EQ(heldPermission(b, secretID), s.permission);
  }
}
