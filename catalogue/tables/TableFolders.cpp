#include "catalogue/tables/TableFolders.h"

#include "catalogue/tables/TableRows.h"
#include "foundation/MessageNumbers.h"
#include "foundation/mdlQZLib51_records.h"
#include "platform/jet/Database.h"
#include "platform/jet/JetSql.h"
#include "platform/jet/NativeQuery.h"
#include "platform/jet/Recordset.h"

std::vector<int32_t> FolderIdsOfVolume(jet::Database& db, int32_t VID) {
  return KeysOf(db, StoredSql(kSqlVolumeFolders), QStringLiteral("PID"), {rt::Variant(VID)});
}

void ForEachFolderOfVolume(jet::Database& db, int32_t VID, const std::function<void(const FolderRecord&)>& onRow) {
  auto rs = db.OpenRecordset(QStringLiteral("SELECT PID, Path, Parent FROM tblPATHS WHERE (VolumeID=?) ORDER BY PID;"),
                             jet::RecordsetType::ForwardOnly, {rt::Variant(VID)});
  const RecordsetCloser closer(rs);
  while (!rs->IsEOF()) {
    onRow({rs->Fields(0).Value().toInt(), rs->Fields(1).Value(), rs->Fields(2).Value()});
    rs->MoveNext();
  }
}

std::optional<FolderTotals> FolderTotalsOf(jet::Database& db, int32_t PID) {
  auto rs = SeekRow(db, QStringLiteral("tblPATHS"), PID);
  const RecordsetCloser closer(rs);
  if (rs->NoMatch()) return std::nullopt;
  const auto field = [&rs](const char* name) { return rs->Fields(QString::fromLatin1(name)).Value(); };
  return FolderTotals{field("Size"), field("Files"), field("TotalDirs"), field("TotalSize"), field("TotalFiles")};
}

std::vector<FolderLink> FolderLinks(jet::Database& db, const QString& schema) {
  auto q = db.OpenNativeQuery(QStringLiteral("SELECT PID, Parent, VolumeID FROM ") + jet::quoteName(schema) +
                              QStringLiteral(".tblPATHS"));
  std::vector<FolderLink> links;
  while (q->Next()) links.push_back({q->Long(0), q->Long(1), q->Long(2)});
  return links;
}
