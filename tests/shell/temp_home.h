#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace shelltest {

// A test program writes nothing into the user's home: Qt's data location (the paths' defaults),
// the web engine's profile and certificate store and the sound server's cookie all follow HOME
// and the XDG variables, so the program points them (and TMPDIR) at a fresh directory of its own,
// removed when it ends. Made before the application object, kept until after it is gone.
class TemporaryHome {
 public:
  TemporaryHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "maze-home-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return;
    dir_ = pattern;
    ::setenv("HOME", dir_.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir_ / ".local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir_ / ".config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (dir_ / ".cache").c_str(), 1);
    // Temporary folders too: the web engine writes into a test's folder after the test removed
    // it, as the program ends.
    std::error_code ec;
    if (std::filesystem::create_directory(dir_ / "tmp", ec))
      ::setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
  }
  TemporaryHome(const TemporaryHome&) = delete;
  TemporaryHome& operator=(const TemporaryHome&) = delete;
  ~TemporaryHome() {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace shelltest
