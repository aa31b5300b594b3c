#pragma once

#include <functional>
#include <string>
#include <tuple>

#include "app/dialog.h"
#include "app/friends.h"
#include "app/scene.h"
#include "app/scene_context.h"
#include "app/scene_flow.h"

namespace screens {

// The player found: name and ID, add or cancel.
struct FoundMenu : app::Dialog {
  void init(const std::string& name, const std::string& userID, std::function<void()> add,
            std::function<void()> cancel);
};

// A notice with one `btnReturn` (not found; request sent).
struct SearchNotice : app::Dialog {
  void init(std::function<void()> onReturn) { arm("btnReturn", std::move(onReturn)); }
};

// Friend search: another player found by user ID and asked to be a friend.
class FriendSearch : public app::Scene {
 public:
  static constexpr app::SceneId kId = app::SceneId::FriendSearch;
  using Parts = std::tuple<app::Friends>;
  FriendSearch(const app::SceneContext& c, app::Friends& f)
      : Scene(c.pf.scheduler), ctx(c), friends(f) {}

  app::SceneContext ctx;
  app::Friends& friends;

  void build(ui::Control& root) override;
  void enter() override { setFriendSearch(); }

  void setFriendSearch();
  void removeAllFriendSearchEvent(ui::Control& c);
  void fs_goBack();
  void fs_searchFriend();
  void fs_searchFound(const std::string& name);
  void fs_searchNotFound();
  void fs_requestSent();  // "friend/add/" answered "true": menuRequest
  void fs_addNewFriend();
  void fs_closeMenu();

  std::string addFriendID;  // the user ID of the latest search

  FoundMenu foundMC;
  SearchNotice notFoundMC;
  SearchNotice menuRequest;
};

}  // namespace screens
