#pragma once

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "app/dialog.h"
#include "app/flick_list.h"
#include "app/friends.h"
#include "app/list_screen.h"
#include "app/scene.h"
#include "app/scene_context.h"
#include "app/scene_flow.h"

namespace screens {

// A confirmation opened for one row: its text `nameMC` shows that row's name.
struct FriendRowDialog : app::Dialog {
  void init(const std::string& name, std::function<void()> yes, std::function<void()> no);
};

// A notice with one `btnClose`.
struct FriendListNotice : app::Dialog {
  void init(std::function<void()> onClose) { arm("btnClose", std::move(onClose)); }
};

// The unlock notice: close, or play the fourth level.
struct FriendLockMenu : app::Dialog {
  void setMenu(std::function<void()> close, std::function<void()> play) {
    arm("btnClose", std::move(close));
    arm("btnPlay", std::move(play));
  }
};

// One row of the list, `friendNameMC`: the entry it was drawn from. The row's control is named
// by its index.
struct FriendRow {
  std::string friendName;
  std::string friendID;
  int friendStatus = 0;
};

// The friend list: friends and requests in a flick-scrolled list; removal, approval and refusal;
// the fourth-level unlock after the first drawing.
class FriendList : public app::Scene {
 public:
  static constexpr app::SceneId kId = app::SceneId::FriendList;
  using Parts = std::tuple<app::FlickList, app::Friends>;
  FriendList(const app::SceneContext& c, app::FlickList& fl, app::Friends& f);

  app::SceneContext ctx;
  app::FlickList& flick;
  app::Friends& friends;

  void build(ui::Control& root) override;
  void setEntryValues() override;
  void enter() override { setFriendList(); }
  // The rows and the list go with their memory; the next showing (and the title's day start)
  // fetches them again.
  void leave() override;

  void setFriendList();
  void setFriendListEnd();
  void dispFriendList();
  void removeAllFriendListEvent(ui::Control& c);
  void fl_goBack();
  void deleteFriend(int index);
  void fl_delFriend(int index);
  void fl_becomeFriend(int index);
  void fl_becomeOK(int index);
  void fl_becomeNG(int index);
  void fl_closeMenu();
  void fl_playVeryHard();
  // The outcomes of an answer or a removal, once the service took it.
  void fl_dispOK();
  void fl_dispNG();

  // The friend rule of the fourth level, run after the list has been shown.
  void checkLockRelease();

  const std::vector<FriendRow>& rows() const { return rows_; }

  FriendRowDialog menuMC;
  FriendRowDialog menuBecomeF;
  FriendListNotice menuOK;
  FriendListNotice menuNG;
  FriendLockMenu menuLock;

 private:
  const FriendRow* row(int index) const;
  // A refusal's or a removal's success: told, and the list fetched again to redraw it.
  std::function<void()> refused();
  void hideAll();
  std::vector<FriendRow> rows_;
  app::ListScreen list_;
};

}  // namespace screens
