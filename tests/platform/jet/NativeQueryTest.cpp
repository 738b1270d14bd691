#include "platform/jet/Engine.h"
#include "platform/jet/JetError.h"
#include "platform/jet/NativeQuery.h"
#include "tests/platform/jet/EngineFixture.h"
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

// Queries in SQLite's own dialect: bound values, counts and the engine's errors.

namespace {

using namespace jettest;

TEST_F(EngineTest, NativeQueriesBindValuesAndReportErrorsAsTheEngines) {
  auto db = ws->OpenDatabase(path, false);
  db->Execute(
      QStringLiteral("INSERT INTO tblVOLUMES (VID, VolumeName, EditDate) VALUES (1, 'Zebra', 1), "
                     "(2, 'äpfel', 2), (3, 'Apfel', 3)"));
  // The collation and the Like matcher, named in SQLite's own dialect, with bound values.
  auto q = db->OpenNativeQuery(QStringLiteral("SELECT VID, VolumeName, NULL FROM tblVOLUMES WHERE VolumeName LIKE ?1 "
                                              "OR VolumeName = ?2 COLLATE JETTEXT ORDER BY VolumeName COLLATE JETTEXT"),
                               {rt::Variant(QStringLiteral("*PF*")), rt::Variant(QStringLiteral("ZEBRA"))});
  QStringList names;
  while (q->Next()) {
    names << q->Text(1) + QLatin1Char('/') + QString::number(q->Long(0));
    EXPECT_TRUE(q->IsNull(2));
    EXPECT_EQ(q->Utf8(1), q->Text(1).toStdString());
  }
  EXPECT_EQ(names.join(QLatin1Char(' ')), QStringLiteral("Apfel/3 äpfel/2 Zebra/1"));
  // A quote in a value is only a value.
  auto none = db->OpenNativeQuery(QStringLiteral("SELECT count(*) FROM tblVOLUMES WHERE VolumeName = ?1"),
                                  {rt::Variant(QStringLiteral("x' OR '1'='1"))});
  ASSERT_TRUE(none->Next());
  EXPECT_EQ(none->Long(0), 0);
  // Statements that change rows report their count.
  EXPECT_EQ(
      db->OpenNativeQuery(QStringLiteral("UPDATE tblVOLUMES SET EditDate = 5 WHERE VID > ?1"), {rt::Variant(1)})->Run(),
      2);
  // Errors carry the engine's numbers; a pattern error the matcher's text.
  EXPECT_EQ(errorOf([&] { db->OpenNativeQuery(QStringLiteral("SELECT nix FROM tblVOLUMES")); }),
            jet::err::kUnknownColumn);
  EXPECT_EQ(errorOf([&] { db->OpenNativeQuery(QStringLiteral("SELECT 1 WHERE ?1"), {}); }), jet::err::kSyntax);
  const rt::RaisedError bad = testenv::raised([&] {
    db->OpenNativeQuery(QStringLiteral("SELECT 1 FROM tblVOLUMES WHERE VolumeName LIKE ?1"),
                        {rt::Variant(QStringLiteral("[a"))})
        ->Next();
  });
  EXPECT_TRUE(bad.description.contains(QStringLiteral("Ungültige Musterzeichenfolge")))
      << bad.description.toStdString();
  // A query outliving its database says so instead of touching a closed connection.
  auto open = db->OpenNativeQuery(QStringLiteral("SELECT VID FROM tblVOLUMES"));
  db->Close();
  EXPECT_EQ(errorOf([&] { open->Next(); }), jet::err::kObjectInvalid);
}

TEST_F(EngineTest, AReadConnectionReadsWhatItsDatabaseReadsOrIsNone) {
  auto db = ws->OpenDatabase(path, false);
  db->Execute(QStringLiteral("INSERT INTO tblVOLUMES (VID, VolumeName, EditDate) VALUES (1, 'Äpfel', 1)"));
  const auto count = [](jet::Database& d) {
    auto q = d.OpenNativeQuery(QStringLiteral("SELECT count(*) FROM tblVOLUMES WHERE VolumeName LIKE ?1"),
                               {rt::Variant(QStringLiteral("*äpf*"))});
    return q->Next() ? q->Long(0) : -1;
  };
  {
    // Read-only, with the engine's matcher, on a thread of its own.
    std::shared_ptr<jet::Database> reader = db->OpenReadConnection();
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->IsReadOnly());
    int64_t found = -1;
    std::thread([&] { found = count(*reader); }).join();
    EXPECT_EQ(found, 1);
    EXPECT_NE(errorOf([&] { reader->Execute(QStringLiteral("DELETE FROM tblVOLUMES")); }), 0);
  }
  // Opened through a symbolic link: the reader reads the file the link names.
  {
    const QString link = dir + QStringLiteral("/link.db");
    ASSERT_TRUE(QFile::link(path, link));
    auto linked = ws->OpenDatabase(link, false);
    std::shared_ptr<jet::Database> reader = linked->OpenReadConnection();
    ASSERT_TRUE(reader);
    EXPECT_EQ(count(*reader), 1);
    linked->Close();
  }
  // While the database writes, another connection would not see what it has written.
  ws->BeginTrans();
  db->Execute(QStringLiteral("INSERT INTO tblVOLUMES (VID, VolumeName, EditDate) VALUES (2, 'äpfel', 2)"));
  EXPECT_FALSE(db->OpenReadConnection());
  ws->Rollback();
  // The path names another file now: a reader would read that one.
  ASSERT_TRUE(QFile::rename(path, path + QStringLiteral(".alt")));
  makeCatalogue(dir);
  EXPECT_FALSE(db->OpenReadConnection());
  EXPECT_EQ(count(*db), 1);
}

