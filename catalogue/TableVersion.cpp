/*
 * Reads and writes the first row of tblVERSION. Both functions get their recordset from
 * firstVersionRecord, which opens the table and moves to its first row. Each holds a
 * RecordsetCloser for as long as it uses the recordset.
 */
#include "catalogue/TableVersion.h"

#include "foundation/mdlQZLib51_records.h"
#include "platform/jet/Database.h"
#include "platform/jet/Recordset.h"

namespace {

std::shared_ptr<jet::Recordset> firstVersionRecord(jet::Database& db) {
  auto rs = db.OpenRecordset(QStringLiteral("tblVERSION"), jet::RecordsetType::Table);
  rs->MoveFirst();
  return rs;
}

}  // namespace

VersionRecord VersionRecordOf(jet::Database& db) {
  auto rs = firstVersionRecord(db);
  const RecordsetCloser closer(rs);
  return {rs->Fields(QStringLiteral("Major")).Value(), rs->Fields(QStringLiteral("Minor")).Value(),
          rs->Fields(QStringLiteral("Revision")).Value(), rs->Fields(QStringLiteral("GUID")).Value()};
}

void VersionGuidWrite(jet::Database& db, const QString& guid) {
  auto rs = firstVersionRecord(db);
  const RecordsetCloser closer(rs);
  // Edit must come before SetValue, and Update stores the change into that first row.
  rs->Edit();
  rs->Fields(QStringLiteral("GUID")).SetValue(rt::Variant(guid));
  rs->Update();
}
