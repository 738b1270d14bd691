#pragma once

// The main window's totals of a category, volume or folder, taken from its cache when it holds
// them, else computed and put in; and the property rows the Info commands show of them. They
// are kept below the windows so the rows are built and tested without any window. Errors are
// raised on with the main window's name and the routine's as source.

#include "catalogue/info/PropItem.h"
#include "catalogue/info/pCatInfo.h"
#include "catalogue/info/pInfoColl.h"
#include "catalogue/info/pPathInfo.h"
#include "catalogue/info/pVolumeInfo.h"

namespace jet {
class Database;
}

#include "platform/runtime/Variant.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// Volumes, files and bytes of the category with all its sub-categories.
std::shared_ptr<pCatInfo> CathInfo(int32_t CID, pInfoColl& cache);
// Folders, files and bytes of the volume.
std::shared_ptr<pVolumeInfo> VolumeInfo(int32_t VID, pInfoColl& cache);
// Folders, files and bytes of the volume in db, not cached; raised on with "mdlCommand" as source.
std::shared_ptr<pVolumeInfo> fVolumeInfo(jet::Database& db, const int32_t& VID);
// The folder's full path, own files and bytes, and the stored totals of its subtree when it
// has sub-folders. A folder that is not found is kept with zeros.
std::shared_ptr<pPathInfo> PathInfo(int32_t PID, pInfoColl& cache);

// The full path of a folder row, ending in the path separator: volumePath (when not Null, else
// the volume's own when lookUpVolume) followed by the names from the root's child down to the
// folder. Never raises: what was reached is returned. A broken parent chain (a cycle, a missing
// parent) ends the walk where it breaks.
QString PathFullName(int32_t PID, const rt::Variant& volumePath, bool lookUpVolume);

// "Kategorie", "Volumes", "Dateien", "Größe".
void CatInfo2InfoData(const pCatInfo& info, std::vector<PropItem>& rows);
// "Pfad", "Dateien", "Größe"; with totals also a separator row, "Gesamtgröße", "Dateien
// gesamt" and "Unterordner".
void PathInfo2InfoData(const pPathInfo& info, std::vector<PropItem>& rows);
