#pragma once

#include <functional>
#include <string>

namespace web {

// One folder of the wasm module's in-memory file system kept in the browser's IndexedDB (the
// database "maze" of the page's origin), so that the core's own files (the saved record, the
// SQLite history, the kept plays, the shared ID file) and their formats stay as they are.
//
// The whole folder is stored as one value, written in one transaction of strict durability, so
// the browser holds the folder as it was before a write or after it, never a part: closing the
// tab or the browser in the middle of a write leaves the last whole one. A write counts as done
// only once its transaction has completed.
//
// Two tabs of the game: each write compares the folder's generation in the browser with the one
// this page read or last wrote, in the same transaction. A page whose folder was written by
// another tab since is refused (the failure callback, the "Save error" path) and writes nothing;
// reloading it takes up the newer folder.
//
// Wiring (h2's page): construct one per folder before the core opens any file, call load() and
// start the core only from its callback (the folder's files are then in place). After every turn
// of the core that may have saved (each step or event), call flush(): it compares the folder
// with what it last wrote and, when something changed, writes it whole. Route flushFailed to the
// core's save error, as a failed desktop save:
//   app.flow.showDataError(storage::getSharedObjectErrorMsg(pf.appInfo.languageCode()))
// Nothing here needs a user gesture.
class WebStorage {
 public:
  enum class LoadResult {
    loaded,  // the folder's files are in place (none on a first visit)
    refused  // the browser's storage could not be read (private browsing, disabled, corrupt):
             // the folder starts empty and is never written, so a stored folder that could not
             // be read is not replaced by a fresh one; every flush fails
  };

  // `directory` is the folder in the module's file system (made if missing); `key` names the
  // folder in the browser's database ("private", "shared").
  WebStorage(std::string directory, std::string key);
  ~WebStorage();
  WebStorage(const WebStorage&) = delete;
  WebStorage& operator=(const WebStorage&) = delete;

  // Reads the folder from the browser into `directory`; `done` runs once, later, with the
  // outcome and the browser's reason on refusal.
  void load(std::function<void(LoadResult, const std::string& reason)> done);
  // Writes the folder when it differs from what was last written or tried. A write under way
  // finishes first; a change meanwhile is written after it.
  void flush();
  // Runs, later, for each write the browser refused (quota full, storage refused, another tab's
  // newer folder, no folder read at start) with the reason, for a developer's eyes only.
  void setFlushFailed(std::function<void(const std::string& reason)> fn) {
    flushFailed_ = std::move(fn);
  }
  // Runs after each write that completed (it is durable).
  void setFlushed(std::function<void()> fn) { flushed_ = std::move(fn); }

  bool loaded() const { return state_ == State::loaded; }
  // A write is under way or waiting: what the folder holds now is not yet durable. A page may
  // ask the player to stay (beforeunload) while this holds.
  bool writing() const;
  int writesCompleted() const { return completed_; }
  int writesFailed() const { return failed_; }
  const std::string& directory() const { return directory_; }

  // Called from the browser's side.
  void onLoaded(bool ok, std::string reason);
  void onFlushed(bool ok, std::string reason);

 private:
  enum class State { idle, loading, loaded, refused };
  std::string directory_;
  std::string key_;
  State state_ = State::idle;
  std::function<void(LoadResult, const std::string&)> loadDone_;
  std::function<void(const std::string&)> flushFailed_;
  std::function<void()> flushed_;
  int completed_ = 0;
  int failed_ = 0;
};

}  // namespace web
