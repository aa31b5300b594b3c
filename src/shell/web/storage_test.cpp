// The storage test bundle's program: the core's saved record and history kept by web::WebStorage
// in the browser, one phase per page load, named by the page's address ("?phase=write&value=7").
// The runner (tests/web/run_browser_test.py --suite storage) loads the phases in order over one
// browser profile, closes or kills pages in the middle of writes and sets the origin's quota.
//
//   write   value V: the player's name "player-V" saved, a play added; passes once durable.
//   read    value V: a new start over the stored folder has the name "player-V" and the play.
//   churn   saves "churn-K" for K = 1, 2, ... without end, each after the last one is durable;
//           the report says the last durable K (the runner closes the page at some point).
//   whole   value K: the stored record is a whole one (never moved aside as corrupt) holding
//           "churn-J" with J >= K: what was durable before the close is there.
//   refused a save refused by the browser shows the core's "Save error" dialog; with recover=1
//           and value V, once window.mazeGo is set, "player-V" saved and durable.
//   burst   value V: 20 saves on consecutive turns, the last "player-V", all written.
//   plant   writes bytes that are no record as the stored record, through the storage itself.
//   corrupt a start over that record moves it aside (UserInfo.rec.corrupt-1), starts afresh and
//           writes the fresh record: the next start reads it without a complaint.
//   tab     value V, expect ok|refused: loads and starts, says "ready" once what the start wrote
//           is durable, then waits for window.mazeGo before saving
//           "player-V" and a play; passes when the save ended as expected (refused: the save error
//           shown).
#include <emscripten/emscripten.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/web/page_program.h"
#include "shell/web/web_storage.h"
#include "storage/user_record.h"
#include "support/test_app.h"

namespace {

using testing_support::TestApp;
using State = web::PageProgram::State;

// The page's address query value of `name`, "" when absent.
std::string queryValue(const std::string& name) {
  const std::string js = "new URLSearchParams(location.search).get('" + name + "') || ''";
  return emscripten_run_script_string(js.c_str());
}

class StorageTest final : public web::PageProgram {
 public:
  StorageTest() : phase_(queryValue("phase")), value_(queryValue("value")) {
    app_ = std::make_unique<TestApp>("en");
    storage_ = std::make_unique<web::WebStorage>(app_->paths.privateDir(), "private");
    // As the game's page routes it: a write the browser refused is a failed save.
    storage_->setFlushFailed([this](const std::string& reason) {
      lastFailure_ = reason;
      app_->app->flow.showDataError(storage::getSharedObjectErrorMsg(app_->appInfo.languageCode()));
    });
    storage_->load([this](web::WebStorage::LoadResult r, const std::string& reason) {
      loadResult_ = r;
      loadReason_ = reason;
    });
  }

  State step(int ms) override {
    if (state_ == State::Running && loadResult_) run(ms);
    // After every turn of the core, as the game's page does.
    if (started_) storage_->flush();
    return state_;
  }

  std::string report() const override {
    std::string r = phase_ + ": " + note_;
    if (!lastFailure_.empty()) r += " (last refused write: " + lastFailure_ + ")";
    return r;
  }

 private:
  void pass(const std::string& note) {
    note_ = note;
    state_ = State::Passed;
  }
  void fail(const std::string& why) {
    note_ = why;
    state_ = State::Failed;
  }
  std::string recordFile() const { return app_->paths.privateDir() + "/UserInfo.rec"; }

  void start() {
    app_->startToTitle();
    started_ = true;
  }
  void saveName(const std::string& name) {
    app_->app->user.userName = name;
    app_->app->record.saveData();
  }
  bool errorShown() {
    return app_->visible("menuErrorSystem") &&
           app_->text("menuErrorSystem/errorMSG") == storage::getSharedObjectErrorMsg("en");
  }
  // The record's bytes are the core's; whatever name they hold, and whether they decode.
  std::optional<std::string> storedName() const {
    std::ifstream in(recordFile(), std::ios::binary);
    if (!in) return std::nullopt;
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const auto values = storage::decodeRecord(text);
    if (!values || values->empty()) return std::nullopt;
    if (const auto* s = std::get_if<std::string>(&(*values)[storage::save_pos::userName]))
      return *s;
    return std::nullopt;
  }
  bool durableAgain() const {
    return storage_->writesCompleted() > writesBefore_ && !storage_->writing();
  }

  void run(int) {
    const bool loaded = *loadResult_ == web::WebStorage::LoadResult::loaded;
    if (phase_ == "refused") return runRefused(loaded);
    if (!loaded) return fail("storage refused at load: " + loadReason_);
    if (phase_ == "write") return runWrite();
    if (phase_ == "read") return runRead();
    if (phase_ == "churn") return runChurn();
    if (phase_ == "whole") return runWhole();
    if (phase_ == "plant") return runPlant();
    if (phase_ == "corrupt") return runCorrupt();
    if (phase_ == "tab") return runTab();
    if (phase_ == "burst") return runBurst();
    fail("no such phase");
  }

  void runWrite() {
    if (!started_) {
      start();
      saveName("player-" + value_);
      app_->app->history.savePlayData(4321);
      writesBefore_ = storage_->writesCompleted();
      storage_->flush();
      return;
    }
    if (storage_->writesFailed() > 0) return fail("a write was refused");
    if (durableAgain()) pass("player-" + value_ + " durable");
  }

