#pragma once

#include <string>
#include <tuple>

#include "app/accounts.h"
#include "app/dialog.h"
#include "app/registration_dialog.h"
#include "app/scene.h"
#include "app/scene_context.h"
#include "app/scene_flow.h"

namespace screens {

// Longest one-time password the field takes: the service issues twelve digits.
inline constexpr int kPassMaxLength = 12;

// The friend menu: the player's user ID, registration, the way to the friend list, search,
// rankings and name change, and moving an account between devices with a one-time password.
// Its controls sit under `friendMenuMC`, apart from the dialogs, whose buttons share names.
class FriendMenu : public app::Scene, public app::RegistrationHost {
 public:
  static constexpr app::SceneId kId = app::SceneId::Friend;
  static constexpr int kScNo = 1;
  using Parts = std::tuple<app::Accounts>;
  FriendMenu(const app::SceneContext& c, app::Accounts& a)
      : Scene(c.pf.scheduler), ctx(c), accounts(a) {}

  app::SceneContext ctx;
  app::Accounts& accounts;

  app::RegistrationDialogs registration;
  app::Dialog menuEntryBefore;
  app::Dialog menuChangeBefore;
  app::Dialog menuLinkOther;
  app::Dialog menuLinkSameError;
  app::Dialog menuDispID2;
  struct MenuEntryIDE : app::Dialog {
    int scNo = 0;
  } menuEntryIDE;
  app::Dialog menuEntryIDE_OK;
  app::Dialog menuEntryIDE_ER;

  void build(ui::Control& root) override;
  void enter() override { setFriendMenu(); }
  void setFriendMenu();
  void removeAllFriendMenuEvent(ui::Control& c);

  void fm_goHome();
  void fm_goRanking();
  void fm_goList();
  void fm_goSearch();
  void fm_goEntry();
  void fm_goEntryContinue();
  void fm_goChange();
  void fm_goChangeContinue();
  void fm_goLink();
  void fm_newLinkMenu();
  void fm_TransfarID2();
  void fm_noIDgoEntry();
  void fm_alreadyNameEntry2();
  void fm_sendIDPASS2(const std::string& pass);
  void fm_easyIDRetry();
  void fm_closeMenu();
  void clearFriendAllMenu();

  // Registration with scene number 1.
  void fm_nameEntry();
  void fm_decideName(const std::string& name);

  // RegistrationHost.
  void decideName(const std::string& name) override { fm_decideName(name); }
  void closeMenu() override { fm_closeMenu(); }
  void nameEntry() override { fm_nameEntry(); }

 private:
  // With an account: the change-name button instead of the register button, and the user ID.
  void showAccount();
  void openErrorID(const std::string& text);
};

}  // namespace screens
