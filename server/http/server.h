// HTTP/1.1 listener and sessions on Boost.Beast: keep-alive, bounded header and body sizes,
// idle and write time-outs. Requests are answered by the Router on the I/O threads; the
// store calls are short, so they run there instead of on a separate pool.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <memory>
#include <string>
#include <vector>

#include "http/router.h"

namespace maze::http {

struct ServerOptions {
  std::string address = "127.0.0.1";
  unsigned short port = 0;
  int threads = 0;  // 0: one per hardware thread
  bool accessLog = false;
  std::size_t bodyLimit = 16 * 1024;
  int idleSeconds = 120;
};

class Server {
 public:
  Server(const Router& router, ServerOptions options);
  ~Server();

  // Binds and listens; false with `error` set when it cannot.
  bool listen(std::string& error);
  unsigned short port() const;
  // Runs the I/O threads until `stop` (or SIGINT/SIGTERM); returns when all have finished.
  void run();
  void stop();

 private:
  void accept();

  const Router& router_;
  ServerOptions options_;
  // One io_context per thread: a connection stays on the thread it was handed to, so no
  // handler hops between threads and the contexts need no locks.
  std::vector<std::unique_ptr<boost::asio::io_context>> contexts_;
  std::size_t next_ = 0;
  // Accepting has a thread of its own: on a busy I/O thread, a burst of new connections would
  // wait in the backlog behind the requests of the ones it serves.
  boost::asio::io_context acceptContext_{1};
  boost::asio::ip::tcp::acceptor acceptor_;
};

}  // namespace maze::http
