/*
 * Reads file rows from tblFILES through stored SQL texts, each bound to a single key: a folder's
 * files, handed to a callback as they are read, and one file joined with its volume.
 */
#include "catalogue/tables/TableFiles.h"

#include "catalogue/tables/TableRows.h"
#include "foundation/MessageNumbers.h"
#include "foundation/mdlQZLib51_records.h"
#include "platform/jet/Database.h"
#include "platform/jet/Recordset.h"

void ForEachFileOfFolder(jet::Database& db, int32_t PID, const std::function<void(const FileRecord&)>& onRow) {
  auto rs = db.OpenRecordset(StoredSql(kSqlFolderFiles, QStringLiteral("#PathID#")), jet::RecordsetType::ForwardOnly,
                             {rt::Variant(PID)});
  const RecordsetCloser closer(rs);
  while (!rs->IsEOF()) {
    // Fields are read by position, so the stored query must return name, date, size, description
    // and FID in that order.
    onRow({rs->Fields(0).Value().toText(), rs->Fields(1).Value(), rs->Fields(2).Value().toDouble(),
           rs->Fields(3).Value(), rs->Fields(4).Value().toInt()});
    rs->MoveNext();
  }
}

std::optional<FileWithVolumeRecord> FileWithVolume(jet::Database& db, int32_t FID) {
  auto rs = db.OpenRecordset(StoredSql(kSqlFileWithVolume), jet::RecordsetType::Snapshot, {rt::Variant(FID)});
  const RecordsetCloser closer(rs);
  // Only the first row is read; no row gives nothing.
  if (rs->IsEOF()) return std::nullopt;
  const auto field = [&rs](const char* name) { return rs->Fields(QString::fromLatin1(name)).Value(); };
  return FileWithVolumeRecord{
      field("FID").toInt(), field("PID").toInt(), field("Filename").toText(),   field("DateTime"),
      field("Filesize"),    field("Desc"),        field("VolumeName").toText(), field("VolumePath")};
}
