// The table routines of the catalogue layer on a real catalogue: rows, orders, Nulls, bound
// values and the changes they make.

#include "catalogue/tables/TableCategories.h"
#include "catalogue/tables/TableFiles.h"
#include "catalogue/tables/TableFolders.h"
#include "catalogue/tables/TableIcons.h"
#include "catalogue/tables/TableLocations.h"
#include "catalogue/tables/TableRows.h"
#include "catalogue/tables/TableVersion.h"
#include "catalogue/tables/TableVolumes.h"
#include "platform/jet/Database.h"
#include "platform/jet/Workspace.h"
#include "tests/support/CommandsFixture.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

class TablesTest : public CommandsTest {
 protected:
  // The program's open database; each table routine takes it explicitly.
  jet::Database& db() { return *gDB->DB(); }

  // The description defaults to Null, so a location made without one stores no text rather than an
  // empty text.
  void addLocation(int lid, const QString& name, const rt::Variant& description = rt::Null) {
    exec(QStringLiteral("INSERT INTO tblLOCATIONS (lID, LocName, LocDescription) VALUES (?, ?, ?)"),
         {lid, name, description});
  }
  void setLocation(int vid, int lid) {
    exec(QStringLiteral("UPDATE tblVOLUMES SET LocID = ? WHERE VID = ?"), {lid, vid});
  }

  // A statement run on the file by a second connection, beside the program's.
  void onFile(const char* sql) {
    // The file is opened by its path on a handle of its own; a trigger made here takes effect on
    // the program's connection at its next write.
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &handle), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(handle, sql, nullptr, nullptr, &error);
    // The message is copied before sqlite3_free releases it, and the handle is closed before the
    // check, because a failed ASSERT returns from the helper at once.
    const std::string text = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(handle);
    ASSERT_EQ(rc, SQLITE_OK) << text;
  }

  template <typename Row, typename Of>
  static std::vector<int32_t> ids(const std::vector<Row>& rows, Of of) {
    std::vector<int32_t> out;
    for (const Row& row : rows) out.push_back(of(row));
    return out;
  }
};

using Ids = std::vector<int32_t>;

// ---- locations ----

TEST_F(TablesTest, LocationRowsComeByNameOrByIdWithNullDescriptionsAsEmptyTexts) {
  // Inserted in id order 3, 1, 2. Sorting by name (Archiv, Büro, Schrank) gives 3, 2, 1, which
  // differs from both insert order and id order. Schrank's Null description must arrive as an
  // empty QString.
  addLocation(3, QStringLiteral("Archiv"), QStringLiteral("Keller"));
  addLocation(1, QStringLiteral("Schrank"));
  addLocation(2, QStringLiteral("Büro"), QStringLiteral("oben"));
  const auto byName = LocationRows(db(), LocationOrder::ByName);
  EXPECT_EQ(ids(byName, [](const LocationRow& r) { return r.lID; }), (Ids{3, 2, 1}));
  EXPECT_EQ(byName[0].LocName, QStringLiteral("Archiv"));
  EXPECT_EQ(byName[0].LocDescription, QStringLiteral("Keller"));
  EXPECT_EQ(byName[2].LocDescription, QString());
  EXPECT_EQ(ids(LocationRows(db(), LocationOrder::ById), [](const LocationRow& r) { return r.lID; }), (Ids{1, 2, 3}));
}