  void runRead() {
    start();
    if (app_->app->user.userName != "player-" + value_)
      return fail("name read back is \"" + app_->app->user.userName + "\"");
    const auto rows = testing_support::historyRows(app_->app->config.dbFile);
    bool found = false;
    for (const auto& row : rows) found = found || std::get<2>(row) == 4321;
    if (!found) return fail("the play is not in the history (" + std::to_string(rows.size()) + ")");
    if (errorShown()) return fail("a save error shows");
    pass("player-" + value_ + " and its play read back");
  }

  void runChurn() {
    if (!started_) {
      start();
      return;
    }
    if (storage_->writesFailed() > 0) return fail("a write was refused");
    if (storage_->writing()) return;
    if (churn_ > 0 && storage_->writesCompleted() > writesBefore_) durable_ = churn_;
    ++churn_;
    writesBefore_ = storage_->writesCompleted();
    saveName("churn-" + std::to_string(churn_));
    note_ = "durable " + std::to_string(durable_);
  }

  void runWhole() {
    const std::filesystem::path aside = recordFile() + ".corrupt-1";
    if (std::filesystem::exists(aside)) return fail("a stored record was broken");
    const std::optional<std::string> name = storedName();
    if (!name) return fail("no whole record stored");
    const int least = std::stoi(value_);
    if (name->rfind("churn-", 0) != 0) return fail("stored name \"" + *name + "\"");
    const int k = std::stoi(name->substr(6));
    if (k < least) return fail(*name + " is older than what was durable (" + value_ + ")");
    start();
    if (app_->app->user.userName != *name) return fail("the core read another name");
    pass("whole record " + *name + " (durable before: " + value_ + ")");
  }

  void runRefused(bool loaded) {
    if (!started_) {
      start();
      saveName("player-refused");
      return;
    }
    if (!saved_) {
      if (storage_->writesCompleted() > 0) return fail("a write went through");
      if (storage_->writesFailed() == 0) return;
      if (!errorShown()) return fail("no save error shown");
      note_ = std::string("save error shown; storage ") + (loaded ? "read" : "refused at load");
      if (queryValue("recover") != "1") return pass(note_);
      // Room again (the runner lifts the quota): the next save goes through.
      if (emscripten_run_script_int("window.mazeGo ? 1 : 0") == 0) return;
      saved_ = true;
      app_->app->flow.hideSystemError();
      saveName("player-" + value_);
      app_->app->history.savePlayData(4321);
      return;
    }
    if (storage_->writing()) return;
    if (storage_->writesCompleted() > 0) pass(note_ + ", then player-" + value_ + " durable");
  }

  // Saves on consecutive turns without waiting: the changes made while a write is under way are
  // written after it, the last one included.
  void runBurst() {
    if (!started_) {
      start();
      app_->app->history.savePlayData(4321);
      return;
    }
    if (storage_->writesFailed() > 0) return fail("a write was refused");
    if (churn_ < 20) {
      ++churn_;
      saveName(churn_ == 20 ? "player-" + value_ : "burst-" + std::to_string(churn_));
      return;
    }
    if (!storage_->writing())
      pass(std::to_string(storage_->writesCompleted()) + " writes for 20 saves, none waiting");
  }

  void runPlant() {
    if (!started_) {
      std::ofstream(recordFile(), std::ios::binary | std::ios::trunc) << "\x01not a record\xff";
      started_ = true;
      writesBefore_ = storage_->writesCompleted();
      return;
    }
    if (storage_->writesFailed() > 0) return fail("a write was refused");
    if (durableAgain()) pass("broken record stored");
  }

  void runCorrupt() {
    if (!started_) {
      start();
      writesBefore_ = storage_->writesCompleted();
      return;
    }
    const std::filesystem::path aside = recordFile() + ".corrupt-1";
    if (!std::filesystem::exists(aside)) return fail("the broken record was not moved aside");
    if (!storedName()) return fail("no fresh record written");
    if (storage_->writesFailed() > 0) return fail("a write was refused");
    if (durableAgain()) pass("moved aside, fresh record durable");
  }

  void runTab() {
    const bool refusedExpected = queryValue("expect") == "refused";
    if (!started_) {
      start();
      return;
    }
    if (!saved_) {
      if (storage_->writesFailed() > 0) return fail("refused at start: " + lastFailure_);
      if (storage_->writing()) return;
      note_ = "ready";
      if (emscripten_run_script_int("window.mazeGo ? 1 : 0") == 0) return;
      saved_ = true;
      writesBefore_ = storage_->writesCompleted();
      saveName("player-" + value_);
      app_->app->history.savePlayData(4321);
      note_ = "saving";
      return;
    }
    if (storage_->writing()) return;
    if (storage_->writesFailed() > 0) {
      if (!refusedExpected) return fail("refused: " + lastFailure_);
      if (!errorShown()) return fail("refused without the save error");
      return pass("player-" + value_ + " refused, save error shown");
    }
    if (storage_->writesCompleted() > writesBefore_) {
      if (refusedExpected) return fail("player-" + value_ + " written over a newer record");
      pass("player-" + value_ + " durable");
    }
  }

  std::string phase_, value_, note_ = "loading", lastFailure_, loadReason_;
  std::unique_ptr<TestApp> app_;
  std::unique_ptr<web::WebStorage> storage_;
  std::optional<web::WebStorage::LoadResult> loadResult_;
  State state_ = State::Running;
  bool started_ = false, saved_ = false;
  int writesBefore_ = 0, churn_ = 0, durable_ = 0;
};

}  // namespace

std::unique_ptr<web::PageProgram> web::makePageProgram() {
  return std::make_unique<StorageTest>();
}
