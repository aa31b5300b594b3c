/*
 * Passes the file calls straight to the system behind an interface, with one shared instance made
 * on first use.
 */
#include "storage/file_access.h"

#include <fcntl.h>
#include <unistd.h>

namespace storage {
namespace {

class SystemFileAccess final : public FileAccess {
 public:
  // No mode is passed on, so flags must not ask for creating a file.
  int open(const char* path, int flags) override { return ::open(path, flags); }
  ssize_t read(int fd, void* buffer, std::size_t size) override { return ::read(fd, buffer, size); }
  int close(int fd) override { return ::close(fd); }
};

}  // namespace

FileAccess& systemFileAccess() {
  static SystemFileAccess files;
  return files;
}

}  // namespace storage