TEST_F(TablesTest, ALocationIsAddedAndChangedWithAnEmptyDescriptionStoredAsNull) {
  // An empty QString description must be written as Null, not as empty text.
  LocationAdd(db(), 7, QStringLiteral("Regal"), QString());
  EXPECT_TRUE(value(QStringLiteral("SELECT LocDescription FROM tblLOCATIONS WHERE lID = 7")).isNull());
  EXPECT_EQ(value(QStringLiteral("SELECT LocName FROM tblLOCATIONS WHERE lID = 7")).toText(), QStringLiteral("Regal"));

  EXPECT_TRUE(LocationUpdate(db(), 7, QStringLiteral("Regal 2"), QStringLiteral("links")));
  EXPECT_EQ(value(QStringLiteral("SELECT LocName FROM tblLOCATIONS WHERE lID = 7")).toText(),
            QStringLiteral("Regal 2"));
  EXPECT_EQ(value(QStringLiteral("SELECT LocDescription FROM tblLOCATIONS WHERE lID = 7")).toText(),
            QStringLiteral("links"));
  // Clearing the description of an existing row stores Null again.
  EXPECT_TRUE(LocationUpdate(db(), 7, QStringLiteral("Regal 2"), QString()));
  EXPECT_TRUE(value(QStringLiteral("SELECT LocDescription FROM tblLOCATIONS WHERE lID = 7")).isNull());

  // Gone meanwhile: nothing changes, nothing is added.
  EXPECT_FALSE(LocationUpdate(db(), 8, QStringLiteral("Neu"), QString()));
  // Only row 7 remains, so the failed update inserted no row 8.
  EXPECT_EQ(value(QStringLiteral("SELECT Count(*) FROM tblLOCATIONS")).toLong(), 1);
}

// Volumes 10 and 11 sit in location 1 and volume 12 in location 2. Deleting location 1 must
// release 10 and 11 only, and a failure must leave both tables as they were.
TEST_F(TablesTest, DeletingALocationReleasesOnlyItsVolumesAndFailsAsAWhole) {
  addLocation(1, QStringLiteral("Schrank"));
  addLocation(2, QStringLiteral("Keller"));
  for (int vid : {10, 11, 12}) addVolume(vid, QStringLiteral("V%1").arg(vid), QStringLiteral("/m/%1/").arg(vid));
  setLocation(10, 1);
  setLocation(11, 1);
  setLocation(12, 2);
  EXPECT_EQ(LocationVolumeCount(db(), 1), 2);
  EXPECT_EQ(LocationVolumeCount(db(), 2), 1);
  EXPECT_EQ(LocationVolumeCount(db(), 3), 0);

  // A delete the file refuses: the volumes keep their location, the location stays.
  onFile("CREATE TRIGGER keep BEFORE DELETE ON tblLOCATIONS BEGIN SELECT RAISE(ABORT, 'kept'); END");
  // The trigger makes the delete fail inside the routine. The routine raises and leaves no
  // transaction open, and the counts after it show that the volumes were not released either.
  EXPECT_NE(raised([&] { LocationDelete(*gDB->WS(), db(), 1); }).number, 0);
  EXPECT_EQ(gDB->WS()->TransactionDepth(), 0);
  EXPECT_EQ(LocationVolumeCount(db(), 1), 2);
  EXPECT_EQ(value(QStringLiteral("SELECT Count(*) FROM tblLOCATIONS")).toLong(), 2);
  onFile("DROP TRIGGER keep");

  // Without the trigger the same call succeeds, and volume 12 in location 2 keeps its LocID.
  EXPECT_TRUE(LocationDelete(*gDB->WS(), db(), 1));
  EXPECT_EQ(gDB->WS()->TransactionDepth(), 0);
  EXPECT_EQ(LocationVolumeCount(db(), 1), 0);
  EXPECT_TRUE(value(QStringLiteral("SELECT LocID FROM tblVOLUMES WHERE VID = 10")).isNull());
  EXPECT_EQ(value(QStringLiteral("SELECT LocID FROM tblVOLUMES WHERE VID = 12")).toInt(), 2);
  EXPECT_EQ(ids(LocationRows(db(), LocationOrder::ById), [](const LocationRow& r) { return r.lID; }), (Ids{2}));

  // A location without a row: its volumes are released all the same.
  exec(QStringLiteral("DELETE FROM tblLOCATIONS WHERE lID = 2"));
  // With no location row left to delete the call returns false, yet volume 12 still loses its
  // LocID.
  EXPECT_FALSE(LocationDelete(*gDB->WS(), db(), 2));
  EXPECT_TRUE(value(QStringLiteral("SELECT LocID FROM tblVOLUMES WHERE VID = 12")).isNull());
}

