/*
 * Computes the totals of categories, volumes and folders from the catalogue that CommandDB gives,
 * and turns them into the property rows the Info commands show. CathInfo, VolumeInfo and PathInfo
 * first look in the pInfoColl cache by ID and kind. On a miss they compute the record and put it
 * into the cache, so later calls get the stored record. VolumeInfo builds its record through
 * fVolumeInfo, which is uncached and works on any database, and PathInfo takes its path from
 * PathFullName.
 */
#include "catalogue/info/mdlInfo.h"

#include "catalogue/startup/mdlGlobals.h"
#include "catalogue/tables/FolderPaths.h"
#include "catalogue/tables/TableCategories.h"
#include "catalogue/tables/TableFolders.h"
#include "catalogue/tables/TableRows.h"
#include "catalogue/tables/TableVolumes.h"
#include "foundation/cuAppError.h"
#include "foundation/mdlQZLib51_text.h"

#include <algorithm>
#include <optional>

namespace {

const QString kSource = QStringLiteral("frmMain");
const QString kPathSeparator = QStringLiteral("/");
// fVolumeInfo is also a command's routine and names the commands' module.
const QString kVolumeSource = QStringLiteral("mdlCommand");

// Null and Empty both count as 0; any other value is converted.
double numberOr0(const rt::Variant& v) { return v.isNull() || v.isEmpty() ? 0.0 : v.toDouble(); }
int32_t countOr0(const rt::Variant& v) { return v.isNull() || v.isEmpty() ? 0 : v.toInt(); }

}  // namespace

// A volume without folder rows or without files gives zeros, not "no current record".
std::shared_ptr<pVolumeInfo> fVolumeInfo(jet::Database& db, const int32_t& VID) {
  try {
    auto info = std::make_shared<pVolumeInfo>();
    info->ID = VID;
    const VolumeTotals totals = VolumeTotalsOf(db, VID);
    info->Name = totals.VolumeName;
    info->Path = totals.VolumePath;
    // The root folder is no folder of the volume.
    info->Folders = std::max(totals.FolderRows - 1, 0);
    info->Files = totals.Files;
    info->Bytes = totals.Bytes;
    // If the volume row is missing too, the record keeps empty names with zero counts.
    if (info->Name.isEmpty() && info->Path.isEmpty()) {
      // No folder rows: the names still come from the volume row.
      if (const std::optional<VolumeRow> volume = VolumeOfId(db, VID)) {
        info->Name = volume->VolumeName;
        info->Path = volume->VolumePath;
      }
    }
    return info;
  } catch (const rt::RaisedError&) {
    gErr->ErrReRaise(kVolumeSource, QStringLiteral("fVolumeInfo"));
  }
}

QString PathFullName(int32_t PID, const rt::Variant& volumePath, bool lookUpVolume) {
  QString text;
  try {
    jet::Database& db = CommandDB();
    FolderPaths paths(db);
    text = paths.Of(PID);
    // A given volumePath always wins. lookUpVolume is only consulted when volumePath is Null, and
    // a folder without a volume, or with an unknown one, gets no prefix.
    if (!volumePath.isNull()) {
      text.prepend(AddTrailingChar(volumePath.toText(), kPathSeparator));
    } else if (lookUpVolume) {
      const rt::Variant volumeId = paths.VolumeOf(PID);
      if (!volumeId.isNull())
        if (const std::optional<VolumeRow> volume = VolumeOfId(db, volumeId.toInt()))
          text.prepend(AddTrailingChar(volume->VolumePath, kPathSeparator));
    }
  } catch (...) {
    // A reader for panes and captions: what was reached is the answer.
  }
  // After a failure, text holds what was built so far, e.g. only the folder names when the volume
  // look-up raised.
  return AddTrailingChar(text, kPathSeparator);
}

