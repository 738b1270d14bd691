#pragma once

// A catalogue with another volume's rows, the reader on it and what its owner and boxes saw,
// for the reader's tests.

#include "catalogue/reader/pReader.h"
#include "tests/support/OddTrees.h"
#include "tests/support/ReaderTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>

#include <gtest/gtest.h>

#include <filesystem>

namespace readertest {

constexpr int32_t kVid = 7;

class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testenv::freshTempDir();
    cat.create(dir);
    // Another volume's rows first, so the new keys do not start at 1.
    cat.addVolume(1, QStringLiteral("/anderswo/"));
    cat.db->Execute(
        QStringLiteral("INSERT INTO tblPATHS (PID, VolumeID, Files, Size, TotalDirs, TotalFiles, TotalSize) "
                       "VALUES (40, 1, 1, 5, 0, 1, 5)"));
    cat.db->Execute(
        QStringLiteral("INSERT INTO tblFILES (FID, PathID, Filename, DateTime, Filesize) "
                       "VALUES (90, 40, 'alt.txt', 40000, 5)"));
  }

  std::unique_ptr<pReader> reader(pReaderSettings s = {}, std::unique_ptr<dirsrc::DirSource> walk = nullptr,
                                  std::unique_ptr<dirsrc::DirSource> list = nullptr) {
    s.wait = [this](int32_t ms) { waits.push_back(ms); };
    // Every folder's status texts, however fast the read goes, unless a test asks otherwise.
    s.StatusInterval = 0;
    return std::make_unique<pReader>(cat.ws, cat.db, s, &owner, std::move(walk), std::move(list));
  }

  int64_t rowsOfVolume() const {
    return cat.count(QStringLiteral("SELECT Count(*) FROM tblPATHS WHERE VolumeID = 7")) +
           cat.count(QStringLiteral("SELECT Count(*) FROM tblFILES INNER JOIN tblPATHS ON tblFILES.PathID = "
                                    "tblPATHS.PID WHERE tblPATHS.VolumeID = 7"));
  }
  void expectOtherVolumeKept() const {
    EXPECT_EQ(cat.count(QStringLiteral("SELECT Count(*) FROM tblPATHS WHERE VolumeID = 1")), 1);
    EXPECT_EQ(cat.count(QStringLiteral("SELECT Count(*) FROM tblFILES WHERE PathID = 40")), 1);
  }

  void TearDown() override {
    // QDir cannot remove names that are not valid UTF-8.
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(dir.toStdString()) / "Medium", ec);
  }

  QString dir;
  Catalogue cat;
  RecordingOwner owner;
  BoxRecorder rec;
  std::vector<int32_t> waits;
};

// Cancels at the n-th status text that begins with prefix.
inline void cancelAt(RecordingOwner& owner, pReader& r, const QString& prefix, int n) {
  auto seen = std::make_shared<int>(0);
  owner.onStatus = [&r, prefix, n, seen](const QString& text) {
    if (text.startsWith(prefix) && ++*seen == n) r.Cancel();
  };
}

}  // namespace readertest