// ---- volumes ----

TEST_F(TablesTest, VolumeRowsComeByIdOrByNameWithTheirTypeAndCategory) {
  addCategory(1, QStringLiteral("Fotos"));
  // Only Musik gets category 1; the others are added without one, so their CatID reads Null.
  addVolume(30, QStringLiteral("Musik"), QStringLiteral("/m/musik/"), 1);
  addVolume(10, QStringLiteral("Zeitungen"), QStringLiteral("/m/z/"));
  addVolume(20, QStringLiteral("Ärzte"), QStringLiteral("/m/a/"));
  const auto of = [](const VolumeRow& r) { return r.VID; };
  EXPECT_EQ(ids(VolumeRows(db(), VolumeOrder::ById), of), (Ids{10, 20, 30}));
  // The catalogue's text order puts umlauts beside their base letters.
  EXPECT_EQ(ids(VolumeRows(db(), VolumeOrder::ByName), of), (Ids{20, 30, 10}));
  // Stored order is not fixed, so the ids are sorted before they are compared.
  auto stored = ids(VolumeRows(db(), VolumeOrder::Stored), of);
  std::sort(stored.begin(), stored.end());
  EXPECT_EQ(stored, (Ids{10, 20, 30}));

  const std::optional<VolumeRow> musik = VolumeOfId(db(), 30);
  ASSERT_TRUE(musik);
  EXPECT_EQ(musik->VolumeName, QStringLiteral("Musik"));
  EXPECT_EQ(musik->VolumePath, QStringLiteral("/m/musik/"));
  EXPECT_EQ(musik->VolumeType.toInt(), 3);
  EXPECT_EQ(musik->CatID.toInt(), 1);
  EXPECT_TRUE(VolumeOfId(db(), 10)->CatID.isNull());
  // An unknown id yields no row at all rather than an empty row.
  EXPECT_FALSE(VolumeOfId(db(), 99));
}

TEST_F(TablesTest, VolumesAreFoundByIdThenLocationThenABoundNamePattern) {
  // Volumes 2 and 4 sit in location 1. The names hold a quote, brackets and digits so that the
  // name search can show it binds its pattern as a value.
  addLocation(1, QStringLiteral("Schrank"));
  addVolume(1, QStringLiteral("Fotos 2003"), QStringLiteral("/a/"));
  addVolume(2, QStringLiteral("Urlaubsfotos"), QStringLiteral("/b/"));
  addVolume(3, QStringLiteral("O'Brien [alt]"), QStringLiteral("/c/"));
  addVolume(4, QStringLiteral("Backup 1"), QStringLiteral("/d/"));
  setLocation(4, 1);
  setLocation(2, 1);
  const struct {
    int32_t vid;
    int32_t loc;
    const char* name;
    Ids found;
  } cases[] = {
      {3, 1, "Foto", {3}},        // the id wins over everything else
      {0, 1, "Foto", {4, 2}},     // then the location, by name
      {0, 0, "foto", {1, 2}},     // then the name part, without regard to case
      {0, 0, "O'Brien", {3}},     // a quote is a character of the name, not of the statement
      {0, 0, "[[]alt]", {3}},     // the pattern characters of Like stay
      {0, 0, "#", {4, 1}},        // one digit
      {0, 0, "' OR 1=1 --", {}},  // no statement text gets in
      {99, 0, "", {}},            // an unknown id
      {0, 0, "", {}},             // nothing to search by
  };
  // Each result is in name order: Backup 1 before Urlaubsfotos for location 1, and Backup 1 before
  // Fotos 2003 for the digit pattern.
  for (const auto& c : cases) {
    const auto found = VolumesFound(db(), c.vid, c.loc, QString::fromUtf8(c.name));
    EXPECT_EQ(ids(found, [](const VolumeRow& r) { return r.VID; }), c.found) << c.vid << " " << c.loc << " " << c.name;
  }
  // A "[" without its "]" is no pattern.
  EXPECT_EQ(raised([&] { VolumesFound(db(), 0, 0, QStringLiteral("[alt")); }).number, 93);
}

