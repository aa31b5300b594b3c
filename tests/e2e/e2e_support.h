// What the end-to-end tests set up around the game: a real maze-server on loopback over a
// database in a scratch folder, and devices that each have their own home and HTTP client.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "shell/qt/qt_platform.h"
#include "support/server_process.h"
#include "support/test_app.h"

namespace e2e {

// The game's settings for a service at `baseURL`.
inline app::DeploymentSettings settingsFor(const std::string& baseURL) {
  app::DeploymentSettings s;
  s.productionBaseURL = baseURL;
  return s;
}

// A scratch folder of this test process and, once started, a maze-server serving the database
// in it. The folder goes once the server has stopped.
class LoopbackService {
 public:
  // `name` tells apart the folders of the programs that may run at once.
  explicit LoopbackService(const std::string& name)
      : dir_(std::filesystem::temp_directory_path() /
             ("maze-e2e-" + name + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  ~LoopbackService() {
    server_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  LoopbackService(const LoopbackService&) = delete;
  LoopbackService& operator=(const LoopbackService&) = delete;

  // The database the server serves; a test may fill it before `start`.
  std::string db() const { return (dir_ / "service.db").string(); }
  void start() { server_ = std::make_unique<maze::testing::ServerProcess>(db()); }
  // The service goes away: requests to it fail in transport from now on.
  void stop() { server_.reset(); }

  std::string baseURL() const {
    return "http://127.0.0.1:" + std::to_string(server_->port()) + "/";
  }
  app::DeploymentSettings settings() const { return settingsFor(baseURL()); }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<maze::testing::ServerProcess> server_;
};

// One device: its own home (private and shared folders) and its own HTTP client.
struct Device {
  Device(const std::string& baseURL, const char* lang) : t(lang, settingsFor(baseURL), http) {}
  shell::QtHttp http;
  testing_support::TestApp t;
};

}  // namespace e2e
