/*
 * Reads catalogue rows for a search by SQLite statements. Its main reads are slices of file or
 * folder rows within an id range whose names match a term. Each row's name, and its folder path
 * when asked, goes into one shared text buffer, located by offset and size. Smaller helpers give
 * id bounds, whether any rows exist, the folder count and the journal mode, and pass volumes or
 * folders to callbacks. Ids go through NarrowSearchId, which records the first one outside 32
 * bits. SearchReadScope keeps a stepped statement open while a search reads.
 */
#include "catalogue/tables/SearchRows.h"

#include "platform/jet/Database.h"
#include "platform/jet/NativeQuery.h"
#include "platform/runtime/Variant.h"

#include <limits>

namespace {

// One slice of rows, ids in [?2, ?3], in the table's order; ?1 is the bound term or pattern. A
// pattern that matches every name leaves only the Null names out.
// withFolder: a file's folder row comes along (VolumeID, Path, Parent; Nulls for none).
QString sliceSql(const SearchSliceQuery& q, bool withFolder) {
  // Files match on their name column, folders on their Path.
  const QString column = q.kind == FindKind::Files ? QStringLiteral("f.Filename") : QStringLiteral("p.Path");
  // Even everything leaves out Null names; wholeName compares whole names under the JETTEXT
  // collation; otherwise the term is a LIKE pattern.
  const QString name = q.everything  ? column + QStringLiteral(" IS NOT NULL")
                       : q.wholeName ? column + QStringLiteral(" = ?1 COLLATE JETTEXT")
                                     : column + QStringLiteral(" LIKE ?1");
  // The LEFT JOIN keeps a file whose folder row is missing, with its folder columns Null.
  if (q.kind == FindKind::Files && withFolder)
    return QStringLiteral(
               "SELECT f.FID, f.PathID, f.Filename, p.VolumeID, p.Path, p.Parent FROM tblFILES AS f "
               "LEFT JOIN tblPATHS AS p ON p.PID = f.PathID WHERE f.FID >= ?2 AND f.FID <= ?3 AND ") +
           name;
  if (q.kind == FindKind::Files)
    return QStringLiteral(
               "SELECT f.FID, f.PathID, f.Filename FROM tblFILES AS f WHERE f.FID >= ?2 AND f.FID <= ?3 AND ") +
           name;
  // ?4 is added only for a volume above 0, matching the parameter that ReadSearchSlice pushes.
  return QStringLiteral("SELECT p.PID, p.VolumeID, p.Path FROM tblPATHS AS p WHERE p.PID >= ?2 AND p.PID <= ?3 AND ") +
         name + (q.vid > 0 ? QStringLiteral(" AND p.VolumeID = ?4") : QString());
}

std::optional<int64_t> firstLong(jet::Database& db, const QString& sql, const std::vector<rt::Variant>& params = {}) {
  auto q = db.OpenNativeQuery(sql, params);
  // No row, or a Null such as min or max over an empty table, gives nullopt.
  if (q->Next() && !q->IsNull(0)) return q->Long(0);
  return std::nullopt;
}

void forEachFolder(jet::Database& db, const QString& sql, const std::vector<rt::Variant>& params,
                   const SearchFolderRow& onRow) {
  auto q = db.OpenNativeQuery(sql, params);
  // A Null parent reaches the callback as nullopt.
  while (q->Next())
    onRow(q->Long(0), q->Long(1), q->Utf8(2), q->IsNull(3) ? std::nullopt : std::optional<int64_t>(q->Long(3)));
}

}  // namespace

int32_t NarrowSearchId(int64_t id, std::optional<int64_t>& wide) {
  // An out-of-range id reads as 0 and only the first one is kept; for example, 3000000000 returns
  // 0 and sets wide, unless wide already held an id.
  if (id < std::numeric_limits<int32_t>::min() || id > std::numeric_limits<int32_t>::max()) {
    if (!wide) wide = id;
    return 0;
  }
  return static_cast<int32_t>(id);
}