TEST_F(TablesTest, ANewVolumeIsStoredAndRelocatedWithEmptyFactsAsNull) {
  addCategory(5, QStringLiteral("Fotos"));
  addLocation(2, QStringLiteral("Keller"));
  // A full NewVolume with LocID left unset; every column the add is given nothing for must be
  // stored as Null.
  NewVolume volume;
  volume.VID = 40;
  volume.VolumeSerial = QStringLiteral("-12345");
  volume.VolumeType = 5;
  volume.VolumeName = QStringLiteral("CD 1");
  volume.VolumePath = QStringLiteral("/media/cd/");
  volume.Memo = QStringLiteral("Notiz");
  volume.EditDate = rt::Variant::date(45000.25);
  volume.CatID = 5;
  VolumeAdd(db(), volume);
  // Reads one column of volume 40. The name is put between brackets in the statement text, which
  // suits only the fixed names passed here.
  const auto field = [this](const char* name) {
    return value(QStringLiteral("SELECT [%1] FROM tblVOLUMES WHERE VID = 40").arg(QLatin1String(name)));
  };
  EXPECT_EQ(field("VolumeSerial").toText(), QStringLiteral("-12345"));
  EXPECT_EQ(field("VolumeName").toText(), QStringLiteral("CD 1"));
  EXPECT_EQ(field("VolumePath").toText(), QStringLiteral("/media/cd/"));
  EXPECT_EQ(field("VolumeType").toInt(), 5);
  EXPECT_EQ(field("Memo").toText(), QStringLiteral("Notiz"));
  EXPECT_DOUBLE_EQ(field("EditDate").toDouble(), 45000.25);
  EXPECT_EQ(field("CatID").toInt(), 5);
  EXPECT_TRUE(field("LocID").isNull());
  EXPECT_TRUE(field("VolumeLabel").isNull());
  EXPECT_TRUE(field("Description").isNull());

  // Relocation replaces path, serial, label, computer name and type. The empty serial is stored as
  // Null, and EditDate moves past the stored 45000.25.
  EXPECT_TRUE(VolumeRelocate(db(), 40, QStringLiteral("/mnt/neu/"), QString(), QStringLiteral("LABEL"),
                             QStringLiteral("rechner"), 2));
  EXPECT_EQ(field("VolumePath").toText(), QStringLiteral("/mnt/neu/"));
  EXPECT_TRUE(field("VolumeSerial").isNull());
  EXPECT_EQ(field("VolumeLabel").toText(), QStringLiteral("LABEL"));
  EXPECT_EQ(field("Computername").toText(), QStringLiteral("rechner"));
  EXPECT_EQ(field("VolumeType").toInt(), 2);
  EXPECT_GT(field("EditDate").toDouble(), 45000.25);
  // What the relocation does not touch stays.
  EXPECT_EQ(field("VolumeName").toText(), QStringLiteral("CD 1"));
  EXPECT_EQ(field("CatID").toInt(), 5);

  // An unknown id changes nothing and adds no row.
  EXPECT_FALSE(VolumeRelocate(db(), 41, QStringLiteral("/x/"), QString(), QString(), QString(), 2));
  EXPECT_EQ(value(QStringLiteral("SELECT Count(*) FROM tblVOLUMES")).toLong(), 1);

  // A given location is written.
  volume.VID = 41;
  // The same struct is reused for a second volume; CatID set to Null and LocID set to 2 must both
  // be stored as given.
  volume.CatID = rt::Null;
  volume.LocID = 2;
  VolumeAdd(db(), volume);
  EXPECT_EQ(value(QStringLiteral("SELECT LocID FROM tblVOLUMES WHERE VID = 41")).toInt(), 2);
  EXPECT_TRUE(value(QStringLiteral("SELECT CatID FROM tblVOLUMES WHERE VID = 41")).isNull());
}

// ---- folders and files ----

