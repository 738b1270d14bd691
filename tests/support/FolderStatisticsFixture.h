#pragma once

// A catalogue with two volumes' folders and files for the folder statistics update, run with a
// recording main window; the test and the window test of the update share it.

#include "catalogue/startup/mdlGlobals.h"
#include "platform/jet/Recordset.h"
#include "tests/support/CommandsFixture.h"
#include "tests/support/RecordingMainWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace updatetest {

struct Stats {
  int files;
  double size;
  int totalDirs;
  int totalFiles;
  double totalSize;
  bool operator==(const Stats&) const = default;
};
inline void PrintTo(const Stats& s, std::ostream* os) {
  *os << s.files << "/" << s.size << "/" << s.totalDirs << "/" << s.totalFiles << "/" << s.totalSize;
}

class FolderStatisticsTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    auto rec = std::make_unique<RecordingMainWindow>();
    recorder = rec.get();
    gfrmMain = std::move(rec);
  }
  void TearDown() override {
    gfrmMain.reset();
    CommandsTest::TearDown();
  }

  Stats stats(int pid) {
    auto rs = gDB->DB()->OpenRecordset(
        QStringLiteral("SELECT Files, Size, TotalDirs, TotalFiles, TotalSize FROM tblPATHS WHERE PID = %1").arg(pid),
        jet::RecordsetType::Snapshot);
    Stats s{rs->Fields(0).Value().toInt(), rs->Fields(1).Value().toDouble(), rs->Fields(2).Value().toInt(),
            rs->Fields(3).Value().toInt(), rs->Fields(4).Value().toDouble()};
    EXPECT_FALSE(rs->Fields(0).Value().isNull());
    EXPECT_FALSE(rs->Fields(1).Value().isNull());
    rs->Close();
    return s;
  }

  // Volume 1: root 1 {a, b, .versteckt}, A (2) {c} with C (4) {d, e}, B (3) empty.
  // Volume 2: a root without files.
  void buildTree() {
    addVolume(1, "Daten", "/mnt/daten/");
    addVolume(2, "Leer", "/mnt/leer/");
    addPath(1, 1, rt::Null, rt::Null);
    addPath(2, 1, "A", 1);
    addPath(3, 1, "B", 1);
    addPath(4, 1, "C", 2);
    addPath(10, 2, rt::Null, rt::Null);
    addFile(1, 1, "a", 10);
    addFile(2, 1, "b", 20);
    addFile(3, 1, ".versteckt", 100);
    addFile(4, 2, "c", 5);
    addFile(5, 4, "d", 1);
    addFile(6, 4, "e", 2);
  }

  RecordingMainWindow* recorder = nullptr;
};

}  // namespace updatetest
