#include "platform/jet/Engine.h"
#include "platform/jet/FileLock.h"
#include "platform/jet/JetError.h"
#include "tests/platform/jet/EngineFixture.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

// Several openers of one catalogue, in this process and in others: exclusive and shared opening,
// the file lock, and edits that meet.

namespace {

using namespace jettest;
using jet::RecordsetType;

// Writes one row from another program (a fork would share SQLite's lock bookkeeping with this
// process); exit status 45 when the file was busy.
int writeFromOtherProgram(const QString& path) {
  const QString script = QStringLiteral(
      "import sqlite3,sys\n"
      "try:\n"
      "  c=sqlite3.connect(sys.argv[1],timeout=0.5)\n"
      "  c.execute('INSERT INTO tblVOLUMES VALUES (77, \\'k\\', 1.0)'); c.commit()\n"
      "except sqlite3.OperationalError: sys.exit(45)\n");
  const int status =
      std::system((QStringLiteral("python3 -c \"") + script + QStringLiteral("\" '") + path + QStringLiteral("'"))
                      .toLocal8Bit()
                      .constData());
  return WEXITSTATUS(status);
}

TEST_F(EngineTest, ExclusiveAndSharedExcludeEachOtherInProcess) {
  auto shared1 = ws->OpenDatabase(path, false);
  auto shared2 = ws->OpenDatabase(path, false);
  EXPECT_EQ(errorOf([&] { ws->OpenDatabase(path, true); }), 3045);
  shared1->Close();
  shared2->Close();
  auto excl = ws->OpenDatabase(path, true);
  EXPECT_EQ(errorOf([&] { ws->OpenDatabase(path, false); }), 3045);
  EXPECT_EQ(errorOf([&] { ws->OpenDatabase(path, true); }), 3045);
  excl->Close();
  ws->OpenDatabase(path, false);
}

TEST_F(EngineTest, ExclusiveAndSharedExcludeEachOtherAcrossProcesses) {
  {
    auto shared = ws->OpenDatabase(path, false);
    EXPECT_EQ(openInChild(mdw, path, true), 45);
    EXPECT_EQ(openInChild(mdw, path, false), 0);
    shared->Close();
  }
  {
    auto excl = ws->OpenDatabase(path, true);
    EXPECT_EQ(openInChild(mdw, path, false), 45);
    excl->Close();
  }
  EXPECT_EQ(openInChild(mdw, path, true), 0);
}

// A compaction elsewhere renames its copy over the file just after this opener has opened the
// old one and just before it locks it: the opener must end up locking and using the new file.
TEST_F(EngineTest, AFileReplacedBetweenOpeningAndLockingIsLockedAnew) {
  const QString fresh = makeCatalogue(dir, QStringLiteral("fresh.db"));
  {
    auto db = ws->OpenDatabase(fresh, false);
    db->Execute(QStringLiteral("INSERT INTO tblLOCATIONS VALUES (7, 'neu', NULL)"));
    db->Close();
  }
  int calls = 0;
  jet::detail::FileLock::setBeforeLock([&] {
    if (calls++ == 0) {
      EXPECT_EQ(::rename(fresh.toLocal8Bit().constData(), path.toLocal8Bit().constData()), 0);
    }
  });
  std::shared_ptr<jet::Database> db;
  EXPECT_NO_THROW(db = ws->OpenDatabase(path, false));
  jet::detail::FileLock::setBeforeLock(nullptr);
  ASSERT_TRUE(db);
  EXPECT_EQ(calls, 2);
  auto rs =
      db->OpenRecordset(QStringLiteral("SELECT LocName FROM tblLOCATIONS WHERE lID = 7"), RecordsetType::Snapshot);
  EXPECT_FALSE(rs->IsEOF());
  rs->Close();
  // The file the path names is held: neither another process nor a compaction may take it.
  EXPECT_EQ(openInChild(mdw, path, true), 45);
  EXPECT_EQ(errorOf([&] { engine.CompactDatabase(path, dir + QStringLiteral("/again.db")); }), 3356);
  db->Execute(QStringLiteral("INSERT INTO tblLOCATIONS VALUES (8, 'danach', NULL)"));
  db->Close();
  auto check = ws->OpenDatabase(path, true);
  auto both = check->OpenRecordset(QStringLiteral("SELECT lID FROM tblLOCATIONS WHERE lID = 7 OR lID = 8"),
                                   RecordsetType::Snapshot);
  both->MoveLast();
  EXPECT_EQ(both->RecordCount(), 2);
}

// The lock's own check that the path still names the file it locked: a compaction and File New
// take no other look at the path, so a file renamed over it between opening and locking must
// be locked anew, else both would work on a file nobody uses any more.
TEST_F(EngineTest, TheFileLockLocksTheFileThePathNamesAfterLocking) {
  const QString fresh = makeCatalogue(dir, QStringLiteral("fresh.db"));
  const QByteArray native = QFile::encodeName(path);
  struct stat before {};
  ASSERT_EQ(::stat(native.constData(), &before), 0);
  int calls = 0;
  jet::detail::FileLock::setBeforeLock([&] {
    if (calls++ == 0) {
      EXPECT_EQ(::rename(QFile::encodeName(fresh).constData(), native.constData()), 0);
    }
  });
  std::unique_ptr<jet::detail::FileLock> lock;
  EXPECT_NO_THROW(lock = jet::detail::FileLock::acquire(native, path, jet::detail::FileLock::Mode::Exclusive, false,
                                                        jet::err::kFileInUse, QStringLiteral("test")));
  jet::detail::FileLock::setBeforeLock(nullptr);
  ASSERT_TRUE(lock);
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(lock->namedBy(native));
  // The new file is the one held: another process cannot open it.
  EXPECT_EQ(openInChild(mdw, path, false), 45);
  lock.reset();
  EXPECT_EQ(openInChild(mdw, path, false), 0);

  // A path replaced on every attempt is someone else's business: refused, not locked stale.
  calls = 0;
  const QString spare = dir + QStringLiteral("/spare.db");
  jet::detail::FileLock::setBeforeLock([&] {
    ++calls;
    QFile::remove(spare);
    QFile::copy(path, spare);
    ::rename(QFile::encodeName(spare).constData(), native.constData());
  });
  EXPECT_EQ(errorOf([&] {
              jet::detail::FileLock::acquire(native, path, jet::detail::FileLock::Mode::Exclusive, false,
                                             jet::err::kFileInUse, QStringLiteral("test"));
            }),
            jet::err::kFileInUse);
  jet::detail::FileLock::setBeforeLock(nullptr);
  EXPECT_GT(calls, 1);
}

// Opening a file a second time in the process must not release the locks SQLite holds on it
// for the first opener: closing any descriptor of a file drops all of the process's locks on it.
TEST_F(EngineTest, ASecondOpenKeepsTheFirstOpenersLocks) {
  if (std::system("python3 -c 'import sqlite3' 2>/dev/null") != 0) GTEST_SKIP() << "python3 with sqlite3 needed";
  auto first = ws->OpenDatabase(path, false);
  ws->BeginTrans();
  first->Execute(QStringLiteral("INSERT INTO tblLOCATIONS VALUES (1, 'Eltern', NULL)"));
  auto other = engine.CreateWorkspace(QStringLiteral("w2"), QStringLiteral("Admin"), QStringLiteral("Geheim"));
  auto second = other->OpenDatabase(path, false);
  EXPECT_EQ(writeFromOtherProgram(path), 45);
  ws->CommitTrans();
  EXPECT_EQ(first->OpenRecordset(QStringLiteral("tblLOCATIONS"), RecordsetType::Table)->RecordCount(), 1);
}

// Two openers of one catalogue: an edit over a field the other one changed since the row was
// read is refused (3197) and changes nothing; the set then holds the stored row, so that a new
// edit starts from it. A field the edit leaves alone is no conflict: it is not written.
TEST_F(EngineTest, AnEditOverAFieldAnotherOpenerChangedIsRefused) {
  auto mine = ws->OpenDatabase(path, false);
  jet::Engine otherEngine;
  otherEngine.SetSystemDB(mdw);
  auto otherWs = otherEngine.CreateWorkspace(QStringLiteral("b"), QStringLiteral("Admin"), QStringLiteral("Geheim"));
  auto other = otherWs->OpenDatabase(path, false);
  const auto stored = [&](const char* field) {
    auto rs = other->OpenRecordset(QStringLiteral("SELECT %1 FROM tblVOLUMES WHERE VID = 1").arg(field),
                                   RecordsetType::Snapshot);
    return rs->Fields(0).Value();
  };
  for (const RecordsetType type : {RecordsetType::Table, RecordsetType::Dynaset}) {
    for (const bool inTransaction : {false, true}) {
      SCOPED_TRACE(std::string(type == RecordsetType::Table ? "table" : "dynaset") +
                   (inTransaction ? ", in a transaction" : ""));
      mine->Execute(QStringLiteral("DELETE FROM tblVOLUMES"));
      mine->Execute(QStringLiteral("INSERT INTO tblVOLUMES (VID, VolumeName, EditDate) VALUES (1, 'Alt', 10)"));
      auto rs = mine->OpenRecordset(QStringLiteral("tblVOLUMES"), type);
      if (type == RecordsetType::Table) {
        rs->SetIndex(QStringLiteral("PrimaryKey"));
        rs->Seek(QStringLiteral("="), {rt::Variant(1)});
      }
      ASSERT_EQ(rs->Fields("VolumeName").Value(), rt::Variant(QStringLiteral("Alt")));
      other->Execute(QStringLiteral("UPDATE tblVOLUMES SET VolumeName = 'vom anderen' WHERE VID = 1"));
      if (inTransaction) ws->BeginTrans();
      rs->Edit();
      rs->Fields("VolumeName").SetValue(QStringLiteral("von mir"));
      EXPECT_EQ(errorOf([&] { rs->Update(); }), jet::err::kWriteConflict);
      EXPECT_EQ(rs->GetEditMode(), jet::EditMode::None);
      if (inTransaction) ws->CommitTrans();
      EXPECT_EQ(stored("VolumeName"), rt::Variant(QStringLiteral("vom anderen")));
      EXPECT_EQ(rs->Fields("VolumeName").Value(), rt::Variant(QStringLiteral("vom anderen")));
      // Edited again from the stored row, the write goes through.
      rs->Edit();
      rs->Fields("VolumeName").SetValue(QStringLiteral("von mir"));
      rs->Update();
      EXPECT_EQ(stored("VolumeName"), rt::Variant(QStringLiteral("von mir")));
      // The other one changes another field: both changes stay.
      other->Execute(QStringLiteral("UPDATE tblVOLUMES SET EditDate = 20 WHERE VID = 1"));
      rs->Edit();
      rs->Fields("VolumeName").SetValue(QStringLiteral("wieder von mir"));
      EXPECT_EQ(errorOf([&] { rs->Update(); }), 0);
      EXPECT_EQ(stored("VolumeName"), rt::Variant(QStringLiteral("wieder von mir")));
      EXPECT_EQ(stored("EditDate").toDouble(), 20.0);
      rs->Close();
    }
  }
  EXPECT_NE(jet::errorText(jet::err::kWriteConflict), jet::errorText(0));
  otherWs->Close();
}

}  // namespace
