#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/scene.h"
#include "app/scene_context.h"
#include "net/client.h"
#include "net/requests.h"

namespace app {

// How a request stands to the screen that sends it.
struct RequestMode {
  // The player waits for the answer: the cover and the loading indicator stay up from the
  // sending until the request ends (its answer, or the time-out); the handlers then open the
  // dialog or show the result.
  bool loader = false;
  // Only the sending screen reads the answer: leaving that screen cancels the request (the
  // transfer is aborted and neither handler runs).
  bool screenOnly = false;
};

// The game's side of the online service: the base URL, the connection texts and the one way a
// request is sent. Every service operation (`nameEntry`, `getFriendList`, ...) is a request built
// by src/net, sent here, and ended by its own `onComplete<Name>` or `onError<Name>`, which act
// only on what their request kept in its captures.
//
// A completion may arrive after the scene that sent it was left: build both handlers with the
// sending scene's `scope().guard(state, ui)`, so the account and the saved record change in any
// case and controls are touched only while that showing lasts.
class ServiceClient {
 public:
  explicit ServiceClient(const SceneContext& c);
  ~ServiceClient();
  ServiceClient(const ServiceClient&) = delete;
  ServiceClient& operator=(const ServiceClient&) = delete;

  // Production or staging base URL by `serverTypeFlag`, set once at start-up; ends in "/".
  std::string sBaseURL;

  // Runs once for a reply body: success, refusal, neither, or a malformed body (which reaches
  // neither step; only what an operation does after both still runs).
  using OnComplete = std::function<void(const net::Completion&)>;
  // Runs once for a transport failure: no connection, an I/O failure, or no end in time.
  using OnError = std::function<void()>;

  using Mode = RequestMode;
  static constexpr Mode kBackground{};
  static constexpr Mode kWaited{true, false};
  static constexpr Mode kScreenRead{false, true};
  static constexpr Mode kWaitedScreenRead{true, true};

  // POSTs `request` to sBaseURL + its path and returns at once. Exactly one of the two handlers
  // runs, later, on the event thread (none for a screen-only request whose screen was left). A
  // request that has not ended after kTimeoutMs ends as a transport failure and its transfer is
  // aborted.
  void send(const net::Request& request, OnComplete onComplete, OnError onError,
            Mode mode = kBackground);
  // The same for a reply that carries no envelope (the news document): `onBody` gets the reply
  // text as it came, whatever it holds.
  using OnBody = std::function<void(const std::string& body)>;
  void sendDocument(const net::Request& request, OnBody onBody, OnError onError,
                    Mode mode = kBackground);

  // Requests sent and not yet ended.
  int pending() const { return pending_; }

  // Called by the scene flow once a showing has ended: cancels its screen-only requests.
  void dropScreenRequests();

  static constexpr int kTimeoutMs = 30'000;

  // The connection-failure texts in the player's language.
  std::string getServerConnectErrorMsg() const;
  std::string getDayStartServerConnectErrorMsg() const;

 private:
  SceneContext ctx;
  struct InFlight;
  using OnReply = std::function<void(const platform::HttpResult&)>;
  void post(const net::Request& request, OnReply onReply, OnError onError, Mode mode);
  // Ends a request once: `r` is what the platform returned, or null for the time-out. With
  // `silently` (its screen was left) neither handler runs.
  void end(InFlight& flight, const platform::HttpResult* r, bool silently = false);
  // Whether a waited request of the showing `flight` belongs to is still out, `flight` aside.
  bool othersWaiting(const InFlight& flight) const;
  int pending_ = 0;
  std::vector<std::weak_ptr<InFlight>> flights_;
  std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);
};

}  // namespace app
