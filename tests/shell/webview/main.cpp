#include <QApplication>
#include <cstdlib>

#include <gtest/gtest.h>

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

// Like the game: a plain application, the engine loaded as a module when the first page opens.
int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
