#include <QApplication>
#include <cstdlib>

#include <gtest/gtest.h>

#include "temp_home.h"

// The shell tests need a real QApplication; offscreen, so no display is required.
int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const shelltest::TemporaryHome home;
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
