#include "platform/jet/Engine.h"
#include "platform/jet/JetError.h"
#include "platform/jet/NativeQuery.h"
#include "platform/jet/ReadThreads.h"
#include "tests/platform/jet/EngineFixture.h"
#include "tests/support/TestHelpers.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>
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

// The threads of this process now.
int threadCount() {
  return static_cast<int>(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

TEST_F(EngineTest, ReadingThreadsKeepTheirConnectionsUntilTheDatabaseCloses) {
  auto db = ws->OpenDatabase(path, false);
  db->Execute(QStringLiteral("INSERT INTO tblVOLUMES (VID, VolumeName, EditDate) VALUES (1, 'Äpfel', 1)"));
  const int before = threadCount();
  jet::ReadThreads* pool = db->ReadingThreads(3);
  ASSERT_TRUE(pool);
  ASSERT_EQ(pool->size(), 3u);
  EXPECT_EQ(threadCount(), before + 3);
  std::mutex mutex;
  std::set<std::thread::id> threads[2];
  std::set<jet::Database*> connections[2];
  int64_t found = 0;
  for (int round = 0; round < 2; ++round) {
    pool->run(3, [&](size_t, jet::Database& reader) {
      auto q = reader.OpenNativeQuery(QStringLiteral("SELECT count(*) FROM tblVOLUMES WHERE VolumeName LIKE '*pf*'"));
      const int64_t n = q->Next() ? q->Long(0) : 0;
      std::lock_guard<std::mutex> lock(mutex);
      found += n;
      threads[round].insert(std::this_thread::get_id());
      connections[round].insert(&reader);
    });
    pool->wait();
  }
  EXPECT_EQ(found, 6);
  // The same threads with the same connections, none of them the caller's.
  EXPECT_EQ(threads[0].size(), 3u);
  EXPECT_EQ(threads[0], threads[1]);
  EXPECT_EQ(connections[0], connections[1]);
  EXPECT_EQ(threads[0].count(std::this_thread::get_id()), 0u);
  // Asked for fewer, the pool stays; asked for more, it grows.
  EXPECT_EQ(db->ReadingThreads(2), pool);
  EXPECT_EQ(pool->size(), 3u);
  EXPECT_EQ(db->ReadingThreads(4)->size(), 4u);
  // What a job raised comes back to the caller, and the threads read on.
  pool->run(4, [](size_t k, jet::Database& reader) {
    if (k == 2) reader.OpenNativeQuery(QStringLiteral("SELECT nix FROM tblVOLUMES"));
  });
  EXPECT_EQ(testenv::raised([&] { pool->wait(); }).number, jet::err::kUnknownColumn);
  pool->run(4, [](size_t, jet::Database& reader) { reader.OpenNativeQuery(QStringLiteral("SELECT 1"))->Next(); });
  EXPECT_EQ(testenv::raised([&] { pool->wait(); }).number, 0);
  // None while the database writes: another connection would not see what it has written.
  ws->BeginTrans();
  db->Execute(QStringLiteral("INSERT INTO tblVOLUMES (VID, VolumeName, EditDate) VALUES (2, 'äpfel', 2)"));
  EXPECT_FALSE(db->ReadingThreads(4));
  ws->Rollback();
  // Closed, the database ends its threads.
  db->Close();
  QDeadlineTimer deadline(30000);
  while (threadCount() != before && !deadline.hasExpired()) QThread::msleep(10);
  EXPECT_EQ(threadCount(), before);
}

}  // namespace
