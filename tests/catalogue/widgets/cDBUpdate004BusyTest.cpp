// The folder statistics update against the rest of the program's windows while it runs.
#include "catalogue/startup/cDBUpdate004.h"
#include "tests/support/FolderStatisticsFixture.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using updatetest::FolderStatisticsTest;

// The run pumps once per row: a command started meanwhile (here a button of the main window)
// must not run until it ends.
TEST_F(FolderStatisticsTest, ClickElsewhereDuringTheRunDoesNothing) {
  buildTree();
  QPushButton other(QStringLiteral("Katalog schließen"));
  int clicks = 0;
  QObject::connect(&other, &QPushButton::clicked, [&] { ++clicks; });
  other.show();
  QTimer::singleShot(0, [&] { QTest::mouseClick(&other, Qt::LeftButton); });
  cDBUpdate004().DoUpdate004();
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(stats(1).totalFiles, 6);
  QTest::mouseClick(&other, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
}

}  // namespace
