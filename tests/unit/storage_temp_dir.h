/*
 * Builds a scratch directory whose name joins the process id and a running counter, keeping
 * parallel test processes and several live objects apart.
 */
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>

// A fresh directory under the system temporary directory, removed with everything in it.
class StorageTempDir {
 public:
  StorageTempDir() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("maze-storage-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // An earlier process with the same id may have died and left files here.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  StorageTempDir(const StorageTempDir&) = delete;
  StorageTempDir& operator=(const StorageTempDir&) = delete;
  ~StorageTempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};
