/*
 * Passes one folder's load and flush requests to the browser's side, with this object as the
 * context its answers return to. A load moves state_ from idle through loading to loaded or
 * refused. Each flush answer is counted as completed or failed, then told to the matching
 * callback.
 */
#include "shell/web/web_storage.h"

#include <emscripten/emscripten.h>

#include <cstdlib>
#include <utility>

extern "C" {
void maze_store_load(void* ctx, const char* dir, const char* key);
int maze_store_flush(void* ctx);
int maze_store_busy(void* ctx);
void maze_store_forget(void* ctx);
}

namespace {

// Takes ownership of s, freeing it after the copy; null gives an empty string.
std::string takeString(char* s) {
  std::string out = s ? s : "";
  std::free(s);
  return out;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void maze_web_storage_loaded(void* ctx, int ok, char* reason) {
  static_cast<web::WebStorage*>(ctx)->onLoaded(ok != 0, takeString(reason));
}

EMSCRIPTEN_KEEPALIVE void maze_web_storage_flushed(void* ctx, int ok, char* reason) {
  static_cast<web::WebStorage*>(ctx)->onFlushed(ok != 0, takeString(reason));
}

}  // extern "C"

namespace web {

WebStorage::WebStorage(std::string directory, std::string key)
    : directory_(std::move(directory)), key_(std::move(key)) {}

WebStorage::~WebStorage() {
  maze_store_forget(this);
}

void WebStorage::load(std::function<void(LoadResult, const std::string&)> done) {
  // A second load is ignored and its done never runs.
  if (state_ != State::idle) return;
  state_ = State::loading;
  loadDone_ = std::move(done);
  maze_store_load(this, directory_.c_str(), key_.c_str());
}

void WebStorage::flush() {
  // A flush before the load has answered is dropped, not queued; after a refused load it still
  // goes through.
  if (state_ == State::loaded || state_ == State::refused) (void)maze_store_flush(this);
}

bool WebStorage::writing() const {
  return maze_store_busy(const_cast<WebStorage*>(this)) != 0;
}

void WebStorage::onLoaded(bool ok, std::string reason) {
  state_ = ok ? State::loaded : State::refused;
  auto done = std::move(loadDone_);
  // Reset explicitly, since a moved-from std::function may still hold something.
  loadDone_ = nullptr;
  if (done) done(ok ? LoadResult::loaded : LoadResult::refused, reason);
}

void WebStorage::onFlushed(bool ok, std::string reason) {
  if (ok) {
    ++completed_;
    if (flushed_) flushed_();
    return;
  }
  ++failed_;
  if (flushFailed_) flushFailed_(reason);
}

}  // namespace web
