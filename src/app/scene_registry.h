#pragma once

#include <cstddef>
#include <iterator>

// The scene registry: one row per scene, in the order the logo timer advances through. The scene
// ids, their count, their labels, what the back key does and which scenes are list screens all
// come from these rows, and AppController builds one scene of each row's class, checking at
// compile time that the class's kId is its row's id. Adding a screen is its file and one row
// here (with its header in app_controller.cpp).
//
//   X(id, class, label, back, list)
//     label  what gotoScene(label) and the shell's scene names use ("" for the logo)
//     back   the back key on an ordinary screen (sceneNo 0): toTitle, or stay; a game in play
//            and a running countdown open their pause menus whatever the row says
//     list   a list screen: the flick list is set up on these only
#define MAZE_SCENE_REGISTRY(X)                                             \
  X(Logo, app::Logo, "", toTitle, false)                                   \
  X(Title, screens::Title, "title", stay, false)                           \
  X(Select, game::Select, "select", toTitle, false)                        \
  X(Count, game::CountScene, "count", toTitle, false)                      \
  X(Game, game::GameScene, "game", toTitle, false)                         \
  X(Result, game::Result, "result", toTitle, false)                        \
  X(Howto, game::Howto, "howto", toTitle, false)                           \
  X(Setting, screens::Setting, "setting", toTitle, true)                   \
  X(Friend, screens::FriendMenu, "friend", toTitle, false)                 \
  X(FriendList, screens::FriendList, "friendList", toTitle, true)          \
  X(FriendSearch, screens::FriendSearch, "friendSearch", toTitle, false)   \
  X(NameChange, screens::NameChange, "nameChange", toTitle, false)         \
  X(Ranking, screens::Ranking, "ranking", toTitle, false)                  \
  X(RankingWorld, screens::RankingWorld, "rankingWorld", toTitle, true)    \
  X(RankingFriend, screens::RankingFriend, "rankingFriend", toTitle, true) \
  X(RankingSelf, screens::RankingSelf, "rankingSelf", toTitle, true)       \
  X(News, screens::News, "news", toTitle, true)                            \
  X(Other, screens::Other, "other", toTitle, false)

namespace app {

enum class BackKey { toTitle, stay };

enum class SceneId : int {
#define MAZE_SCENE_ID(id, cls, label, back, list) id,
  MAZE_SCENE_REGISTRY(MAZE_SCENE_ID)
#undef MAZE_SCENE_ID
};

struct SceneInfo {
  SceneId id;
  const char* label;
  BackKey back;
  bool list;
};

inline constexpr SceneInfo kScenes[] = {
#define MAZE_SCENE_INFO(id, cls, label, back, list) {SceneId::id, label, BackKey::back, list},
    MAZE_SCENE_REGISTRY(MAZE_SCENE_INFO)
#undef MAZE_SCENE_INFO
};
inline constexpr int kSceneCount = static_cast<int>(std::size(kScenes));

constexpr const SceneInfo& sceneInfo(SceneId id) {
  return kScenes[static_cast<std::size_t>(id)];
}

}  // namespace app
