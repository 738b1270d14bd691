/*
 * Runs every registered Google Test inside a widget-capable QApplication, so tests can build
 * windows without a display.
 */
#include "platform/runtime/App.h"
#include "tests/support/SkipReasons.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  testenv::reportSkipReasons();
  // Set before QApplication is built, since the platform is chosen then; a platform the caller
  // already set is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  rt::App::setArguments(argc, argv);
  testenv::prepareProcess();
  return RUN_ALL_TESTS();
}