SearchReadScope::SearchReadScope(jet::Database& db)
    : read_(db.OpenNativeQuery(QStringLiteral("SELECT 1 FROM sqlite_schema"))) {
  read_->Next();
}

SearchReadScope::~SearchReadScope() = default;

void ReadSearchSlice(jet::Database& db, const SearchSliceQuery& query, int64_t first, int64_t last, bool withFolder,
                     SearchSlice& out) {
  // Reset first, so out holds only this call's rows and wideId reports only this call's ids.
  out.rows.clear();
  out.text.clear();
  out.withFolder = withFolder;
  out.wideId.reset();
  std::vector<rt::Variant> params{rt::Variant(query.term), rt::Variant(static_cast<long long>(first)),
                                  rt::Variant(static_cast<long long>(last))};
  const bool folders = query.kind == FindKind::Folders;
  // ?1 is the term, ?2 and ?3 the inclusive id range; ?4 is pushed only where sliceSql adds its
  // condition.
  if (folders && query.vid > 0) params.push_back(rt::Variant(query.vid));
  auto q = db.OpenNativeQuery(sliceSql(query, withFolder), params);
  // Appends the text and returns its byte size; each row takes its offset from the buffer's size
  // before the append.
  const auto text = [&out](std::string_view t) {
    out.text.append(t);
    return static_cast<uint32_t>(t.size());
  };
  while (q->Next()) {
    SearchSlice::Row r{};
    r.id = NarrowSearchId(q->Long(0), out.wideId);
    // A folder hit is its own folder, its volume in the second column.
    r.pid = folders ? r.id : NarrowSearchId(q->Long(1), out.wideId);
    // A file's vid comes only from its folder row below and otherwise stays 0.
    if (folders) r.vid = NarrowSearchId(q->Long(1), out.wideId);
    r.nameAt = static_cast<uint32_t>(out.text.size());
    r.nameSize = text(q->Utf8(2));
    // Column 3 is the folder's VolumeID; when it is Null the folder row is missing, and folderRow
    // stays false.
    if (withFolder && !q->IsNull(3)) {
      r.folderRow = true;
      r.vid = NarrowSearchId(q->Long(3), out.wideId);
      // A Null parent is stored as 0.
      r.parent = q->IsNull(5) ? 0 : NarrowSearchId(q->Long(5), out.wideId);
      r.pathAt = static_cast<uint32_t>(out.text.size());
      r.pathSize = text(q->Utf8(4));
    }
    out.rows.push_back(r);
  }
}

std::optional<int64_t> SearchFirstId(jet::Database& db, FindKind kind) {
  return firstLong(db, kind == FindKind::Files ? QStringLiteral("SELECT min(FID) FROM tblFILES")
                                               : QStringLiteral("SELECT min(PID) FROM tblPATHS"));
}

std::optional<int64_t> SearchIdAfter(jet::Database& db, FindKind kind, int64_t id) {
  // The next id strictly above id, or nullopt past the last, so a caller can step through ids with
  // gaps.
  return firstLong(db,
                   kind == FindKind::Files
                       ? QStringLiteral("SELECT FID FROM tblFILES WHERE FID > ?1 ORDER BY FID LIMIT 1")
                       : QStringLiteral("SELECT PID FROM tblPATHS WHERE PID > ?1 ORDER BY PID LIMIT 1"),
                   {rt::Variant(static_cast<long long>(id))});
}

std::optional<int64_t> SearchLastId(jet::Database& db, FindKind kind) {
  return firstLong(db, kind == FindKind::Files ? QStringLiteral("SELECT max(FID) FROM tblFILES")
                                               : QStringLiteral("SELECT max(PID) FROM tblPATHS"));
}

