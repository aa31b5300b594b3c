// The desktop's own game service: sign-in after a delay, best values and achievements kept in a
// file that survives a restart and is never lost to a bad read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "shell/qt/local_game_service.h"
#include "support/fakes.h"

namespace {

using platform::GameServiceEvent;
using shell::LocalGameService;

// Opened in binary so the result matches the file byte for byte; a file that can't be opened reads
// as an empty string.
std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The scheduler and the directory outlive each service built inside a test, so a second service on
// the same paths.priv stands for a restart: it sees only what the first left on disk.
class LocalGameServiceTest : public ::testing::Test {
 protected:
  // Signs in through the scheduler, as the event loop would.
  void signIn(LocalGameService& gs) {
    gs.signIn();
    // The clock is moved by hand, so sign-in completes here without any real waiting.
    scheduler.advanceTo(scheduler.now() + LocalGameService::kSignInDelayMs);
  }
  std::filesystem::path file() const { return paths.priv / LocalGameService::kFileName; }

  platform::Scheduler scheduler;
  testing_support::TempPaths paths;
  std::vector<GameServiceEvent> events;
};

TEST_F(LocalGameServiceTest, SignInSucceedsAfterTheDelayOrFailsWhenSetTo) {
  for (bool fails : {false, true}) {
    LocalGameService gs(scheduler, paths.priv, fails);
    // Both passes share the fixture's list, so the first pass's event must go before the second is
    // checked.
    events.clear();
    gs.setEventSink([&](GameServiceEvent e) { events.push_back(e); });
    gs.signIn();
    // One millisecond short of the delay nothing may have happened; the single millisecond added
    // below must bring the event.
    scheduler.advanceTo(scheduler.now() + LocalGameService::kSignInDelayMs - 1);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(gs.signedIn());
    scheduler.advanceTo(scheduler.now() + 1);
    EXPECT_EQ(events, (std::vector{fails ? GameServiceEvent::SignInFailed
                                         : GameServiceEvent::SignInSucceeded}));
    EXPECT_EQ(gs.signedIn(), !fails);
  }
}

TEST_F(LocalGameServiceTest, BestValuesAndAchievementsSurviveARestart) {
  {
    LocalGameService gs(scheduler, paths.priv, false);
    gs.submitScore("b0", 5);  // not signed in yet: not recorded
    signIn(gs);
    gs.submitScore("b0", 1003540010);
    gs.submitScore("b0", 1000000001);  // lower: the best stays
    gs.submitScore("b2", 1003000000);
    gs.unlockAchievement("a2");
    gs.unlockAchievement("a6");
    gs.unlockAchievement("a2");
    // The file holds one record per line, so an id with a line break would split its record. It
    // must be missing from the set read back below.
    gs.unlockAchievement("bad\nid");
  }
  LocalGameService again(scheduler, paths.priv, false);
  EXPECT_TRUE(again.loaded());
  EXPECT_EQ(again.best(),
            (std::map<std::string, std::int32_t>{{"b0", 1003540010}, {"b2", 1003000000}}));
  EXPECT_EQ(again.achievements(), (std::set<std::string>{"a2", "a6"}));
}

TEST_F(LocalGameServiceTest, ASaveStoppedBeforeItsRenameLeavesTheOldFileWhole) {
  {
    LocalGameService gs(scheduler, paths.priv, false);
    signIn(gs);
    gs.submitScore("b0", 1000000100);
  }
  const std::string before = readAll(file());
  {
    LocalGameService gs(scheduler, paths.priv, false);
    signIn(gs);
    // Returning false stops each later save just before its rename. The score that follows,
    // 1003000000, beats the stored 1000000100, so it would show up in the file if the save went
    // through.
    gs.beforeRename = [] { return false; };
    gs.submitScore("b0", 1003000000);
    gs.unlockAchievement("a0");
  }
  EXPECT_EQ(readAll(file()), before);
  LocalGameService again(scheduler, paths.priv, false);
  EXPECT_EQ(again.best(), (std::map<std::string, std::int32_t>{{"b0", 1000000100}}));
}

struct BadFile {
  const char* what;
  std::string content;  // empty: a directory stands where the file should be
};

TEST_F(LocalGameServiceTest, AFileThatCannotBeReadIsKeptAndNotWrittenOver) {
  // Each text case breaks one rule of the format: the first line, digits only, the 32-bit range
  // (99999999999 is above 2147483647), and known line kinds. One bad line after a good one is
  // enough to refuse the file.
  const BadFile cases[] = {
      {"foreign header", "something else\nboard\tb0\t1\n"},
      {"value not a number", "maze game service 1\nboard\tb0\t1x\n"},
      {"value out of range", "maze game service 1\nboard\tb0\t99999999999\n"},
      {"unknown line", "maze game service 1\nboard\tb0\t1\nscore 3\n"},
      {"not a file", ""},
  };
  for (const BadFile& c : cases) {
    // The previous case may have left a file or a filled directory; remove_all clears either, and
    // accepts that nothing is there on the first pass.
    std::filesystem::remove_all(file());
    if (c.content.empty()) {
      std::filesystem::create_directory(file());
      // The entry makes the directory non-empty, so a plain remove can't delete it, and its
      // content shows later that it was left alone.
      std::ofstream(file() / "keep") << "x";
    } else {
      std::ofstream(file(), std::ios::binary) << c.content;
    }
    LocalGameService gs(scheduler, paths.priv, false);
    EXPECT_FALSE(gs.loaded()) << c.what;
    signIn(gs);
    gs.submitScore("b1", 1003000000);
    gs.unlockAchievement("a1");
    // The play is held for this run, the file stays as it was.
    EXPECT_EQ(gs.best().at("b1"), 1003000000) << c.what;
    if (c.content.empty()) {
      EXPECT_TRUE(std::filesystem::is_directory(file())) << c.what;
      EXPECT_EQ(readAll(file() / "keep"), "x") << c.what;
    } else {
      EXPECT_EQ(readAll(file()), c.content) << c.what;
    }
  }
}

TEST_F(LocalGameServiceTest, NoFileYetIsAFreshStart) {
  LocalGameService gs(scheduler, paths.priv, false);
  // A missing file counts as loaded, unlike an unreadable one, and looking for it must not create
  // it.
  EXPECT_TRUE(gs.loaded());
  EXPECT_TRUE(gs.best().empty());
  EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(LocalGameServiceTest, PendingEventsDieWithTheService) {
  {
    LocalGameService gs(scheduler, paths.priv, false);
    gs.setEventSink([&](GameServiceEvent e) { events.push_back(e); });
    gs.initialise(platform::GameServiceType::PlayGames, true);
    gs.signIn();
  }
  // Ten times the delay is far past when the sign-in was due, so a callback that outlived the
  // service would have run by now and filled the list.
  scheduler.advanceTo(scheduler.now() + 10 * LocalGameService::kSignInDelayMs);
  EXPECT_TRUE(events.empty());
}

}  // namespace
