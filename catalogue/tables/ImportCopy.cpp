/*
 * Copies categories, volumes, the locations they use, and each volume's folders and files from the
 * source catalogue into the target under new keys, taken from counters that Begin sets and each
 * copy advances. Categories, volumes and locations go row by row through table recordsets
 * positioned by Seek. A volume's folders and files go by SQLite statements on the target's
 * connection that read the attached source; a temporary table maps each source folder key to its
 * new key. Begin must run before any copy and Finish after the last. The row-by-row steps cancel a
 * pending row on failure and re-raise naming the import and the step.
 */
#include "catalogue/tables/ImportCopy.h"

#include "catalogue/tables/TableFolders.h"
#include "foundation/MessageNumbers.h"
#include "foundation/cuAppError.h"
#include "foundation/mdlQZLib51_text.h"
#include "platform/jet/Database.h"
#include "platform/jet/JetSql.h"
#include "platform/jet/NativeQuery.h"
#include "platform/jet/Recordset.h"
#include "platform/ui/MessagePump.h"

#include <QHash>

#include <algorithm>
#include <limits>

namespace {

// The error source passed to ErrReRaise, then the index name and comparison operator that the
// Seeks use.
const QString kClass = QStringLiteral("pImport");
const QString kPrimaryKey = QStringLiteral("PrimaryKey");
const QString kEq = QStringLiteral("=");

// The source as the target's connection sees it during the copy, and the folders of the
// volume being copied there: source key and new key.
const QString kSource = QStringLiteral("zx_import_source");
const QString kFolderMap = QStringLiteral("zx_import_folders");

// The files of this many folders go in by one statement; the screen is drawn between them.
constexpr int64_t kFoldersPerStatement = 1000;

// Column lists of a field map: the target's names, and the source's prefixed by `alias`.
QString targetColumns(jet::Recordset& target, const std::vector<std::pair<int, int>>& fields) {
  // Both column lists walk the same map in the same order, so the nth column of an INSERT takes
  // the nth column of its SELECT.
  QStringList names;
  for (const auto& [to, from] : fields) names << jet::quoteName(target.Fields(to).Name());
  return names.join(QStringLiteral(", "));
}

QString sourceColumns(jet::Recordset& source, const std::vector<std::pair<int, int>>& fields, const QString& alias) {
  QStringList names;
  // The alias qualifies each column, so the joined SELECTs read it from the source row and not
  // from the temporary folder map.
  for (const auto& [to, from] : fields) names << alias + QLatin1Char('.') + jet::quoteName(source.Fields(from).Name());
  return names.join(QStringLiteral(", "));
}

// Every later Seek on the returned recordset searches the index chosen here.
std::shared_ptr<jet::Recordset> openTable(jet::Database& db, const QString& table, const QString& index) {
  auto rs = db.OpenRecordset(table, jet::RecordsetType::Table);
  rs->SetIndex(index);
  return rs;
}

// Errors on close are dropped and the pointer is reset, so a second call from the normal path or
// the error path does nothing.
void closeQuietly(std::shared_ptr<jet::Recordset>& rs) {
  if (!rs) return;
  try {
    rs->Close();
  } catch (...) {
  }
  rs.reset();
}

// Drops a pending AddNew or Edit, so a failed step leaves the shared recordset ready for the next
// row; errors while cancelling are dropped, and the original error is the one that propagates.
void cancelQuietly(jet::Recordset& rs) {
  try {
    if (rs.GetEditMode() != jet::EditMode::None) rs.CancelUpdate();
  } catch (...) {
  }
}

// The lookup by name raises for a field the set lacks; the loop then finds the field's position by
// a case-insensitive name match.
int fieldIndex(jet::Recordset& rs, const QString& name) {
  rs.Fields(name);  // raises when the set has no such field
  for (int i = 0; i < rs.FieldCount(); ++i)
    if (rs.Fields(i).Name().compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

// A key of a source row: a missing or non-numeric value counts as none (0).
int64_t keyOf(const rt::Variant& v) { return v.isNull() || v.isEmpty() || !v.isNumeric() ? 0 : v.toLong(); }

}  // namespace

// attached_ is declared after target_ and before the recordsets. It therefore attaches once
// target_ is set, and members are destroyed in reverse order. It detaches after the recordsets are
// gone and before target_ is released.
ImportCopy::ImportCopy(const std::shared_ptr<jet::Database>& target, jet::Database& source, const QString& sourcePath,
                       Progress progress)
    : target_(target), source_(source), progress_(std::move(progress)), attached_(target, sourcePath, kSource) {}

ImportCopy::~ImportCopy() { CloseRecordsets(); }

std::vector<FolderLink> ImportCopy::SourceFolderLinks() { return FolderLinks(*target_, kSource); }

void ImportCopy::requireKey(int64_t key) {
  // Keys must fit a positive 32-bit integer: 0, negatives and 2147483648 all raise overflow.
  if (key < 1 || key > std::numeric_limits<int32_t>::max()) throw rt::standardError(rt::kErrOverflow);
}

int32_t ImportCopy::takeKey(int64_t& next) {
  // The check comes before the increment, so a failed take leaves next unchanged.
  requireKey(next);
  return static_cast<int32_t>(next++);
}

ImportCopy::FieldMap ImportCopy::fieldMap(jet::Recordset& target, jet::Recordset& source, const QStringList& setLater) {
  FieldMap map;
  for (int i = 0; i < target.FieldCount(); ++i) {
    jet::Field field = target.Fields(i);
    if (field.Attributes() & jet::dbSystemField) continue;
    // The source index is looked up even for the fields in setLater, so a source that lacks one of
    // those key columns also raises.
    const int from = fieldIndex(source, field.Name());
    if (!setLater.contains(field.Name(), Qt::CaseInsensitive)) map.emplace_back(i, from);
  }
  return map;
}

void ImportCopy::copyFields(jet::Recordset& source, jet::Recordset& target, const FieldMap& fields) {
  // Leaves the new row pending: the caller sets the keys and calls Update, or cancels the row on
  // failure.
  target.AddNew();
  for (const auto& [to, from] : fields) target.Fields(to).SetValue(source.Fields(from).Value());
}

// Runs a statement in SQLite's dialect on the target; the rows it changed.
int64_t ImportCopy::run(const QString& sql, const std::vector<rt::Variant>& params) {
  return target_->OpenNativeQuery(sql, params)->Run();
}

int64_t ImportCopy::largestFileKey() {
  // ifnull turns the Null that max gives on an empty table into 0.
  auto q = target_->OpenNativeQuery(QStringLiteral("SELECT ifnull(max(FID), 0) FROM main.tblFILES"));
  q->Next();
  return q->Long(0);
}

void ImportCopy::Begin(const Keys& keys) {
  jet::Database& target = *target_;
  tCategories_ = openTable(target, QStringLiteral("tblCATEGORIES"), kPrimaryKey);
  tPaths_ = openTable(target, QStringLiteral("tblPATHS"), kPrimaryKey);
  tFiles_ = openTable(target, QStringLiteral("tblFILES"), kPrimaryKey);
  // Locations are found by name.
  tLocations_ = openTable(target, QStringLiteral("tblLOCATIONS"), QStringLiteral("LocName"));
  tVolumes_ = openTable(target, QStringLiteral("tblVOLUMES"), kPrimaryKey);
  // For every volume copied, its source row and its location's source row are sought by key.
  sLocations_ = openTable(source_, QStringLiteral("tblLOCATIONS"), kPrimaryKey);
  sVolumes_ = openTable(source_, QStringLiteral("tblVOLUMES"), kPrimaryKey);
  // The map is built once; CreateVolume sets VID, CatID and LocID itself for each volume.
  volumeFields_ =
      fieldMap(*tVolumes_, *sVolumes_, {QStringLiteral("VID"), QStringLiteral("CatID"), QStringLiteral("LocID")});
  // In the transaction: a failed import takes it away with the rest.
  run(QStringLiteral("DROP TABLE IF EXISTS temp.") + kFolderMap);
  // Dropping first keeps CREATE from failing on a table of that name. OldPID as INTEGER PRIMARY
  // KEY makes lookups by source key direct, and UNIQUE rejects two folders mapped to one new key.
  run(QStringLiteral("CREATE TEMP TABLE ") + kFolderMap +
      QStringLiteral(" (OldPID INTEGER PRIMARY KEY, NewPID INTEGER NOT NULL UNIQUE)"));
  // Later copies continue from wherever earlier ones left these counters.
  NextCID = keys.CID;
  NextPID = keys.PID;
  NextVID = keys.VID;
  NextFID = keys.FID;
  NextLID = keys.LID;
}

// Plain DROP raises unless Begin created the table.
void ImportCopy::Finish() { run(QStringLiteral("DROP TABLE temp.") + kFolderMap); }

void ImportCopy::CloseRecordsets() {
  for (auto* rs : {&tCategories_, &tPaths_, &tFiles_, &tLocations_, &tVolumes_, &sLocations_, &sVolumes_})
    closeQuietly(*rs);
}

int32_t ImportCopy::AddCategory(const QString& name) {
  // No Parent is written, so the new category is top-level.
  const int32_t key = takeKey(NextCID);
  tCategories_->AddNew();
  tCategories_->Fields(QStringLiteral("CID")).SetValue(key);
  tCategories_->Fields(QStringLiteral("CatName")).SetValue(name);
  tCategories_->Update();
  return key;
}

void ImportCopy::CopyCategories(std::vector<CatItem> list, int32_t TopCID) {
  std::shared_ptr<jet::Recordset> cats;
  std::shared_ptr<jet::Recordset> vols;
  try {
    // One entry per list item in list order, so the last entry is the ticked category.
    std::vector<CategoryMapEntry> map(list.size());

    cats = openTable(source_, QStringLiteral("tblCATEGORIES"), kPrimaryKey);
    const FieldMap fields = fieldMap(*tCategories_, *cats, {QStringLiteral("CID"), QStringLiteral("Parent")});
    QHash<int64_t, int32_t> newKeys;
    for (size_t i = 0; i < list.size(); ++i) {
      cats->Seek(kEq, {rt::Variant(list[i].CID)});
      if (cats->NoMatch()) gErr->ErrRaise(-kMsgRecordNotFound, QString(), QString(), QString(), list[i].CID);
      CategoryMapEntry& entry = map[i];
      // A Null name becomes an empty string, also written back into list.
      list[i].CatName = entry.CatName = NzValue(cats->Fields(QStringLiteral("CatName")).Value(), QString()).toText();
      entry.OldCID = list[i].CID;
      entry.OldParent = keyOf(cats->Fields(QStringLiteral("Parent")).Value());
      // Keys are taken in list order; for example, NextCID 100 and three items give 100, 101 and
      // 102, leaving NextCID at 103.
      entry.NewCID = takeKey(NextCID);
      CopyCatData(*cats, fields, entry);
      // A CID listed twice keeps its first copy's new key as the parent for its children.
      if (!newKeys.contains(entry.OldCID)) newKeys.insert(entry.OldCID, entry.NewCID);
    }

    // The copies keep their tree among themselves; the ticked category (the last entry) hangs
    // under the import category, also when a damaged source makes it a descendant of itself.
    for (size_t i = 0; i < map.size(); ++i) {
      CategoryMapEntry& entry = map[i];
      const bool ticked = i + 1 == map.size();
      // Example: 5 (parent 3), then ticked 3 (parent 1), with new keys 100 and 101. 5 gets parent
      // 101. 3 ignores its source parent and falls to TopCID, as does any entry whose parent was
      // not copied (value 0).
      if (entry.OldParent != 0 && !ticked) entry.NewParent = newKeys.value(entry.OldParent, 0);
      // With TopCID 0 or below, such entries keep the Null Parent that CopyCatData wrote.
      if (TopCID > 0 && entry.NewParent == 0) entry.NewParent = TopCID;
      if (entry.NewParent > 0) {
        // Parents are written in a second pass because an entry's parent may be copied after it.
        tCategories_->Seek(kEq, {rt::Variant(entry.NewCID)});
        tCategories_->Edit();
        tCategories_->Fields(QStringLiteral("Parent")).SetValue(entry.NewParent);
        tCategories_->Update();
      }
    }

    for (const CategoryMapEntry& entry : map) {
      if (progress_.category) progress_.category(entry.CatName);
      // Volumes are read only after every category copy exists; they go in VID order under the
      // category's new key.
      vols = source_.OpenRecordset(QStringLiteral("SELECT VID FROM tblVOLUMES WHERE CatID = ? ORDER BY VID"),
                                   jet::RecordsetType::ForwardOnly, {rt::Variant(entry.OldCID)});
      while (!vols->IsEOF()) {
        CopyVolume(vols->Fields(0).Value().toInt(), entry.NewCID);
        vols->MoveNext();
      }
      closeQuietly(vols);
    }
    closeQuietly(cats);
  } catch (...) {
    // The caller names the step in the error's chain.
    if (tCategories_) cancelQuietly(*tCategories_);
    closeQuietly(vols);
    closeQuietly(cats);
    throw;
  }
}

void ImportCopy::CopyVolume(int32_t VID, int32_t CatID) {
  std::shared_ptr<jet::Recordset> folders;
  std::shared_ptr<jet::Recordset> files;
  try {
    // This source read only shows whether the volume has folders and which fields they carry; the
    // folders themselves are copied through the attached schema.
    folders = source_.OpenRecordset(QStringLiteral("SELECT * FROM tblPATHS WHERE VolumeID = ? ORDER BY PID"),
                                    jet::RecordsetType::ForwardOnly, {rt::Variant(VID)});
    // A volume without folder rows is not copied.
    if (folders->IsEOF()) {
      closeQuietly(folders);
      return;
    }
    // A key is taken only for a volume with folders, so a skipped volume uses none; CreateVolume
    // and CopyPathData both read VolumeKey.
    VolumeKey = takeKey(NextVID);
    CreateVolume(VID, CatID);

    const FieldMap pathFields =
        fieldMap(*tPaths_, *folders, {QStringLiteral("PID"), QStringLiteral("VolumeID"), QStringLiteral("Parent")});
    // The files table is opened only to learn its field names.
    files = source_.OpenRecordset(QStringLiteral("tblFILES"), jet::RecordsetType::Table);
    const FieldMap fileFields = fieldMap(*tFiles_, *files, {QStringLiteral("FID"), QStringLiteral("PathID")});
    // Folders go first: the file copy joins the folder map this step fills and uses the key range
    // it records.
    CopyPathData(VID, targetColumns(*tPaths_, pathFields), sourceColumns(*folders, pathFields, QStringLiteral("s")));
    CopyFileData(targetColumns(*tFiles_, fileFields), sourceColumns(*files, fileFields, QStringLiteral("f")));
    closeQuietly(files);
    closeQuietly(folders);
  } catch (...) {
    closeQuietly(files);
    closeQuietly(folders);
    gErr->ErrReRaise(kClass, QStringLiteral("ImportVolume"));
  }
}

void ImportCopy::CreateVolume(int32_t VID, int32_t CatID) {
  try {
    sVolumes_->Seek(kEq, {rt::Variant(VID)});
    if (sVolumes_->NoMatch()) gErr->ErrRaise(-kMsgRecordNotFound, QString(), QString(), QString(), VID);
    if (progress_.volume)
      progress_.volume(NzValue(sVolumes_->Fields(QStringLiteral("VolumeName")).Value(), QString()).toText());
    const rt::Variant locId = sVolumes_->Fields(QStringLiteral("LocID")).Value();
    // keyOf turns a non-numeric LocID into 0, which is then sought like any key.
    const int32_t location = locId.isNull() ? 0 : CreateLoc(static_cast<int32_t>(keyOf(locId)));
    copyFields(*sVolumes_, *tVolumes_, volumeFields_);
    // Values below 1 are stored as Null, meaning no category or no location.
    tVolumes_->Fields(QStringLiteral("CatID")).SetValue(CatID < 1 ? rt::Null : rt::Variant(CatID));
    tVolumes_->Fields(QStringLiteral("LocID")).SetValue(location < 1 ? rt::Null : rt::Variant(location));
    tVolumes_->Fields(QStringLiteral("VID")).SetValue(VolumeKey);
    tVolumes_->Update();
    ++volumesCopied_;
  } catch (...) {
    cancelQuietly(*tVolumes_);
    gErr->ErrReRaise(kClass, QStringLiteral("CreateVolume"));
  }
}

int32_t ImportCopy::CreateLoc(int32_t LocID) {
  try {
    sLocations_->Seek(kEq, {rt::Variant(LocID)});
    if (sLocations_->NoMatch()) gErr->ErrRaise(-kMsgRecordNotFound, QString(), QString(), QString(), LocID);
    const rt::Variant name = sLocations_->Fields(QStringLiteral("LocName")).Value();
    // A location of that name is used as it is, whatever its description says.
    tLocations_->Seek(kEq, {name});
    // A location already present by name is reused and not counted in locationsAdded_.
    if (!tLocations_->NoMatch()) return tLocations_->Fields(QStringLiteral("lID")).Value().toInt();
    const int32_t key = takeKey(NextLID);
    tLocations_->AddNew();
    tLocations_->Fields(QStringLiteral("lID")).SetValue(key);
    tLocations_->Fields(QStringLiteral("LocName")).SetValue(name);
    tLocations_->Fields(QStringLiteral("LocDescription"))
        .SetValue(sLocations_->Fields(QStringLiteral("LocDescription")).Value());
    tLocations_->Update();
    ++locationsAdded_;
    return key;
  } catch (...) {
    cancelQuietly(*tLocations_);
    gErr->ErrReRaise(kClass, QStringLiteral("CreateLoc"));
  }
}

void ImportCopy::CopyCatData(jet::Recordset& source, const FieldMap& fields, const CategoryMapEntry& entry) {
  try {
    copyFields(source, *tCategories_, fields);
    tCategories_->Fields(QStringLiteral("CID")).SetValue(entry.NewCID);
    // Parent starts as Null; CopyCategories sets it once every copy has its new key.
    tCategories_->Fields(QStringLiteral("Parent")).SetValue(rt::Null);
    tCategories_->Update();
    ++categoriesCopied_;
  } catch (...) {
    cancelQuietly(*tCategories_);
    gErr->ErrReRaise(kClass, QStringLiteral("CopyCatData"));
  }
}

// The volume's folders take the next keys in the order of their source keys; each parent is
// the copy of the source's parent, none where that is no folder of the volume (a damaged
// source) or where the source names none.
void ImportCopy::CopyPathData(int32_t VID, const QString& targetCols, const QString& sourceCols) {
  try {
    // Cleared for each volume, so the files are joined only to this volume's folders.
    run(QStringLiteral("DELETE FROM temp.") + kFolderMap);
    // row_number numbers the folders in source key order from NextPID; for example, NextPID 500
    // and source PIDs 7, 9 and 12 map to 500, 501 and 502, with count 3.
    const int64_t count =
        run(QStringLiteral("INSERT INTO temp.") + kFolderMap +
                QStringLiteral(" (OldPID, NewPID) SELECT PID, ?2 + row_number() OVER (ORDER BY PID) - 1 "
                               "FROM ") +
                kSource + QStringLiteral(".tblPATHS WHERE VolumeID = ?1"),
            {rt::Variant(VID), rt::Variant(static_cast<long long>(NextPID))});
    FirstPID = NextPID;
    // The new keys run up consecutively, so the last one is the largest to check.
    requireKey(NextPID + count - 1);
    // The second join finds the parent's new key. A Parent of 0, or one outside this volume's map,
    // leaves Parent Null through the LEFT JOIN.
    run(QStringLiteral("INSERT INTO main.tblPATHS (PID, VolumeID, Parent, ") + targetCols +
            QStringLiteral(") SELECT m.NewPID, ?2, p.NewPID, ") + sourceCols + QStringLiteral(" FROM ") + kSource +
            QStringLiteral(".tblPATHS s JOIN temp.") + kFolderMap +
            QStringLiteral(" m ON m.OldPID = s.PID LEFT JOIN temp.") + kFolderMap +
            QStringLiteral(" p ON p.OldPID = s.Parent AND s.Parent <> 0 WHERE s.VolumeID = ?1 ORDER BY s.PID"),
        {rt::Variant(VID), rt::Variant(VolumeKey)});
    // NextPID moves only after both inserts succeed.
    NextPID += count;
  } catch (...) {
    gErr->ErrReRaise(kClass, QStringLiteral("CopyPathData"));
  }
}

// The files of the volume's folders, in the order of their folders, each folder's by key, take
// the next keys. Rows inserted without a key get one past the largest, in the order the rows
// come: the first is NextFID, which is one past the largest key when the copy begins.
void ImportCopy::CopyFileData(const QString& targetCols, const QString& sourceCols) {
  try {
    // The keys SQLite gives follow NextFID only when the largest key is NextFID - 1; otherwise
    // this raises before any insert.
    if (largestFileKey() != NextFID - 1)
      throw rt::RaisedError(rt::kErrInternal, QString(), gErr->MsgLoad(kMsgFileKeysNotConsecutive));
    const QString sql = QStringLiteral("INSERT INTO main.tblFILES (FID, PathID, ") + targetCols +
                        QStringLiteral(") SELECT NULL, m.NewPID, ") + sourceCols + QStringLiteral(" FROM temp.") +
                        kFolderMap + QStringLiteral(" m JOIN ") + kSource +
                        QStringLiteral(
                            ".tblFILES f ON f.PathID = m.OldPID WHERE m.NewPID BETWEEN ?1 AND ?2 "
                            "ORDER BY m.NewPID, f.FID");
    // Batches of 1000 folder keys; for example, FirstPID 500 and NextPID 2700 give the ranges 500
    // to 1499, 1500 to 2499 and 2500 to 2699.
    for (int64_t from = FirstPID; from < NextPID; from += kFoldersPerStatement) {
      const int64_t to = std::min(from + kFoldersPerStatement, NextPID) - 1;
      const int64_t count =
          run(sql, {rt::Variant(static_cast<long long>(from)), rt::Variant(static_cast<long long>(to))});
      // A batch with no files uses no key, so nothing is checked.
      if (count > 0) requireKey(NextFID + count - 1);
      NextFID += count;
      ui::pumpMessagesThrottled();
    }
    // The check is repeated after the inserts: the largest key must equal the last key counted.
    if (largestFileKey() != NextFID - 1)
      throw rt::RaisedError(rt::kErrInternal, QString(), gErr->MsgLoad(kMsgFileKeysNotConsecutive));
  } catch (...) {
    gErr->ErrReRaise(kClass, QStringLiteral("CopyFileData"));
  }
}
