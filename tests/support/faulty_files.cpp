/*
 * Hands file calls on to the system's access, remembering which descriptors belong to matching
 * files so that their reads, which carry no name, can fail too.
 */
#include "support/faulty_files.h"

#include <cerrno>
#include <string_view>

namespace testing_support {

bool FaultyFiles::fires(Op op) {
  if (!fault || fault->op != op) return false;
  // With skip 1 and times 2, call 0 succeeds, calls 1 and 2 fail and call 3 succeeds.
  const int n = seen_++;
  if (n < fault->skip || n >= fault->skip + fault->times) return false;
  ++faultsHit;
  errno = fault->error;
  return true;
}

int FaultyFiles::open(const char* path, int flags) {
  const bool target = std::string_view(path).ends_with(target_);
  if (target && fires(Op::open)) return -1;
  const int fd = storage::systemFileAccess().open(path, flags);
  if (target && fd >= 0) targetFds_.insert(fd);
  return fd;
}

ssize_t FaultyFiles::read(int fd, void* buffer, std::size_t size) {
  if (targetFds_.count(fd) && fires(Op::read)) return -1;
  return storage::systemFileAccess().read(fd, buffer, size);
}

int FaultyFiles::close(int fd) {
  // The system may give the number to another file next, so it is forgotten before the close.
  targetFds_.erase(fd);
  return storage::systemFileAccess().close(fd);
}

}  // namespace testing_support
