// The atomic replacement every saved file goes through.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "storage/atomic_file.h"
#include "storage_temp_dir.h"

namespace {

std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the test from another directory and goes back after it.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::filesystem::path& p)
      : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(p);
  }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;
  ~WorkingDirectory() {
    std::error_code ec;
    std::filesystem::current_path(before_, ec);
  }

 private:
  std::filesystem::path before_;
};

}  // namespace

// A bare name given for the file once put a test's save into the working directory (the project
// root, where the tests were run from); the file is always the one in the directory given.
TEST(AtomicFile, TheFileIsReplacedInItsDirectoryWhateverTheWorkingDirectory) {
  StorageTempDir dir, elsewhere;
  WorkingDirectory cwd(elsewhere.path());
  for (const std::filesystem::path& named :
       {std::filesystem::path("saved.txt"), dir.path() / "saved.txt"}) {
    SCOPED_TRACE(named.string());
    ASSERT_TRUE(storage::replaceFileAtomically(dir.path(), named, "content " + named.string()).ok);
    EXPECT_EQ(readAll(dir.path() / "saved.txt"), "content " + named.string());
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path())) << "nothing in the working directory";
  }
}
