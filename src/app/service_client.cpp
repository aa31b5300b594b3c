#include "app/service_client.h"

#include <utility>

#include "app/scene_context.h"
#include "app/scene_flow.h"
#include "platform/platform.h"

namespace app {

// One request in flight: whichever of the reply and the time-out comes first ends it; the other
// finds it ended and does nothing.
struct ServiceClient::InFlight {
  OnReply onReply;
  OnError onError;
  platform::TimerHandle timeout;
  platform::Http::RequestId id = 0;
  Mode mode;
  SceneScope::Token token;  // the showing that sent it
  bool ended = false;
};

ServiceClient::ServiceClient(const SceneContext& c) : ctx(c) {}

ServiceClient::~ServiceClient() {
  // Nothing of a request may call into a controller that is gone: drop the time-outs, abort the
  // transfers, and let whatever still comes find the client dead.
  for (auto& weak : flights_) {
    if (auto f = weak.lock(); f && !f->ended) {
      f->timeout.reset();
      f->ended = true;
      ctx.pf.http.cancel(f->id);
    }
  }
}

void ServiceClient::send(const net::Request& request, OnComplete onComplete, OnError onError,
                         Mode mode) {
  post(
      request,
      [onComplete = std::move(onComplete)](const platform::HttpResult& r) {
        if (onComplete) onComplete(net::complete(r));
      },
      std::move(onError), mode);
}

void ServiceClient::sendDocument(const net::Request& request, OnBody onBody, OnError onError,
                                 Mode mode) {
  post(
      request,
      [onBody = std::move(onBody)](const platform::HttpResult& r) {
        if (onBody) onBody(r.body);
      },
      std::move(onError), mode);
}

void ServiceClient::post(const net::Request& request, OnReply onReply, OnError onError, Mode mode) {
  auto flight = std::make_shared<InFlight>();
  flight->onReply = std::move(onReply);
  flight->onError = std::move(onError);
  flight->mode = mode;
  flight->token = ctx.flow.scope().token();
  ++pending_;
  std::erase_if(flights_, [](const std::weak_ptr<InFlight>& w) { return w.expired(); });
  flights_.push_back(flight);
  if (mode.loader) ctx.flow.dispLoaderMC();
  std::weak_ptr<const int> alive = alive_;
  // The timer holds the request too, so a platform that drops a request without an answer still
  // ends it here. The handle is dropped when the request ends: no wake-up is left behind.
  flight->timeout = platform::TimerHandle(ctx.pf.scheduler,
                                          ctx.pf.scheduler.after(kTimeoutMs, [this, alive, flight] {
                                            if (!alive.expired()) end(*flight, nullptr);
                                          }));
  flight->id = ctx.pf.http.post(request.url(sBaseURL), request.body(),
                                [this, alive, flight](const platform::HttpResult& r) {
                                  if (!alive.expired()) end(*flight, &r);
                                });
}

bool ServiceClient::othersWaiting(const InFlight& flight) const {
  for (const auto& weak : flights_) {
    const auto f = weak.lock();
    if (f && f.get() != &flight && !f->ended && f->mode.loader && f->token.live()) return true;
  }
  return false;
}

void ServiceClient::dropScreenRequests() {
  // Copied first: ending one may send another.
  std::vector<std::shared_ptr<InFlight>> gone;
  for (const auto& weak : flights_) {
    auto f = weak.lock();
    if (f && !f->ended && f->mode.screenOnly && !f->token.live()) gone.push_back(std::move(f));
  }
  for (const auto& f : gone) end(*f, nullptr, true);
}

void ServiceClient::end(InFlight& flight, const platform::HttpResult* r, bool silently) {
  if (flight.ended) return;
  flight.ended = true;
  --pending_;
  flight.timeout.reset();
  // Given up on (time-out, screen left): the platform stops the transfer too.
  if (!r) ctx.pf.http.cancel(flight.id);
  // Moved out first: a handler may send the next request or end the scene that kept this one.
  auto onReply = std::move(flight.onReply);
  auto onError = std::move(flight.onError);
  if (silently) return;
  // The indicator goes with the last waited request of the showing; the cover stays for the
  // dialog or the result the handler shows next.
  if (flight.mode.loader && flight.token.live() && !othersWaiting(flight))
    ctx.flow.deleteLoaderMC(1);
  if (!r || !r->ok) {
    if (onError) onError();
  } else if (onReply) {
    onReply(*r);
  }
}

std::string ServiceClient::getServerConnectErrorMsg() const {
  return ctx.tr("通信エラーが発生しました", "Connect error");
}

std::string ServiceClient::getDayStartServerConnectErrorMsg() const {
  return ctx.tr("通信エラーが発生しました。\n電波の良い所で再度ためしてください。",
                "Connect error\nPlease try again.");
}

}  // namespace app
