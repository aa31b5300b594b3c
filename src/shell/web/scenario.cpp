// The test bundle's program: one player's first session played through the core in the browser,
// with the fakes of tests/support at the platform edges (the page's steps for the clock and
// scheduler, a seeded random source, fixed text metrics, files in MEMFS). From the start to the
// title, the easiest level played to the goal by swipes along the maze's own path, then the saved
// record and the SQLite history read back by a second start over the same files.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/result.h"
#include "rules/time_text.h"
#include "shell/web/page_program.h"
#include "storage/user_record.h"
#include "support/test_app.h"
#include "ui/control.h"

namespace {

using testing_support::TestApp;
using State = web::PageProgram::State;

// Bounds the maze stage: far more swipes than any maze of the easiest level needs.
constexpr int kMaxSwipes = 2000;

// A control looked up by a name that does not exist fails the scenario, as it fails a test.
std::string& lookupFailure() {
  static std::string f;
  return f;
}

void onLookupFailure(const std::string& message) {
  if (lookupFailure().empty()) lookupFailure() = message;
}

class Scenario final : public web::PageProgram {
 public:
  Scenario() {
    ui::setLookupFailureHandler(onLookupFailure);
    addStages();
  }

  State step(int ms) override {
    if (state_ != State::Running) return state_;
    const Stage& s = stages_[at_];
    const bool done = s.run(ms);
    if (!lookupFailure().empty()) fail(lookupFailure());
    if (state_ != State::Running) return state_;
    if (done && ++at_ == stages_.size()) state_ = State::Passed;
    return state_;
  }

  std::string report() const override {
    if (state_ == State::Failed)
      return std::string("FAIL at ") + stages_[at_].name + ": " + failure_;
    if (state_ == State::Running) return std::string("running: ") + stages_[at_].name;
    return "PASS level 0 goal in " + std::to_string(swipes_) + " swipes, time " + timeText_ + " (" +
           std::to_string(playMs_) + " ms); record and history read back";
  }

 private:
  struct Stage {
    const char* name;
    // Runs once per page step; true when the stage is over.
    std::function<bool(int ms)> run;
  };

  void fail(const std::string& why) {
    if (state_ == State::Running) {
      state_ = State::Failed;
      failure_ = why;
    }
  }
  bool check(bool ok, const std::string& what) {
    if (!ok) fail(what);
    return ok;
  }
  bool expectScene(TestApp& app, const std::string& scene) {
    return check(app.scene() == scene, "scene is \"" + app.scene() + "\", not \"" + scene + "\"");
  }
  bool tap(TestApp& app, const std::string& path) {
    return check(app.tap(path), "could not tap " + path);
  }

  // `total` ms of page time, taken as the page hands it out.
  std::function<bool(int)> waitMs(std::function<TestApp&()> app, int total) {
    auto left = std::make_shared<int>(total);
    return [app, left](int ms) {
      const int d = std::min(*left, std::max(ms, 1));
      app().advance(d);
      *left -= d;
      return *left == 0;
    };
  }

  // The title's first requests answered as a device without friends or news.
  void answerTitle(TestApp& app) {
    if (app.pendingCount("friend/list/") > 0) app.reply("friend/list/", TestApp::envelope("true"));
    app.reply("badge/ios/", TestApp::envelope("true", "", "", "<badge>0</badge>"));
  }

