#include "platform/jet/Engine.h"
#include "platform/jet/JetError.h"
#include "tests/platform/jet/EngineFixture.h"
#include "tests/support/TestHelpers.h"

#include <QFileInfo>

#include <gtest/gtest.h>

// Transactions of a workspace across its databases, and one the store itself dropped.

namespace {

using namespace jettest;
using jet::RecordsetType;

TEST_F(EngineTest, TransactionAcrossTwoDatabasesRollsBack) {
  const QString second = makeCatalogue(dir, QStringLiteral("two.db"));
  auto a = ws->OpenDatabase(path, false);
  auto b = ws->OpenDatabase(second, false);
  ws->BeginTrans();
  for (int i = 1; i <= 1000; ++i)
    a->Execute(QStringLiteral("INSERT INTO tblLOCATIONS (lID, LocName) VALUES (?, 'x')"), 0, {i});
  b->Execute(QStringLiteral("INSERT INTO tblLOCATIONS (lID, LocName) VALUES (1, 'y')"));
  // The transaction sees its own rows.
  EXPECT_EQ(a->OpenRecordset(QStringLiteral("tblLOCATIONS"), RecordsetType::Table)->RecordCount(), 1000);
  ws->BeginTrans();
  b->Execute(QStringLiteral("INSERT INTO tblLOCATIONS (lID, LocName) VALUES (2, 'y')"));
  ws->Rollback();  // inner only
  EXPECT_EQ(b->OpenRecordset(QStringLiteral("tblLOCATIONS"), RecordsetType::Table)->RecordCount(), 1);
  ws->Rollback();
  EXPECT_EQ(a->OpenRecordset(QStringLiteral("tblLOCATIONS"), RecordsetType::Table)->RecordCount(), 0);
  EXPECT_EQ(b->OpenRecordset(QStringLiteral("tblLOCATIONS"), RecordsetType::Table)->RecordCount(), 0);
  EXPECT_EQ(errorOf([&] { ws->CommitTrans(); }), 3034);

  ws->BeginTrans();
  b->Execute(QStringLiteral("INSERT INTO tblLOCATIONS (lID, LocName) VALUES (3, 'z')"));
  ws->CommitTrans();
  EXPECT_EQ(b->OpenRecordset(QStringLiteral("tblLOCATIONS"), RecordsetType::Table)->RecordCount(), 1);
}

TEST_F(EngineTest, ATransactionTheStoreDroppedIsNeverContinuedOutsideIt) {
  // A full disk makes SQLite roll the whole transaction back by itself. What follows must fail,
  // never be written row by row as if the transaction still held it.
  auto db = ws->OpenDatabase(path, false);
  auto rs = db->OpenRecordset(QStringLiteral("tblLOCATIONS"), RecordsetType::Table);
  const QString big(1500, QLatin1Char('x'));
  auto add = [&](int id) {
    rs->AddNew();
    rs->Fields("lID").SetValue(id);
    rs->Fields("LocName").SetValue(QStringLiteral("Ort %1").arg(id));
    rs->Fields("LocDescription").SetValue(big.left(255));
    rs->Update();
  };
  add(1);
  const qint64 size = QFileInfo(path).size();
  int failedAt = 0;
  int next = 0;
  int commit = 0;
  testenv::raisedUnderFileSizeLimit(size + 64 * 1024, [&] {
    ws->BeginTrans();
    for (int id = 2; id < 20000 && failedAt == 0; ++id)
      if (errorOf([&] { add(id); }) != 0) failedAt = id;
    next = errorOf([&] {
      rs->CancelUpdate();
      add(failedAt + 1);
    });
    commit = errorOf([&] { ws->CommitTrans(); });
  });
  ASSERT_NE(failedAt, 0) << "the size limit never hit";
  EXPECT_EQ(next, jet::err::kTransactionLost);
  EXPECT_EQ(commit, jet::err::kTransactionLost);
  ws->Rollback();
  auto count = db->OpenRecordset(QStringLiteral("SELECT Count(*) AS n FROM tblLOCATIONS"), RecordsetType::Snapshot);
  EXPECT_EQ(count->Fields(0).Value().toLong(), 1);
  add(2);  // outside any transaction the catalogue works on
}

}  // namespace
