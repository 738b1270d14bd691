#pragma once

// The rows a volume read writes: one tblPATHS row per folder and one tblFILES row per file,
// their keys counted on from the first free ones. Rows go in as statements of several rows
// each (fewer steps of the engine per row), whose texts are made once and whose prepared
// statements the engine keeps for every later use; a row on its own goes in by the table's
// record set, which refuses what the field refuses. A statement that fails stores none of its
// rows.

#include "platform/jet/Param.h"
#include "platform/runtime/RaisedError.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace jet {
class Database;
class Recordset;
}  // namespace jet

// A file's row: its name's bytes, whether those are stored as they are (UTF-8 without a
// leading byte-order mark), its local time as an OLE date and its size.
struct VolumeFileRow {
  std::string_view name;
  bool terminated = true;  // a NUL follows the name in its storage
  bool utf8 = true;
  double date = 0;
  double size = 0;
};

// The file's name as text.
QString VolumeFileName(const VolumeFileRow& row);

// A folder's row: the walk's figures of its own listing, its name and its memo.
struct VolumeFolderRow {
  int32_t parent = 0;  // the parent's index in the walk (the root is 1), 0 for the root
  int32_t files = 0;
  int32_t subDirs = 0;
  int64_t size = 0;
  QByteArray rawName;
  bool nameAsIs = true;  // rawName is stored as its own UTF-8
  QString memo;
};

// A write error after which no further row can go in (a full disk, a share gone away, a
// transaction the store dropped): the read ends with it rather than go on row by row.
bool EndsVolumeWrite(const rt::RaisedError& e);

class VolumeRowWriter {
 public:
  static constexpr size_t kFilesPerInsert = 64;
  static constexpr size_t kFoldersPerInsert = 16;

  // Opens the two tables; when that fails, isOpen says so and nothing is written.
  explicit VolumeRowWriter(std::shared_ptr<jet::Database> db);
  ~VolumeRowWriter();
  VolumeRowWriter(const VolumeRowWriter&) = delete;
  VolumeRowWriter& operator=(const VolumeRowWriter&) = delete;

  bool isOpen() const { return files_ && paths_; }
  // A read of volume volId starts: folder keys follow on from firstFolderKey in the order the
  // folders are written (the walk's index order), file keys from firstFileKey.
  void start(int32_t volId, int32_t firstFolderKey, int32_t firstFileKey);
  int32_t nextFolderKey() const { return nextFolderKey_; }
  // The key of the folder with the walk's index.
  int32_t folderKey(int32_t index) const { return index + firstFolderKey_ - 1; }

  // True when the folder's name fits the field without counting its characters.
  bool nameFitsPlainly(const VolumeFolderRow& folder) const;
  // Raises what the field raises for a name longer than it takes.
  void checkName(const VolumeFolderRow& folder) const;
  // One folder's row: its key.
  int32_t insertFolder(const VolumeFolderRow& folder);
  // The rows of several folders (at most kFoldersPerInsert) by one statement: how many went
  // in, all or none. Raises only what ends the write.
  size_t insertFolders(std::span<const VolumeFolderRow* const> folders);

  // File rows by statements of kFilesPerInsert rows each, each with its folder's key beside it
  // in pids, until one fails or keys would run out: how many went in. beforeEach runs before
  // each statement (it may raise). Raises only what ends the write, else what beforeEach does.
  size_t insertFiles(std::span<const VolumeFileRow> rows, std::span<const int32_t> pids,
                     const std::function<void()>& beforeEach);
  // One file's row by the record set, the name as text: what the table refused it with, nothing
  // when it went in. A refused row's key goes to the next file. Raises when keys run out.
  std::optional<rt::RaisedError> insertFile(const VolumeFileRow& row, int32_t pid);

  // The totals of the folder with the walk's index, its sub-folders' share added.
  void setTotals(int32_t index, int32_t dirs, int32_t files, int64_t size);

 private:
  void appendFolder(const VolumeFolderRow& folder, int32_t pid, const jet::Param& name);
  bool insertFileRows(std::span<const VolumeFileRow> rows, std::span<const int32_t> pids);

  std::shared_ptr<jet::Database> db_;
  std::shared_ptr<jet::Recordset> files_;
  std::shared_ptr<jet::Recordset> paths_;
  int pathChars_ = 0;  // the declared size of tblPATHS.Path, 0 for none
  int32_t volId_ = 0;
  int32_t firstFolderKey_ = 0;
  int32_t nextFolderKey_ = 0;
  int32_t nextFileKey_ = 0;
  std::vector<jet::Param> params_;
  std::array<QString, kFilesPerInsert> names_;            // names bound as text, while their statement runs
  std::array<QString, kFilesPerInsert> insertFileSql_;    // for 1, 2, 3, ... rows
  std::array<QString, kFoldersPerInsert> insertPathSql_;  // for 1, 2, 3, ... folders
};
