/*
 * Answers admin requests in plain text, calling done once on each route before handle returns. The
 * path is checked before the method, so an unknown path gets 404 whatever the method, and a known
 * one gets 405 for anything but GET.
 */
#include "http/admin.h"

namespace maze::http {

namespace {

Answer text(unsigned status, std::string body) {
  Answer a;
  a.status = status;
  a.body = std::move(body);
  a.contentType = "text/plain; charset=utf-8";
  return a;
}

}  // namespace

void AdminHandler::handle(std::string_view method, std::string_view target, std::string_view,
                          const std::string&, AnswerDone done) const {
  std::string_view path = target.substr(0, target.find('?'));
  if (path != "/healthz" && path != "/readyz" && path != "/metrics")
    return done(text(404, "not found\n"));
  if (method != "GET") {
    Answer a = text(405, "method not allowed\n");
    a.allow = "GET";
    return done(std::move(a));
  }
  if (path == "/healthz") return done(text(200, "ok\n"));
  if (path == "/readyz") {
    // Only readiness asks the database; /healthz stays 200 while it is down.
    if (store_.ping() != store::Err::none) return done(text(503, "database unreachable\n"));
    return done(text(200, "ready\n"));
  }
  Answer a = text(200, registry_.render());
  a.contentType = "text/plain; version=0.0.4; charset=utf-8";
  done(std::move(a));
}

}  // namespace maze::http
