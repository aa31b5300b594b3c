/*
 * Lists the named screens, each with the steps that bring a fresh TestApp to it. The steps build
 * on each other: onTitle gets past the start-up, toScene adds a user and jumps to a scene, and
 * game starts play with a wall style, while records and news supply the bodies of service replies.
 * The list is built at the first call of shotScenes and lives until the program ends, so the
 * reference it returns stays valid.
 */
#include "support/shot_scenes.h"

#include "game/result.h"

namespace testing_support {

namespace {

using S = app::SceneId;

void onTitle(TestApp& t) {
  t.startToTitle();
  // menuBegin may be open after the start-up. It is closed here, while the welcome scene skips
  // this helper and keeps it.
  if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
}

void toScene(TestApp& t, S id) {
  onTitle(t);
  // Filled in after the start-up, which so runs without these values, and before the jump, so the
  // scene opens with them.
  t.user().userID = "100000123";
  t.user().secretID = "0123456789abcdef0123456789abcdef";
  t.user().userName = "めいろ名人";
  t.user().lockLevel = 1;
  t.flow().gotoScene(id);
}

void game(TestApp& t, int wallStyle) {
  onTitle(t);
  t.user().monBaseType = wallStyle;
  t.flow().gotoScene(S::Game);
  // Four seconds, about 250 frames, put the picture at a repeatable moment well after the scene's
  // arrival.
  t.advance(4000);
}

std::string records() {
  std::string out;
  for (int i = 0; i < 8; ++i) {
    const std::string when = "2026-12-2" + std::to_string(i) + " 21:0" + std::to_string(i);
    // Eight rows keep the built dates valid with one digit each: i = 7 gives rank 8, user 907,
    // 2026-12-27 21:07 and 70590.
    out += TestApp::rankingRow(i + 1, std::to_string(900 + i), when, 61000 + 1370 * i, when);
  }
  return TestApp::envelope("true", out);
}

std::string news() {
  // The HTML inside each comment is escaped, so the XML parser hands it over as one string. The
  // two items cover bold, italic, underline, colour, size, a list and a link.
  return "<news><info><comment>&lt;b&gt;年末年始のお知らせ&lt;/b&gt;&lt;br&gt;12月31日は"
         "&lt;font color=\"#e0457b\"&gt;メンテナンス&lt;/font&gt;のため、&lt;u&gt;ランキング"
         "&lt;/u&gt;をお休みします。</comment><date>2026-12-18 09:30:00</date></info>"
         "<info><comment>&lt;font size=\"5\"&gt;大会開催！&lt;/font&gt;&lt;ul&gt;&lt;li&gt;"
         "期間：12月24日〜31日&lt;/li&gt;&lt;li&gt;&lt;i&gt;激むずかしい&lt;/i&gt;のタイムで"
         "競います&lt;/li&gt;&lt;/ul&gt;くわしくは&lt;a href=\"https://example.com/news/1\"&gt;"
         "こちら&lt;/a&gt;</comment><date>2026-12-10 12:00:00</date></info></news>";
}

}  // namespace

const std::vector<ShotScene>& shotScenes() {
  static const std::vector<ShotScene> scenes = [] {
    std::vector<ShotScene> v = {
        {"logo", "ja", [](TestApp& t) { t.start(); }},
        {"title-ja", "ja", onTitle},
        {"title-en", "en", onTitle},
        {"welcome-ja", "ja", [](TestApp& t) { t.startToTitle(); }},
        {"select-ja", "ja", [](TestApp& t) { toScene(t, S::Select); }},
        {"select-en", "en", [](TestApp& t) { toScene(t, S::Select); }},
        {"howto-1-ja", "ja", [](TestApp& t) { toScene(t, S::Howto); }},
        {"howto-4-en", "en",
         [](TestApp& t) {
           toScene(t, S::Howto);
           // Three taps lead from the first page to the fourth.
           for (int i = 1; i < 4; ++i) t.tap("btnNext");
         }},
        {"pause-ja", "ja",
         [](TestApp& t) {
           game(t, 0);
           t.back();
         }},
        {"result-ja", "ja",
         [](TestApp& t) {
           onTitle(t);
           t.scene<game::Result>().open(0, 83450);
         }},
        {"result-en", "en",
         [](TestApp& t) {
           onTitle(t);
           t.scene<game::Result>().open(2, 3599990);
         }},
        {"settings-ja", "ja", [](TestApp& t) { toScene(t, S::Setting); }},
        {"settings-en", "en", [](TestApp& t) { toScene(t, S::Setting); }},
        {"records-ja", "ja",
         [](TestApp& t) {
           toScene(t, S::Ranking);
           t.flow().gotoScene(S::RankingSelf);
           // The reply has to follow the jump, since it can only answer a request that is already
           // pending.
           t.reply("ranking/maze/list/self/", records());
         }},
        {"news-ja", "ja",
         [](TestApp& t) {
           toScene(t, S::News);
           t.reply("information/maze/jp.xml", news());
         }},
        {"other-ja", "ja", [](TestApp& t) { toScene(t, S::Other); }},
        {"friend-menu-en", "en", [](TestApp& t) { toScene(t, S::Friend); }},
    };
    // Adds game-wall0 to game-wall4. The style is captured by value because the function runs long
    // after the loop has ended.
    for (int style = 0; style <= 4; ++style)
      v.push_back(
          {"game-wall" + std::to_string(style), "ja", [style](TestApp& t) { game(t, style); }});
    return v;
  }();
  return scenes;
}

}  // namespace testing_support
