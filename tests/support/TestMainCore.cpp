/*
 * Runs every registered Google Test inside a console Qt application, after the test process has
 * been prepared.
 */
#include "platform/runtime/App.h"
#include "tests/support/SkipReasons.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  testenv::reportSkipReasons();
  QCoreApplication app(argc, argv);
  // Gets argc and argv after Google Test has removed the flags it recognises.
  rt::App::setArguments(argc, argv);
  testenv::prepareProcess();
  return RUN_ALL_TESTS();
}
