/*
 * Starts each POST on the browser's side under a number and keeps its callback in pending_ until a
 * reply or a cancel removes it. The browser answers through maze_web_http_done, which packs the
 * result and passes it to onDone. Whichever comes first takes the entry, so a callback runs at
 * most once.
 */
#include "shell/web/web_http.h"

#include <emscripten/emscripten.h>

#include <cstdlib>
#include <utility>

extern "C" {
void maze_http_post(void* ctx, unsigned id, const char* url, const char* body, int bodyLen,
                    int timeoutMs, double maxBytes);
void maze_http_cancel(void* ctx, unsigned id);
}

extern "C" EMSCRIPTEN_KEEPALIVE void maze_web_http_done(void* ctx, unsigned id, int ok, int status,
                                                        char* body, int bodyLen, char* error) {
  platform::HttpResult r;
  r.ok = ok != 0;
  r.status = status;
  if (body) r.body.assign(body, static_cast<std::size_t>(bodyLen));
  if (error) r.error = error;
  // Both buffers are this function's to release, as r holds copies; free() accepts null.
  std::free(body);
  std::free(error);
  static_cast<web::WebHttp*>(ctx)->onDone(id, std::move(r));
}

namespace web {

WebHttp::WebHttp(int deadlineMs, std::size_t maxBody)
    : deadlineMs_(deadlineMs), maxBody_(maxBody) {}

WebHttp::~WebHttp() {
  // Nothing answers a destroyed client: every transfer under way is aborted and forgotten.
  for (const auto& [id, done] : pending_) maze_http_cancel(this, static_cast<unsigned>(id));
}

platform::Http::RequestId WebHttp::post(const std::string& url, const std::string& body,
                                        std::function<void(const platform::HttpResult&)> done) {
  const RequestId id = ++lastId_;
  // Stored before the transfer starts, so an answer finds its entry however early it comes.
  pending_.emplace(id, std::move(done));
  // Ids stay far below 2^32 in any session; the browser side keys them as numbers.
  maze_http_post(this, static_cast<unsigned>(id), url.c_str(), body.data(),
                 static_cast<int>(body.size()), deadlineMs_, static_cast<double>(maxBody_));
  return id;
}

void WebHttp::cancel(RequestId id) {
  if (pending_.erase(id) == 0) return;
  maze_http_cancel(this, static_cast<unsigned>(id));
}

void WebHttp::onDone(RequestId id, platform::HttpResult result) {
  auto it = pending_.find(id);
  if (it == pending_.end()) return;
  auto done = std::move(it->second);
  // Erased before the call, so done may post or cancel here without upsetting the iterator.
  pending_.erase(it);
  if (!result.ok) result.body.clear();
  if (done) done(result);
}

}  // namespace web
