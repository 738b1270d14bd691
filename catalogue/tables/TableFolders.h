#pragma once

// The folders (tblPATHS) as plain rows. Errors of the engine reach the caller unchanged.

#include "catalogue/walker/FolderTree.h"
#include "platform/runtime/Variant.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace jet {
class Database;
}

// The ids of the volume's folders.
std::vector<int32_t> FolderIdsOfVolume(jet::Database& db, int32_t VID);

struct FolderRecord {
  int32_t PID = 0;
  rt::Variant Path;  // Null for the volume's root folder
  rt::Variant Parent;
};

// The volume's folders by ascending PID, each handed to onRow as it is read.
void ForEachFolderOfVolume(jet::Database& db, int32_t VID, const std::function<void(const FolderRecord&)>& onRow);

// The sizes a folder's row keeps: its own files, and once counted, those of its whole branch.
struct FolderTotals {
  rt::Variant Size, Files, TotalDirs, TotalSize, TotalFiles;
};
// Nothing when there is no such folder.
std::optional<FolderTotals> FolderTotalsOf(jet::Database& db, int32_t PID);

// Every folder's key, parent and volume (0 where a value is Null or no number), of the
// catalogue db has open or of one attached to it as schema.
std::vector<FolderLink> FolderLinks(jet::Database& db, const QString& schema = QStringLiteral("main"));

// A folder's key, its parent's key (nothing: Null) and whether its volume has a row.
struct FolderVolumeLink {
  int32_t PID = 0;
  std::optional<int32_t> Parent;
  bool hasVolume = false;
};
// Every folder of the catalogue by ascending PID.
std::vector<FolderVolumeLink> FolderVolumeLinks(jet::Database& db);

// For each folder that holds files: its key, the number of its files and their summed size.
void ForEachFolderFileSum(jet::Database& db, const std::function<void(int32_t PID, int32_t files, double size)>& onRow);

// Writes a folder's own and whole-branch sizes; a folder without a row is left alone.
void FolderTotalsWrite(jet::Database& db, int32_t PID, int32_t files, double size, double totalSize, int32_t totalFiles,
                       int32_t totalDirs);
