/*
 * Reads tblVOLUMES into VolumeRow values and makes the changes the windows ask for. Every read
 * goes through rowsOf, which drains a record set from its current position to EOF. Lookups by key
 * go through SeekRow on the primary key. Ids and the user's texts are bound as "?" parameters.
 * Writes open a table-type record set and use AddNew or Edit followed by Update.
 */
#include "catalogue/tables/TableVolumes.h"

#include "catalogue/tables/TableRows.h"
#include "foundation/MessageNumbers.h"
#include "foundation/mdlQZLib51_records.h"
#include "foundation/mdlQZLib51_sql.h"
#include "foundation/mdlQZLib51_text.h"
#include "platform/jet/Database.h"
#include "platform/jet/JetSqlText.h"
#include "platform/jet/Recordset.h"

#include <QDateTime>

namespace {

const QString kTable = QStringLiteral("tblVOLUMES");

// The value passes through NzValue with an empty QString as its fallback before it is turned into
// text.
QString textOf(const rt::Variant& v) { return NzValue(v, QString()).toText(); }

VolumeRow rowOf(jet::Recordset& rs) {
  // VID is converted with toInt, while VolumeType and CatID stay Variants, so a Null in either
  // reaches the caller as Null.
  return {rs.Fields(QStringLiteral("VID")).Value().toInt(), textOf(rs.Fields(QStringLiteral("VolumeName")).Value()),
          textOf(rs.Fields(QStringLiteral("VolumePath")).Value()), rs.Fields(QStringLiteral("VolumeType")).Value(),
          rs.Fields(QStringLiteral("CatID")).Value()};
}

std::vector<VolumeRow> rowsOf(const std::shared_ptr<jet::Recordset>& rs) {
  // Each row is read from the current position until EOF, and the record set is handed to a closer
  // here.
  const RecordsetCloser closer(rs);
  std::vector<VolumeRow> rows;
  while (!rs->IsEOF()) {
    rows.push_back(rowOf(*rs));
    rs->MoveNext();
  }
  return rows;
}

std::shared_ptr<jet::Recordset> seekVolume(jet::Database& db, int32_t VID) { return SeekRow(db, kTable, VID); }

}  // namespace

std::vector<VolumeRow> VolumeRows(jet::Database& db, VolumeOrder order) {
  // Stored opens the table itself, so the rows come in the table's own order; the other two orders
  // build a SELECT sorted on VID or VolumeName.
  if (order == VolumeOrder::Stored) return rowsOf(db.OpenRecordset(kTable, jet::RecordsetType::Table));
  const QString sort = order == VolumeOrder::ById ? QStringLiteral("VID") : QStringLiteral("VolumeName");
  return rowsOf(db.OpenRecordset(BuildSelectSql(kTable, QString(), sort, false), jet::RecordsetType::ForwardOnly));
}

std::vector<VolumeRow> VolumesFound(jet::Database& db, int32_t VID, int32_t LocID, const QString& NamePart) {
  QString criterion;
  rt::Variant value;
  // Only the first matching criterion is used. With VID 0, LocID 3 and NamePart "foto", the query
  // is "[LocID]=?" bound to 3 and the name is ignored. With VID 0, LocID 0 and "foto", it becomes
  // Like "*foto*".
  if (VID > 0) {
    criterion = QStringLiteral("[VID]=?");
    value = VID;
  } else if (LocID >= 1) {
    criterion = QStringLiteral("[LocID]=?");
    value = LocID;
  } else if (NamePart.isEmpty()) {
    return {};
  } else {
    // NamePart is not escaped, so any * or ? in it keep their meaning as pattern characters.
    const QString pattern = QStringLiteral("*") + NamePart + QStringLiteral("*");
    // The object is built only for what its constructor does with the pattern; it is not used
    // afterwards.
    const jet::LikePattern check(pattern);
    criterion = QStringLiteral("[VolumeName] Like ?");
    value = pattern;
  }
  return rowsOf(db.OpenRecordset(BuildSelectSql(kTable, criterion, QStringLiteral("VolumeName"), false),
                                 jet::RecordsetType::ForwardOnly, {value}));
}

std::optional<VolumeRow> VolumeOfId(jet::Database& db, int32_t VID) {
  auto rs = seekVolume(db, VID);
  const RecordsetCloser closer(rs);
  if (rs->NoMatch()) return std::nullopt;
  return rowOf(*rs);
}

std::vector<int32_t> VolumeIdsOfCategory(jet::Database& db, int32_t CatID) {
  // No sort field is given, so the keys come in whatever order the SELECT returns them.
  return KeysOf(db, BuildSelectSql(kTable, QStringLiteral("[CatID] = ?"), QString(), false), QStringLiteral("VID"),
                {rt::Variant(CatID)});
}

