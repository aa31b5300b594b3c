#pragma once

#include <sys/types.h>

#include <cstddef>

namespace storage {

// The file reads of the saved record, as the POSIX calls they stand for (-1 and errno on
// failure). The system one is used in the app; a test puts in one that fails on purpose.
class FileAccess {
 public:
  virtual ~FileAccess() = default;
  virtual int open(const char* path, int flags) = 0;
  virtual ssize_t read(int fd, void* buffer, std::size_t size) = 0;
  virtual int close(int fd) = 0;
};

FileAccess& systemFileAccess();

}  // namespace storage
