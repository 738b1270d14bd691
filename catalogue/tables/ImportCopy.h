#pragma once

// The import's copy of rows from another catalogue file (the source) into a catalogue (the
// target): categories, volumes, the locations they use, and each volume's folders and files,
// all under new keys. The folder and file rows go by statements of the target's connection,
// which reads the source as an attached file. The caller holds the transactions: the target's
// around the whole copy and one read over the source, both begun after this object attached
// the source and before Begin. Errors name the import ("pImport") as their source, whose part
// of the work this is.

#include "catalogue/tables/TableCategories.h"
#include "catalogue/walker/FolderTree.h"
#include "platform/jet/AttachScope.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace jet {
class Database;
class Recordset;
}  // namespace jet

class ImportCopy {
 public:
  // The first free key of each kind in the target, taken once the target's transaction holds it.
  struct Keys {
    int64_t CID = 0, PID = 0, VID = 0, FID = 0, LID = 0;
  };
  // Told the name of each category and volume as its copy begins.
  struct Progress {
    std::function<void(const QString&)> category;
    std::function<void(const QString&)> volume;
  };

  // Attaches the file at sourcePath (source is that file, opened by the caller) to target.
  ImportCopy(const std::shared_ptr<jet::Database>& target, jet::Database& source, const QString& sourcePath,
             Progress progress);
  // Closes the record sets and detaches the source; after the target's transaction ended, as
  // SQLite lets go of no file that a running transaction has read.
  ~ImportCopy();
  ImportCopy(const ImportCopy&) = delete;
  ImportCopy& operator=(const ImportCopy&) = delete;

  // The source's folders as the target's connection reads them, in its transaction.
  std::vector<FolderLink> SourceFolderLinks();

  // Opens the tables and makes the map of copied folders; keys are the target's first free ones.
  void Begin(const Keys& keys);
  // A new top-level category of that name; its key.
  int32_t AddCategory(const QString& name);
  // Copies the categories of list (the ticked one last, each descendant of it before) with their
  // tree among themselves, the ticked one below top, and then each one's volumes.
  void CopyCategories(std::vector<CatItem> list, int32_t top);
  // Copies a volume with its location, folders and files into category CatID (below 1: none);
  // a volume without folder rows is not copied.
  void CopyVolume(int32_t VID, int32_t CatID);
  // Drops the map of copied folders; the last step before the caller commits.
  void Finish();
  void CloseRecordsets();

  int32_t CategoriesCopied() const { return categoriesCopied_; }
  int32_t VolumesCopied() const { return volumesCopied_; }
  int32_t LocationsAdded() const { return locationsAdded_; }

 private:
  // Target field index and source field index of each field the copy takes over.
  using FieldMap = std::vector<std::pair<int, int>>;
  struct CategoryMapEntry {
    QString CatName;
    int32_t OldCID = 0;
    int64_t OldParent = 0;
    int32_t NewCID = 0;
    int32_t NewParent = 0;
  };

  void CreateVolume(int32_t VID, int32_t CatID);
  int32_t CreateLoc(int32_t LocID);
  void CopyCatData(jet::Recordset& source, const FieldMap& fields, const CategoryMapEntry& entry);
  void CopyPathData(int32_t VID, const QString& targetCols, const QString& sourceCols);
  void CopyFileData(const QString& targetCols, const QString& sourceCols);
  int64_t run(const QString& sql, const std::vector<rt::Variant>& params = {});
  int64_t largestFileKey();

  // Every field of target that is no system field, with the source field of its name, except
  // the keys the copy sets itself; a field the source lacks raises.
  static FieldMap fieldMap(jet::Recordset& target, jet::Recordset& source, const QStringList& setLater);
  static void copyFields(jet::Recordset& source, jet::Recordset& target, const FieldMap& fields);
  // The key next holds; next moves on. Raises overflow past the largest 32-bit key.
  static int32_t takeKey(int64_t& next);
  static void requireKey(int64_t key);

  std::shared_ptr<jet::Database> target_;
  jet::Database& source_;
  Progress progress_;
  jet::AttachScope attached_;

  std::shared_ptr<jet::Recordset> tCategories_, tPaths_, tFiles_, tLocations_, tVolumes_;
  std::shared_ptr<jet::Recordset> sLocations_, sVolumes_;
  FieldMap volumeFields_;

  int64_t NextVID = 0;
  int64_t NextPID = 0;
  int64_t FirstPID = 0;  // first key of the folders of the volume being copied
  int64_t NextFID = 0;
  int64_t NextCID = 0;
  int64_t NextLID = 0;
  int32_t VolumeKey = 0;  // key of the volume being copied
  int32_t volumesCopied_ = 0;
  int32_t categoriesCopied_ = 0;
  int32_t locationsAdded_ = 0;
};
