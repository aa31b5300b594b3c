#include "http/server.h"

#include "http/refusal_streaks.h"
#include "http/static_files.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/http/span_body.hpp>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ops/metrics.h"
#include "service/messages.h"
#include "service/quota.h"

namespace maze::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = asio::ip::tcp;

std::string escapeLogText(std::string_view s) {
  static const char* kHex = "0123456789abcdef";
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (c > 0x20 && c < 0x7f && c != '\\' && c != '"') {
      out.push_back(char(c));
    } else {
      out += "\\x";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

namespace {

// Open connections overall and per client address. An IPv6 client counts by its /64, which
// one subscriber usually holds whole.
class ConnectionCounts : public std::enable_shared_from_this<ConnectionCounts> {
 public:
  enum class Refusal { none, total, perAddress };

  // Held by a session for the life of its connection.
  class Slot {
   public:
    Slot() = default;
    Slot(std::shared_ptr<ConnectionCounts> counts, std::string key)
        : counts_(std::move(counts)), key_(std::move(key)) {}
    Slot(Slot&&) = default;
    Slot& operator=(Slot&&) = default;
    ~Slot() {
      if (counts_) counts_->release(key_);
    }

   private:
    std::shared_ptr<ConnectionCounts> counts_;
    std::string key_;
  };

  ConnectionCounts(std::size_t total, std::size_t perAddress, ops::Gauge* open,
                   const TrustedProxies* proxies = nullptr)
      : total_(total), perAddress_(perAddress), open_(open), proxies_(proxies) {}

  Refusal admit(const asio::ip::address& a, Slot& slot) {
    // A trusted proxy carries many clients: its own connection caps hold for them.
    const bool capped = perAddress_ > 0 && !(proxies_ && proxies_->trusts(a));
    std::string key;
    if (capped) key = addressKey(a);
    std::lock_guard lock(mu_);
    if (total_ > 0 && count_ >= total_) return Refusal::total;
    if (capped) {
      auto& n = byAddress_[key];
      if (n >= perAddress_) return Refusal::perAddress;
      ++n;
    }
    ++count_;
    if (open_) open_->add(1);
    slot = Slot(shared_from_this(), std::move(key));
    return Refusal::none;
  }

 private:
  static std::string addressKey(const asio::ip::address& a) {
    if (a.is_v4()) {
      auto b = a.to_v4().to_bytes();
      return std::string(b.begin(), b.end());
    }
    auto v6 = a.to_v6();
    if (v6.is_v4_mapped()) {
      auto b = asio::ip::make_address_v4(asio::ip::v4_mapped, v6).to_bytes();
      return std::string(b.begin(), b.end());
    }
    auto b = v6.to_bytes();
    return std::string(b.begin(), b.begin() + 8);
  }

  void release(const std::string& key) {
    std::lock_guard lock(mu_);
    --count_;
    if (open_) open_->add(-1);
    if (perAddress_ == 0) return;
    auto it = byAddress_.find(key);
    if (it == byAddress_.end()) return;  // not capped (a trusted proxy)
    if (--it->second == 0) byAddress_.erase(it);
  }

  const std::size_t total_, perAddress_;
  ops::Gauge* open_;
  const TrustedProxies* proxies_;
  std::mutex mu_;
  std::size_t count_ = 0;
  std::unordered_map<std::string, std::size_t> byAddress_;
};

// At most one line per interval for a failure that may repeat thousands of times a second;
// the lines held back are counted in the next one.
class LogLimiter {
 public:
  void note(const std::string& what) {
    auto now = std::chrono::steady_clock::now();
    if (now < next_) {
      ++held_;
      return;
    }
    if (held_ > 0)
      std::fprintf(stderr, "maze-server: %s (and %zu more since the last report)\n", what.c_str(),
                   held_);
    else
      std::fprintf(stderr, "maze-server: %s\n", what.c_str());
    held_ = 0;
    next_ = now + std::chrono::seconds(10);
  }

 private:
  std::chrono::steady_clock::time_point next_{};
  std::size_t held_ = 0;
};

ops::Counter& responses(unsigned status) {
  static const unsigned kCodes[] = {200, 400, 404, 405, 413, 500, 503};
  static ops::Counter* counters[std::size(kCodes) + 1] = {};
  static std::once_flag once;
  std::call_once(once, [] {
    auto& r = ops::registry();
    const char* help = "Replies of the game listener by status code.";
    for (std::size_t i = 0; i < std::size(kCodes); ++i)
      counters[i] =
          &r.counter("maze_http_responses_total", help, {{"code", std::to_string(kCodes[i])}});
    counters[std::size(kCodes)] =
        &r.counter("maze_http_responses_total", help, {{"code", "other"}});
  });
  for (std::size_t i = 0; i < std::size(kCodes); ++i)
    if (kCodes[i] == status) return *counters[i];
  return *counters[std::size(kCodes)];
}

ops::Counter& refusalPauses() {
  static ops::Counter& c = ops::registry().counter(
      "maze_refusal_pauses_total",
      "Pauses before reading the next request of a connection that keeps being refused.");
  return c;
}

ops::Counter& addressPauses() {
  static ops::Counter& c = ops::registry().counter(
      "maze_refusal_address_pauses_total",
      "Pauses before a request of a new connection (or, through a trusted proxy, of a request) "
      "whose client address keeps being refused.");
  return c;
}

// The wait after `streak` quota refusals in a row: none up to the refusals allowed, then 10 ms,
// doubling with each further refusal up to the longest pause.
std::chrono::milliseconds refusalPause(int streak, const ServerOptions& o) {
  const int past = streak - o.refusalsBeforePause;
  if (o.refusalPauseMs <= 0 || past <= 0) return {};
  const std::int64_t ms = std::int64_t(10) << std::min(past - 1, 20);
  return std::chrono::milliseconds(std::min<std::int64_t>(ms, o.refusalPauseMs));
}

ops::Counter& refused(const char* reason) {
  return ops::registry().counter("maze_connections_refused_total",
                                 "Connections closed as soon as they were accepted.",
                                 {{"reason", reason}});
}

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, ConnectionCounts::Slot slot, const Handler& handler,
          const ServerOptions& options, bool game, std::shared_ptr<RefusalStreaks> streaks)
      : stream_(std::move(socket)),
        slot_(std::move(slot)),
        handler_(handler),
        options_(options),
        game_(game),
        streaks_(std::move(streaks)) {
    beast::error_code ec;
    auto ep = stream_.socket().remote_endpoint(ec);
    if (!ec) {
      peer_ = ep.address();
      address_ = peer_.to_string();
      if (streaks_) addressKey_ = service::quotaAddress(address_);
      // Only the game listener serves proxies; the admin one is for the operator's tools.
      fromProxy_ = game_ && options_.trustedProxies.trusts(peer_);
    }
  }

  // Called on the accepting thread: hand over to the connection's own thread.
  void start() {
    if (options_.proxyProtocol && fromProxy_)
      return asio::post(stream_.get_executor(),
                        beast::bind_front_handler(&Session::readProxyLine, shared_from_this()));
    asio::post(stream_.get_executor(),
               beast::bind_front_handler(&Session::firstRequest, shared_from_this()));
  }

 private:
  // The PROXY line before the first request, read within the header time-out.
  void readProxyLine() {
    stream_.expires_after(std::chrono::seconds(options_.headerSeconds));
    stream_.async_read_some(buffer_.prepare(kMaxProxyLine),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              if (ec) return self->close();
                              self->buffer_.commit(n);
                              auto data = self->buffer_.data();
                              std::string_view bytes(static_cast<const char*>(data.data()),
                                                     data.size());
                              std::size_t length = 0;
                              asio::ip::address client;
                              switch (parseProxyLine(bytes, length, client)) {
                                case ProxyLine::incomplete:
                                  return self->readProxyLine();
                                case ProxyLine::invalid:
                                  return self->close();
                                case ProxyLine::client:
                                  self->peer_ = client;
                                  self->address_ = clientAddress(client, {}, {}, {});
                                  if (self->streaks_)
                                    self->addressKey_ = service::quotaAddress(self->address_);
                                  // Forwarded headers count only from a client that is itself a
                                  // trusted proxy.
                                  self->fromProxy_ = self->options_.trustedProxies.trusts(client);
                                  break;
                                case ProxyLine::unknown:
                                  break;
                              }
                              self->buffer_.consume(length);
                              self->firstRequest();
                            });
  }

  // A new connection from an address in its refusal pause waits before its first request is
  // read. A trusted proxy's connections carry many clients: each of their requests waits for
  // its own client instead (onRequest).
  void firstRequest() {
    if (fromProxy_) return readRequest(true);
    waitForAddress(addressKey_, [self = shared_from_this()] { self->readRequest(true); });
  }

  // Runs `next` on this connection's thread once `key`'s refusal pause has passed, on a timer.
  void waitForAddress(const std::string& key, std::function<void()> next) {
    const auto wait =
        streaks_ && !key.empty()
            ? refusalPause(streaks_->streak(key, RefusalStreaks::Clock::now()), options_)
            : std::chrono::milliseconds(0);
    if (wait.count() == 0) return next();
    addressPauses().add();
    if (!pauseTimer_) pauseTimer_.emplace(stream_.get_executor());
    pauseTimer_->expires_after(wait);
    pauseTimer_->async_wait(
        [self = shared_from_this(), next = std::move(next)](beast::error_code ec) {
          if (ec) return self->close();
          next();
        });
  }

  void readRequest(bool first) {
    parser_.emplace();
    parser_->body_limit(options_.bodyLimit);
    parser_->header_limit(8 * 1024);
    if (first || buffer_.size() > 0) return readHeader();
    // Between requests the idle time-out runs until the next one starts to arrive.
    stream_.expires_after(std::chrono::seconds(options_.idleSeconds));
    stream_.async_read_some(buffer_.prepare(4096),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              if (ec) return self->close();
                              self->buffer_.commit(n);
                              self->readHeader();
                            });
  }

  void readHeader() {
    stream_.expires_after(std::chrono::seconds(options_.headerSeconds));
    bhttp::async_read_header(stream_, buffer_, *parser_,
                             beast::bind_front_handler(&Session::onHeader, shared_from_this()));
  }

  void onHeader(beast::error_code ec, std::size_t) {
    if (failed(ec)) return;
    auto& req = parser_->get();
    if (!parser_->is_done() && req.version() >= 11 &&
        beast::iequals(req[bhttp::field::expect], "100-continue")) {
      // The client holds the body back until it hears from us (curl for a second).
      interim_.emplace(bhttp::status::continue_, 11);
      return bhttp::async_write(stream_, *interim_,
                                [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                  self->interim_.reset();
                                  if (ec) return self->close();
                                  self->readBody();
                                });
    }
    readBody();
  }

  void readBody() {
    if (parser_->is_done()) return onRequest();
    stream_.expires_after(std::chrono::seconds(options_.headerSeconds));
    bhttp::async_read(stream_, buffer_, *parser_,
                      [self = shared_from_this()](beast::error_code ec, std::size_t) {
                        if (!self->failed(ec)) self->onRequest();
                      });
  }

  // Handles a read error (closing, or a last reply); false when there was none.
  bool failed(beast::error_code ec) {
    if (!ec) return false;
    if (ec == bhttp::error::end_of_stream || ec == beast::error::timeout ||
        ec == asio::error::connection_reset || ec == asio::error::eof) {
      close();
    } else if (ec == bhttp::error::body_limit) {
      send(refusal(413, service::msg::kTooLarge), false, 11);
    } else if (ec != asio::error::operation_aborted) {
      // Whatever did not parse as HTTP/1.1 gets one answer and the connection ends.
      send(refusal(400, service::msg::kBadRequest), false, 11);
    }
    return true;
  }

  void onRequest() {
    if (!fromProxy_) return serve();
    client_ = forwardedClient(parser_->get());
    if (streaks_) clientKey_ = service::quotaAddress(client_);
    waitForAddress(clientKey_, [self = shared_from_this()] { self->serve(); });
  }

  void serve() {
    auto& req = parser_->get();
    std::string_view target(req.target().data(), req.target().size());
    std::string_view method(req.method_string().data(), req.method_string().size());
    const std::string& client = fromProxy_ ? client_ : address_;
    std::string logLine;
    if (options_.accessLog && game_) {
      std::string_view path = target.substr(0, target.find('?'));
      logLine = client + " " + escapeLogText(method) + " " + escapeLogText(path);
    }
    // The browser build's files answer from memory, here on the I/O thread.
    if (game_ && options_.staticFiles) {
      std::string_view path = target.substr(0, target.find('?'));
      if (options_.staticFiles->covers(path)) {
        auto inm = req[bhttp::field::if_none_match];
        Answer a =
            options_.staticFiles->answer(method, path, std::string_view(inm.data(), inm.size()));
        if (!logLine.empty()) std::fprintf(stderr, "%s %u\n", logLine.c_str(), a.status);
        return send(std::move(a), req.keep_alive(), req.version());
      }
    }
    // A score submission answers from the store's writer thread: come back to this
    // connection's own thread to write (at once when already there).
    handler_.handle(method, target, req.body(), client,
                    [self = shared_from_this(), keepAlive = req.keep_alive(),
                     version = req.version(), logLine = std::move(logLine)](Answer a) mutable {
                      asio::dispatch(self->stream_.get_executor(),
                                     [self, keepAlive, version, logLine = std::move(logLine),
                                      a = std::move(a)]() mutable {
                                       if (!logLine.empty())
                                         std::fprintf(stderr, "%s %u\n", logLine.c_str(), a.status);
                                       self->send(std::move(a), keepAlive, version);
                                     });
                    });
  }

  // The client a trusted proxy names in the request's headers.
  std::string forwardedClient(const bhttp::request<bhttp::string_body>& req) const {
    std::string forwardedFor;
    for (auto [it, end] = req.equal_range("X-Forwarded-For"); it != end; ++it) {
      if (!forwardedFor.empty()) forwardedFor += ',';
      forwardedFor.append(it->value().data(), it->value().size());
    }
    auto realIp = req["X-Real-IP"];
    return clientAddress(peer_, forwardedFor, std::string_view(realIp.data(), realIp.size()),
                         options_.trustedProxies);
  }

  void send(Answer a, bool keepAlive, unsigned version) {
    if (game_) responses(a.status).add();
    // Capped: without pauses a flood would run the count past any int.
    refusedInARow_ = a.overQuota ? std::min(refusedInARow_ + 1, 1 << 24) : 0;
    if (streaks_) {
      // Through a proxy, the client of the request answered (none for one that did not parse).
      std::string key = fromProxy_ ? std::exchange(clientKey_, {}) : addressKey_;
      if (!key.empty() && a.overQuota) streaks_->refused(key, RefusalStreaks::Clock::now());
      if (!key.empty() && !a.overQuota) streaks_->answered(key);
    }
    // Judged before the reply goes out, so that its client sees the count move with it.
    pause_ =
        keepAlive && game_ ? refusalPause(refusedInARow_, options_) : std::chrono::milliseconds(0);
    if (pause_.count() > 0) refusalPauses().add();
    if (a.headOnly) {
      const std::size_t length = a.sharedBody ? a.sharedBody->size() : a.body.size();
      auto res = std::make_shared<bhttp::response<bhttp::empty_body>>(
          static_cast<bhttp::status>(a.status), version);
      writeHead(std::move(res), a, keepAlive, length);
      return;
    }
    if (a.sharedBody) {
      // The bytes stay with the cache's copy, held until the write has finished.
      auto res = std::make_shared<bhttp::response<bhttp::span_body<const char>>>(
          static_cast<bhttp::status>(a.status), version);
      res->body() = {a.sharedBody->data(), a.sharedBody->size()};
      sharedBody_ = std::move(a.sharedBody);
      write(std::move(res), a, keepAlive);
      return;
    }
    auto res = std::make_shared<bhttp::response<bhttp::string_body>>(
        static_cast<bhttp::status>(a.status), version);
    res->body() = std::move(a.body);
    write(std::move(res), a, keepAlive);
  }

  template <class Body>
  void setFields(bhttp::response<Body>& res, const Answer& a, bool keepAlive) {
    if (!a.contentType.empty()) res.set(bhttp::field::content_type, a.contentType);
    if (!a.allow.empty()) res.set(bhttp::field::allow, a.allow);
    for (const auto& [name, value] : a.headers) res.set(name, value);
    res.keep_alive(keepAlive);
  }

  template <class Body>
  void write(std::shared_ptr<bhttp::response<Body>> res, const Answer& a, bool keepAlive) {
    setFields(*res, a, keepAlive);
    res->prepare_payload();
    startWrite(std::move(res), keepAlive);
  }

  void writeHead(std::shared_ptr<bhttp::response<bhttp::empty_body>> res, const Answer& a,
                 bool keepAlive, std::size_t length) {
    setFields(*res, a, keepAlive);
    if (a.status != 304 && a.status != 204) res->content_length(length);
    startWrite(std::move(res), keepAlive);
  }

  template <class Body>
  void startWrite(std::shared_ptr<bhttp::response<Body>> res, bool keepAlive) {
    stream_.expires_after(std::chrono::seconds(30));
    response_ = res;
    bhttp::async_write(stream_, *res,
                       beast::bind_front_handler(&Session::onWrite, shared_from_this(), keepAlive));
  }

  void onWrite(bool keepAlive, beast::error_code ec, std::size_t) {
    response_.reset();
    sharedBody_.reset();
    if (ec) return close();
    if (!keepAlive) return close();
    if (pause_.count() == 0) return readRequest(false);
    if (!pauseTimer_) pauseTimer_.emplace(stream_.get_executor());
    pauseTimer_->expires_after(pause_);
    pauseTimer_->async_wait([self = shared_from_this()](beast::error_code ec) {
      if (ec) return self->close();
      self->readRequest(false);
    });
  }

  void close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.socket().close(ec);
  }

  beast::tcp_stream stream_;
  ConnectionCounts::Slot slot_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  std::optional<bhttp::response<bhttp::empty_body>> interim_;
  std::optional<asio::steady_timer> pauseTimer_;
  int refusedInARow_ = 0;
  std::chrono::milliseconds pause_{0};  // before reading the next request
  std::shared_ptr<void> response_;
  std::shared_ptr<const std::string> sharedBody_;
  const Handler& handler_;
  const ServerOptions& options_;
  const bool game_;                                // the game listener, not the admin one
  const std::shared_ptr<RefusalStreaks> streaks_;  // the game listener's; none for the admin one
  asio::ip::address peer_;
  std::string address_;
  bool fromProxy_ = false;
  std::string client_;  // the current request's client, when from a trusted proxy
  // Their keys in the refusal streaks (service::quotaAddress), when there are streaks.
  std::string addressKey_, clientKey_;
};

