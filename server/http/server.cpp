#include "http/server.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/http/span_body.hpp>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

#include "service/messages.h"

namespace maze::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = asio::ip::tcp;

namespace {

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, const Router& router, const ServerOptions& options)
      : stream_(std::move(socket)), router_(router), options_(options) {
    beast::error_code ec;
    auto ep = stream_.socket().remote_endpoint(ec);
    if (!ec) address_ = ep.address().to_string();
  }

  // Called on the accepting thread: hand over to the connection's own thread.
  void start() {
    asio::post(stream_.get_executor(),
               beast::bind_front_handler(&Session::read, shared_from_this()));
  }

 private:
  void read() {
    parser_.emplace();
    parser_->body_limit(options_.bodyLimit);
    parser_->header_limit(8 * 1024);
    stream_.expires_after(std::chrono::seconds(options_.idleSeconds));
    bhttp::async_read(stream_, buffer_, *parser_,
                      beast::bind_front_handler(&Session::onRead, shared_from_this()));
  }

  void onRead(beast::error_code ec, std::size_t) {
    if (ec == bhttp::error::end_of_stream || ec == beast::error::timeout ||
        ec == asio::error::connection_reset || ec == asio::error::eof) {
      return close();
    }
    if (ec == bhttp::error::body_limit) {
      return send(refusal(413, service::msg::kTooLarge), false, 11, "");
    }
    if (ec) {
      // Whatever did not parse as HTTP/1.1 gets one answer and the connection ends.
      if (ec != asio::error::operation_aborted)
        return send(refusal(400, service::msg::kBadRequest), false, 11, "");
      return;
    }
    auto& req = parser_->get();
    std::string_view target(req.target().data(), req.target().size());
    std::string_view method(req.method_string().data(), req.method_string().size());
    std::string logLine;
    if (options_.accessLog) {
      std::string_view path = target.substr(0, target.find('?'));
      logLine = address_ + " " + std::string(method) + " " + std::string(path);
    }
    // A score submission answers from the store's writer thread: come back to this
    // connection's own thread to write (at once when already there).
    router_.handle(method, target, req.body(), address_,
                   [self = shared_from_this(), keepAlive = req.keep_alive(),
                    version = req.version(), logLine = std::move(logLine)](Answer a) mutable {
                     asio::dispatch(self->stream_.get_executor(),
                                    [self, keepAlive, version, logLine = std::move(logLine),
                                     a = std::move(a)]() mutable {
                                      if (!logLine.empty())
                                        std::fprintf(stderr, "%s %u\n", logLine.c_str(), a.status);
                                      self->send(std::move(a), keepAlive, version, "");
                                    });
                   });
  }

  void send(Answer a, bool keepAlive, unsigned version, const char*) {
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
  void write(std::shared_ptr<bhttp::response<Body>> res, const Answer& a, bool keepAlive) {
    res->set(bhttp::field::content_type, a.contentType);
    if (!a.allow.empty()) res->set(bhttp::field::allow, a.allow);
    res->keep_alive(keepAlive);
    res->prepare_payload();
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
    read();
  }

  void close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.socket().close(ec);
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  std::shared_ptr<void> response_;
  std::shared_ptr<const std::string> sharedBody_;
  const Router& router_;
  const ServerOptions& options_;
  std::string address_;
};

}  // namespace

namespace {

int threadCount(int requested) {
  return requested > 0 ? requested
                       : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

std::vector<std::unique_ptr<asio::io_context>> makeContexts(int n) {
  std::vector<std::unique_ptr<asio::io_context>> v;
  for (int i = 0; i < n; ++i) v.push_back(std::make_unique<asio::io_context>(1));
  return v;
}

}  // namespace

Server::Server(const Router& router, ServerOptions options)
    : router_(router),
      options_(std::move(options)),
      contexts_(makeContexts(threadCount(options_.threads))),
      acceptor_(acceptContext_) {}

Server::~Server() = default;

bool Server::listen(std::string& error) {
  beast::error_code ec;
  auto address = asio::ip::make_address(options_.address, ec);
  if (ec) {
    error = "bad listen address " + options_.address;
    return false;
  }
  tcp::endpoint ep(address, options_.port);
  acceptor_.open(ep.protocol(), ec);
  if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor_.bind(ep, ec);
  if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    error = "cannot listen on " + options_.address + ":" + std::to_string(options_.port) + ": " +
            ec.message();
    return false;
  }
  accept();
  return true;
}

unsigned short Server::port() const {
  beast::error_code ec;
  auto ep = acceptor_.local_endpoint(ec);
  return ec ? 0 : ep.port();
}

void Server::accept() {
  asio::io_context& target = *contexts_[next_++ % contexts_.size()];
  acceptor_.async_accept(target, [this](beast::error_code ec, tcp::socket s) {
    if (ec == asio::error::operation_aborted) return;
    if (ec) {
      // Out of descriptors, for instance: wait a little instead of spinning.
      std::fprintf(stderr, "maze-server: accept: %s\n", ec.message().c_str());
      auto timer =
          std::make_shared<asio::steady_timer>(acceptContext_, std::chrono::milliseconds(50));
      timer->async_wait([this, timer](beast::error_code) { accept(); });
      return;
    }
    beast::error_code nd;
    s.set_option(tcp::no_delay(true), nd);
    std::make_shared<Session>(std::move(s), router_, options_)->start();
    accept();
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
  acceptContext_.run();
  for (auto& t : threads) t.join();
}

void Server::stop() {
  acceptContext_.stop();
  for (auto& c : contexts_) c->stop();
}

}  // namespace maze::http