TEST_F(TablesTest, FoldersAndFilesComeOfTheirOwnVolumeAndFolderOnly) {
  // Folder 12 is added before its parent 10, and volume 2 has a folder 11 of its own, so the
  // counts show that folders are picked by volume only.
  addVolume(1, QStringLiteral("A"), QStringLiteral("/a/"));
  addVolume(2, QStringLiteral("B"), QStringLiteral("/b/"));
  addPath(12, 1, QStringLiteral("Sub"), 10);
  addPath(10, 1, rt::Null, rt::Null);
  addPath(11, 2, rt::Null, rt::Null);
  addPath(13, 1, QStringLiteral("Sub2"), 12);
  EXPECT_EQ(FolderIdsOfVolume(db(), 1).size(), 3u);
  EXPECT_EQ(FolderIdsOfVolume(db(), 2), (Ids{11}));
  EXPECT_TRUE(FolderIdsOfVolume(db(), 3).empty());

  std::vector<FolderRecord> folders;
  // Folders arrive by PID (10, 12, 13) whatever the insert order, and the root row keeps a Null
  // Path and Parent.
  ForEachFolderOfVolume(db(), 1, [&](const FolderRecord& r) { folders.push_back(r); });
  ASSERT_EQ(ids(folders, [](const FolderRecord& r) { return r.PID; }), (Ids{10, 12, 13}));
  EXPECT_TRUE(folders[0].Path.isNull());
  EXPECT_TRUE(folders[0].Parent.isNull());
  EXPECT_EQ(folders[1].Path.toText(), QStringLiteral("Sub"));
  EXPECT_EQ(folders[2].Parent.toInt(), 12);

  // Files of folder 12 come by name, Alpha.txt before zeta.txt. File 3 in folder 13 must not
  // appear, and only the file given a description has one.
  addFile(1, 12, QStringLiteral("zeta.txt"), 300, 37000.5, QStringLiteral("letzte"));
  addFile(2, 12, QStringLiteral("Alpha.txt"), 100);
  addFile(3, 13, QStringLiteral("anderer.txt"), 5);
  std::vector<FileRecord> files;
  ForEachFileOfFolder(db(), 12, [&](const FileRecord& r) { files.push_back(r); });
  ASSERT_EQ(ids(files, [](const FileRecord& r) { return r.FID; }), (Ids{2, 1}));
  EXPECT_EQ(files[1].Filename, QStringLiteral("zeta.txt"));
  EXPECT_DOUBLE_EQ(files[1].Filesize, 300);
  EXPECT_DOUBLE_EQ(files[1].DateTime.toDouble(), 37000.5);
  EXPECT_EQ(files[1].Desc.toText(), QStringLiteral("letzte"));
  EXPECT_TRUE(files[0].Desc.isNull());

  // A failure while the rows are handed on ends the walk; what came before stays with the caller.
  files.clear();
  EXPECT_EQ(raised([&] {
              // The callback keeps the first row, then raises error 7, which must reach the caller
              // with its number unchanged.
              ForEachFileOfFolder(db(), 12, [&](const FileRecord& r) {
                files.push_back(r);
                throw rt::RaisedError(7, QString(), QStringLiteral("voll"));
              });
            }).number,
            7);
  EXPECT_EQ(files.size(), 1u);
}

// ---- categories ----

