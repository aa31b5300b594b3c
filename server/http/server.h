// HTTP/1.1 listener and sessions on Boost.Beast: keep-alive, bounded header and body sizes,
// idle, header and write time-outs, caps on connections overall and per client address.
// Requests are handed to a Handler on the I/O threads, which answers from memory there or
// later from threads of its own: no I/O thread waits on the database. An optional admin
// listener has a thread of its own.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "http/client_address.h"
#include "http/router.h"

namespace maze::http {

class StaticFiles;

struct ServerOptions {
  std::string address = "127.0.0.1";
  unsigned short port = 0;
  int threads = 0;  // 0: one per hardware thread
  bool accessLog = false;
  std::size_t bodyLimit = 16 * 1024;
  // A kept-alive connection may wait this long for the first byte of its next request.
  int idleSeconds = 30;
  // From the start of a connection, or the first byte of a request, to the end of its header;
  // and again for its body.
  int headerSeconds = 10;
  // Connections past either cap are closed as soon as they are accepted; 0: no cap.
  std::size_t maxConnections = 0;
  std::size_t maxConnectionsPerAddress = 0;
  // A connection past `refusalsBeforePause` quota refusals in a row waits before its next
  // request is read: 10 ms, doubling with each further refusal up to `refusalPauseMs`. A flood
  // of refused requests on kept-alive connections then costs a few requests a second each
  // instead of the I/O threads' whole time. 0 ms: no pause.
  int refusalsBeforePause = 8;
  int refusalPauseMs = 1000;
  // The same count is kept per client address (the one the quotas count, forwarded behind a
  // trusted proxy) for up to this many addresses, forgetting the one refused longest ago: a new
  // connection from an address past the refusals allowed waits as long before its first request
  // is read, so that opening a connection per request does not escape the pause. 0: per
  // connection only.
  std::size_t refusalStreakAddresses = 4096;
  // Peers whose forwarded headers name the client (client_address.h); their own connections
  // are not held to the per-address cap, which a proxy's many clients would share. None by
  // default.
  TrustedProxies trustedProxies;
  // Connections from a trusted proxy begin with a PROXY protocol v1 line, whose source is the
  // client of the whole connection; one without it is closed.
  bool proxyProtocol = false;
  // The admin listener (health and metrics); an empty address: none.
  std::string adminAddress;
  unsigned short adminPort = 0;
  // The browser build's files, answered on the game listener under their path; none: not
  // served.
  const StaticFiles* staticFiles = nullptr;
};

// Bytes of a request line as they may go into a log line: printable ASCII stays, everything
// else (controls, bytes past ASCII, the backslash, the double quote) becomes \xHH.
std::string escapeLogText(std::string_view s);

class Server {
 public:
  // `admin` answers on the admin listener, when the options name one.
  Server(const Handler& handler, ServerOptions options, const Handler* admin = nullptr);
  ~Server();

  // Binds and listens; false with `error` set when it cannot.
  bool listen(std::string& error);
  unsigned short port() const;
  unsigned short adminPort() const;
  // Runs the I/O threads until `stop` (or SIGINT/SIGTERM); returns when all have finished.
  void run();
  void stop();

  struct Listener;

 private:
  void accept(Listener& l);
  void acceptFailed(Listener& l, const boost::system::error_code& ec);

  ServerOptions options_;
  // One io_context per thread: a connection stays on the thread it was handed to, so no
  // handler hops between threads and the contexts need no locks.
  std::vector<std::unique_ptr<boost::asio::io_context>> contexts_;
  std::size_t next_ = 0;
  boost::asio::io_context adminContext_{1};
  // Accepting has a thread of its own: on a busy I/O thread, a burst of new connections would
  // wait in the backlog behind the requests of the ones it serves.
  boost::asio::io_context acceptContext_{1};
  // Sessions share their listener's counts, so they may outlive it.
  std::unique_ptr<Listener> main_;
  std::unique_ptr<Listener> admin_;
  // Given up for a moment to take and close a connection when the process is out of
  // descriptors, so that accepting does not fail again and again on the same one.
  int spareFd_ = -1;
};

}  // namespace maze::http
