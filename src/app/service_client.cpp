#include "app/service_client.h"

#include <utility>

#include "app/app_controller.h"

namespace app {

// One request in flight: whichever of the reply and the time-out comes first ends it; the other
// finds it ended and does nothing.
struct ServiceClient::InFlight {
  OnReply onReply;
  OnError onError;
  platform::TimerHandle timeout;
  bool ended = false;
};

ServiceClient::ServiceClient(AppController& a) : app(a) {}

ServiceClient::~ServiceClient() {
  // Nothing of a request may call into a controller that is gone: drop the time-outs, and let
  // the replies that still come find the client dead.
  for (auto& weak : flights_)
    if (auto f = weak.lock()) f->timeout.reset();
}

void ServiceClient::send(const net::Request& request, OnComplete onComplete, OnError onError) {
  post(
      request,
      [onComplete = std::move(onComplete)](const platform::HttpResult& r) {
        if (onComplete) onComplete(net::complete(r));
      },
      std::move(onError));
}

void ServiceClient::sendDocument(const net::Request& request, OnBody onBody, OnError onError) {
  post(
      request,
      [onBody = std::move(onBody)](const platform::HttpResult& r) {
        if (onBody) onBody(r.body);
      },
      std::move(onError));
}

void ServiceClient::post(const net::Request& request, OnReply onReply, OnError onError) {
  auto flight = std::make_shared<InFlight>();
  flight->onReply = std::move(onReply);
  flight->onError = std::move(onError);
  ++pending_;
  std::erase_if(flights_, [](const std::weak_ptr<InFlight>& w) { return w.expired(); });
  flights_.push_back(flight);
  std::weak_ptr<const int> alive = alive_;
  // The timer holds the request too, so a platform that drops a request without an answer still
  // ends it here. The handle is dropped when the request ends: no wake-up is left behind.
  flight->timeout = platform::TimerHandle(app.scheduler(),
                                          app.scheduler().after(kTimeoutMs, [this, alive, flight] {
                                            if (!alive.expired()) end(*flight, nullptr);
                                          }));
  app.pf.http.post(request.url(sBaseURL), request.body(),
                   [this, alive, flight](const platform::HttpResult& r) {
                     if (!alive.expired()) end(*flight, &r);
                   });
}

void ServiceClient::end(InFlight& flight, const platform::HttpResult* r) {
  if (flight.ended) return;
  flight.ended = true;
  --pending_;
  flight.timeout.reset();
  // Moved out first: a handler may send the next request or end the scene that kept this one.
  auto onReply = std::move(flight.onReply);
  auto onError = std::move(flight.onError);
  if (!r || !r->ok) {
    if (onError) onError();
  } else if (onReply) {
    onReply(*r);
  }
}

std::string ServiceClient::getServerConnectErrorMsg() const {
  return app.tr("通信エラーが発生しました", "Connect error");
}

std::string ServiceClient::getDayStartServerConnectErrorMsg() const {
  return app.tr("通信エラーが発生しました。\n電波の良い所で再度ためしてください。",
                "Connect error\nPlease try again.");
}

}  // namespace app