TEST_F(TablesTest, CategoriesComeByNameAndTheirIconsAreStoredReadAndCleared) {
  // Sorting by name (Bücher, Fotos, Musik) gives 3, 2, 1, and only Fotos has a parent.
  addCategory(1, QStringLiteral("Musik"));
  addCategory(2, QStringLiteral("Fotos"), 1);
  addCategory(3, QStringLiteral("Bücher"));
  const auto byName = CategoryRows(db(), CategoryOrder::ByName);
  EXPECT_EQ(ids(byName, [](const CategoryRow& r) { return r.CID; }), (Ids{3, 2, 1}));
  EXPECT_EQ(byName[1].CatName, QStringLiteral("Fotos"));
  EXPECT_EQ(byName[1].Parent.toInt(), 1);
  EXPECT_TRUE(byName[0].Parent.isNull());

  EXPECT_TRUE(CategoriesWithIcon(db()).empty());
  EXPECT_FALSE(CategoryIconBytes(db(), 2));
  // The bytes need not be a picture; they only have to come back unchanged.
  const QByteArray bytes("\x00\x00\x01\x00 not really an icon", 23);
  EXPECT_TRUE(CategoryIconStore(db(), 2, bytes));
  EXPECT_EQ(CategoryIconBytes(db(), 2), bytes);
  EXPECT_EQ(CategoriesWithIcon(db()), (Ids{2}));
  // Empty bytes are an empty value, not Null.
  EXPECT_TRUE(CategoryIconStore(db(), 3, QByteArray()));
  EXPECT_EQ(CategoriesWithIcon(db()), (Ids{2, 3}));

  // nullopt clears the icon, so the category drops out of the list. An unknown category id stores
  // nothing and reads no bytes.
  EXPECT_TRUE(CategoryIconStore(db(), 2, std::nullopt));
  EXPECT_FALSE(CategoryIconBytes(db(), 2));
  EXPECT_EQ(CategoriesWithIcon(db()), (Ids{3}));
  EXPECT_FALSE(CategoryIconStore(db(), 9, bytes));
  EXPECT_FALSE(CategoryIconBytes(db(), 9));
}

// ---- icons ----

TEST_F(TablesTest, IconsComeInTheirOrderAndTheStandardPictureComesBackOnlyWhenChecked) {
  // The catalogue starts with ten icon rows. In their order the second is IID 3, named Festplatte,
  // and its stored picture is kept as the standard to compare against.
  const auto rows = IconRows(db(), IconOrder::ByOrder);
  ASSERT_EQ(ids(rows, [](const IconRow& r) { return r.IID; }), (Ids{2, 3, 4, 5, 6, 10, 11, 12, 13, 16}));
  EXPECT_EQ(rows[1].FriendlyName, QStringLiteral("Festplatte"));
  ASSERT_TRUE(rows[1].Icon);
  const QByteArray standard = *rows[1].Icon;
  EXPECT_FALSE(standard.isEmpty());
  EXPECT_EQ(IconRows(db(), IconOrder::Stored).size(), rows.size());

  const QByteArray mine("BM my own picture");
  // A picture of one's own replaces IID 3's picture; an unknown IID stores nothing.
  EXPECT_TRUE(IconStore(db(), 3, mine));
  EXPECT_EQ(IconRows(db(), IconOrder::ByOrder)[1].Icon, mine);
  EXPECT_FALSE(IconStore(db(), 99, mine));

  // A check that raises: nothing is written, nothing stays pending.
  std::optional<QByteArray> seen;
  EXPECT_EQ(raised([&] {
              // The check is handed the standard picture before anything is written. Raising from
              // it must leave the own picture stored.
              IconRestoreDefault(db(), 3, [&](const std::optional<QByteArray>& b) {
                seen = b;
                throw rt::RaisedError(481, QString(), QStringLiteral("Ungültiges Bild"));
              });
            }).number,
            481);
  EXPECT_EQ(seen, standard);
  EXPECT_EQ(IconRows(db(), IconOrder::ByOrder)[1].Icon, mine);

  // A check that accepts puts the standard picture back. For an unknown IID the check is never
  // called.
  EXPECT_TRUE(IconRestoreDefault(db(), 3, [](const std::optional<QByteArray>&) {}));
  EXPECT_EQ(IconRows(db(), IconOrder::ByOrder)[1].Icon, standard);
  bool checked = false;
  EXPECT_FALSE(IconRestoreDefault(db(), 99, [&](const std::optional<QByteArray>&) { checked = true; }));
  EXPECT_FALSE(checked);
}

// ---- version and sizes ----

