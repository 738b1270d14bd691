/*
 * Tests of cuDAODatabase, the wrapper around one workspace and at most one open catalogue. Each
 * test builds its own wrapper on fresh template copies. setDBPath only keeps the path until Init
 * creates the workspace. After that, a new path closes, keeps or reopens the database depending on
 * whether it names the same file. The tests also fix the error number and source chain Init raises
 * on failure, and check that destroying a wrapper rolls back and releases its file.
 */
#include "CatalogueFixture.h"
#include "platform/runtime/TextCodec.h"
#include "tests/support/TestHelpers.h"

#include <QFile>

#include <unistd.h>

namespace {

class DatabaseWrapperTest : public CatalogueTest {
 protected:
  // Calls Init against the built workgroup file and expects success, which Init reports through
  // ok. In the tests below, an exclusive value of -1 goes with an exclusive open and 0 with a
  // shared one.
  void init(cuDAODatabase& w, int32_t exclusive = -1, const QString& password = kCataloguePassword) {
    bool ok = false;
    w.Init(SystemDBPath(), kCatalogueUser, password, exclusive, ok);
    EXPECT_TRUE(ok);
  }
};

TEST_F(DatabaseWrapperTest, InitWithoutPathMakesOnlyAWorkspace) {
  cuDAODatabase w;
  // The workspace name is already set before any Init.
  EXPECT_EQ(w.WSName(), QStringLiteral("Default"));
  init(w);
  EXPECT_TRUE(w.WS());
  // With no path kept, Init makes only the workspace: DB is null and DBPath stays empty.
  EXPECT_FALSE(w.DB());
  EXPECT_TRUE(w.DBPath().isEmpty());
}

TEST_F(DatabaseWrapperTest, PathIsReportedOnlyWhileOpen) {
  const QString path = copyTemplate();
  cuDAODatabase w;
  w.setDBPath(path);  // no workspace yet: only kept
  EXPECT_FALSE(w.DB());
  // DBPath reports the path only while a database is open, so a path that is only kept reads as
  // empty.
  EXPECT_TRUE(w.DBPath().isEmpty());
  init(w, 0);
  ASSERT_TRUE(w.DB());
  EXPECT_EQ(w.DBPath(), path);
  EXPECT_FALSE(w.Exclusive());
}

TEST_F(DatabaseWrapperTest, EmptyPathClosesTheDatabaseAndItsRecordsets) {
  const QString path = copyTemplate();
  cuDAODatabase w;
  w.setDBPath(path);
  init(w);
  auto db = w.DB();
  // Recordsets of all three types, so that closing the database is seen to close each kind.
  auto a = db->OpenRecordset(QStringLiteral("tblICONS"), jet::RecordsetType::Table);
  auto b = db->OpenRecordset(QStringLiteral("SELECT * FROM tblVERSION"), jet::RecordsetType::Snapshot);
  auto c = db->OpenRecordset(QStringLiteral("tblVOLUMES"), jet::RecordsetType::Dynaset);
  // An empty path closes the database and every recordset opened on it, but keeps the workspace.
  w.setDBPath(QString());
  EXPECT_FALSE(w.DB());
  EXPECT_TRUE(w.WS());
  for (const auto& rs : {a, b, c}) EXPECT_FALSE(rs->IsOpen());
  EXPECT_FALSE(db->IsOpen());
  // A closed recordset raises an error when used instead of crashing; 3420 is the number MoveFirst
  // raises here.
  EXPECT_EQ(errorOf([&] { a->MoveFirst(); }), 3420);
  // The file is free for an exclusive opener again.
  init(w);
  // The exclusive default of the second Init can only open the file because the first exclusive
  // open was released.
  w.setDBPath(path);
  EXPECT_TRUE(w.DB());
}

TEST_F(DatabaseWrapperTest, SameFileKeepsTheOpenDatabase) {
  const QString path = copyTemplate();
  cuDAODatabase w;
  w.setDBPath(path);
  init(w);
  auto db = w.DB();
  // A "/./" spelling names the same file, so the open database object is kept rather than
  // reopened.
  w.setDBPath(dir + QStringLiteral("/./kat.qvk"));
  EXPECT_EQ(w.DB(), db);
  EXPECT_TRUE(db->IsOpen());
}

// Letter case makes another file here: switching to it must open that file, not keep the old.
TEST_F(DatabaseWrapperTest, PathInOtherCaseIsAnotherFile) {
  const QString lower = copyTemplate(QStringLiteral("kat.qvk"));
  const QString upper = copyTemplate(QStringLiteral("KAT.qvk"));
  cuDAODatabase w;
  w.setDBPath(lower);
  init(w);
  auto first = w.DB();
  w.setDBPath(upper);
  ASSERT_TRUE(w.DB());
  EXPECT_NE(w.DB(), first);
  EXPECT_EQ(w.DB()->Name(), upper);
  EXPECT_FALSE(first->IsOpen());
  // SameFile compares files, not strings: a difference in case gives another file, while a detour
  // through the parent folder gives the same one.
  EXPECT_FALSE(cuDAODatabase::SameFile(lower, upper));
  EXPECT_TRUE(cuDAODatabase::SameFile(lower, dir + QStringLiteral("/../") + QFileInfo(dir).fileName() + "/kat.qvk"));
}

// A catalogue whose path is not UTF-8 is one file under its text and through a link; another
// such name is another file.
TEST_F(DatabaseWrapperTest, PathsWhoseBytesAreNotUtf8AreComparedAsFiles) {
  // The names are built from raw bytes that are not UTF-8, and rt::decodeFileName turns them into
  // the QStrings the wrapper takes.
  const QByteArray folder = QFile::encodeName(dir) + "/Kataloge_\xe4";
  testenv::makeDir(folder);
  testenv::writeText(folder + "/kat\xe4log.qvk", "x");
  testenv::writeText(folder + "/kat\xf6log.qvk", "y");
  const QString a = rt::decodeFileName(folder + "/kat\xe4log.qvk");
  const QString b = rt::decodeFileName(folder + "/kat\xf6log.qvk");
  // The link makes SameFile resolve a symbolic link to the non-UTF-8 name.
  ASSERT_EQ(::symlink((folder + "/kat\xe4log.qvk").constData(), QFile::encodeName(dir + "/link.qvk").constData()), 0);
  EXPECT_TRUE(cuDAODatabase::SameFile(a, dir + QStringLiteral("/link.qvk")));
  EXPECT_TRUE(cuDAODatabase::SameFile(a, rt::decodeFileName(folder + "/../Kataloge_\xe4/kat\xe4log.qvk")));
  // Two names differing in one undecodable byte must stay distinct.
  EXPECT_FALSE(cuDAODatabase::SameFile(a, b));
}

TEST_F(DatabaseWrapperTest, SecondPathOpensInTheSameWorkspaceAndMode) {
  const QString one = copyTemplate(QStringLiteral("eins.qvk"));
  const QString two = copyTemplate(QStringLiteral("zwei.qvk"));
  cuDAODatabase w;
  w.setDBPath(one);
  init(w, -1);
  auto ws = w.WS();
  // The second path opens in the workspace and exclusive mode given to Init, without a new Init.
  w.setDBPath(two);
  EXPECT_EQ(w.WS(), ws);
  ASSERT_TRUE(w.DB());
  EXPECT_EQ(w.DBPath(), two);
  EXPECT_TRUE(w.DB()->IsExclusive());
}

TEST_F(DatabaseWrapperTest, SecondInitReplacesTheWorkspace) {
  const QString path = copyTemplate();
  cuDAODatabase w;
  w.setDBPath(path);
  init(w, -1);
  auto ws = w.WS();
  auto db = w.DB();
  // A second Init with mode 0 makes a new workspace and closes the database of the old one. It
  // then reopens the kept path in shared mode.
  init(w, 0);
  EXPECT_NE(w.WS(), ws);
  EXPECT_FALSE(db->IsOpen());
  ASSERT_TRUE(w.DB());
  EXPECT_FALSE(w.DB()->IsExclusive());
}

TEST_F(DatabaseWrapperTest, ExclusiveMinusTwoTakesTheOption) {
  const QString path = copyTemplate();
  // gOptions is global, so it is set here and reset at the end for later tests.
  gOptions = std::make_unique<gRegOptions>();
  for (bool option : {false, true}) {
    gOptions->setExclusive(option);
    cuDAODatabase w;
    w.setDBPath(path);
    int32_t mode = -2;
    bool ok = false;
    // mode is read and written by Init: -2 takes the last argument, and Init writes back -1 for
    // true or 0 for false.
    w.Init(SystemDBPath(), kCatalogueUser, kCataloguePassword, mode, ok, gOptions->Exclusive());
    EXPECT_EQ(mode, option ? -1 : 0);
    EXPECT_EQ(w.Exclusive(), option);
    EXPECT_EQ(w.DB()->IsExclusive(), option);
  }
  gOptions.reset();
}

TEST_F(DatabaseWrapperTest, FailuresCarryTheirChain) {
  const QString path = copyTemplate();
  struct Case {
    const char* name;
    QString systemDb;
    QString password;
    QString path;
    int number;
    QString source;
  };
  // Each case fails at a different link. The source lists the raising part first, then " |
  // cuDAODatabase: Init". In the first case the wrapper raises the error itself and adds its name
  // again when passing it on.
  const std::vector<Case> cases = {
      {"other workgroup file", dir + QStringLiteral("/anders.mdw"), kCataloguePassword, path, -2147221503,
       QStringLiteral("cuDAODatabase: Init | cuDAODatabase: Init")},
      {"wrong password", SystemDBPath(), QStringLiteral("falsch"), path, 3029,
       QStringLiteral("DAO.DBEngine | cuDAODatabase: Init")},
      {"missing file", SystemDBPath(), kCataloguePassword, dir + QStringLiteral("/fehlt.qvk"), 3024,
       QStringLiteral("DAO.Workspace | cuDAODatabase: Init")},
  };
  // The engine takes the workgroup file once; every later one is refused.
  otherWorkspace()->Close();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cuDAODatabase w;
    w.setDBPath(c.path);
    int32_t mode = -1;
    // ok starts true, so EXPECT_FALSE below proves a failing Init clears it.
    bool ok = true;
    try {
      w.Init(c.systemDb, kCatalogueUser, c.password, mode, ok);
      ADD_FAILURE() << "no error";
    } catch (const rt::RaisedError& e) {
      EXPECT_EQ(e.number, c.number);
      EXPECT_EQ(e.source, c.source);
      if (c.number == -2147221503) {
        // Only the workgroup case carries the wrapper's own description, naming the current and
        // the requested file.
        EXPECT_EQ(e.description, QStringLiteral("Systemdatenbank konnte nicht geändert werden (Ist: '") +
                                     SystemDBPath() + QStringLiteral("', Soll: '") + c.systemDb +
                                     QStringLiteral("')."));
      }
    }
    EXPECT_FALSE(ok);
    EXPECT_FALSE(w.DB());
  }
}

// The first wrapper is destroyed at the block's end with its transaction still open. The second
// exclusive open works only if the file was freed, and the empty table shows the insert was rolled
// back.
TEST_F(DatabaseWrapperTest, ReleaseRollsBackAndFreesTheFile) {
  const QString path = copyTemplate();
  {
    cuDAODatabase w;
    w.setDBPath(path);
    init(w, -1);
    w.WS()->BeginTrans();
    w.DB()->Execute(QStringLiteral("INSERT INTO tblLOCATIONS (lID, LocName) VALUES (1, 'Keller')"));
  }
  cuDAODatabase w;
  w.setDBPath(path);
  init(w, -1);
  auto rs = w.DB()->OpenRecordset(QStringLiteral("tblLOCATIONS"), jet::RecordsetType::Table);
  EXPECT_EQ(rs->RecordCount(), 0);
}

}  // namespace
