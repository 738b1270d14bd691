/*
 * Tests of the engine's record sets on the fixture's catalogue. Each test opens the database
 * through the workspace and fills tables either by Execute or by AddNew, SetValue and Update. It
 * then reads the rows back through a Table, Dynaset, Snapshot or ForwardOnly set, or through a
 * native query, and checks positions, values and the numbered errors that errorOf catches. Inside
 * a test the order of calls matters: AddNew or Edit before SetValue and Update, SetIndex before
 * Seek, and no use of a set after its database has closed.
 */
#include "platform/jet/Engine.h"
#include "platform/jet/JetError.h"
#include "tests/platform/jet/EngineFixture.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <vector>

// Record sets of every kind: adding, seeking, moving, fields and their values, texts compared as
// Jet compares them.

namespace {

using namespace jettest;
using jet::RecordsetType;

TEST_F(EngineTest, AddNewSeekAndNullValues) {
  auto db = ws->OpenDatabase(path, false);
  auto rs = db->OpenRecordset(QStringLiteral("tbllocations"), RecordsetType::Table);
  for (int i = 1; i <= 3; ++i) {
    rs->AddNew();
    rs->Fields("LID").SetValue(i);
    // The added 0 * i keeps the letter fixed, so the three rows are named "Regal Ä1", "Regal Ä2"
    // and "Regal Ä3".
    rs->Fields("locname").SetValue(QStringLiteral("Regal %1").arg(QChar(u'Ä' + 0 * i)).append(QString::number(i)));
    EXPECT_TRUE(rs->Fields("LocDescription").Value().isNull());
    EXPECT_EQ(rs->Fields(0).Value().toInt(), i);  // readable before Update
    rs->Update();
  }
  rs->SetIndex(QStringLiteral("Primarykey"));
  rs->Seek("=", {2});
  ASSERT_FALSE(rs->NoMatch());
  EXPECT_EQ(rs->Fields("LocName").Value().toText(), QStringLiteral("Regal Ä2"));
  EXPECT_TRUE(rs->Fields("LocDescription").Value().isNull());
  // A seek that finds nothing leaves no current row, so reading a field raises 3021, the same
  // number as moving past the end.
  rs->Seek("=", {9});
  EXPECT_TRUE(rs->NoMatch());
  EXPECT_EQ(errorOf([&] { rs->Fields("LocName").Value(); }), 3021);

  rs->SetIndex(QStringLiteral("LocName"));
  // The lower-case key "regal ä3" finds "Regal Ä3": the text index compares without case, umlauts
  // included.
  rs->Seek("=", {QStringLiteral("regal ä3")});
  ASSERT_FALSE(rs->NoMatch());
  EXPECT_EQ(rs->Fields("lID").Value().toInt(), 3);

  rs->Edit();
  rs->Fields("LocDescription").SetValue(QStringLiteral("oben"));
  rs->Update();
  rs->Edit();
  // Setting Null after a text stores Null, not an empty text.
  rs->Fields("LocDescription").SetValue(rt::Null);
  rs->Update();
  EXPECT_TRUE(rs->Fields("LocDescription").Value().isNull());
  EXPECT_EQ(rs->RecordCount(), 3);
  EXPECT_EQ(errorOf([&] { rs->Fields("Nope"); }), 3265);
  // The Update above ended the edit, so this Update has nothing pending and raises 3020.
  EXPECT_EQ(errorOf([&] { rs->Update(); }), 3020);
  EXPECT_EQ(rs->Fields(0).Attributes() & jet::dbSystemField, 0);

  rs->AddNew();
  rs->Fields("LID").SetValue(1);
  rs->Fields("LocName").SetValue(QStringLiteral("doppelt"));
  // A second row with LID 1 collides with the primary key.
  EXPECT_EQ(errorOf([&] { rs->Update(); }), 3022);
}

// A row added after another starts with every field Null, also those the row before set, and
// bytes appended to a field start from nothing.
TEST_F(EngineTest, ARowAddedAfterAnotherStartsEmpty) {
  auto db = ws->OpenDatabase(path, false);
  auto rs = db->OpenRecordset(QStringLiteral("tblCATEGORIES"), RecordsetType::Table);
  rs->AddNew();
  rs->Fields("CID").SetValue(1);
  rs->Fields("CatName").SetValue(QStringLiteral("eins"));
  rs->Fields("CatDescription").SetValue(QStringLiteral("oben"));
  rs->Fields("Icon").AppendChunk(QByteArray("ab"));
  rs->Update();
  rs->AddNew();
  EXPECT_TRUE(rs->Fields("CatDescription").Value().isNull());
  EXPECT_TRUE(rs->Fields("Icon").Value().isNull());
  rs->Fields("CID").SetValue(2);
  rs->Fields("CatName").SetValue(QStringLiteral("zwei"));
  // This chunk does not extend the "ab" of the row before: the stored value must be "cd", not
  // "abcd".
  rs->Fields("Icon").AppendChunk(QByteArray("cd"));
  rs->Update();
  // A native query reads the stored row, not the set's edit buffer.
  auto q = db->OpenNativeQuery(QStringLiteral("SELECT CatDescription IS NULL, Icon FROM tblCATEGORIES WHERE CID = 2"));
  ASSERT_TRUE(q->Next());
  EXPECT_EQ(q->Long(0), 1);
  EXPECT_EQ(q->Value(1).toBinary(), QByteArray("cd"));
}

TEST_F(EngineTest, MovesEofBofAndCounts) {
  auto db = ws->OpenDatabase(path, false);
  for (auto type : {RecordsetType::Table, RecordsetType::Dynaset, RecordsetType::Snapshot}) {
    SCOPED_TRACE(static_cast<int>(type));
    auto empty = db->OpenRecordset(QStringLiteral("tblVOLUMES"), type);
    EXPECT_TRUE(empty->IsBOF());
    EXPECT_TRUE(empty->IsEOF());
    // On an empty set of any kind, BOF and EOF are both true and MoveLast raises 3021.
    EXPECT_EQ(errorOf([&] { empty->MoveLast(); }), 3021);
  }
  // Rows VID 1 to 4, all with the same date serial 45000.5.
  for (int i = 1; i <= 4; ++i)
    db->Execute(QStringLiteral("INSERT INTO tblVOLUMES (VID, VolumeName, EditDate) VALUES (?, ?, ?)"), 0,
                {i, QStringLiteral("V%1").arg(i), rt::Variant::date(45000.5)});
  for (auto type : {RecordsetType::Table, RecordsetType::Dynaset, RecordsetType::Snapshot}) {
    SCOPED_TRACE(static_cast<int>(type));
    auto rs = db->OpenRecordset(QStringLiteral("tblVOLUMES"), type);
    EXPECT_EQ(rs->Fields("VID").Value().toInt(), 1);
    EXPECT_EQ(rs->Fields("EditDate").Value(), rt::Variant::date(45000.5));
    rs->MoveLast();
    EXPECT_EQ(rs->RecordCount(), 4);
    EXPECT_EQ(rs->Fields("VID").Value().toInt(), 4);
    // The last of four rows reports 75, which is 3 × 100 / 4.
    EXPECT_DOUBLE_EQ(rs->PercentPosition(), 75.0);
    rs->MovePrevious();
    EXPECT_EQ(rs->Fields("VID").Value().toInt(), 3);
    rs->MoveNext();
    rs->MoveNext();
    EXPECT_TRUE(rs->IsEOF());
    // From VID 3, two MoveNext calls reach VID 4 and then EOF; one more raises 3021.
    EXPECT_EQ(errorOf([&] { rs->MoveNext(); }), 3021);
    rs->MoveFirst();
    EXPECT_FALSE(rs->IsBOF());
    EXPECT_EQ(rs->Fields(1).Value().toText(), QStringLiteral("V1"));
  }
  // The bound 1 leaves rows 2, 3 and 4. Right after opening, RecordCount is 1, the rows visited so
  // far.
  auto fwd =
      db->OpenRecordset(QStringLiteral("SELECT VID FROM tblVOLUMES WHERE VID > ?"), RecordsetType::ForwardOnly, {1});
  EXPECT_EQ(fwd->RecordCount(), 1);
  EXPECT_EQ(fwd->Fields("vid").Value().toInt(), 2);
  // A forward-only set refuses to move back (3251) and to edit (3027).
  EXPECT_EQ(errorOf([&] { fwd->MovePrevious(); }), 3251);
  EXPECT_EQ(errorOf([&] { fwd->Edit(); }), 3027);

  auto snap = db->OpenRecordset(QStringLiteral("tblVOLUMES"), RecordsetType::Snapshot);
  snap->FindFirst(QStringLiteral("VID >= 3"));
  ASSERT_FALSE(snap->NoMatch());
  EXPECT_EQ(snap->Fields("VID").Value().toInt(), 3);
  snap->FindNext(QStringLiteral("VID >= 3"));
  EXPECT_EQ(snap->Fields("VID").Value().toInt(), 4);
  // The third FindNext fails: NoMatch is set, but the current row stays at VID 4.
  snap->FindNext(QStringLiteral("VID >= 3"));
  EXPECT_TRUE(snap->NoMatch());
  EXPECT_EQ(snap->Fields("VID").Value().toInt(), 4);

  auto dyn = db->OpenRecordset(QStringLiteral("tblVOLUMES"), RecordsetType::Dynaset);
  dyn->MoveNext();
  // Deletes VID 2, so the following MoveNext lands on VID 3, and the table keeps 3 of 4 rows.
  dyn->Delete();
  dyn->MoveNext();
  EXPECT_EQ(dyn->Fields("VID").Value().toInt(), 3);
  EXPECT_EQ(db->OpenRecordset(QStringLiteral("tblVOLUMES"), RecordsetType::Table)->RecordCount(), 3);
}

TEST_F(EngineTest, LongBinaryWholeAndInChunks) {
  auto db = ws->OpenDatabase(path, false);
  QByteArray blob(300000, '\0');
  // Byte i is i * 7 cut to a char, so a chunk out of place would not compare equal.
  for (qsizetype i = 0; i < blob.size(); ++i) blob[i] = static_cast<char>(i * 7);
  auto rs = db->OpenRecordset(QStringLiteral("tblCATEGORIES"), RecordsetType::Dynaset);
  rs->AddNew();
  rs->Fields("CID").SetValue(1);
  rs->Fields("CatName").SetValue(QStringLiteral("a"));
  rs->Fields("Icon").AppendChunk(blob.left(1000));
  // The two chunks, 1000 and 299000 bytes, must join into the whole blob.
  rs->Fields("Icon").AppendChunk(blob.mid(1000));
  rs->Update();
  rs->AddNew();
  rs->Fields("CID").SetValue(2);
  rs->Fields("CatName").SetValue(QStringLiteral("b"));
  rs->Update();
  auto read = db->OpenRecordset(QStringLiteral("SELECT * FROM tblCATEGORIES ORDER BY CID"), RecordsetType::Snapshot);
  jet::Field icon = read->Fields("Icon");
  EXPECT_EQ(icon.FieldSize(), blob.size());
  EXPECT_EQ(icon.Value().toBinary(), blob);
  // Asked for 100 bytes at offset 299990, GetChunk returns only the 10 that remain; at an offset
  // past the end it returns nothing.
  EXPECT_EQ(icon.GetChunk(299990, 100), blob.mid(299990));
  EXPECT_TRUE(icon.GetChunk(400000, 10).isEmpty());
  read->MoveNext();
  // The Field taken once follows the current row: row CID 2 got no Icon, so it reads Null with
  // size 0.
  EXPECT_TRUE(icon.Value().isNull());
  EXPECT_EQ(icon.FieldSize(), 0);
}

TEST_F(EngineTest, ValueRulesOfFields) {
  auto db = ws->OpenDatabase(path, false);
  auto rs = db->OpenRecordset(QStringLiteral("tblLOCATIONS"), RecordsetType::Table);
  rs->AddNew();
  // 101 characters exceed LocName's size (3163). A non-numeric text into the key raises 3421, and
  // 5e12 is out of its range (3163).
  EXPECT_EQ(errorOf([&] { rs->Fields("LocName").SetValue(QString(101, QLatin1Char('x'))); }), 3163);
  EXPECT_EQ(errorOf([&] { rs->Fields("lID").SetValue(QStringLiteral("abc")); }), 3421);
  EXPECT_EQ(errorOf([&] { rs->Fields("lID").SetValue(5e12); }), 3163);
  // A numeric text is converted and accepted.
  rs->Fields("lID").SetValue(QStringLiteral("7"));
  EXPECT_EQ(errorOf([&] { rs->Update(); }), 3314);  // LocName required
  // CancelUpdate drops the pending row, so the next AddNew starts clean.
  rs->CancelUpdate();
  // A Null key is refused too, never numbered by the store behind the program's back.
  rs->AddNew();
  rs->Fields("LocName").SetValue(QStringLiteral("Keller"));
  // LocName is set but lID is not, and the row is refused with the same 3314.
  EXPECT_EQ(errorOf([&] { rs->Update(); }), 3314);
  rs->CancelUpdate();
  // Neither cancelled row reached the table.
  EXPECT_EQ(rs->RecordCount(), 0);
}

TEST_F(EngineTest, CascadeDeleteAndClosedObjects) {
  auto db = ws->OpenDatabase(path, false);
  db->Execute(QStringLiteral("INSERT INTO tblVOLUMES VALUES (1, 'v', 1.0)"));
  db->Execute(QStringLiteral("INSERT INTO tblPATHS VALUES (1, 1, NULL)"));
  // VolumeID 9 names no volume, so the path row is refused with 3201.
  EXPECT_EQ(errorOf([&] { db->Execute(QStringLiteral("INSERT INTO tblPATHS VALUES (2, 9, NULL)")); }), 3201);
  // The count is 1, the volume alone, and the path row referring to it goes with it, as the empty
  // set below shows.
  EXPECT_EQ(db->Execute(QStringLiteral("DELETE FROM tblVOLUMES WHERE VID = ?"), 0, {1}), 1);
  auto rs = db->OpenRecordset(QStringLiteral("tblPATHS"), RecordsetType::Snapshot);
  EXPECT_TRUE(rs->IsEOF());
  EXPECT_EQ(db->Recordsets().size(), 1u);
  // An unknown table raises 3078; a misspelt statement raises 3075.
  EXPECT_EQ(errorOf([&] { db->OpenRecordset(QStringLiteral("tblNOPE")); }), 3078);
  EXPECT_EQ(errorOf([&] { db->Execute(QStringLiteral("SELEC x")); }), 3075);
  // Closing the database closes its sets too: the set reports itself closed, any further use
  // raises 3420, and the workspace lists no database.
  db->Close();
  EXPECT_FALSE(rs->IsOpen());
  EXPECT_EQ(errorOf([&] { rs->MoveFirst(); }), 3420);
  EXPECT_EQ(errorOf([&] { db->Execute(QStringLiteral("DELETE FROM tblPATHS")); }), 3420);
  EXPECT_TRUE(ws->Databases().empty());
}

// A snapshot read to its end must still move back: the program counts a set it has walked
// through (MoveLast, then RecordCount), and a set of several rows is no empty one.
TEST_F(EngineTest, SnapshotMovesAgainAfterReachingItsEnd) {
  auto db = ws->OpenDatabase(path, false);
  for (int i = 1; i <= 3; ++i)
    db->Execute(QStringLiteral("INSERT INTO tblVOLUMES (VID, VolumeName, EditDate) VALUES (?, 'v', 1.0)"), 0, {i});
  for (const QString& source :
       {QStringLiteral("tblVOLUMES"), QStringLiteral("SELECT VID FROM tblVOLUMES ORDER BY VID")}) {
    SCOPED_TRACE(source.toStdString());
    auto rs = db->OpenRecordset(source, RecordsetType::Snapshot);
    while (!rs->IsEOF()) rs->MoveNext();
    // Having walked to EOF, the snapshot must still reach the last row and count all three.
    rs->MoveLast();
    EXPECT_EQ(rs->Fields("VID").Value().toInt(), 3);
    EXPECT_EQ(rs->RecordCount(), 3);
    while (!rs->IsEOF()) rs->MoveNext();
    // MovePrevious from EOF lands on the last row.
    rs->MovePrevious();
    EXPECT_EQ(rs->Fields("VID").Value().toInt(), 3);
  }
}

// An edit of a row that was deleted meanwhile must not be reported as saved.
TEST_F(EngineTest, EditOrDeleteOfARowDeletedMeanwhileRaises3167) {
  auto db = ws->OpenDatabase(path, false);
  for (int i = 1; i <= 2; ++i)
    db->Execute(QStringLiteral("INSERT INTO tblVOLUMES (VID, VolumeName, EditDate) VALUES (?, 'v', 1.0)"), 0, {i});
  for (auto type : {RecordsetType::Table, RecordsetType::Dynaset}) {
    SCOPED_TRACE(static_cast<int>(type));
    auto rs = db->OpenRecordset(QStringLiteral("tblVOLUMES"), type);
    auto other = db->OpenRecordset(QStringLiteral("tblVOLUMES"), type);
    // Both sets start on the same first row, which is then deleted behind their backs.
    const int vid = rs->Fields("VID").Value().toInt();
    db->Execute(QStringLiteral("DELETE FROM tblVOLUMES WHERE VID = ?"), 0, {vid});
    rs->Edit();
    rs->Fields("VolumeName").SetValue(QStringLiteral("neu"));
    EXPECT_EQ(errorOf([&] { rs->Update(); }), 3167);
    // The failed Update also ends edit mode, so the set is not left half-editing.
    EXPECT_EQ(rs->GetEditMode(), jet::EditMode::None);
    EXPECT_EQ(errorOf([&] { other->Delete(); }), 3167);
    // Puts the row back so the next kind starts with the same two rows.
    db->Execute(QStringLiteral("INSERT INTO tblVOLUMES (VID, VolumeName, EditDate) VALUES (?, 'v', 1.0)"), 0, {vid});
  }
}

// Texts and criteria that carry their values differ on every call; a long session must not
// keep each one prepared.
TEST_F(EngineTest, StatementsOfChangingTextsDoNotPileUp) {
  auto db = ws->OpenDatabase(path, false);
  db->Execute(QStringLiteral("INSERT INTO tblVOLUMES (VID, VolumeName, EditDate) VALUES (1, 'v', 1.0)"));
  auto rs = db->OpenRecordset(QStringLiteral("tblVOLUMES"), RecordsetType::Snapshot);
  auto batch = [&](int from) {
    for (int i = from; i < from + 2000; ++i) {
      db->Execute(QStringLiteral("UPDATE tblVOLUMES SET VolumeName = 'x' WHERE VID = %1").arg(i));
      rs->FindFirst(QStringLiteral("VID = %1").arg(i));
    }
  };
  // The first batch runs before the baseline, so one-time allocations are not counted as growth.
  batch(0);
  const sqlite3_int64 before = sqlite3_memory_used();
  batch(2000);
  batch(4000);
  // Kept, each of these 8000 statements would hold well over 1 KB.
  EXPECT_LT(sqlite3_memory_used() - before, 2'000'000);
}

// Texts compare and sort as Jet does, whether the file's schema names the collation (made by
// an earlier build) or not (today's, which other SQLite tools can open).
TEST_F(EngineTest, TextsCompareWithoutCaseWithOrWithoutTheCollationInTheSchema) {
  for (const bool oldSchema : {true, false}) {
    SCOPED_TRACE(oldSchema ? "old schema" : "schema of today");
    const QString file = makeCatalogue(dir, oldSchema ? QStringLiteral("alt.db") : QStringLiteral("neu.db"), oldSchema);
    auto db = ws->OpenDatabase(file, false);
    int id = 0;
    // The ids follow this order: Keller 1, ärmel 2, Dachboden 3, apfel 4, KELLER 5, Zebra 6.
    for (const char* name : {"Keller", "ärmel", "Dachboden", "apfel", "KELLER", "Zebra"})
      db->Execute(QStringLiteral("INSERT INTO tblLOCATIONS (lID, LocName) VALUES (?, ?)"), 0,
                  {rt::Variant(++id), rt::Variant(QString::fromUtf8(name))});
    auto texts = [&](const QString& sql, const std::vector<rt::Variant>& params = {}) {
      QStringList out;
      auto rs = db->OpenRecordset(sql, RecordsetType::Snapshot, params);
      for (; !rs->IsEOF(); rs->MoveNext()) out << rs->Fields(0).Value().toText();
      rs->Close();
      return out;
    };
    const QString uml = QString::fromUtf8("ärmel");
    // Sorting ignores case and puts ä with a. The equal Keller and KELLER are ordered by lID, 1
    // before 5.
    EXPECT_EQ(texts(QStringLiteral("SELECT LocName FROM tblLOCATIONS ORDER BY LocName, lID")),
              QStringList({"apfel", uml, "Dachboden", "Keller", "KELLER", "Zebra"}));
    // Descending by name, the tie is still broken by ascending lID, so Keller stays before KELLER.
    EXPECT_EQ(texts(QStringLiteral("SELECT [t].[LocName] FROM [tblLOCATIONS] AS t ORDER BY [t].[LocName] DESC, lID")),
              QStringList({"Zebra", "Keller", "KELLER", "Dachboden", uml, "apfel"}));
    EXPECT_EQ(texts(QStringLiteral("SELECT lID FROM tblLOCATIONS WHERE LocName = 'keller' ORDER BY lID")),
              QStringList({"1", "5"}));
    EXPECT_EQ(texts(QStringLiteral("SELECT lID FROM tblLOCATIONS WHERE (([LocName])=?) ORDER BY lID"),
                    {rt::Variant(QString::fromUtf8("ÄRMEL"))}),
              QStringList({"2"}));
    // Between 'B' and 'keller' fall Dachboden, Keller and KELLER. apfel and ärmel sort below 'B',
    // and Zebra above 'keller'.
    EXPECT_EQ(texts(QStringLiteral("SELECT lID FROM tblLOCATIONS WHERE 'B' < LocName AND LocName <= 'keller' "
                                   "ORDER BY lID")),
              QStringList({"1", "3", "5"}));
    // Keller and KELLER form one group, so the counts are 1, 1, 1, 2, 1.
    EXPECT_EQ(texts(QStringLiteral("SELECT Count(lID) AS n FROM tblLOCATIONS GROUP BY LocName ORDER BY LocName")),
              QStringList({"1", "1", "1", "2", "1"}));
    // Among ids 1 to 4, Keller sorts last.
    EXPECT_EQ(texts(QStringLiteral("SELECT Max(LocName) AS m FROM tblLOCATIONS WHERE lID < 5")), QStringList{"Keller"});
    EXPECT_EQ(texts(QStringLiteral("SELECT Min(LocName) AS m FROM tblLOCATIONS")), QStringList{"apfel"});

    auto dynaset = db->OpenRecordset(QStringLiteral("tblLOCATIONS"), RecordsetType::Dynaset);
    // FindFirst's criterion also compares without case.
    dynaset->FindFirst(QStringLiteral("[LocName] = 'DACHBODEN'"));
    ASSERT_FALSE(dynaset->NoMatch());
    EXPECT_EQ(dynaset->Fields("lID").Value().toInt(), 3);
    dynaset->Close();

    // The table kind walks and seeks its text index the same way.
    auto table = db->OpenRecordset(QStringLiteral("tblLOCATIONS"), RecordsetType::Table);
    table->SetIndex(QStringLiteral("LocName"));
    QStringList walked;
    for (; !table->IsEOF(); table->MoveNext()) walked << table->Fields("LocName").Value().toText();
    // Walking the index gives the same order as ORDER BY LocName, lID.
    EXPECT_EQ(walked, QStringList({"apfel", uml, "Dachboden", "Keller", "KELLER", "Zebra"}));
    table->MoveLast();
    table->MovePrevious();
    // MoveLast is Zebra, and one step back is the second of the equal pair, KELLER with id 5.
    EXPECT_EQ(table->Fields("lID").Value().toInt(), 5);
    table->Seek(QStringLiteral("="), {rt::Variant(QStringLiteral("zebra"))});
    ASSERT_FALSE(table->NoMatch());
    EXPECT_EQ(table->Fields("lID").Value().toInt(), 6);
    db->Close();
  }
}

}  // namespace