TEST_F(TablesTest, TheVersionRecordIsReadAndItsGuidWrittenAndTablesCounted) {
  // The catalogue's single version record has Major and Revision set. Writing the GUID must leave
  // Major as it was and add no second record.
  const VersionRecord before = VersionRecordOf(db());
  EXPECT_FALSE(before.Major.isNull());
  EXPECT_FALSE(before.Revision.isNull());
  VersionGuidWrite(db(), QStringLiteral("{01234567-89AB-CDEF-0123-456789ABCDEF}"));
  const VersionRecord after = VersionRecordOf(db());
  EXPECT_EQ(after.GUID.toText(), QStringLiteral("{01234567-89AB-CDEF-0123-456789ABCDEF}"));
  EXPECT_EQ(after.Major.toInt(), before.Major.toInt());
  EXPECT_EQ(value(QStringLiteral("SELECT Count(*) FROM tblVERSION")).toLong(), 1);

  addCategory(1, QStringLiteral("A"));
  addCategory(2, QStringLiteral("B"));
  // Without a condition TableRowCount counts all rows; the ten icon rows match the icon test
  // above.
  EXPECT_EQ(TableRowCount(db(), QStringLiteral("tblCATEGORIES")), 2);
  EXPECT_EQ(TableRowCount(db(), QStringLiteral("tblVOLUMES")), 0);
  EXPECT_EQ(TableRowCount(db(), QStringLiteral("tblICONS")), 10);

  // Without a version record there is no current record to read or write.
  exec(QStringLiteral("DELETE FROM tblVERSION"));
  EXPECT_EQ(raised([&] { VersionRecordOf(db()); }).number, 3021);
  EXPECT_EQ(raised([&] { VersionGuidWrite(db(), QStringLiteral("x")); }).number, 3021);
}

TEST_F(TablesTest, RowsAreCountedReadWrittenAndDeletedByKeyWithBoundValues) {
  // Each condition carries a ? whose value is bound, so the quote in O'Brien needs no escaping.
  const QString table = QStringLiteral("tblCATEGORIES");
  addCategory(1, QStringLiteral("A"));
  addCategory(2, QStringLiteral("O'Brien"), 1);
  addCategory(3, QStringLiteral("C"), 1);
  EXPECT_EQ(TableRowCount(db(), table, QStringLiteral("Parent=?"), {1}), 2);
  EXPECT_EQ(TableRowCount(db(), table, QStringLiteral("CatName=?"), {QStringLiteral("O'Brien")}), 1);

  // A missing key gives an empty optional, which is distinct from a stored Null. An unknown key
  // also makes RowFieldWrite return false.
  EXPECT_EQ(RowFieldValue(db(), table, 2, QStringLiteral("CatName")).value_or(rt::Null).toText(),
            QStringLiteral("O'Brien"));
  EXPECT_FALSE(RowFieldValue(db(), table, 9, QStringLiteral("CatName")).has_value());
  EXPECT_TRUE(RowFieldWrite(db(), table, 3, QStringLiteral("CatName"), QStringLiteral("D")));
  EXPECT_EQ(value(QStringLiteral("SELECT CatName FROM tblCATEGORIES WHERE CID = 3")).toText(), QStringLiteral("D"));
  EXPECT_FALSE(RowFieldWrite(db(), table, 9, QStringLiteral("CatName"), QStringLiteral("X")));

  // Table and column are passed in brackets here, unlike the plain table names the other routines
  // take.
  EXPECT_EQ(LargestKey(db(), QStringLiteral("[tblCATEGORIES]"), QStringLiteral("[CID]")).toInt(), 3);
  // Deleting by Parent 1 removes categories 2 and 3, leaving one row. Deleting CID 1 then empties
  // the table, after which LargestKey reads Null.
  RowsDeleteByKey(db(), table, QStringLiteral("[Parent]"), 1);
  EXPECT_EQ(TableRowCount(db(), table), 1);
  RowsDeleteByKey(db(), table, QStringLiteral("[CID]"), 1);
  EXPECT_TRUE(LargestKey(db(), QStringLiteral("[tblCATEGORIES]"), QStringLiteral("[CID]")).isNull());
}

}  // namespace
