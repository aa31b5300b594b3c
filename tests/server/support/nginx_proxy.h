// nginx on 127.0.0.1 in front of maze-server processes: an upstream with keep-alive and the
// client's address forwarded, as the README's sample configuration has it. Stopped (and waited for)
// when it goes out of scope.
#pragma once

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace maze::testing {

// Runs nginx as a direct child with its configuration, logs and temporary files in a TempDir of
// its own. The constructor picks a port, writes the configuration, forks, and polls until the port
// accepts a connection, with up to ten attempts. pid_ ties the steps together: above zero it names
// a child still to be waited for, and it goes back to -1 once that child is reaped, which lets the
// loop retry and makes stop() harmless to repeat.
class NginxProxy {
 public:
  explicit NginxProxy(const std::vector<unsigned short>& upstreams) {
    const char* kNginx = "/usr/sbin/nginx";
    if (access(kNginx, X_OK) != 0)
      throw std::runtime_error("nginx not found (scripts/setup installs nginx-light)");
    // A port that was free a moment ago; taken in between, nginx fails and we try another.
    for (int attempt = 0; attempt < 10 && pid_ <= 0; ++attempt) {
      port_ = freePort();
      writeConfig(upstreams);
      pid_ = fork();
      if (pid_ == 0) {
        execl(kNginx, kNginx, "-p", dir_.file("").c_str(), "-c", dir_.file("nginx.conf").c_str(),
              "-e", dir_.file("error.log").c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit skips the exit handlers and stream buffers copied
        // from the test process.
        _exit(127);
      }
      // After a timeout nginx still runs and must be ended before the next attempt; after an early
      // exit pid_ is already -1 and stop() does nothing.
      if (!waitUntilServing()) stop();
    }
    if (pid_ <= 0) throw std::runtime_error("nginx did not start");
  }
  ~NginxProxy() { stop(); }
  NginxProxy(const NginxProxy&) = delete;
  NginxProxy& operator=(const NginxProxy&) = delete;

  unsigned short port() const { return port_; }

 private:
  static unsigned short freePort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    unsigned short port = 0;
    // Binding to port 0 lets the kernel choose; getsockname tells which port it chose.
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port = ntohs(a.sin_port);
    if (s >= 0) close(s);
    if (port == 0) throw std::runtime_error("no free port");
    return port;
  }

  void writeConfig(const std::vector<unsigned short>& upstreams) const {
    std::ofstream conf(dir_.file("nginx.conf"));
    const std::string d = dir_.file("");
    // With "daemon off" the master stays the forked process, so pid_ can be used to signal it and
    // wait for it.
    conf << "worker_processes 2;\ndaemon off;\npid " << d << "nginx.pid;\n"
         << "error_log " << d << "error.log;\nevents { worker_connections 256; }\n"
         << "http {\n  access_log off;\n  client_body_temp_path " << d << ";\n"
         << "  proxy_temp_path " << d << ";\n  fastcgi_temp_path " << d << ";\n"
         << "  uwsgi_temp_path " << d << ";\n  scgi_temp_path " << d << ";\n"
         << "  upstream maze {\n";
    for (unsigned short p : upstreams) conf << "    server 127.0.0.1:" << p << ";\n";
    // Keep-alive to the upstream needs both HTTP/1.1 and the emptied Connection header.
    conf << "    keepalive 16;\n  }\n  server {\n    listen 127.0.0.1:" << port_ << ";\n"
         << "    location / {\n      proxy_pass http://maze;\n      proxy_http_version 1.1;\n"
         << "      proxy_set_header Connection \"\";\n"
         << "      proxy_set_header X-Real-IP $remote_addr;\n"
         << "      proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;\n    }\n  }\n}\n";
  }

  // Bounded: about ten seconds.
  bool waitUntilServing() {
    for (int i = 0; i < 200; ++i) {
      int status = 0;
      // Checked before connecting: if another process holds the port, a connection would succeed
      // against that process instead of nginx.
      if (waitpid(pid_, &status, WNOHANG) == pid_) {  // exited: the port was taken?
        pid_ = -1;
        return false;
      }
      int s = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(port_);
      bool up = s >= 0 && connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      if (s >= 0) close(s);
      if (up) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);  // the master stops its workers before it exits
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  // Members are destroyed after the destructor's body, so nginx has ended before its directory is
  // removed.
  TempDir dir_;
  pid_t pid_ = -1;
  unsigned short port_ = 0;
};

}  // namespace maze::testing
