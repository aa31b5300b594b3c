// The game service as the result and the ranking hub use it: every operation waits for a
// signed-in player, each kind at most once, and acts on its latest values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/result.h"
#include "rules/levels.h"
#include "support/test_app.h"

namespace {

using testing_support::TestApp;
using Calls = std::vector<std::string>;

// A finished play of `level` in `ms`, entering the result as the game scene does.
void finishPlay(TestApp& t, int level, std::int64_t ms) {
  // Opens the result with a chosen time and no maze to solve. Entering it is what triggers the
  // submit and the unlocks.
  t.scene<game::Result>().open(level, ms);
}

std::string board(const TestApp& t, int level) {
  return t.config().LeaderboardAndroid[static_cast<std::size_t>(level)];
}
std::string achievement(const TestApp& t, int i) {
  return t.config().AchievementAndroid[static_cast<std::size_t>(i)];
}

class GameServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    t.startToTitle();
    // Empties the record of whatever start-up reported, so each test compares only its own calls.
    t.gameService.take();
  }
  TestApp t;
};

TEST_F(GameServiceTest, TheFirstPlayInitialisesSignsInAndThenSubmitsAndUnlocks) {
  // A score is 1003600000 minus the milliseconds, so a faster play ranks higher: 59990 gives
  // 1003540010. The level's own achievement always comes, and the one four places on needs a quick
  // play.
  finishPlay(t, 2, 59990);
  // Both operations wait for the one sign-in; the second finds initialisation under way.
  EXPECT_EQ(t.gameService.take(), (Calls{"availability", "initialise play games sandbox",
                                         "availability", "initialise play games sandbox"}));
  EXPECT_EQ(t.gameLink().GPGFlag, 0);
  t.gameService.initialised();
  EXPECT_EQ(t.gameLink().GPGFlag, 1);
  // Two operations are waiting, yet finishing the initialisation asks for a sign-in just once.
  EXPECT_EQ(t.gameService.take(), (Calls{"sign in"}));
  t.gameService.signInSucceeds();
  EXPECT_EQ(t.gameService.take(),
            (Calls{"submit " + board(t, 2) + " 1003540010", "unlock " + achievement(t, 2),
                   "unlock " + achievement(t, 6)}));

  // Signed in, the next play acts at once.
  finishPlay(t, 2, 60000);
  // At 60000 ms the play misses the limit that 59990 met, so achievement 6 is absent.
  EXPECT_EQ(t.gameService.take(),
            (Calls{"submit " + board(t, 2) + " 1003540000", "unlock " + achievement(t, 2)}));
}

TEST_F(GameServiceTest, WhileSignInFailsOnlyTheLatestPlayIsSubmittedOnSuccess) {
  finishPlay(t, 0, 40000);
  t.gameService.initialised();
  t.gameService.signInFails();
  // This play's values replace those of level 0 in the waiting operations. Its time is cut to
  // 3599999, hence the score 1000000001 and not 1000000000.
  finishPlay(t, 1, 3600000);
  t.gameService.signInFails();
  t.gameService.take();
  EXPECT_EQ(t.scene(), "result");

  t.gameService.signInSucceeds();
  EXPECT_EQ(t.gameService.take(),
            (Calls{"submit " + board(t, 1) + " 1000000001", "unlock " + achievement(t, 1)}));
  // Nothing stays registered: a later success does not act again.
  t.gameService.signInSucceeds();
  EXPECT_TRUE(t.gameService.take().empty());
}

