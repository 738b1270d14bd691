/*
 * Reads and updates the first record of tblVERSION through a table-type record set.
 * VersionRecordOf moves to that record without checking whether the table is empty,
 * FirstVersionRecord checks first, and VersionGuidWrite edits its GUID field in place.
 */
#include "catalogue/tables/TableVersion.h"

#include "foundation/mdlQZLib51_records.h"
#include "platform/jet/Database.h"
#include "platform/jet/Recordset.h"

namespace {

std::shared_ptr<jet::Recordset> versionTable(jet::Database& db) {
  return db.OpenRecordset(QStringLiteral("tblVERSION"), jet::RecordsetType::Table);
}

std::shared_ptr<jet::Recordset> firstVersionRecord(jet::Database& db) {
  auto rs = versionTable(db);
  rs->MoveFirst();
  return rs;
}

VersionRecord recordOf(jet::Recordset& rs) {
  // The fields are copied in the order VersionRecord declares them: Major, Minor, Revision, GUID,
  // Type.
  const auto field = [&rs](const char* name) { return rs.Fields(QString::fromLatin1(name)).Value(); };
  return {field("Major"), field("Minor"), field("Revision"), field("GUID"), field("Type")};
}

}  // namespace

VersionRecord VersionRecordOf(jet::Database& db) {
  auto rs = firstVersionRecord(db);
  const RecordsetCloser closer(rs);
  return recordOf(*rs);
}

std::optional<VersionRecord> FirstVersionRecord(jet::Database& db) {
  auto rs = versionTable(db);
  const RecordsetCloser closer(rs);
  // BOF and EOF are both true only for an empty table, so MoveFirst is never tried on one.
  if (rs->IsBOF() && rs->IsEOF()) return std::nullopt;
  rs->MoveFirst();
  return recordOf(*rs);
}

void VersionGuidWrite(jet::Database& db, const QString& guid) {
  auto rs = firstVersionRecord(db);
  const RecordsetCloser closer(rs);
  rs->Edit();
  rs->Fields(QStringLiteral("GUID")).SetValue(rt::Variant(guid));
  rs->Update();
}
