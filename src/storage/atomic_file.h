#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "storage/status.h"

namespace storage {

// "what name: reason" from errno, naming only the file (paths may hold the user's name).
std::string errnoText(std::string_view what, const std::filesystem::path& path);

// A file descriptor closed on scope exit.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();
  int get() const { return fd_; }
  // Closes now so that a delayed write error is seen.
  int close();

 private:
  int fd_;
};

// Writes all of `data`, retrying short and interrupted writes.
bool writeAll(int fd, std::string_view data);

// Replaces `file` in `directory` with `content` so that a crash leaves the old file or the new
// one, never a part. Only the last part of `file` counts: the file is always the one in
// `directory`, so a bare name never lands in the working directory. The steps: a temporary beside
// it, created owner-only (the files written this way hold the secret ID), synced, renamed over, and
// the directory synced. `beforeRename` lets a test interrupt between the write and the rename;
// returning false stops there.
Status replaceFileAtomically(const std::filesystem::path& directory,
                             const std::filesystem::path& file, std::string_view content,
                             const std::function<bool()>& beforeRename = {});

}  // namespace storage
