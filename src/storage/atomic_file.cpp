/*
 * Replaces a small file through a temporary one in the same directory, so that the rename stays
 * within one file system and swaps the whole content at once. The order matters: the content is
 * written, synced and closed before the rename, so the new name does not point at data that never
 * reached the disk. Fd closes the descriptor on the early returns.
 */
#include "storage/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace storage {
namespace fs = std::filesystem;

std::string errnoText(std::string_view what, const fs::path& path) {
  return std::string(what) + " " + path.filename().string() + ": " + std::strerror(errno);
}

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

int Fd::close() {
  const int rc = ::close(fd_);
  // Cleared even when close fails: the number may already belong to another file, and the
  // destructor must not close it again.
  fd_ = -1;
  return rc;
}

bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A short write leaves the rest for the next round: 4096 of 10000 bytes written leaves 5904.
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

Status replaceFileAtomically(const fs::path& directory, const fs::path& file,
                             std::string_view content, const std::function<bool()>& beforeRename) {
  const fs::path target = directory / file.filename();
  std::string pattern = (directory / (target.filename().string() + ".tmp.XXXXXX")).string();
  // mkostemp creates the file 0600.
  Fd fd(::mkostemp(pattern.data(), O_CLOEXEC));
  // Taken after mkostemp, which puts the real name in place of the X's in pattern.
  const fs::path temp = pattern;
  if (fd.get() < 0) return Status::failure(errnoText("cannot create", temp));

  auto fail = [&](std::string_view what) {
    // The message is built before the unlink, which may change errno.
    Status s = Status::failure(errnoText(what, temp));
    ::unlink(temp.c_str());
    return s;
  };
  if (::fchmod(fd.get(), S_IRUSR | S_IWUSR) != 0) return fail("cannot set mode of");
  if (!writeAll(fd.get(), content)) return fail("cannot write");
  if (::fsync(fd.get()) != 0) return fail("cannot sync");
  if (fd.close() != 0) return fail("cannot close");
  // A stop here leaves the temporary on disk and the target untouched, as a crash at this point
  // would.
  if (beforeRename && !beforeRename())
    return Status::failure("save of " + target.filename().string() + " interrupted");
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    Status s = Status::failure(errnoText("cannot replace", target));
    ::unlink(temp.c_str());
    return s;
  }
  // Makes the rename itself durable. Best effort: some file systems refuse fsync on a
  // directory, and the new file is in place either way.
  Fd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  return Status::success();
}

}  // namespace storage
