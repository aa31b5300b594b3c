// The game's own HTTP client speaking HTTPS to nginx, which ends TLS and passes the requests to
// maze-server over kept-alive loopback connections: the deployment the README describes. The
// certificate is made here and trusted the way a device trusts a real one, through its store.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <fstream>
#include <pugixml.hpp>
#include <thread>

#include "event_loop.h"
#include "shell/qt/qt_platform.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

namespace {

using maze::testing::TempDir;

// A port that was free a moment ago; whoever binds it next may lose a race, hence the retries.
unsigned short freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  unsigned short port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

bool accepts(unsigned short port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// nginx in the foreground as one process (no workers, so no user to switch to), everything it
// writes inside `dir`, on a loopback port; stopped and waited for when destroyed.
class Nginx {
 public:
  Nginx(const TempDir& dir, unsigned short backend) {
    for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) start(dir, backend);
  }
  ~Nginx() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status;
    waitpid(pid_, &status, 0);
  }
  Nginx(const Nginx&) = delete;
  Nginx& operator=(const Nginx&) = delete;

  unsigned short port() const { return pid_ > 0 ? port_ : 0; }

 private:
  void start(const TempDir& dir, unsigned short backend) {
    port_ = freePort();
    const std::string conf = dir.file("nginx.conf"), d = dir.file("");
    std::ofstream(conf)
        << "daemon off;\nmaster_process off;\nerror_log " << d << "error.log warn;\npid " << d
        << "nginx.pid;\nevents { worker_connections 64; }\n"
           "http {\n  access_log off;\n"
        << "  client_body_temp_path " << d << "body;\n  proxy_temp_path " << d
        << "proxy;\n  fastcgi_temp_path " << d << "fastcgi;\n  uwsgi_temp_path " << d
        << "uwsgi;\n  scgi_temp_path " << d << "scgi;\n"
        << "  upstream maze { server 127.0.0.1:" << backend
        << "; keepalive 8; }\n  server {\n    listen 127.0.0.1:" << port_
        << " ssl;\n    ssl_certificate " << d << "cert.pem;\n    ssl_certificate_key " << d
        << "key.pem;\n    location / {\n      proxy_pass http://maze;\n"
        << "      proxy_http_version 1.1;\n      proxy_set_header Connection \"\";\n"
        << "    }\n  }\n}\n";
    pid_ = fork();
    if (pid_ == 0) {
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 1);
      dup2(devnull, 2);
      execl(NGINX_BIN, NGINX_BIN, "-p", d.c_str(), "-e", (d + "error.log").c_str(), "-c",
            conf.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 200; ++i) {
      int status;
      if (waitpid(pid_, &status, WNOHANG) == pid_) break;  // exited: the port was taken
      if (accepts(port_)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid_, SIGKILL);
    int status;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  pid_t pid_ = -1;
  unsigned short port_ = 0;
};

using e2e::child;
using e2e::post;
using e2e::Reply;

TEST(TlsThroughNginx, TheGameClientReachesTheServiceOverHttps) {
  TempDir dir;
  ASSERT_EQ(
      maze::testing::runCommand(
          {OPENSSL_BIN, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
           "-nodes", "-keyout", dir.file("key.pem"), "-out", dir.file("cert.pem"), "-days", "2",
           "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"}),
      0);
  maze::testing::ServerProcess server(dir.file("service.db"));
  Nginx nginx(dir, server.port());
  ASSERT_NE(nginx.port(), 0) << "nginx did not start";
  const std::string base = "https://127.0.0.1:" + std::to_string(nginx.port()) + "/";
  shell::QtHttp http;

  // Not trusted yet: the client checks the certificate and refuses.
  Reply untrusted = post(http, base + "regist/", "name=a");
  EXPECT_FALSE(untrusted.ok) << untrusted.body;

  auto config = QSslConfiguration::defaultConfiguration();
  const auto certs = QSslCertificate::fromPath(QString::fromStdString(dir.file("cert.pem")));
  ASSERT_EQ(certs.size(), 1);
  config.addCaCertificates(certs);
  QSslConfiguration::setDefaultConfiguration(config);
  shell::QtHttp trusting;

  // "name=迷路はなこ", form-encoded as the game sends it.
  const Reply reg =
      post(trusting, base + "regist/", "name=%E8%BF%B7%E8%B7%AF%E3%81%AF%E3%81%AA%E3%81%93");
  ASSERT_TRUE(reg.ok) << reg.error;
  EXPECT_EQ(child(reg.body, "result"), "true") << reg.body;
  const std::string secret = child(reg.body, "data/secret_id");
  for (int i = 0; i < 3; ++i) {  // over the kept-alive upstream connections
    const Reply name = post(trusting, base + "getname/", "secret_id=" + secret);
    ASSERT_TRUE(name.ok) << name.error;
    EXPECT_EQ(child(name.body, "data/name"), "迷路はなこ");
  }
  const Reply news = post(trusting, base + "information/maze/jp.xml", "");
  ASSERT_TRUE(news.ok) << news.error;
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_string(news.body.c_str())) << news.body;
}

}  // namespace