std::vector<VolumeRow> VolumesOfSerial(jet::Database& db, const QString& serial, const rt::Variant& exceptVID) {
  QString sql = QStringLiteral("SELECT * FROM tblVOLUMES WHERE VolumeSerial = ?");
  std::vector<rt::Variant> params{rt::Variant(serial)};
  // With exceptVID 7, the text becomes "... WHERE VolumeSerial = ? AND VID <> ? ORDER BY VID",
  // bound to the serial and 7; with exceptVID Null, the second condition and value are left out.
  if (!exceptVID.isNull()) {
    sql += QStringLiteral(" AND VID <> ?");
    params.push_back(rt::Variant(exceptVID.toInt()));
  }
  sql += QStringLiteral(" ORDER BY VID");
  return rowsOf(db.OpenRecordset(sql, jet::RecordsetType::Snapshot, params));
}

bool VolumeCategorySet(jet::Database& db, int32_t VID, const rt::Variant& CatID) {
  // CatID is written as given, so passing Null clears the volume's category.
  return RowFieldWrite(db, kTable, VID, QStringLiteral("CatID"), CatID);
}

VolumeTotals VolumeTotalsOf(jet::Database& db, int32_t VID) {
  VolumeTotals totals;
  // There are two stored queries, one for folders and one for files. A query that gives no row
  // leaves its part of totals at the defaults: empty texts and zeros.
  if (const auto row = StoredSqlFirstRow(db, kSqlVolumeFolderCount, VID, {"VolumeName", "VolumePath", "Folders"})) {
    totals.VolumeName = (*row)[0].toText();
    totals.VolumePath = (*row)[1].toText();
    totals.FolderRows = (*row)[2].toInt();
  }
  if (const auto row = StoredSqlFirstRow(db, kSqlVolumeFileTotals, VID, {"Files", "SumFileSize"})) {
    // Files and SumFileSize come back Null when the volume has no files, and they are read as 0 in
    // that case.
    totals.Files = (*row)[0].isNull() ? 0 : (*row)[0].toInt();
    totals.Bytes = (*row)[1].isNull() ? 0.0 : (*row)[1].toDouble();
  }
  return totals;
}

void VolumeAdd(jet::Database& db, const NewVolume& volume) {
  auto rs = db.OpenRecordset(kTable, jet::RecordsetType::Table);
  const RecordsetCloser closer(rs);
  rs->AddNew();
  rs->Fields(QStringLiteral("VID")).SetValue(volume.VID);
  const std::pair<const char*, const rt::Variant*> fields[] = {{"VolumeSerial", &volume.VolumeSerial},
                                                               {"VolumeLabel", &volume.VolumeLabel},
                                                               {"VolumeType", &volume.VolumeType},
                                                               {"VolumeName", &volume.VolumeName},
                                                               {"VolumePath", &volume.VolumePath},
                                                               {"Description", &volume.Description},
                                                               {"Memo", &volume.Memo},
                                                               {"Computername", &volume.Computername},
                                                               {"EditDate", &volume.EditDate}};
  // These nine fields are written from their Variants as they stand, Null included.
  for (const auto& [name, value] : fields) rs->Fields(QString::fromLatin1(name)).SetValue(*value);
  // Only a given category or location is written.
  if (!volume.CatID.isNull()) rs->Fields(QStringLiteral("CatID")).SetValue(volume.CatID);
  if (!volume.LocID.isNull()) rs->Fields(QStringLiteral("LocID")).SetValue(volume.LocID);
  rs->Update();
}

bool VolumeRelocate(jet::Database& db, int32_t VID, const QString& path, const QString& serial, const QString& label,
                    const QString& computername, int32_t type) {
  auto rs = seekVolume(db, VID);
  const RecordsetCloser closer(rs);
  // When the volume is gone, the function returns false before calling Edit, so nothing is
  // changed.
  if (rs->NoMatch()) return false;
  rs->Edit();
  // The path is written as given, even when empty; only serial, label and computer name pass
  // through NullIfEmpty.
  rs->Fields(QStringLiteral("VolumePath")).SetValue(rt::Variant(path));
  rs->Fields(QStringLiteral("VolumeSerial")).SetValue(NullIfEmpty(rt::Variant(serial), false));
  rs->Fields(QStringLiteral("VolumeLabel")).SetValue(NullIfEmpty(rt::Variant(label), false));
  rs->Fields(QStringLiteral("Computername")).SetValue(NullIfEmpty(rt::Variant(computername), false));
  rs->Fields(QStringLiteral("VolumeType")).SetValue(rt::Variant(type));
  // EditDate gets the current local date and time, not a value supplied by the caller.
  rs->Fields(QStringLiteral("EditDate")).SetValue(rt::Variant::fromDateTime(QDateTime::currentDateTime()));
  rs->Update();
  return true;
}
