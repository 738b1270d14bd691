#pragma once

// The folders (tblPATHS) as plain rows. Errors of the engine reach the caller unchanged.

#include "catalogue/tables/FolderTree.h"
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