// The descriptors this process holds open on the file.
int openCount(const QString& file) {
  const QByteArray target = QFileInfo(file).canonicalFilePath().toUtf8();
  int n = 0;
  for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
    if (QFile::symLinkTarget(fd.absoluteFilePath()).toUtf8() == target) ++n;
  return n;
}

TEST_F(EngineTest, ReadConnectionsAreKeptUntilTheDatabaseClosesAndHandedToOneThreadAtATime) {
  auto db = ws->OpenDatabase(path, false);
  db->Execute(QStringLiteral("INSERT INTO tblVOLUMES (VID, VolumeName, EditDate) VALUES (1, 'Äpfel', 1)"));
  const int own = openCount(path);
  std::vector<std::shared_ptr<jet::Database>> first = db->ReadConnections(3);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(openCount(path), own + 3);
  // Each read on a thread of its own, none of them the caller's.
  std::atomic<int64_t> found = 0;
  {
    std::vector<std::thread> threads;
    for (const auto& reader : first)
      threads.emplace_back([&found, reader] {
        auto q =
            reader->OpenNativeQuery(QStringLiteral("SELECT count(*) FROM tblVOLUMES WHERE VolumeName LIKE '*pf*'"));
        found += q->Next() ? q->Long(0) : 0;
      });
    for (std::thread& t : threads) t.join();
  }
  EXPECT_EQ(found, 3);
  // While they are held, others are opened; let go, the same come back and none is opened.
  std::vector<std::shared_ptr<jet::Database>> beside = db->ReadConnections(2);
  ASSERT_EQ(beside.size(), 2u);
  for (const auto& b : beside) EXPECT_EQ(std::count(first.begin(), first.end(), b), 0);
  EXPECT_EQ(openCount(path), own + 5);
  const std::set<jet::Database*> held = {first[0].get(), first[1].get(), first[2].get()};
  first.clear();
  beside.clear();
  std::vector<std::shared_ptr<jet::Database>> again = db->ReadConnections(3);
  ASSERT_EQ(again.size(), 3u);
  EXPECT_EQ(openCount(path), own + 5);
  std::set<jet::Database*> kept;
  for (const auto& a : again) kept.insert(a.get());
  EXPECT_EQ(kept.size(), 3u);
  again.clear();
  // None while the database writes: another connection would not see what it has written.
  ws->BeginTrans();
  db->Execute(QStringLiteral("INSERT INTO tblVOLUMES (VID, VolumeName, EditDate) VALUES (2, 'äpfel', 2)"));
  EXPECT_TRUE(db->ReadConnections(4).empty());
  ws->Rollback();
  // Closed, the database lets them go; one still held stays open until it is let go.
  std::vector<std::shared_ptr<jet::Database>> last = db->ReadConnections(1);
  ASSERT_EQ(last.size(), 1u);
  db->Close();
  EXPECT_EQ(openCount(path), 1);
  {
    auto q = last[0]->OpenNativeQuery(QStringLiteral("SELECT count(*) FROM tblVOLUMES"));
    ASSERT_TRUE(q->Next());
    EXPECT_EQ(q->Long(0), 1);
  }
  last.clear();
  EXPECT_EQ(openCount(path), 0);
}

}  // namespace
