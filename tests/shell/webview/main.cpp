#include <QApplication>
#include <cstdlib>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "temp_home.h"

// Qt WebEngine's own code frees some of its objects through a base of another size, which
// AddressSanitizer reports as a mismatch on every page; that check is off in this program only,
// the one that runs the engine in-process.
extern "C" const char* __asan_default_options() {
  return "new_delete_type_mismatch=0";
}

// The engine keeps its process-wide state (threads, profile internals, the device monitor) until
// the program ends, fonts it looked up included; what it still holds then is its own.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libQt6WebEngineCore.so\nleak:libudev.so\nleak:libfontconfig.so\n";
}

namespace {

// Chromium's sandbox needs user namespaces unless it runs as root (where the module turns the
// sandbox off). Where neither holds, no page process can start, in the game or here.
bool sandboxCanStart() {
  if (::geteuid() == 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) return true;
  const pid_t child = ::fork();
  if (child == 0) ::_exit(::unshare(CLONE_NEWUSER) == 0 ? 0 : 1);
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

class EngineEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!sandboxCanStart())
      GTEST_SKIP() << "this machine gives neither root nor user namespaces, so the web "
                      "engine's sandbox cannot start a page";
  }
};

}  // namespace

// Like the game: a plain application, the engine loaded as a module when the first page opens.
int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const shelltest::TemporaryHome home;
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new EngineEnvironment);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
