/*
 * Writes a scanned volume's folders into tblPATHS and its files into tblFILES, taking keys from
 * counters that start() sets and that advance only after a successful insert. Folders go in singly
 * through insertFolder or in batches through insertFolders. Files go in batches through
 * insertFiles, or singly through the open tblFILES record set in insertFile. setTotals later
 * rewrites a folder's totals. Multi-row statements are built once for each row count and cached.
 * params_ and names_ are reused from call to call. Errors that EndsVolumeWrite names are raised
 * again, while other batch errors come back as 0 or false.
 */
#include "catalogue/tables/VolumeRowWriter.h"

#include "platform/jet/Database.h"
#include "platform/jet/JetError.h"
#include "platform/jet/Recordset.h"
#include "platform/runtime/TextCodec.h"

#include <algorithm>

namespace {

// The largest int32_t value; no key counter ever goes past it.
constexpr int32_t kMaxKey = 2147483647;

// Field positions of tblFILES as the schema declares them.
enum FileField { fFID, fPathID, fFilename, fDateTime, fFilesize };

// Ten columns, matching the ten values appendFolder pushes for each folder, in the same order.
const QString kInsertPath = QStringLiteral(
    "INSERT INTO tblPATHS (PID, VolumeID, Path, Parent, Memo, Files, Size, TotalDirs, TotalFiles, TotalSize) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
const QString kInsertFile =
    QStringLiteral("INSERT INTO tblFILES (FID, PathID, Filename, DateTime, Filesize) VALUES (?, ?, ?, ?, ?)");
const QString kSetTotals =
    QStringLiteral("UPDATE tblPATHS SET TotalDirs = ?, TotalFiles = ?, TotalSize = ? WHERE PID = ?");

// A name goes in as its own bytes when they are the text's UTF-8; else as the text decoded
// from them, kept in decoded.
jet::Param nameParam(const QByteArray& raw, bool asIs, QString& decoded) {
  // Decoded names are kept in the caller's slot of names_; raw bytes are passed as UTF-8 only when
  // asIs is set.
  if (!asIs) {
    decoded = rt::decodeFileName(raw);
    return jet::Param::text(decoded);
  }
  return jet::Param::utf8(raw);
}

// The statement for n rows: the one-row text with n - 1 more value lists, made once.
const QString& rowsSql(QString& sql, const QString& oneRow, const QString& values, size_t n) {
  // The text is built only while its slot is empty, so each slot must always serve the same n.
  // Callers index the cache by n - 1 to keep to this. For n = 3, the one-row text is followed by
  // two more value lists.
  if (sql.isEmpty()) {
    sql = oneRow;
    for (size_t i = 1; i < n; ++i) sql += values;
  }
  return sql;
}

}  // namespace

QString VolumeFileName(const VolumeFileRow& row) {
  // fromRawData wraps the row's bytes without copying them; the text is then decoded from those
  // bytes.
  return rt::decodeFileName(QByteArray::fromRawData(row.name.data(), static_cast<qsizetype>(row.name.size())));
}

bool EndsVolumeWrite(const rt::RaisedError& e) {
  // Only these three errors end the whole write; the batch routines treat any other error as the
  // failure of one batch.
  return e.number == jet::err::kDiskFull || e.number == jet::err::kTransactionLost ||
         e.number == jet::err::kUnreachable;
}

VolumeRowWriter::VolumeRowWriter(std::shared_ptr<jet::Database> db) : db_(std::move(db)) {
  // With no database, both record sets stay null. If opening fails partway, files_ may be open
  // while paths_ is not.
  if (!db_) return;
  try {
    files_ = db_->OpenRecordset(QStringLiteral("tblFILES"), jet::RecordsetType::Table);
    paths_ = db_->OpenRecordset(QStringLiteral("tblPATHS"), jet::RecordsetType::Table);
    paths_->SetIndex(QStringLiteral("PrimaryKey"));
  } catch (const rt::RaisedError&) {
    // Not open: the read says so when it starts.
  }
}

VolumeRowWriter::~VolumeRowWriter() {
  // Errors from Close are swallowed so that the destructor does not throw.
  for (auto* rs : {&files_, &paths_}) {
    try {
      if (*rs) (*rs)->Close();
    } catch (const rt::RaisedError&) {
    }
  }
}

void VolumeRowWriter::start(int32_t volId, int32_t firstFolderKey, int32_t firstFileKey) {
  // This reads paths_, so start requires that the constructor opened tblPATHS.
  pathChars_ = paths_->Fields(QStringLiteral("Path")).Size();
  volId_ = volId;
  firstFolderKey_ = firstFolderKey;
  nextFolderKey_ = firstFolderKey;
  nextFileKey_ = firstFileKey;
}

bool VolumeRowWriter::nameFitsPlainly(const VolumeFolderRow& folder) const {
  // A pathChars_ of 0 or less means no limit is known. A name whose byte count already fits needs
  // no decoding, because its character count cannot be larger.
  return pathChars_ <= 0 || folder.rawName.size() <= pathChars_;
}

void VolumeRowWriter::checkName(const VolumeFolderRow& folder) const {
  // What the field refuses as a record set's value, refused here the same way. A name has no
  // more characters than its UTF-8 has bytes.
  if (nameFitsPlainly(folder)) return;
  // Example: with pathChars_ 255, a name of 300 bytes is decoded; if it has 150 characters, it
  // passes.
  const qsizetype chars =
      folder.nameAsIs ? QString::fromUtf8(folder.rawName).size() : rt::decodeFileName(folder.rawName).size();
  if (chars > pathChars_) jet::raise(jet::err::kValueTooLarge, QStringLiteral("Field"), QStringLiteral("Path"));
}

void VolumeRowWriter::appendFolder(const VolumeFolderRow& folder, int32_t pid, const jet::Param& name) {
  params_.emplace_back(pid);
  params_.emplace_back(volId_);
  // An empty raw name is stored as a Null Path, which is how the root folder is read back. Parent
  // 0 becomes Null, and any other parent goes through folderKey.
  params_.push_back(folder.rawName.isEmpty() ? jet::Param() : name);
  params_.push_back(folder.parent != 0 ? jet::Param(folderKey(folder.parent)) : jet::Param());
  params_.push_back(folder.memo.isEmpty() ? jet::Param() : jet::Param::text(folder.memo));
  params_.emplace_back(folder.files);
  params_.emplace_back(static_cast<double>(folder.size));
  // What the folder holds itself; setTotals adds its sub-folders' share.
  params_.emplace_back(folder.subDirs);
  params_.emplace_back(folder.files);
  params_.emplace_back(static_cast<double>(folder.size));
}

// The name is checked first, so a name that is too long raises before any statement runs; the
// single-row path uses slot 0 of names_.
int32_t VolumeRowWriter::insertFolder(const VolumeFolderRow& folder) {
  checkName(folder);
  params_.clear();
  appendFolder(folder, nextFolderKey_, nameParam(folder.rawName, folder.nameAsIs, names_[0]));
  db_->Execute(kInsertPath, jet::dbFailOnError, params_);
  const int32_t pid = nextFolderKey_;
  // The row with key kMaxKey is already written at this point, but no key is left after it, so the
  // call raises overflow.
  if (nextFolderKey_ == kMaxKey) throw rt::standardError(rt::kErrOverflow);
  ++nextFolderKey_;
  return pid;
}

size_t VolumeRowWriter::insertFolders(std::span<const VolumeFolderRow* const> folders) {
  // Returns 0 when the span is empty, when the keys would pass kMaxKey, or when the engine refuses
  // the batch. Names are not checked here. Example: with nextFolderKey_ 2147483640 and n 10, the
  // sum 2147483650 exceeds kMaxKey, so the result is 0.
  const size_t n = std::min(folders.size(), kFoldersPerInsert);
  if (n == 0 || static_cast<int64_t>(nextFolderKey_) + static_cast<int64_t>(n) > kMaxKey) return 0;
  const QString& sql =
      rowsSql(insertPathSql_[n - 1], kInsertPath, QStringLiteral(", (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"), n);
  params_.clear();
  for (size_t i = 0; i < n; ++i)
    appendFolder(*folders[i], nextFolderKey_ + static_cast<int32_t>(i),
                 nameParam(folders[i]->rawName, folders[i]->nameAsIs, names_[i]));
  try {
    db_->Execute(sql, jet::dbFailOnError, params_);
  } catch (const rt::RaisedError& e) {
    if (EndsVolumeWrite(e)) throw;
    return 0;
  }
  // The counter advances only after Execute succeeds, so the keys of a refused batch are used
  // again by the next insert.
  nextFolderKey_ += static_cast<int32_t>(n);
  return n;
}

size_t VolumeRowWriter::insertFiles(std::span<const VolumeFileRow> rows, std::span<const int32_t> pids,
                                    const std::function<void()>& beforeEach) {
  size_t at = 0;
  // beforeEach runs once per batch. The loop stops at the first batch that fails, and the result
  // is the number of rows written, always a whole number of batches.
  while (at < rows.size()) {
    if (beforeEach) beforeEach();
    const size_t n = std::min(kFilesPerInsert, rows.size() - at);
    // The last key of the span must leave room for the next, as it does row by row.
    if (static_cast<int64_t>(nextFileKey_) + static_cast<int64_t>(n) > kMaxKey ||
        !insertFileRows(rows.subspan(at, n), pids.subspan(at, n)))
      break;
    nextFileKey_ += static_cast<int32_t>(n);
    at += n;
  }
  return at;
}

bool VolumeRowWriter::insertFileRows(std::span<const VolumeFileRow> rows, std::span<const int32_t> pids) {
  const size_t n = rows.size();
  // n is at least 1 here, because insertFiles never passes an empty span.
  const QString& sql = rowsSql(insertFileSql_[n - 1], kInsertFile, QStringLiteral(", (?, ?, ?, ?, ?)"), n);
  params_.clear();
  for (size_t i = 0; i < n; ++i) {
    const VolumeFileRow& r = rows[i];
    params_.emplace_back(static_cast<int64_t>(nextFileKey_) + static_cast<int64_t>(i));
    params_.emplace_back(static_cast<int64_t>(pids[i]));
    // UTF-8 names go in as their own bytes, with the terminated form when the row says so; any
    // other name is decoded into names_[i] first.
    if (r.utf8) {
      params_.push_back(r.terminated ? jet::Param::utf8Terminated(r.name) : jet::Param::utf8(r.name));
    } else {
      names_[i] = VolumeFileName(r);
      params_.push_back(jet::Param::text(names_[i]));
    }
    params_.push_back(jet::Param::date(r.date));
    params_.emplace_back(r.size);
  }
  try {
    db_->Execute(sql, jet::dbFailOnError, params_);
    return true;
  } catch (const rt::RaisedError& e) {
    if (EndsVolumeWrite(e)) throw;
    return false;
  }
}

// This is the single-row path through the open record set. The fields are set by their positions
// in FileField. On failure, a pending AddNew is cancelled so the record set is not left in edit
// mode, the error is returned instead of raised, and no key is used up.
std::optional<rt::RaisedError> VolumeRowWriter::insertFile(const VolumeFileRow& row, int32_t pid) {
  try {
    files_->AddNew();
    files_->Fields(fFID).SetValue(nextFileKey_);
    files_->Fields(fPathID).SetValue(pid);
    files_->Fields(fFilename).SetValue(VolumeFileName(row));
    files_->Fields(fDateTime).SetValue(rt::Variant::date(row.date));
    files_->Fields(fFilesize).SetValue(row.size);
    files_->Update();
  } catch (const rt::RaisedError& err) {
    try {
      if (files_->GetEditMode() != jet::EditMode::None) files_->CancelUpdate();
    } catch (const rt::RaisedError&) {
    }
    return err;
  }
  if (nextFileKey_ == kMaxKey) throw rt::standardError(rt::kErrOverflow);
  ++nextFileKey_;
  return std::nullopt;
}

void VolumeRowWriter::setTotals(int32_t index, int32_t dirs, int32_t files, int64_t size) {
  // index is turned into a key by folderKey; size is sent as a double, as in appendFolder.
  const jet::Param params[] = {jet::Param(dirs), jet::Param(files), jet::Param(static_cast<double>(size)),
                               jet::Param(folderKey(index))};
  db_->Execute(kSetTotals, jet::dbFailOnError, params);
}