  void addStages() {
    auto first = [this]() -> TestApp& { return *t_; };
    auto second = [this]() -> TestApp& { return *next_; };
    stages_ = {
        {"start",
         [this](int) {
           t_ = std::make_unique<TestApp>("ja");
           t_->start();
           return true;
         }},
        {"logo", waitMs(first, 3000)},
        {"title",
         [this](int) {
           answerTitle(*t_);
           if (!expectScene(*t_, "title")) return false;
           // The very first visit shows the welcome notice.
           if (!check(t_->visible("menuBegin"), "no welcome notice on the first visit"))
             return false;
           return tap(*t_, "menuBegin/btnClose");
         }},
        {"select",
         [this](int) {
           if (!tap(*t_, "btnStart") || !expectScene(*t_, "select")) return false;
           if (!tap(*t_, "btn0") || !expectScene(*t_, "count")) return false;
           if (t_->visible("helpWindow")) return tap(*t_, "helpWindow/btn0");
           return true;
         }},
        {"countdown", waitMs(first, 3000)},
        {"game",
         [this](int) {
           return expectScene(*t_, "game") &&
                  check(t_->board().mazeArray.size() == 19, "level 0 is not a 19-cell maze");
         }},
        {"maze",
         [this](int) {
           // One swipe a step, along the maze's one path to the exit.
           if (testing_support::nextStepTowardsExit(t_->board()) < 0) {
             check(t_->visible("goalMsgMC"), "the piece stands on no path to the exit");
             return true;
           }
           ++swipes_;
           if (testing_support::solveMaze(*t_, 1) == 1) return true;
           check(swipes_ < kMaxSwipes, "no goal after " + std::to_string(kMaxSwipes) + " swipes");
           return false;
         }},
        {"goal",
         [this](int) {
           return check(swipes_ > 0, "goal without a swipe") &&
                  check(t_->play().timeArray.size() == 1, "not one time recorded at the goal");
         }},
        {"to result", waitMs(first, 3000)},
        {"result",
         [this](int) {
           if (!expectScene(*t_, "result")) return false;
           playMs_ = t_->scene<game::Result>().totalTime;
           timeText_ = rules::timeText(t_->play().timeArray[0]);
           if (!check(playMs_ > 0, "no play time")) return false;
           if (!check(t_->text("resultMCT") == timeText_,
                      "result shows \"" + t_->text("resultMCT") + "\", not " + timeText_))
             return false;
           const auto rows = testing_support::historyRows(t_->config().dbFile);
           return check(rows.size() == 1, std::to_string(rows.size()) + " history rows, not 1") &&
                  check(std::get<2>(rows[0]) == playMs_, "history row holds another time");
         }},
        {"record",
         [this](int) {
           using namespace storage::save_pos;
           const auto saved = storage::UserRecordStore(t_->paths.priv, "UserInfo").load();
           if (!check(saved && saved->size() == count, "no saved record in MEMFS")) return false;
           return check(std::get<int>((*saved)[playCount]) == t_->user().playCount,
                        "saved playCount differs") &&
                  check(std::get<std::string>((*saved)[lastStartedDate]) ==
                            t_->user().lastStartedDate,
                        "saved lastStartedDate differs");
         }},
        {"restart",
         [this](int) {
           // A second start over the same private directory, as the next visit to the page.
           next_ = std::make_unique<TestApp>("ja");
           next_->paths.priv = t_->paths.priv;
           next_->start();
           return true;
         }},
        {"second logo", waitMs(second, 3000)},
        {"read back",
         [this](int) {
           answerTitle(*next_);
           if (!expectScene(*next_, "title")) return false;
           if (!check(!next_->visible("menuBegin"), "the welcome notice showed again"))
             return false;
           if (!check(next_->user().playCount == t_->user().playCount, "playCount not read back") ||
               !check(next_->user().lastStartedDate == t_->user().lastStartedDate,
                      "lastStartedDate not read back"))
             return false;
           const auto rows = testing_support::historyRows(next_->config().dbFile);
           return check(next_->config().dbFile == t_->config().dbFile,
                        "second start opened another history") &&
                  check(rows.size() == 1 && std::get<2>(rows[0]) == playMs_,
                        "history not read back");
         }},
    };
  }

  std::unique_ptr<TestApp> t_, next_;
  std::vector<Stage> stages_;
  std::size_t at_ = 0;
  State state_ = State::Running;
  std::string failure_;
  int swipes_ = 0;
  std::int64_t playMs_ = -1;
  std::string timeText_;
};

}  // namespace

std::unique_ptr<web::PageProgram> web::makePageProgram() {
  return std::make_unique<Scenario>();
}
