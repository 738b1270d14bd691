/*
 * Tests of the key helpers. TableInfo maps a kind number to its table and key column. SystemDBPath
 * and TemplatePath locate the workgroup file and template beside the program. NewKey returns the
 * next key for a kind in the catalogue open in gDB, and its tests open a fresh template copy
 * exclusively through DBOpen in SetUp.
 */
#include "CatalogueFixture.h"
#include "platform/runtime/App.h"

namespace {

TEST(TableInfo, NamesEveryKind) {
  struct Row {
    int32_t kind;
    const char* table;
    const char* key;
  };
  // Kinds 0 to 5 name a table and key, while 6 and -1 clear both outputs.
  const Row rows[] = {{0, "tblCATEGORIES", "CID"},
                      {1, "tblPATHS", "PID"},
                      {2, "tblVOLUMES", "VID"},
                      {3, "tblFILES", "FID"},
                      {4, "tblLOCATIONS", "LID"},
                      {5, "tblICONS", "IID"},
                      {6, "", ""},
                      {-1, "", ""}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kind);
    // Both outputs start non-empty so that clearing them can be seen.
    QString t = "alt", k = "alt";
    TableInfo(r.kind, t, k, false);
    EXPECT_EQ(t, QString::fromLatin1(r.table));
    EXPECT_EQ(k, QString::fromLatin1(r.key));
    TableInfo(r.kind, t, k, true);
    // The bracketed form wraps each name in square brackets, and an empty name stays empty without
    // brackets.
    EXPECT_EQ(t, *r.table ? QStringLiteral("[%1]").arg(QLatin1String(r.table)) : QString());
    EXPECT_EQ(k, *r.key ? QStringLiteral("[%1]").arg(QLatin1String(r.key)) : QString());
  }
}

TEST(FilesBesideTheProgram, WorkgroupAndTemplate) {
  EXPECT_EQ(SystemDBPath(), rt::App::path() + QStringLiteral("/zuvrax.mdw"));
  EXPECT_EQ(TemplatePath(), rt::App::path() + QStringLiteral("/zuvrax.db"));
  EXPECT_TRUE(QFile::exists(SystemDBPath()));
  EXPECT_TRUE(QFile::exists(TemplatePath()));
}

class NewKeyTest : public CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    // ASSERT in SetUp stops the test when the catalogue cannot be opened exclusively.
    ASSERT_TRUE(DBOpen(copyTemplate(), -1));
  }
  void exec(const QString& sql) { gDB->DB()->Execute(sql); }
};

TEST_F(NewKeyTest, LargestKeyPlusOneOrOne) {
  // Kinds 0 to 4 start empty in the template, so each gives 1. Kind 5 is left out because the
  // template holds icons.
  for (int32_t kind = 0; kind <= 4; ++kind) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(NewKey(kind), 1);
  }
  // The result is the largest key plus one, not the count plus one: keys 3 and 41 give 42.
  exec(QStringLiteral("INSERT INTO tblLOCATIONS (lID, LocName) VALUES (3, 'a')"));
  exec(QStringLiteral("INSERT INTO tblLOCATIONS (lID, LocName) VALUES (41, 'b')"));
  EXPECT_EQ(NewKey(kKeyLID), 42);
  exec(QStringLiteral("INSERT INTO tblCATEGORIES (CID, CatName) VALUES (7, 'k')"));
  EXPECT_EQ(NewKey(kKeyCID), 8);
  // Volume, path and file rows go in that order, each naming the key inserted before it.
  exec(
      QStringLiteral("INSERT INTO tblVOLUMES (VID, VolumeName, VolumePath, VolumeType, EditDate) "
                     "VALUES (12, 'v', '/', 3, 45000)"));
  exec(
      QStringLiteral("INSERT INTO tblPATHS (PID, VolumeID, Files, Size, TotalDirs, TotalFiles, TotalSize) "
                     "VALUES (5, 12, 0, 0, 0, 0, 0)"));
  exec(QStringLiteral("INSERT INTO tblFILES (FID, PathID, Filename, DateTime, Filesize) VALUES (9, 5, 'f', 45000, 1)"));
  EXPECT_EQ(NewKey(kKeyVID), 13);
  EXPECT_EQ(NewKey(kKeyPID), 6);
  EXPECT_EQ(NewKey(kKeyFID), 10);
  EXPECT_GT(NewKey(kKeyIID), 1);  // the template's icons
}

TEST_F(NewKeyTest, SeesRowsOfTheOpenTransaction) {
  // NewKey reads through gDB's own workspace, so an uncommitted 100 gives 101, and after the
  // rollback the empty table gives 1 again.
  gDB->WS()->BeginTrans();
  exec(QStringLiteral("INSERT INTO tblLOCATIONS (lID, LocName) VALUES (100, 'a')"));
  EXPECT_EQ(NewKey(kKeyLID), 101);
  gDB->WS()->Rollback();
  EXPECT_EQ(NewKey(kKeyLID), 1);
}

TEST_F(NewKeyTest, OverflowAndBadKindAreRaised) {
  // 2147483646 is one below the int32 maximum, so NewKey returns exactly the maximum.
  exec(QStringLiteral("INSERT INTO tblLOCATIONS (lID, LocName) VALUES (2147483646, 'a')"));
  EXPECT_EQ(NewKey(kKeyLID), 2147483647);
  exec(QStringLiteral("INSERT INTO tblLOCATIONS (lID, LocName) VALUES (2147483647, 'b')"));
  // Once the maximum itself is stored, adding one overflows and raises error 6 with the NewKey
  // source.
  try {
    NewKey(kKeyLID);
    ADD_FAILURE() << "no overflow";
  } catch (const rt::RaisedError& e) {
    EXPECT_EQ(e.number, 6);
    EXPECT_EQ(e.source, QStringLiteral("mdlCommand: NewKey"));
  }
  // An unknown kind raises 5, and with no database open NewKey raises 91.
  EXPECT_EQ(errorOf([] { NewKey(9); }), 5);
  gDB->setDBPath(QString());
  EXPECT_EQ(errorOf([] { NewKey(kKeyLID); }), 91);
}

}  // namespace