std::shared_ptr<pCatInfo> CathInfo(int32_t CID, pInfoColl& cache) {
  try {
    // A cached record is returned as it stands. Stale totals only go when DeleteVolumeRecord or
    // DeleteCatRecords drop them.
    if (cache.IDExists(CID, pInfoColl::Category))
      return std::dynamic_pointer_cast<pCatInfo>(cache.Item(CID, pInfoColl::Category));
    jet::Database& db = CommandDB();
    std::vector<CatItem> categories;
    CategoryDescendants(db, CID, categories);
    const std::optional<rt::Variant> name =
        RowFieldValue(db, QStringLiteral("tblCATEGORIES"), CID, QStringLiteral("CatName"));
    // The category itself goes last, so back() below yields its own name. A missing row or a Null
    // name gives an empty name.
    categories.push_back({CID, name && !name->isNull() ? name->toText() : QString()});
    int32_t volumes = 0;
    int32_t files = 0;
    double bytes = 0;
    // The own totals of each category are summed, e.g. 2 volumes in the category and 3 in a
    // sub-category give Volumes 5.
    for (const CatItem& c : categories) {
      const CategoryTotals totals = CategoryTotalsOf(db, c.CID);
      volumes += countOr0(totals.Volumes);
      files += countOr0(totals.Files);
      bytes += numberOr0(totals.Bytes);
    }
    // Added only after every total was read, so a failure leaves no record in the cache.
    auto info = std::dynamic_pointer_cast<pCatInfo>(cache.Add(CID, pInfoColl::Category));
    info->Bytes = bytes;
    info->Files = files;
    info->Name = categories.back().CatName;
    info->Volumes = volumes;
    return info;
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("CathInfo"));
  }
}

std::shared_ptr<pVolumeInfo> VolumeInfo(int32_t VID, pInfoColl& cache) {
  try {
    if (cache.IDExists(VID, pInfoColl::Volume))
      return std::dynamic_pointer_cast<pVolumeInfo>(cache.Item(VID, pInfoColl::Volume));
    // Computed before it is cached, so nothing is added when fVolumeInfo raises.
    std::shared_ptr<pVolumeInfo> info = fVolumeInfo(CommandDB(), VID);
    cache.AddInfo(info, pInfoColl::Volume);
    return info;
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("VolumeInfo"));
  }
}

std::shared_ptr<pPathInfo> PathInfo(int32_t PID, pInfoColl& cache) {
  try {
    if (cache.IDExists(PID, pInfoColl::Folder))
      return std::dynamic_pointer_cast<pPathInfo>(cache.Item(PID, pInfoColl::Folder));
    // Put in first: a folder that is not found stays cached with zeros.
    auto info = std::dynamic_pointer_cast<pPathInfo>(cache.Add(PID, pInfoColl::Folder));
    // A folder that is not found keeps zeros and an empty Path. A failure here also leaves that
    // zero record in the cache.
    if (const std::optional<FolderTotals> totals = FolderTotalsOf(CommandDB(), PID)) {
      info->Bytes = numberOr0(totals->Size);
      info->Path = PathFullName(PID, rt::Null, true);
      info->Files = countOr0(totals->Files);
      const int32_t dirs = countOr0(totals->TotalDirs);
      // Subtree totals and ExtendedInfo are only set when the stored TotalDirs is above 0;
      // otherwise they keep the record's defaults.
      if (dirs > 0) {
        info->TotalBytes = numberOr0(totals->TotalSize);
        info->TotalFiles = countOr0(totals->TotalFiles);
        info->TotalSubFolders = dirs;
        info->ExtendedInfo = true;
      }
    }
    return info;
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("PathInfo"));
  }
}

void CatInfo2InfoData(const pCatInfo& info, std::vector<PropItem>& rows) {
  try {
    rows = {
        {QStringLiteral("Kategorie"), info.Name},
        {QStringLiteral("Volumes"), QString::number(info.Volumes)},
        {QStringLiteral("Dateien"), info.FilesString()},
        {QStringLiteral("Größe"), info.ByteString()},
    };
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("CatInfo2InfoData"));
  }
}

void PathInfo2InfoData(const pPathInfo& info, std::vector<PropItem>& rows) {
  try {
    rows = {
        {QStringLiteral("Pfad"), info.Path},
        {QStringLiteral("Dateien"), info.FilesString()},
        {QStringLiteral("Größe"), info.ByteString()},
    };
    if (info.ExtendedInfo) {
      // A row of 20 and 50 dashes separates the folder's own figures from its subtree totals,
      // giving 7 rows instead of 3.
      rows.push_back({QString(20, QLatin1Char('-')), QString(50, QLatin1Char('-'))});
      rows.push_back({QStringLiteral("Gesamtgröße"), info.TotalByteString()});
      rows.push_back({QStringLiteral("Dateien gesamt"), info.TotalFilesString()});
      rows.push_back({QStringLiteral("Unterordner"), QString::number(info.TotalSubFolders)});
    }
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("PathInfo2InfoData"));
  }
}
