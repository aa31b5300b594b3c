#pragma once

#include <optional>
#include <set>
#include <string>

#include "storage/file_access.h"

namespace testing_support {

// The system's file reads, except that the record's open or read can be made to fail with a
// chosen errno, as a failing disk or an exhausted process would.
class FaultyFiles : public storage::FileAccess {
 public:
  enum class Op { open, read };
  struct Fault {
    Op op;
    int error;
    int skip = 0;         // calls of that kind that still succeed first
    int times = 1 << 30;  // calls that fail after those
  };

  // Faults apply to files whose name ends in `target`.
  explicit FaultyFiles(std::string target = ".rec") : target_(std::move(target)) {}

  int open(const char* path, int flags) override;
  ssize_t read(int fd, void* buffer, std::size_t size) override;
  int close(int fd) override;

  std::optional<Fault> fault;
  int faultsHit = 0;

 private:
  bool fires(Op op);
  std::string target_;
  std::set<int> targetFds_;
  int seen_ = 0;
};

}  // namespace testing_support