TEST_F(GameServiceTest, AFailedSignInShowsNothingAndTheNextOperationSignsInAgain) {
  finishPlay(t, 0, 40000);
  t.gameService.initialised();
  t.gameService.take();
  t.gameService.signInFails();
  EXPECT_EQ(t.scene(), "result");
  EXPECT_FALSE(t.visible("menuErrorSystem"));
  t.gameLink().GPGshowAchievements();
  // Initialisation already succeeded, so the retry goes straight to the sign-in without asking for
  // availability.
  EXPECT_EQ(t.gameService.take(), (Calls{"sign in"}));
  t.gameService.signInSucceeds();
  // The submit and unlock left from the failed attempt run before the newly asked screen. 40000 ms
  // is too slow for achievement 4 on level 0, which 10000 ms earns.
  EXPECT_EQ(t.gameService.take(), (Calls{"submit " + board(t, 0) + " 1003560000",
                                         "unlock " + achievement(t, 0), "achievements"}));
}

TEST_F(GameServiceTest, ShowingTheBoardsBeforeAnyPlayInitialisesSignsInAndShowsAll) {
  t.gameLink().GPGshowAllLeaderboards();
  t.gameService.initialised();
  t.gameService.signInSucceeds();
  EXPECT_EQ(t.gameService.take(),
            (Calls{"availability", "initialise play games sandbox", "sign in", "leaderboards []"}));
}

// What one attempt should record when the service is unavailable; a dialog is offered only if the
// problem is resolvable.
struct Unavailable {
  bool resolvable;
  Calls calls;
};

TEST_F(GameServiceTest, UnavailablePlayServicesKeepTheOperationWaitingAndAreAskedAgain) {
  const Unavailable cases[] = {
      {true, {"availability", "availability dialog"}},
      {false, {"availability"}},
  };
  for (const Unavailable& c : cases) {
    // Each case needs its own app, because operations left waiting by one would show up in the
    // next.
    TestApp u;
    u.startToTitle();
    u.gameService.answer = {false, c.resolvable};
    finishPlay(u, 3, 50000);
    // A finished play makes two attempts, submit and unlock, so the calls of one attempt are
    // expected twice.
    Calls first = c.calls;
    first.insert(first.end(), c.calls.begin(), c.calls.end());
    EXPECT_EQ(u.gameService.take(), first) << c.resolvable;
    u.gameService.answer = {};
    // One new operation is enough to ask again, and the waiting submit and unlock then go out
    // ahead of it.
    u.gameLink().GPGshowAchievements();
    u.gameService.initialised();
    u.gameService.signInSucceeds();
    EXPECT_EQ(u.gameService.take(),
              (Calls{"availability", "initialise play games sandbox", "sign in",
                     "submit " + board(u, 3) + " 1003550000", "unlock " + achievement(u, 3),
                     "unlock " + achievement(u, 7), "achievements"}))
        << c.resolvable;
  }
}

TEST_F(GameServiceTest, GameCenterIsChosenWhenPlayGamesIsNotSupported) {
  t.gameService.playGames = false;
  t.gameService.gameCenter = true;
  t.gameLink().GPGshowAchievements();
  EXPECT_EQ(t.gameService.take(), (Calls{"availability", "initialise game center"}));
}

TEST_F(GameServiceTest, WithTheSwitchOffNothingReachesTheService) {
  // A value of 1 turns the service off, and it must be set before the play ends.
  t.config().debGPGFlag = 1;
  finishPlay(t, 2, 59990);
  t.gameLink().GPGshowAllLeaderboards();
  t.gameLink().GPGshowAchievements();
  // Both answers are delivered anyway, to show that no operation was left registered.
  t.gameService.initialised();
  t.gameService.signInSucceeds();
  EXPECT_TRUE(t.gameService.take().empty());
  EXPECT_EQ(t.gameLink().GPGFlag, 0);
}

TEST_F(GameServiceTest, APlayWithoutAnAccountStillReachesTheService) {
  ASSERT_TRUE(t.user().userID.empty());
  // With a player already signed in, the calls hold no availability check, initialisation or
  // sign-in.
  t.gameService.signedInNow = true;
  finishPlay(t, 0, 10000);
  EXPECT_EQ(t.gameService.take(),
            (Calls{"submit " + board(t, 0) + " 1003590000", "unlock " + achievement(t, 0),
                   "unlock " + achievement(t, 4)}));
}

}  // namespace
