/*
 * Keeps the location rows of tblLOCATIONS: lists, the number of volumes at a location, new rows,
 * edits and a delete. The delete first runs a stored statement on the location's volumes within
 * one transaction of the workspace. An empty description is stored through descriptionValue as a
 * default-constructed Variant rather than as empty text.
 */
#include "catalogue/tables/TableLocations.h"

#include "catalogue/tables/TableRows.h"
#include "foundation/MessageNumbers.h"
#include "foundation/mdlQZLib51_records.h"
#include "foundation/mdlQZLib51_sql.h"
#include "platform/jet/Database.h"
#include "platform/jet/Recordset.h"
#include "platform/jet/TransactionScope.h"

namespace {

const QString kTable = QStringLiteral("tblLOCATIONS");

rt::Variant descriptionValue(const QString& text) { return text.isEmpty() ? rt::Variant() : rt::Variant(text); }

}  // namespace

std::vector<LocationRow> LocationRows(jet::Database& db, LocationOrder order) {
  // ByName sorts on LocName; any other order sorts on the key.
  const QString sort = order == LocationOrder::ByName ? QStringLiteral("LocName") : QStringLiteral("LID");
  auto rs = db.OpenRecordset(BuildSelectSql(kTable, QString(), sort, false), jet::RecordsetType::ForwardOnly);
  const RecordsetCloser closer(rs);
  std::vector<LocationRow> rows;
  while (!rs->IsEOF()) {
    rows.push_back({rs->Fields(QStringLiteral("lID")).Value().toInt(),
                    rs->Fields(QStringLiteral("LocName")).Value().toText(),
                    rs->Fields(QStringLiteral("LocDescription")).Value().toText()});
    rs->MoveNext();
  }
  return rows;
}

int32_t LocationVolumeCount(jet::Database& db, int32_t lID) {
  // Counts the tblVOLUMES rows whose LocID equals lID; the count is narrowed to 32 bits.
  return static_cast<int32_t>(TableRowCount(db, QStringLiteral("tblVOLUMES"), QStringLiteral("LocID=?"), {lID}));
}

void LocationAdd(jet::Database& db, int32_t lID, const QString& name, const QString& description) {
  auto rs = db.OpenRecordset(kTable, jet::RecordsetType::Table);
  const RecordsetCloser closer(rs);
  rs->AddNew();
  // The caller supplies the key; nothing here generates or checks it.
  rs->Fields(QStringLiteral("lID")).SetValue(lID);
  rs->Fields(QStringLiteral("LocName")).SetValue(name);
  rs->Fields(QStringLiteral("LocDescription")).SetValue(descriptionValue(description));
  rs->Update();
}

bool LocationUpdate(jet::Database& db, int32_t lID, const QString& name, const QString& description) {
  auto rs = SeekRow(db, kTable, lID);
  const RecordsetCloser closer(rs);
  // No row returns false before Edit, so nothing is written.
  if (rs->NoMatch()) return false;
  rs->Edit();
  rs->Fields(QStringLiteral("LocName")).SetValue(name);
  rs->Fields(QStringLiteral("LocDescription")).SetValue(descriptionValue(description));
  rs->Update();
  return true;
}

bool LocationDelete(jet::Workspace& ws, jet::Database& db, int32_t lID) {
  jet::TransactionScope transaction(ws);
  // The stored statement runs first, bound to lID, and raises on any engine error.
  db.Execute(StoredSql(kSqlReleaseVolumes, QStringLiteral("#LOCID#")), jet::dbFailOnError, {rt::Variant(lID)});
  const bool deleted = DeleteRecordBySeek(db, kTable, lID, QStringLiteral("PrimaryKey"));
  // Commit is reached only when neither call raises, and it also runs when no location row was
  // found, so the volume statement's changes are kept then too.
  transaction.Commit();
  return deleted;
}