bool SearchAnyRows(jet::Database& db, FindKind kind, int32_t vid) {
  // The joins count only rows whose folder and volume exist; folders also need a non-Null Path.
  const QString volume = vid > 0 ? QStringLiteral(" AND v.VID = ?1") : QString();
  const QString sql =
      kind == FindKind::Files
          ? QStringLiteral(
                "SELECT EXISTS (SELECT 1 FROM tblFILES AS f INNER JOIN tblPATHS AS p ON p.PID = f.PathID "
                "INNER JOIN tblVOLUMES AS v ON v.VID = p.VolumeID WHERE 1") +
                volume + QStringLiteral(")")
          : QStringLiteral(
                "SELECT EXISTS (SELECT 1 FROM tblPATHS AS p INNER JOIN tblVOLUMES AS v ON v.VID = p.VolumeID "
                "WHERE p.Path IS NOT NULL") +
                volume + QStringLiteral(")");
  std::vector<rt::Variant> params;
  if (vid > 0) params.push_back(rt::Variant(vid));
  // EXISTS yields 0 or 1; a missing result counts as none.
  return firstLong(db, sql, params).value_or(0) != 0;
}

int64_t SearchFolderCount(jet::Database& db) {
  return firstLong(db, QStringLiteral("SELECT count(*) FROM tblPATHS")).value_or(0);
}

bool SearchWritesAheadLog(jet::Database& db) {
  auto q = db.OpenNativeQuery(QStringLiteral("PRAGMA main.journal_mode"));
  return q->Next() && q->Utf8(0) == "wal";
}

void ForEachSearchVolume(jet::Database& db,
                         const std::function<void(int64_t VID, const QString& name, std::string_view nameUtf8,
                                                  const QString& path)>& onRow) {
  // Each volume name is passed both as text and as UTF-8 bytes.
  auto q = db.OpenNativeQuery(QStringLiteral("SELECT VID, VolumeName, VolumePath FROM tblVOLUMES"));
  while (q->Next()) onRow(q->Long(0), q->Text(1), q->Utf8(1), q->Text(2));
}

void ForEachSearchFolder(jet::Database& db, int32_t vid, const SearchFolderRow& onRow) {
  std::vector<rt::Variant> params;
  if (vid > 0) params.push_back(rt::Variant(vid));
  // A vid of 0 or below passes every folder.
  forEachFolder(db,
                QStringLiteral("SELECT PID, VolumeID, Path, Parent FROM tblPATHS") +
                    (vid > 0 ? QStringLiteral(" WHERE VolumeID = ?1") : QString()),
                params, onRow);
}

void ForEachSearchFolderIn(jet::Database& db, int64_t first, int64_t last, const SearchFolderRow& onRow) {
  // BETWEEN includes both ends of the range.
  forEachFolder(db, QStringLiteral("SELECT PID, VolumeID, Path, Parent FROM tblPATHS WHERE PID BETWEEN ?1 AND ?2"),
                {rt::Variant(static_cast<long long>(first)), rt::Variant(static_cast<long long>(last))}, onRow);
}

void ForEachSearchFolderOf(jet::Database& db, const std::vector<int32_t>& PIDs, const SearchFolderRow& onRow) {
  if (PIDs.empty()) return;
  // The ids go in as one bound list: any number of them in one statement.
  std::string ids = "[";
  // Example: PIDs 4 and 9 build "[4,9," and the last comma becomes the closing bracket, giving
  // "[4,9]". The empty list returned above, since it has no comma to replace.
  for (int32_t pid : PIDs) ids.append(std::to_string(pid)).push_back(',');
  ids.back() = ']';
  // json_each yields each array value; IN passes a folder once even if its id is listed twice, and
  // rows come in no stated order.
  forEachFolder(db,
                QStringLiteral("SELECT p.PID, p.VolumeID, p.Path, p.Parent FROM tblPATHS AS p "
                               "WHERE p.PID IN (SELECT value FROM json_each(?1))"),
                {rt::Variant(QString::fromLatin1(ids.data(), static_cast<qsizetype>(ids.size())))}, onRow);
}
