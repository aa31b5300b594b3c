// maze-server against hostile and unlucky conditions at the connection level: more connections
// than it allows, too few descriptors, slow or silent clients, databases it must not start on,
// and its admin listener.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <cerrno>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "support/server_process.h"
#include "support/temp_dir.h"

namespace maze::testing {
namespace {

const std::string kNews = "/information/maze/jp.xml";

// A client connection from a chosen loopback address (127.0.0.0/8 is all ours), for what
// HttpClient does not do: hold connections, come from many addresses, send bytes as they are.
class RawConn {
 public:
  RawConn(const char* from, unsigned short port, int receiveSeconds = 10) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in src{};
    src.sin_family = AF_INET;
    src.sin_addr.s_addr = inet_addr(from);
    sockaddr_in dst{};
    dst.sin_family = AF_INET;
    dst.sin_port = htons(port);
    dst.sin_addr.s_addr = inet_addr("127.0.0.1");
    timeval tv{receiveSeconds, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0 ||
        ::connect(fd_, reinterpret_cast<sockaddr*>(&dst), sizeof dst) != 0)
      throw std::runtime_error(std::string("connect from ") + from + ": " + strerror(errno));
  }
  ~RawConn() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawConn(RawConn&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  RawConn& operator=(RawConn&&) = delete;

  void receiveTimeout(std::chrono::milliseconds ms) {
    auto us = std::max<long long>(1000, std::chrono::microseconds(ms).count());
    timeval tv{time_t(us / 1000000), suseconds_t(us % 1000000)};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }

  bool send(std::string_view s) {
    while (!s.empty()) {
      ssize_t n = ::send(fd_, s.data(), s.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      s.remove_prefix(std::size_t(n));
    }
    return true;
  }

  // One reply, header and body (by its Content-Length); what arrived, perhaps nothing, when
  // the connection ends or stays silent for the receive time-out.
  std::string reply() {
    std::string text;
    std::size_t end;
    while ((end = text.find("\r\n\r\n")) == std::string::npos)
      if (!receive(text)) return text;
    std::size_t length = 0;
    if (auto at = text.find("Content-Length: "); at != std::string::npos && at < end)
      length = std::stoul(text.substr(at + 16));
    while (text.size() < end + 4 + length)
      if (!receive(text)) break;
    leftover_ = text.substr(std::min(text.size(), end + 4 + length));
    return text.substr(0, end + 4 + length);
  }

  std::string get(const std::string& path) {
    if (!send("GET " + path + " HTTP/1.1\r\nHost: t\r\n\r\n")) return "";
    return reply();
  }

  bool served(const std::string& path = kNews) { return get(path).rfind("HTTP/1.1 200", 0) == 0; }

  // Whether the last read found the connection ended by the server (not merely silent).
  bool lastEnded() const { return ended_; }

  // True when the server ends the connection (close or reset) within the receive time-out.
  bool closedByServer() {
    char c;
    ssize_t n = ::recv(fd_, &c, 1, 0);
    return n == 0 || (n < 0 && errno == ECONNRESET);
  }

 private:
  bool receive(std::string& text) {
    if (!leftover_.empty()) {
      text += std::exchange(leftover_, {});
      return true;
    }
    char buf[4096];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    ended_ = n == 0 || (n < 0 && errno == ECONNRESET);
    if (n <= 0) return false;
    text.append(buf, std::size_t(n));
    return true;
  }

  int fd_ = -1;
  std::string leftover_;
  bool ended_ = false;
};

// Retries `f` (bounded in count and time) until it holds: for what the server does on its own
// threads after a client's action, such as releasing a closed connection's place.
template <class F>
bool eventually(F f) {
  for (int i = 0; i < 100; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

std::string address(int last) {
  return "127.0.0." + std::to_string(last);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Sends the child's standard error to `path`.
std::function<void()> stderrTo(const std::string& path) {
  return [path] {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) ::dup2(fd, 2);
  };
}

TEST(Connections, OverTheCapAreClosedAtOnceWhileOthersAreServed) {
  struct Case {
    const char* name;
    std::vector<std::string> flags;
    int heldFrom, excessFrom, laterFrom;  // last bytes of the addresses; 0: one per connection
  };
  const Case cases[] = {
      {"per address", {"--max-connections-per-address", "4", "--max-connections", "100"}, 2, 2, 2},
      {"overall", {"--max-connections", "4", "--max-connections-per-address", "0"}, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ServerProcess server(dir.file("maze.db"), c.flags);
    int next = 10;
    auto from = [&](int fixed) { return address(fixed ? fixed : next++); };
    std::vector<RawConn> held;
    for (int i = 0; i < 4; ++i) {
      held.emplace_back(from(c.heldFrom).c_str(), server.port());
      ASSERT_TRUE(held.back().served()) << i;  // served, so accepted in this order
    }
    for (int i = 0; i < 3; ++i) {
      RawConn excess(from(c.excessFrom).c_str(), server.port());
      EXPECT_TRUE(excess.closedByServer()) << i;
    }
    if (c.heldFrom) {
      // Another address is not held up by the first one's connections.
      RawConn other(address(3).c_str(), server.port());
      EXPECT_TRUE(other.served());
    }
    for (auto& h : held) EXPECT_TRUE(h.served());
    // A closed connection gives its place back.
    held.pop_back();
    EXPECT_TRUE(eventually([&] {
      RawConn later(from(c.laterFrom).c_str(), server.port());
      return later.served();
    }));
  }
}

TEST(Connections, AcceptSurvivesRunningOutOfDescriptors) {
  TempDir dir;
  const std::string log = dir.file("stderr.log");
  // 64 descriptors, soft and hard, so that raising the soft limit at start gains nothing; the
  // caps are far above that, so accepting itself runs into EMFILE.
  auto lowLimit = [log] {
    stderrTo(log)();
    rlimit rl{64, 64};
    ::setrlimit(RLIMIT_NOFILE, &rl);
  };
  ServerProcess server(dir.file("maze.db"),
                       {"--max-connections", "1000", "--max-connections-per-address", "0"},
                       lowLimit);
  {
    // Every request path once before descriptors run out: the sanitizers' type check probes
    // memory through a pipe the first time it meets a type, which it cannot open then.
    RawConn warm(address(3).c_str(), server.port());
    ASSERT_TRUE(warm.served());
    ASSERT_TRUE(warm.served());
  }
  const auto start = std::chrono::steady_clock::now();
  std::vector<RawConn> flood;
  for (int i = 0; i < 120; ++i) flood.emplace_back(address(2).c_str(), server.port());
  for (auto& f : flood) f.send("GET " + kNews + " HTTP/1.1\r\nHost: t\r\n\r\n");
  // Each is served or closed; none is left waiting. One deadline for all of them.
  int served = 0, closed = 0, waiting = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (auto& f : flood) {
    f.receiveTimeout(std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now()));
    std::string reply = f.reply();
    if (reply.rfind("HTTP/1.1 200", 0) == 0)
      ++served;
    else if (f.lastEnded())
      ++closed;
    else
      ++waiting;
  }
  EXPECT_GT(served, 0);
  EXPECT_GT(closed, 0) << "the flood did not run the server out of descriptors";
  EXPECT_EQ(waiting, 0);
  flood.clear();
  HttpClient normal(server.port());
  EXPECT_TRUE(eventually([&] {
    try {
      return normal.request("GET", kNews, "").status == 200;
    } catch (const std::exception&) {
      return false;
    }
  }));
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
  EXPECT_EQ(server.stop(SIGTERM), 0);
  // One line per ten seconds at most, however often accepting failed.
  std::istringstream lines(readFile(log));
  int acceptLines = 0;
  for (std::string line; std::getline(lines, line);)
    if (line.find("accept:") != std::string::npos) ++acceptLines;
  EXPECT_GE(acceptLines, 1);
  EXPECT_LE(acceptLines, 1 + seconds.count() / 10 + 1);
}

TEST(Connections, SilentAndSlowClientsAreClosedByTheirOwnTimeOut) {
  struct Case {
    const char* name;
    std::vector<std::string> flags;
    std::function<void(RawConn&)> client;
  };
  const Case cases[] = {
      {"nothing sent", {"--header-timeout", "1", "--idle-timeout", "3600"}, [](RawConn&) {}},
      {"half a header",
       {"--header-timeout", "1", "--idle-timeout", "3600"},
       [](RawConn& c) { c.send("POST /regist/ HTTP/1.1\r\nHost: t\r\nContent-Le"); }},
      {"half a body",
       {"--header-timeout", "1", "--idle-timeout", "3600"},
       [](RawConn& c) {
         c.send("POST /regist/ HTTP/1.1\r\nHost: t\r\nContent-Length: 9\r\n\r\nna");
       }},
      {"idle after a request",
       {"--header-timeout", "3600", "--idle-timeout", "1"},
       [](RawConn& c) { EXPECT_TRUE(c.served()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ServerProcess server(dir.file("maze.db"), c.flags);
    RawConn conn(address(2).c_str(), server.port(), 60);
    c.client(conn);
    EXPECT_TRUE(conn.closedByServer());
  }
}

TEST(Requests, ExpectContinueIsAnsweredBeforeTheBody) {
  TempDir dir;
  ServerProcess server(dir.file("maze.db"));
  RawConn conn(address(2).c_str(), server.port());
  const std::string body = "name=expect&pad=" + std::string(4000, 'x');
  ASSERT_TRUE(
      conn.send("POST /regist/ HTTP/1.1\r\nHost: t\r\nExpect: 100-continue\r\n"
                "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n"));
  // The body is held back until the interim reply comes, as curl does for a second.
  EXPECT_EQ(conn.reply(), "HTTP/1.1 100 Continue\r\n\r\n");
  ASSERT_TRUE(conn.send(body));
  std::string reply = conn.reply();
  EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
  EXPECT_NE(reply.find("<result>true</result>"), std::string::npos) << reply;

  // A body over the limit is refused at once, without asking for it.
  ASSERT_TRUE(
      conn.send("POST /regist/ HTTP/1.1\r\nHost: t\r\nExpect: 100-continue\r\n"
                "Content-Length: 100000\r\n\r\n"));
  reply = conn.reply();
  EXPECT_EQ(reply.rfind("HTTP/1.1 413", 0), 0u) << reply;
}

TEST(Requests, AccessLogEscapesTheBytesOfThePath) {
  TempDir dir;
  const std::string log = dir.file("stderr.log");
  ServerProcess server(dir.file("maze.db"), {"--access-log"}, stderrTo(log));
  RawConn conn(address(2).c_str(), server.port());
  // Bytes past ASCII (here a right-to-left override), a quote and a backslash: the parser lets
  // them through; control bytes it refuses before anything is logged.
  std::string reply = conn.get("/\xff\xe2\x80\xae\"\\x?secret_id=none");
  EXPECT_EQ(reply.rfind("HTTP/1.1 404", 0), 0u) << reply;
  EXPECT_TRUE(conn.served());
  EXPECT_EQ(server.stop(SIGTERM), 0);
  const std::string text = readFile(log);
  EXPECT_NE(text.find("127.0.0.2 GET /\\xff\\xe2\\x80\\xae\\x22\\x5cx 404\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("127.0.0.2 GET " + kNews + " 200\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("secret_id"), std::string::npos);  // the query is never logged
  for (unsigned char ch : text) EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7f)) << int(ch);
}

// --- start-up checks ---------------------------------------------------------------------------

struct Outcome {
  bool started = false;
  int status = -1;
  std::string output;
};

// Runs maze-server on `db` until it exits or says it listens (then stops it).
Outcome startOn(const std::string& db, const std::function<void()>& inChild = {}) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  std::vector<std::string> args = {MAZE_SERVER_BIN, "--port", "0", "--db", db, "--threads", "2"};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    dup2(fds[1], 2);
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
  Outcome o;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0 || o.output.find("listening on") != std::string::npos) {
      o.started = o.output.find("listening on") != std::string::npos;
      kill(pid, SIGTERM);
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, int(left)) <= 0) continue;
    char buf[512];
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    o.output.append(buf, std::size_t(n));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return o;
}

// Runs a command to its end with `inChild` applied first; its exit status, or -1.
int runWith(std::vector<std::string> args, const std::function<void()>& inChild) {
  pid_t pid = fork();
  if (pid == 0) {
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 2);
    inChild();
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

// A database of a few hundred rows across its tables, its WAL copied back into the file.
void makeDatabase(const std::string& db) {
  {
    // All 200 players register from one address, past its hourly quota.
    ServerProcess server(db, {"--registrations-per-hour", "0"});
    HttpClient client(server.port());
    for (int i = 0; i < 200; ++i) {
      auto e =
          parseEnvelope(client.post("/regist/", {{"name", "player" + std::to_string(i)}}).body);
      ASSERT_EQ(e->result, "true");
      client.post("/ranking/maze/regist/", {{"secret_id", e->field("secret_id")},
                                            {"level", "1"},
                                            {"score", "100"},
                                            {"response", std::to_string(60000 + i)},
                                            {"os", "test"}});
    }
  }
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(raw, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
}

// Writes garbage over four pages in the middle of the database (by the page count in its
// header: the file itself is longer, grown in large steps).
void damage(const std::string& db) {
  std::string head = readFile(db).substr(0, 100);
  ASSERT_EQ(head.size(), 100u);
  auto byte = [&](int i) { return std::uint32_t(static_cast<unsigned char>(head[i])); };
  std::uint32_t pageSize = byte(16) << 8 | byte(17);
  if (pageSize == 1) pageSize = 65536;
  std::uint32_t pages = byte(28) << 24 | byte(29) << 16 | byte(30) << 8 | byte(31);
  ASSERT_GE(pages, 12u);
  std::mt19937 random(7);
  std::string garbage(4 * pageSize, '\0');
  for (char& c : garbage) c = char(random());
  std::fstream f(db, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(std::streamoff(pages / 2 - 2) * pageSize);
  f.write(garbage.data(), std::streamsize(garbage.size()));
  ASSERT_TRUE(f.good());
}

// Root writes any file whatever its mode. Dropping the override from the bounding set (before
// the exec, which then leaves it out of the new program's capabilities) makes root meet file
// modes like anyone else, without another user that must reach the binary and the directory,
// or a mount that a container may not allow.
void honourFileModes() {
  if (geteuid() != 0) return;
  prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
  prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
}

TEST(StartUp, RefusesADatabaseItCannotUse) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> spoil;
    std::function<void()> inChild;
    const char* says;
  };
  const Case cases[] = {
      {"read-only file", [](const std::string& db) { ASSERT_EQ(chmod(db.c_str(), 0444), 0); },
       honourFileModes, "read-only"},
      {"damaged pages", damage, {}, "damaged (quick_check"},
      {"a directory",
       [](const std::string& db) {
         std::filesystem::remove(db);
         std::filesystem::create_directory(db);
       },
       {},
       "not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string db = dir.file("maze.db");
    makeDatabase(db);
    ASSERT_TRUE(startOn(db, c.inChild).started) << "the sound database must start";
    c.spoil(db);
    if (c.inChild) {
      // The fixture must really take the write away, or the case proves nothing.
      ASSERT_NE(runWith({"/bin/sh", "-c", "exec 3>>\"$0\"", db}, c.inChild), 0)
          << "cannot make the file unwritable for a child here";
    }
    Outcome o = startOn(db, c.inChild);
    EXPECT_FALSE(o.started) << o.output;
    EXPECT_EQ(o.status, 1) << o.output;
    EXPECT_NE(o.output.find(db + ": "), std::string::npos) << o.output;
    EXPECT_NE(o.output.find(c.says), std::string::npos) << o.output;
  }
}

// --- admin listener ----------------------------------------------------------------------------

TEST(Admin, HealthReadinessAndMetricsOnTheAdminListenerOnly) {
  TempDir dir;
  ServerProcess server(dir.file("maze.db"),
                       {"--admin-address", "127.0.0.1:0", "--list-cache-ms", "600000"});
  ASSERT_NE(server.adminPort(), 0);
  HttpClient admin(server.adminPort()), game(server.port());

  auto health = admin.request("GET", "/healthz", "");
  EXPECT_EQ(health.status, 200u);
  EXPECT_EQ(health.body, "ok\n");
  EXPECT_EQ(admin.request("GET", "/readyz", "").status, 200u);
  EXPECT_EQ(admin.request("POST", "/metrics", "").status, 405u);
  EXPECT_EQ(admin.request("GET", "/regist/", "").status, 404u);
  for (const char* path : {"/healthz", "/readyz", "/metrics"})
    EXPECT_EQ(game.request("GET", path, "").status, 404u) << path;

  auto e = parseEnvelope(game.post("/regist/", {{"name", "m"}}).body);
  ASSERT_EQ(e->result, "true");
  game.post("/ranking/maze/regist/", {{"secret_id", e->field("secret_id")},
                                      {"level", "0"},
                                      {"score", "100"},
                                      {"response", "30000"},
                                      {"os", "t"}});
  for (int i = 0; i < 2; ++i)
    game.post("/ranking/maze/list/world/daily/",
              {{"secret_id", e->field("secret_id")}, {"level", "0"}});

  auto metrics = admin.request("GET", "/metrics", "");
  EXPECT_EQ(metrics.status, 200u);
  EXPECT_EQ(metrics.contentType, "text/plain; version=0.0.4; charset=utf-8");
  for (const char* line : {
           "maze_http_request_seconds_count{path=\"/regist/\"} 1\n",
           "maze_http_request_seconds_count{path=\"other\"} 3\n",  // the three above
           "maze_http_request_seconds_count{path=\"/ranking/maze/list/world/daily/\"} 2\n",
           "maze_http_responses_total{code=\"404\"} 3\n",
           "maze_play_writer_batch_plays_count 1\n",
           "maze_list_cache_total{list=\"world\",result=\"hit\"} 1\n",
           "maze_list_cache_total{list=\"world\",result=\"miss\"} 1\n",
           "maze_connections_open 1\n",
       })
    EXPECT_NE(metrics.body.find(line), std::string::npos) << line << metrics.body;
}

}  // namespace
}  // namespace maze::testing
