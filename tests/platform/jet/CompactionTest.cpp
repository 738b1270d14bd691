/*
 * Two fixture tests run Engine::CompactDatabase against the catalogue that EngineTest::SetUp
 * makes. The first test shows that compaction is refused while a database on the source is still
 * open, and that the refusal leaves no target file behind. Once the database is closed, the copy
 * keeps the one inserted row. The same test then checks refusals for a target that already exists
 * and for a source that is missing. The second test leaves a crash journal behind and checks that
 * compaction rolls it back in both files.
 */
#include "platform/jet/Engine.h"
#include "platform/jet/JetError.h"
#include "tests/platform/jet/EngineFixture.h"
#include "tests/support/TestCatalogue.h"
#include "tests/support/TestHelpers.h"

#include <QFile>

#include <gtest/gtest.h>

// Compaction into a copy, and the journal a crash leaves behind.

namespace {

using namespace jettest;
using jet::RecordsetType;

TEST_F(EngineTest, CompactionMakesACopyAndIsRefusedWhileHeld) {
  {
    auto db = ws->OpenDatabase(path, false);
    db->Execute(QStringLiteral("INSERT INTO tblLOCATIONS VALUES (1, 'a', NULL)"));
    const QString target = dir + QStringLiteral("/held.db");
    // db is still open on path, so compaction is refused with 3356, and the target must not be
    // left half written.
    EXPECT_EQ(errorOf([&] { engine.CompactDatabase(path, target); }), 3356);
    EXPECT_FALSE(QFile::exists(target));
    db->Close();
  }
  const QString target = dir + QStringLiteral("/copy.db");
  engine.CompactDatabase(path, target);
  // target exists from the line above, so a second compaction into it fails with 3204 instead of
  // overwriting it.
  EXPECT_EQ(errorOf([&] { engine.CompactDatabase(path, target); }), 3204);
  auto copy = ws->OpenDatabase(target, false);
  auto rs = copy->OpenRecordset(QStringLiteral("tblLOCATIONS"), RecordsetType::Table);
  EXPECT_EQ(rs->RecordCount(), 1);
  EXPECT_EQ(errorOf([&] { engine.CompactDatabase(dir + QStringLiteral("/none.db"), dir + QStringLiteral("/x.db")); }),
            3024);
}

// A journal left by a crash: an opener without write access is told what to do, compaction
// rolls it back, and what was committed is all there is afterwards.
TEST_F(EngineTest, AJournalLeftByACrashIsRolledBackBeforeItIsRead) {
  {
    auto db = ws->OpenDatabase(path, false);
    db->Execute(QStringLiteral("INSERT INTO tblCATEGORIES (CID, CatName) VALUES (1, 'Musik')"));
    db->Close();
  }
  ASSERT_TRUE(testenv::crashMidTransaction(path));
  // The opener without write access cannot roll the journal back, so it is refused, and its text
  // must contain Schreibrecht.
  const rt::RaisedError readOnly = testenv::raised([&] { ws->OpenDatabase(path, false, true); });
  EXPECT_EQ(readOnly.number, jet::err::kCannotOpen);
  EXPECT_TRUE(readOnly.description.contains(QStringLiteral("Schreibrecht"))) << readOnly.description.toStdString();

  const QString copy = dir + QStringLiteral("/kompakt.db");
  engine.CompactDatabase(path, copy);
  EXPECT_FALSE(QFile::exists(path + QStringLiteral("-journal")));
  // Both the source, whose journal compaction rolled back, and the copy must count only the row
  // committed before the crash.
  for (const QString& file : {path, copy}) {
    SCOPED_TRACE(file.toStdString());
    auto db = ws->OpenDatabase(file, false, true);
    auto rs = db->OpenRecordset(QStringLiteral("SELECT Count(*) FROM tblCATEGORIES"), RecordsetType::Snapshot);
    EXPECT_EQ(rs->Fields(0).Value().toLong(), 1);
    db->Close();
  }
}

}  // namespace
