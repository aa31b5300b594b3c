// Starts maze-server as a child process on 127.0.0.1 with a free port and talks HTTP to it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cctype>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace maze::testing {

// Runs a command to its end; its exit status, or -1.
inline int runCommand(std::vector<std::string> args) {
  pid_t pid = fork();
  if (pid == 0) {
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ServerProcess {
 public:
  // `inChild` runs in the child before it becomes maze-server (to lower its limits, catch its
  // standard error, ...).
  ServerProcess(const std::string& db, std::vector<std::string> extra = {},
                const std::function<void()>& inChild = {}) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> args = {MAZE_SERVER_BIN, "--address", "127.0.0.1", "--port", "0",
                                     "--db",          db,          "--threads", "4"};
    args.insert(args.end(), extra.begin(), extra.end());
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
      if (inChild) inChild();
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(fds[1]);
    out_ = fds[0];
    // Wait (bounded) for "maze-server listening on 127.0.0.1:PORT", which follows the admin
    // listener's line when there is one.
    const std::string kMain = "maze-server listening on ",
                      kAdmin = "maze-server admin listening on ";
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      auto at = text.find(kMain);
      if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
        port_ = portAfter(text, at + kMain.size());
        if (auto admin = text.find(kAdmin); admin != std::string::npos)
          adminPort_ = portAfter(text, admin + kAdmin.size());
        break;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now())
                      .count();
      if (left <= 0) throw std::runtime_error("maze-server did not start");
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, int(left)) <= 0) continue;
      char buf[256];
      ssize_t n = read(out_, buf, sizeof buf);
      if (n <= 0) throw std::runtime_error("maze-server exited at start");
      text.append(buf, std::size_t(n));
    }
  }
  ~ServerProcess() { stop(SIGTERM); }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  unsigned short port() const { return port_; }
  unsigned short adminPort() const { return adminPort_; }
  pid_t pid() const { return pid_; }

  // Sends `sig` and waits for the process; its exit status (or 128 + signal).
  int stop(int sig) {
    if (pid_ <= 0) return -1;
    kill(pid_, sig);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    close(out_);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  // The port at the end of the line that `from` is in ("...:PORT").
  static unsigned short portAfter(const std::string& text, std::size_t from) {
    auto end = text.find('\n', from);
    auto colon = text.rfind(':', end);
    return static_cast<unsigned short>(std::stoi(text.substr(colon + 1, end - colon - 1)));
  }

  pid_t pid_ = -1;
  int out_ = -1;
  unsigned short port_ = 0;
  unsigned short adminPort_ = 0;
};

struct HttpReply {
  unsigned status = 0;
  std::string body;
  std::string allow;
  std::string contentType;
  // Every header field by its lower-case name (the last of a repeated one).
  std::map<std::string, std::string> fields;
};

// A keep-alive HTTP/1.1 client over one connection; reconnects when the server closed it.
// `source`, when given, is the loopback address the connection comes from (127.0.0.N).
class HttpClient {
 public:
  explicit HttpClient(unsigned short port, std::string source = {})
      : port_(port), source_(std::move(source)) {}

  HttpReply request(const std::string& method, const std::string& target, std::string body) {
    namespace http = boost::beast::http;
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (!stream_) connect();
      http::request<http::string_body> req(http::string_to_verb(method), target, 11);
      if (req.method() == http::verb::unknown) req.method_string(method);
      req.set(http::field::host, "127.0.0.1");
      req.set(http::field::content_type, "application/x-www-form-urlencoded");
      for (const auto& [name, value] : headers) req.insert(name, value);
      req.body() = body;
      req.prepare_payload();
      boost::beast::error_code ec;
      http::write(*stream_, req, ec);
      boost::beast::flat_buffer buf;
      http::response_parser<http::string_body> parser;
      parser.body_limit(16 * 1024 * 1024);
      parser.skip(req.method() == http::verb::head);  // its Content-Length names no body
      if (!ec) http::read(*stream_, buf, parser, ec);
      if (ec) {
        stream_.reset();
        continue;
      }
      auto& res = parser.get();
      HttpReply r{res.result_int(),
                  res.body(),
                  std::string(res[http::field::allow]),
                  std::string(res[http::field::content_type]),
                  {}};
      for (const auto& f : res) {
        std::string name(f.name_string());
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        r.fields[name] = std::string(f.value());
      }
      if (!res.keep_alive()) stream_.reset();
      return r;
    }
    throw std::runtime_error("HTTP request failed");
  }

  // Sent with every request, in this order (a name may come more than once).
  std::vector<std::pair<std::string, std::string>> headers;

  HttpReply post(const std::string& path, const std::map<std::string, std::string>& fields) {
    std::string body;
    for (const auto& [k, v] : fields) {
      if (!body.empty()) body += '&';
      body += encode(k) + '=' + encode(v);
    }
    return request("POST", path, body);
  }

  static std::string encode(const std::string& s) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
      if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
        out.push_back(char(c));
      } else {
        out.push_back('%');
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
      }
    }
    return out;
  }

 private:
  void connect() {
    stream_.emplace(ioc_);
    boost::asio::ip::tcp::endpoint ep(boost::asio::ip::make_address("127.0.0.1"), port_);
    if (!source_.empty()) {
      auto& sock = stream_->socket();
      sock.open(boost::asio::ip::tcp::v4());
      sock.bind({boost::asio::ip::make_address(source_), 0});
    }
    stream_->connect(ep);
  }
  unsigned short port_;
  std::string source_;
  boost::asio::io_context ioc_;
  std::optional<boost::beast::tcp_stream> stream_;
};

// A reply envelope read back as the client reads it.
struct Envelope {
  bool wellFormed = false;
  std::string result, errorMsg;
  pugi::xml_document doc;
  pugi::xml_node root, data;

  std::string field(const char* name) const { return data.child(name).text().as_string(); }
  std::string top(const char* name) const { return root.child(name).text().as_string(); }
  // Each row as name -> text.
  std::vector<std::map<std::string, std::string>> rows() const {
    std::vector<std::map<std::string, std::string>> out;
    for (auto row : data.children()) {
      if (row.type() != pugi::node_element) continue;
      std::map<std::string, std::string> m;
      for (auto f : row.children()) m[f.name()] = f.text().as_string();
      out.push_back(std::move(m));
    }
    return out;
  }
};

inline std::unique_ptr<Envelope> parseEnvelope(const std::string& body) {
  auto e = std::make_unique<Envelope>();
  e->wellFormed = bool(e->doc.load_string(body.c_str()));
  e->root = e->doc.document_element();
  e->result = e->root.child("result").text().as_string();
  e->errorMsg = e->root.child("error_msg").text().as_string();
  e->data = e->root.child("data");
  return e;
}

}  // namespace maze::testing
