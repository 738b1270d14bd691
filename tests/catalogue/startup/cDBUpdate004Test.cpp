/*
 * Drives DoUpdate004 on catalogues built by the FolderStatisticsTest fixture and checks four
 * things: the five statistics stored per folder, the closing message box, the progress texts in
 * panel one and the mouse pointer. Each test builds rows with buildTree or with addVolume, addPath
 * and addFile, runs one fresh cDBUpdate004, then reads the results back through stats() and the
 * recorded boxes and panel texts. The cases cover keys that do not follow the tree, parent cycles,
 * a catalogue closed during the run and a folder whose volume has no row.
 */
#include "catalogue/startup/cDBUpdate004.h"
#include "platform/ui/MousePointer.h"
#include "tests/support/FolderStatisticsFixture.h"

#include <QTimer>

#include <sqlite3.h>

namespace {

using updatetest::FolderStatisticsTest;
using updatetest::Stats;

TEST_F(FolderStatisticsTest, OwnAndTotalValuesOfEveryFolder) {
  buildTree();
  cDBUpdate004().DoUpdate004();
  EXPECT_EQ(stats(1), (Stats{3, 130, 3, 6, 138}));
  EXPECT_EQ(stats(2), (Stats{1, 5, 1, 3, 8}));
  EXPECT_EQ(stats(3), (Stats{0, 0, 0, 0, 0}));
  EXPECT_EQ(stats(4), (Stats{2, 3, 0, 2, 3}));
  EXPECT_EQ(stats(10), (Stats{0, 0, 0, 0, 0}));
  ASSERT_EQ(boxes->shown.size(), 1u);
  EXPECT_EQ(boxes->shown[0].text, "Fertig.");
  EXPECT_EQ(boxes->shown[0].style, ui::kInformation);
}

TEST_F(FolderStatisticsTest, ProgressInPanelOneWithTheHourglass) {
  buildTree();
  cDBUpdate004().DoUpdate004();
  // The panel is cleared before the run, shows a percentage in steps of 20 while the work goes on,
  // and is cleared twice at the end; the pointer must be back to default afterwards.
  EXPECT_EQ(recorder->panelTexts, QStringList({"", "Update läuft (0%)", "Update läuft (20%)", "Update läuft (40%)",
                                               "Update läuft (60%)", "Update läuft (80%)", "", ""}));
  EXPECT_EQ(ui::mousePointer(), ui::kPointerDefault);
}

TEST_F(FolderStatisticsTest, EmptyCatalogueIsDone) {
  cDBUpdate004().DoUpdate004();
  ASSERT_EQ(boxes->shown.size(), 1u);
  EXPECT_EQ(boxes->shown[0].text, "Fertig.");
}

TEST_F(FolderStatisticsTest, WithoutMainWindowStillRuns) {
  buildTree();
  // The update must not depend on gfrmMain; the totals are still written without it.
  gfrmMain.reset();
  cDBUpdate004().DoUpdate004();
  EXPECT_EQ(stats(1).totalFiles, 6);
}

TEST_F(FolderStatisticsTest, ChildWithALowerKeyThanItsParentIsCounted) {
  // Keys need not follow the tree: an imported or re-parented folder may sort before its parent.
  addVolume(1, "Daten", "/mnt/daten/");
  addPath(5, 1, rt::Null, rt::Null);
  addPath(3, 1, "A", 5);
  addPath(2, 1, "B", 3);
  addFile(1, 5, "r", 100);
  addFile(2, 3, "a", 10);
  addFile(3, 2, "b", 1);
  cDBUpdate004().DoUpdate004();
  // The five values follow the column order of the INSERT below: own files, own size, folders
  // below, files in total, size in total. A holds a 10-byte file and has B below it with one byte,
  // so A reads 1, 10, 1, 2, 11.
  EXPECT_EQ(stats(2), (Stats{1, 1, 0, 1, 1}));
  EXPECT_EQ(stats(3), (Stats{1, 10, 1, 2, 11}));
  EXPECT_EQ(stats(5), (Stats{1, 100, 2, 3, 111}));
}

TEST_F(FolderStatisticsTest, CatalogueClosedWhileMessagesArePumpedEndsInTheErrorBox) {
  buildTree();
  // A zero-delay timer fires only once the update lets the event loop run, so the catalogue is
  // closed in the middle of the run. The update must report the closed object in a critical box
  // and still clear the panel and reset the pointer.
  QTimer::singleShot(0, [] { gDB->setDBPath(QString()); });
  cDBUpdate004().DoUpdate004();
  ASSERT_EQ(boxes->shown.size(), 1u);
  EXPECT_EQ(boxes->shown[0].style, ui::kCritical);
  EXPECT_EQ(boxes->shown[0].text, "Das Objekt ist nicht mehr gültig (geschlossen).");
  EXPECT_EQ(recorder->panelTexts.back(), "");
  EXPECT_EQ(ui::mousePointer(), ui::kPointerDefault);
}

TEST_F(FolderStatisticsTest, ParentCycleEndsAndCountsEachFolderOnce) {
  addVolume(1, "Kaputt", "/mnt/k/");
  addPath(20, 1, "X", 21);
  addPath(21, 1, "Y", 20);
  addFile(1, 20, "x", 1);
  addFile(2, 21, "y", 2);
  cDBUpdate004().DoUpdate004();
  EXPECT_EQ(boxes->shown.back().text, "Fertig.");
  EXPECT_EQ(stats(20).totalDirs, 1);
  EXPECT_EQ(stats(21).totalDirs, 1);
  // X and Y are each other's parent. Each one counts the other once as a folder below it, so each
  // reads two files and 1 + 2 = 3 bytes in total.
  EXPECT_EQ(stats(20), (Stats{1, 1, 1, 2, 3}));
  EXPECT_EQ(stats(21), (Stats{1, 2, 1, 2, 3}));
}

TEST_F(FolderStatisticsTest, FolderWithoutVolumeStopsWithErrorAndKeepsEarlierRows) {
  buildTree();
  // The program's connection is closed so that a second raw connection can point folder 3 at
  // volume 77, which has no row, with foreign keys off. If folder 3 already exists, only its
  // VolumeID changes. DBOpen then opens the altered file again.
  gDB->setDBPath(QString());
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw,
                         "PRAGMA foreign_keys=OFF; INSERT INTO tblPATHS (PID, VolumeID, Path, Parent, Files, Size, "
                         "TotalDirs, TotalFiles, TotalSize) VALUES (3, 77, 'B', 1, 99, 99, 99, 99, 99) "
                         "ON CONFLICT(PID) DO UPDATE SET VolumeID = 77;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
  ASSERT_TRUE(DBOpen(path, 0));
  // Drops any boxes shown while reopening, so that only the update's own box is counted.
  boxes->shown.clear();
  cDBUpdate004().DoUpdate004();
  ASSERT_EQ(boxes->shown.size(), 1u);
  EXPECT_EQ(boxes->shown[0].style, ui::kCritical);
  EXPECT_NE(boxes->shown[0].text, "Fertig.");
  EXPECT_EQ(stats(1).totalFiles, 6);   // before the broken row: written
  EXPECT_EQ(stats(4).totalFiles, 99);  // after it: untouched
  EXPECT_EQ(recorder->panelTexts.back(), "");
  EXPECT_EQ(ui::mousePointer(), ui::kPointerDefault);
}

}  // namespace