int threadCount(int requested) {
  return requested > 0 ? requested
                       : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// A context makes its reactor (three descriptors) when it first needs one, which throws
// when the process is out of descriptors: make each one's now.
void prepare(asio::io_context& c) {
  tcp::socket warm(c);
}

std::vector<std::unique_ptr<asio::io_context>> makeContexts(int n) {
  std::vector<std::unique_ptr<asio::io_context>> v;
  for (int i = 0; i < n; ++i) {
    v.push_back(std::make_unique<asio::io_context>(1));
    prepare(*v.back());
  }
  return v;
}

// Closes with a reset: nothing is left in the kernel for a connection that was never served.
void abandon(int fd) {
  linger lg{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
  ::close(fd);
}

void abandon(tcp::socket& s) {
  beast::error_code ec;
  s.set_option(asio::socket_base::linger(true, 0), ec);
  s.close(ec);
}

bool outOfDescriptors(const boost::system::error_code& ec) {
  if (ec.category() != boost::system::system_category()) return false;
  int e = ec.value();
  return e == EMFILE || e == ENFILE || e == ENOBUFS || e == ENOMEM;
}

}  // namespace

struct Server::Listener {
  Listener(asio::io_context& context, const Handler& h, bool game,
           std::shared_ptr<ConnectionCounts> c, std::shared_ptr<RefusalStreaks> s = nullptr)
      : acceptor(context),
        retry(context),
        handler(h),
        game(game),
        counts(std::move(c)),
        streaks(std::move(s)) {}
  tcp::acceptor acceptor;
  // Made beforehand: allocating a new one is the kind of work that fails without descriptors.
  asio::steady_timer retry;
  const Handler& handler;
  const bool game;
  std::shared_ptr<ConnectionCounts> counts;
  std::shared_ptr<RefusalStreaks> streaks;
  LogLimiter acceptErrors;
  LogLimiter refusals;
};

Server::Server(const Handler& handler, ServerOptions options, const Handler* admin)
    : options_(std::move(options)), contexts_(makeContexts(threadCount(options_.threads))) {
  prepare(adminContext_);
  prepare(acceptContext_);
  auto& open = ops::registry().gauge("maze_connections_open", "Open game connections.");
  // Listed from the start, at 0, rather than from the first pause on.
  refusalPauses();
  addressPauses();
  main_ = std::make_unique<Listener>(
      acceptContext_, handler, true,
      std::make_shared<ConnectionCounts>(options_.maxConnections, options_.maxConnectionsPerAddress,
                                         &open, &options_.trustedProxies),
      options_.refusalPauseMs > 0 && options_.refusalStreakAddresses > 0
          ? std::make_shared<RefusalStreaks>(options_.refusalStreakAddresses)
          : nullptr);
  if (admin && !options_.adminAddress.empty()) {
    // Few operators' tools: a small cap keeps a stray loop from taking the process's
    // descriptors through this door.
    admin_ = std::make_unique<Listener>(acceptContext_, *admin, false,
                                        std::make_shared<ConnectionCounts>(64, 0, nullptr));
  }
}

Server::~Server() {
  if (spareFd_ >= 0) ::close(spareFd_);
}

namespace {

bool bindListener(tcp::acceptor& acceptor, const std::string& address, unsigned short port,
                  std::string& error) {
  beast::error_code ec;
  auto ip = asio::ip::make_address(address, ec);
  if (ec) {
    error = "bad listen address " + address;
    return false;
  }
  tcp::endpoint ep(ip, port);
  acceptor.open(ep.protocol(), ec);
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(ep, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace

bool Server::listen(std::string& error) {
  if (!bindListener(main_->acceptor, options_.address, options_.port, error)) return false;
  if (admin_ && !bindListener(admin_->acceptor, options_.adminAddress, options_.adminPort, error))
    return false;
  spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  accept(*main_);
  if (admin_) accept(*admin_);
  return true;
}

unsigned short Server::port() const {
  beast::error_code ec;
  auto ep = main_->acceptor.local_endpoint(ec);
  return ec ? 0 : ep.port();
}

unsigned short Server::adminPort() const {
  if (!admin_) return 0;
  beast::error_code ec;
  auto ep = admin_->acceptor.local_endpoint(ec);
  return ec ? 0 : ep.port();
}

void Server::accept(Listener& l) {
  asio::io_context& target = l.game ? *contexts_[next_++ % contexts_.size()] : adminContext_;
  l.acceptor.async_accept(target, [this, &l](beast::error_code ec, tcp::socket s) {
    if (ec == asio::error::operation_aborted) return;
    if (ec) return acceptFailed(l, ec);
    beast::error_code peerError;
    auto peer = s.remote_endpoint(peerError);
    if (peerError) return accept(l);  // gone already
    ConnectionCounts::Slot slot;
    auto refusal = l.counts->admit(peer.address(), slot);
    if (refusal != ConnectionCounts::Refusal::none) {
      abandon(s);
      if (l.game) {
        bool total = refusal == ConnectionCounts::Refusal::total;
        refused(total ? "total" : "per_address").add();
        l.refusals.note(total ? "connection refused: at the cap on connections"
                              : "connection refused: at the cap on connections from " +
                                    peer.address().to_string());
      }
      return accept(l);
    }
    beast::error_code nd;
    s.set_option(tcp::no_delay(true), nd);
    std::make_shared<Session>(std::move(s), std::move(slot), l.handler, options_, l.game, l.streaks)
        ->start();
    accept(l);
  });
}

void Server::acceptFailed(Listener& l, const boost::system::error_code& ec) {
  l.acceptErrors.note("accept: " + ec.message());
  if (outOfDescriptors(ec) && spareFd_ >= 0) {
    // The connection stays in the backlog, and accepting would fail on it again at once. Take
    // the waiting ones with the spare descriptor and close them, so that their clients hear at
    // once instead of waiting on a connection that is not served.
    ::close(spareFd_);
    beast::error_code nb;
    l.acceptor.native_non_blocking(true, nb);
    std::uint64_t shed = 0;
    for (; shed < 256; ++shed) {
      int fd = ::accept4(l.acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) break;
      abandon(fd);
    }
    if (l.game && shed > 0) refused("descriptors").add(shed);
    spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  }
  // Wait a little before accepting again rather than spinning on the same failure.
  l.retry.expires_after(std::chrono::milliseconds(20));
  l.retry.async_wait([this, &l](beast::error_code ec) {
    if (!ec) accept(l);
  });
}

void Server::run() {
  asio::signal_set signals(acceptContext_, SIGINT, SIGTERM);
  signals.async_wait([this](beast::error_code ec, int) {
    if (!ec) stop();
  });
  // Keeps the other contexts running while they have no connection.
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
  for (auto& c : contexts_) guards.push_back(asio::make_work_guard(*c));
  std::vector<std::thread> threads;
  for (auto& c : contexts_) threads.emplace_back([&c] { c->run(); });
  if (admin_) {
    guards.push_back(asio::make_work_guard(adminContext_));
    threads.emplace_back([this] { adminContext_.run(); });
  }
  acceptContext_.run();
  for (auto& t : threads) t.join();
}

void Server::stop() {
  acceptContext_.stop();
  adminContext_.stop();
  for (auto& c : contexts_) c->stop();
}

}  // namespace maze::http
