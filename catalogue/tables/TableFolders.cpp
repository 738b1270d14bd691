/*
 * Reads and writes folder rows of tblPATHS: a volume's folder ids and rows, a folder's stored
 * totals, the parent and volume links of every folder, per-folder counts and sizes summed from
 * tblFILES, and the write that stores totals. Most reads use recordsets; FolderLinks uses a native
 * query so that it can name a schema attached to the connection.
 */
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
    // Fields are taken by position, in the order of the SELECT; Path stays a Variant so that the
    // root's Null survives.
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
  // A schema name cannot be bound as a parameter, so it is quoted with jet::quoteName and put into
  // the text.
  auto q = db.OpenNativeQuery(QStringLiteral("SELECT PID, Parent, VolumeID FROM ") + jet::quoteName(schema) +
                              QStringLiteral(".tblPATHS"));
  std::vector<FolderLink> links;
  while (q->Next()) links.push_back({q->Long(0), q->Long(1), q->Long(2)});
  return links;
}

std::vector<FolderVolumeLink> FolderVolumeLinks(jet::Database& db) {
  // The LEFT JOIN keeps folders whose VolumeID matches no volume; their VID comes back Null, so
  // hasVolume is false for them.
  auto rs = db.OpenRecordset(
      QStringLiteral("SELECT tblPATHS.PID, tblPATHS.Parent, tblVOLUMES.VID FROM tblPATHS LEFT JOIN tblVOLUMES ON "
                     "tblPATHS.VolumeID = tblVOLUMES.VID ORDER BY tblPATHS.PID;"),
      jet::RecordsetType::ForwardOnly);
  const RecordsetCloser closer(rs);
  std::vector<FolderVolumeLink> links;
  while (!rs->IsEOF()) {
    FolderVolumeLink link;
    link.PID = rs->Fields(0).Value().toInt();
    const rt::Variant parent = rs->Fields(1).Value();
    if (!parent.isNull()) link.Parent = parent.toInt();
    link.hasVolume = !rs->Fields(2).Value().isNull();
    links.push_back(link);
    rs->MoveNext();
  }
  return links;
}

void ForEachFolderFileSum(jet::Database& db,
                          const std::function<void(int32_t PID, int32_t files, double size)>& onRow) {
  // Grouping on PathID gives rows only to folders that hold files, so onRow is never called for an
  // empty folder.
  auto rs = db.OpenRecordset(
      QStringLiteral("SELECT PathID, Count(FID) AS Files, Sum(Filesize) AS SumFileSize FROM tblFILES GROUP BY PathID;"),
      jet::RecordsetType::ForwardOnly);
  const RecordsetCloser closer(rs);
  while (!rs->IsEOF()) {
    onRow(rs->Fields(0).Value().toInt(), rs->Fields(1).Value().toInt(), rs->Fields(2).Value().toDouble());
    rs->MoveNext();
  }
}

void FolderTotalsWrite(jet::Database& db, int32_t PID, int32_t files, double size, double totalSize, int32_t totalFiles,
                       int32_t totalDirs) {
  // dbFailOnError makes an engine error raise. The parameters bind in the order of the question
  // marks, with PID last; a PID that has no row updates nothing.
  db.Execute(
      QStringLiteral(
          "UPDATE tblPATHS SET Files = ?, [Size] = ?, TotalSize = ?, TotalFiles = ?, TotalDirs = ? WHERE PID = ?;"),
      jet::dbFailOnError,
      {rt::Variant(files), rt::Variant(size), rt::Variant(totalSize), rt::Variant(totalFiles), rt::Variant(totalDirs),
       rt::Variant(PID)});
}
