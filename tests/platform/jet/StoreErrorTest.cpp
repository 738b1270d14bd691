#include "platform/jet/Engine.h"
#include "platform/jet/JetError.h"
#include "platform/jet/NativeQuery.h"
#include "platform/runtime/SystemError.h"
#include "tests/platform/jet/EngineFixture.h"
#include "tests/support/FailingVfs.h"
#include "tests/support/StatFailure.h"
#include "tests/support/TestHelpers.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringList>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <vector>

// What the store refuses or fails at: missing, foreign and damaged files, shares that went away,
// I/O failures; said in German with the numbers callers test for.

namespace {

using namespace jettest;
using jet::RecordsetType;
// Ends a stat failure set by a test when the test ends, passed or not.
using testenv::StatFailure;

// Texts of SQLite itself that must never reach a user.
bool carriesSqliteText(const QString& text) {
  QStringList english;
  for (int rc = 0; rc <= 28; ++rc) english << QString::fromUtf8(sqlite3_errstr(rc));
  english << QString::fromUtf8(sqlite3_errstr(SQLITE_ROW)) << QString::fromUtf8(sqlite3_errstr(SQLITE_DONE));
  english << QStringLiteral("malformed") << QStringLiteral("constraint failed") << QStringLiteral("syntax error")
          << QStringLiteral("no such") << QStringLiteral("near \"") << QStringLiteral("too many")
          << QStringLiteral("Expression tree") << QStringLiteral("stack overflow");
  for (const QString& e : english)
    if (!e.isEmpty() && text.contains(e, Qt::CaseInsensitive)) return true;
  return false;
}

TEST_F(EngineTest, MissingAndForeignFilesAreRefused) {
  const QString missing = dir + QStringLiteral("/fehlt.db");
  EXPECT_EQ(errorOf([&] { ws->OpenDatabase(missing, false); }), 3024);
  EXPECT_FALSE(QFile::exists(missing));
  struct Foreign {
    const char* name;
    QByteArray bytes;
  };
  QByteArray random(8192, '\0');
  for (auto& c : random) c = static_cast<char>(QRandomGenerator::global()->generate());
  QByteArray damaged = QByteArray("SQLite format 3\0", 16) + random;
  for (const Foreign& f : {Foreign{"random.db", random}, Foreign{"text.db", "Hallo Welt\n"}, Foreign{"empty.db", {}},
                           Foreign{"damaged.db", damaged}}) {
    SCOPED_TRACE(f.name);
    QFile file(dir + QLatin1Char('/') + QLatin1String(f.name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(f.bytes);
    file.close();
    const int e = errorOf([&] { ws->OpenDatabase(file.fileName(), false); });
    EXPECT_TRUE(e == 3343 || e == 3049) << e;
    EXPECT_EQ(file.size(), f.bytes.size());
  }
}

// A count over a damaged table is an error, not a number of rows.
TEST_F(EngineTest, RecordCountOfADamagedTableRaises) {
  {
    auto db = ws->OpenDatabase(path, false);
    ws->BeginTrans();
    for (int i = 1; i <= 2000; ++i)
      db->Execute(QStringLiteral("INSERT INTO tblVOLUMES VALUES (?, ?, 1.0)"), 0,
                  {rt::Variant(i), rt::Variant(QString(90, 'v'))});
    ws->CommitTrans();
    db->Close();
  }
  // The last page holds the rows written last (the table has no index); garbage in its place.
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  const qint64 pageSize = 4096;
  ASSERT_GT(file.size(), 20 * pageSize);
  file.seek(file.size() - pageSize);
  file.write(QByteArray(pageSize, '\xff'));
  file.close();

  auto db = ws->OpenDatabase(path, false);
  auto rs = db->OpenRecordset(QStringLiteral("tblVOLUMES"), RecordsetType::Table);
  EXPECT_EQ(errorOf([&] { rs->RecordCount(); }), jet::err::kDamaged);
  EXPECT_EQ(errorOf([&] { rs->PercentPosition(); }), jet::err::kDamaged);
}

// Whatever the store refuses, the error keeps the number its callers test for and says what
// happened in German words of our own; what it names (a token, a column) is kept.
TEST_F(EngineTest, ErrorsOfTheStoreAreSaidInGermanWithTheirNumbers) {
  auto db = ws->OpenDatabase(path, false);
  db->Execute(QStringLiteral("INSERT INTO tblVOLUMES (VID, VolumeName, EditDate) VALUES (1, 'Eins', 1)"));
  const auto native = [&](const QString& sql) { return [&db, sql] { db->OpenNativeQuery(sql)->Next(); }; };
  const QString deep = QString(1200, QLatin1Char('(')) + QLatin1Char('1') + QString(1200, QLatin1Char(')'));
  struct Case {
    const char* name;
    std::function<void()> provoke;
    int number;
    QString named;  // what the description must name
  };
  const std::vector<Case> cases = {
      {"syntax", native(QStringLiteral("SELEKT 1")), jet::err::kSyntax, QStringLiteral("SELEKT")},
      {"unfinished text", native(QStringLiteral("SELECT 1 +")), jet::err::kSyntax, QString()},
      {"unknown column", native(QStringLiteral("SELECT nix FROM tblVOLUMES")), jet::err::kUnknownColumn,
       QStringLiteral("nix")},
      {"unknown table", native(QStringLiteral("SELECT * FROM nirgends")), jet::err::kUnknownTable,
       QStringLiteral("nirgends")},
      {"unknown function", native(QStringLiteral("SELECT gibtsnicht(1)")), jet::err::kEngineFailure,
       QStringLiteral("gibtsnicht")},
      {"nested too deep", native(QStringLiteral("SELECT ") + deep), jet::err::kEngineFailure, QString()},
      {"duplicate key",
       [&] { db->Execute(QStringLiteral("INSERT INTO tblVOLUMES (VID, VolumeName, EditDate) VALUES (1, 'x', 1)")); },
       jet::err::kDuplicateKey, QStringLiteral("tblVOLUMES.VID")},
      {"required field",
       [&] { db->Execute(QStringLiteral("INSERT INTO tblVOLUMES (VID, VolumeName, EditDate) VALUES (2, Null, 1)")); },
       jet::err::kRequiredField, QStringLiteral("tblVOLUMES.VolumeName")},
      {"related record missing",
       [&] { db->Execute(QStringLiteral("INSERT INTO tblPATHS (PID, VolumeID) VALUES (1, 99)")); },
       jet::err::kRelatedRecordRequired, QString()},
      {"a function's own failure", native(QStringLiteral("SELECT jet_chr(300)")), jet::err::kEngineFailure,
       QStringLiteral("Chr: Zeichencode außerhalb von 0 bis 255.")},
      {"full",
       [&] {
         db->OpenNativeQuery(QStringLiteral("PRAGMA max_page_count = 1"))->Next();
         db->Execute(QStringLiteral("INSERT INTO tblCATEGORIES (CID, CatName, CatDescription) VALUES (1, 'a', ?)"), 0,
                     {rt::Variant(QString(200, QLatin1Char('x')))});
         for (int i = 2; i < 100; ++i)
           db->Execute(QStringLiteral("INSERT INTO tblCATEGORIES (CID, CatName, CatDescription) VALUES (?, 'a', ?)"), 0,
                       {rt::Variant(i), rt::Variant(QString(200, QLatin1Char('x')))});
       },
       jet::err::kDiskFull, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const rt::RaisedError e = testenv::raised(c.provoke);
    EXPECT_EQ(e.number, c.number);
    EXPECT_TRUE(e.description.startsWith(jet::errorText(c.number))) << e.description.toStdString();
    EXPECT_FALSE(carriesSqliteText(e.description)) << e.description.toStdString();
    if (!c.named.isEmpty()) {
      EXPECT_TRUE(e.description.contains(c.named)) << e.description.toStdString();
    }
  }
  db->Close();

  // A damaged file: found when it is read.
  {
    auto fill = ws->OpenDatabase(path, false);
    ws->BeginTrans();
    for (int i = 10; i <= 2000; ++i)
      fill->Execute(QStringLiteral("INSERT INTO tblVOLUMES VALUES (?, ?, 1.0)"), 0,
                    {rt::Variant(i), rt::Variant(QString(90, 'v'))});
    ws->CommitTrans();
    fill->Close();
  }
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  file.seek(file.size() - 4096);
  file.write(QByteArray(4096, '\xff'));
  file.close();
  const rt::RaisedError damaged = testenv::raised([&] {
    auto again = ws->OpenDatabase(path, false);
    again->OpenRecordset(QStringLiteral("SELECT Count(*) FROM tblVOLUMES WHERE VolumeName > ''"),
                         RecordsetType::Snapshot);
  });
  EXPECT_EQ(damaged.number, jet::err::kDamaged);
  EXPECT_EQ(damaged.description, jet::errorText(jet::err::kDamaged));
}

// A catalogue on a share that went away is not "not found": opening it, compacting it and
// reading or writing it once it is open say that the share cannot be reached (3043), in German
// without the store's codes. A file that really is missing keeps 3024.
TEST_F(EngineTest, AShareThatWentAwayIsSaidSoNotAMissingFile) {
  const QByteArray native = QFile::encodeName(path);
  for (const int errnum : {ENOTCONN, EIO, ESTALE, EHOSTDOWN, ETIMEDOUT}) {
    SCOPED_TRACE(errnum);
    StatFailure gone([&](const QByteArray& p) { return p == native ? errnum : 0; });
    const rt::RaisedError open = testenv::raised([&] { ws->OpenDatabase(path, false); });
    EXPECT_EQ(open.number, jet::err::kUnreachable);
    EXPECT_TRUE(open.description.contains(QStringLiteral("nicht erreichbar"))) << open.description.toStdString();
    EXPECT_EQ(errorOf([&] { engine.CompactDatabase(path, dir + QStringLiteral("/copy.db")); }), jet::err::kUnreachable);
  }
  EXPECT_EQ(errorOf([&] { ws->OpenDatabase(dir + QStringLiteral("/fehlt.db"), false); }), jet::err::kFileNotFound);

  // Cut off while open: the store's I/O failures with the errno a dead mount gives.
  for (const int errnum : {ENOTCONN, ESTALE, EHOSTDOWN}) {
    SCOPED_TRACE(errnum);
    testenv::FailingVfs vfs;
    auto db = ws->OpenDatabase(path, false);
    vfs.cutOff(errnum);
    for (const auto& provoke : std::vector<std::function<void()>>{
             [&] { db->Execute(QStringLiteral("INSERT INTO tblLOCATIONS VALUES (7, 'weg', NULL)")); },
             [&] { db->OpenRecordset(QStringLiteral("SELECT Count(*) FROM tblVOLUMES"), RecordsetType::Snapshot); }}) {
      const rt::RaisedError e = testenv::raised(provoke);
      EXPECT_EQ(e.number, jet::err::kUnreachable);
      EXPECT_FALSE(e.description.contains(QStringLiteral("Code"))) << e.description.toStdString();
    }
    vfs.cutOff(0);
    db->Close();
  }
}

// The store's I/O failures name what happened in German, never as a bare code; a failing disk
// (EIO, or no errno at all) keeps the general number.
TEST_F(EngineTest, IoFailuresOfTheStoreNameWhatHappened) {
  const struct {
    int code;
    const char* named;
  } cases[] = {
      {SQLITE_IOERR, "Lese- oder Schreibfehler"},  {SQLITE_IOERR_READ, "Lesefehler"},
      {SQLITE_IOERR_WRITE, "Schreibfehler"},       {SQLITE_IOERR_FSYNC, "dauerhaft"},
      {SQLITE_IOERR_DELETE_NOENT, "Journaldatei"}, {SQLITE_IOERR_LOCK, "gesperrt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const rt::RaisedError e = testenv::raised([&] { jet::raiseSqlite(nullptr, c.code, QStringLiteral("Database")); });
    EXPECT_EQ(e.number, jet::err::kEngineFailure);
    EXPECT_TRUE(e.description.contains(QString::fromUtf8(c.named))) << e.description.toStdString();
    EXPECT_FALSE(e.description.contains(QStringLiteral("Code"))) << e.description.toStdString();
  }
  testenv::FailingVfs vfs;
  auto db = ws->OpenDatabase(path, false);
  vfs.cutOff(EIO);
  const rt::RaisedError e =
      testenv::raised([&] { db->Execute(QStringLiteral("INSERT INTO tblLOCATIONS VALUES (8, 'x', NULL)")); });
  EXPECT_EQ(e.number, jet::err::kEngineFailure);
  EXPECT_FALSE(e.description.contains(QStringLiteral("Code"))) << e.description.toStdString();
  vfs.cutOff(0);
  db->Close();
}

// A process that may open no more files cannot open the catalogue's journal: said as too many
// files open, not as a file that is read-only or locked.
TEST_F(EngineTest, NoDescriptorLeftForTheJournalIsSaidAsTooManyFilesOpen) {
#if defined(__SANITIZE_ADDRESS__)
  // UBSan tells readable memory from unreadable through a pipe of its own: without a free
  // descriptor it takes every object for a broken one.
  GTEST_SKIP() << "the sanitizers need descriptors of their own";
#endif
  auto db = ws->OpenDatabase(path, false);
  const int code = testenv::inChild([&] {
    // The lowest free descriptor is the next one opened: below the limit, none is left.
    int lowestFree = 0;
    while (fcntl(lowestFree, F_GETFD) != -1) ++lowestFree;
    const rlimit none{static_cast<rlim_t>(lowestFree), static_cast<rlim_t>(lowestFree)};
    if (setrlimit(RLIMIT_NOFILE, &none) != 0) return 77;
    const rt::RaisedError e =
        testenv::raised([&] { db->Execute(QStringLiteral("INSERT INTO tblLOCATIONS VALUES (9, 'voll', NULL)")); });
    std::fprintf(stderr, "%d %s\n", e.number, qPrintable(e.description));
    if (e.number != jet::err::kCannotOpen) return 10;
    if (e.description != QStringLiteral("Die Datei kann nicht geöffnet werden: Es sind zu viele Dateien geöffnet."))
      return 11;
    return 0;
  });
  if (code == 77) GTEST_SKIP() << "the descriptor limit cannot be lowered";
  EXPECT_EQ(code, 0);
  db->Close();
}

// A file system without locks (NFS without its lock service: ENOLCK) is neither read-only nor
// held by anyone, and the text says what it is; the number stays.
TEST(FileFailure, NamesTheCauseAndKeepsTheNumber) {
  const rt::RaisedError noLocks =
      testenv::raised([] { jet::raiseFileFailure(jet::err::kCannotOpen, ENOLCK, "Workspace", "/n/k.qvk"); });
  EXPECT_EQ(noLocks.number, jet::err::kCannotOpen);
  EXPECT_TRUE(noLocks.description.contains(QStringLiteral("Dateisperren"))) << noLocks.description.toStdString();
  EXPECT_FALSE(noLocks.description.contains(QStringLiteral("schreibgeschützt")));
  EXPECT_TRUE(noLocks.description.contains(QStringLiteral("/n/k.qvk")));
  EXPECT_EQ(testenv::raised([] { jet::raiseFileFailure(jet::err::kCannotOpen, ENOTCONN, "Workspace", "/n"); }).number,
            jet::err::kUnreachable);
  EXPECT_EQ(testenv::raised([] { jet::raiseFileFailure(jet::err::kCannotOpen, EACCES, "Workspace", "/n"); }).number,
            jet::err::kCannotOpen);
}

}  // namespace
