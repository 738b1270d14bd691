/*
 * Decides whether a folder may become a volume's path on its medium, gathers the facts of the
 * drive under a path, and gives the volume count, a volume's move to another category and its
 * property rows. The overloads without a database work on gDB's open catalogue and turn a missing
 * one into NoCatalogueError. VolumeCheck with a database does the comparing itself and asks or
 * refuses through message boxes. Errors are either shown or raised on, with kModule and the
 * routine's name as source.
 */
#include "catalogue/commands/mdlCommand_volumes.h"

#include "catalogue/commands/mdlCommand_categories.h"
#include "catalogue/startup/mdlGlobals.h"
#include "catalogue/tables/TableRows.h"
#include "catalogue/tables/TableVolumes.h"
#include "foundation/MessageNumbers.h"
#include "foundation/cuAppError.h"
#include "foundation/mdlQZLib51_drives.h"
#include "platform/jet/Database.h"
#include "platform/jet/JetError.h"
#include "platform/ui/MessageBox.h"
#include "platform/volumes/VolumeSystem.h"

namespace {

const QString kModule = QStringLiteral("mdlCommand");
const QString kCrLf = QStringLiteral("\r\n");

// Ends a non-empty path with '/' so that prefixes compare whole folder names: "D:/Musical/" does
// not start with "D:/Music/", although "D:/Musical" starts with "D:/Music". An empty path stays
// empty.
QString withSeparator(const QString& path) {
  return path.isEmpty() || path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

struct StoredVolume {
  int32_t vid = 0;
  QString name;
  QString path;
};

}  // namespace

// The stored volumes of the medium are read with bound values and compared here: no folder
// name ("Tom and Jerry", "[alt]", "50%_off", "O'Brien") ever becomes part of an SQL text or a
// Like pattern. Paths compare with their case, as the file system does.
bool VolumeCheck(jet::Database& db, const QString& path, const QString& serial, const rt::Variant& VID,
                 const std::function<void(int32_t)>& selectVolume) {
  try {
    std::vector<StoredVolume> stored;
    for (const VolumeRow& row : VolumesOfSerial(db, serial, VID))
      stored.push_back({row.VID, row.VolumeName, row.VolumePath});
    // An empty path gives an empty wanted, which every stored path starts with, so Test 1 stops at
    // the first stored volume.
    const QString wanted = withSeparator(path);

    // Test 1: a volume of the medium at or below the path.
    for (const StoredVolume& v : stored) {
      // Volumes outside the path are skipped. The first volume at or below it, in the order
      // VolumesOfSerial gives them, decides the outcome.
      if (!withSeparator(v.path).startsWith(wanted)) continue;
      // Strictly below, e.g. wanted "D:/Music/" and stored "D:/Music/Rock/": refused without a
      // question.
      if (withSeparator(v.path) != wanted) {
        const QString text =
            gErr->MsgLoad(kMsgPathUnusable, path) + kCrLf + gErr->MsgLoad(kMsgVolumeInSubfolder, v.vid);
        ui::showMessageBox(text, ui::kCritical, gErr->AppName());
        return false;
      }
      // The very same path: the conflicting volume is selected first, and any answer but No lets
      // the read go ahead.
      if (selectVolume) selectVolume(v.vid);
      const QString text = gErr->MsgLoad(kMsgSerialConflict, serial) + kCrLf +
                           gErr->MsgLoad(kMsgSameSerialAndPath, v.name, path) + kCrLf + kCrLf +
                           gErr->MsgLoad(kMsgReadAnywayAsk);
      return ui::showMessageBox(text, ui::kYesNo + ui::kCritical + ui::kDefaultButton2, gErr->AppName()) !=
             ui::kAnswerNo;
    }
    // Test 2: a volume of the medium above the path.
    for (const StoredVolume& v : stored) {
      const QString above = withSeparator(v.path);
      // Equal paths already returned in Test 1, so only volumes strictly above remain, e.g. stored
      // "D:/" against wanted "D:/Music/". An empty stored path is skipped.
      if (above.isEmpty() || !wanted.startsWith(above)) continue;
      const QString text =
          gErr->MsgLoad(kMsgPathUnusable, path) + kCrLf + gErr->MsgLoad(kMsgVolumeInParentFolder, v.path, v.name);
      ui::showMessageBox(text, ui::kCritical, gErr->AppName());
      return false;
    }
    return true;
  } catch (const rt::RaisedError&) {
    gErr->ErrMsg(kModule, QStringLiteral("VolumeCheck"));
    return false;
  }
}

DriveInfoRec DriveInfo(const QString& path) {
  try {
    DriveInfoRec r;
    // Index 2 holds the label and index 0 the serial. Without volume information both stay empty,
    // and only the type and the computer name are filled.
    if (const auto info = GetVolumeInfo(path, false)) {
      r.VolumeLabel = (*info)[2];
      r.VolumeSerial = (*info)[0];
    }
    r.VolumeType = DriveGetType(path);
    r.VolumeTypeString = GetDriveTypeText(path);
    // Removable and CD media get "-", network drives the server of the UNC path, and every other
    // type the local computer's name.
    switch (r.VolumeType) {
      case volumes::kTypeRemovable:
      case volumes::kTypeCdRom:
        r.Computername = QStringLiteral("-");
        break;
      case volumes::kTypeRemote:
        r.Computername = GetUncServerName(path);
        break;
      default:
        r.Computername = GetComputerNameText();
        break;
    }
    return r;
  } catch (const rt::RaisedError&) {
    gErr->ErrReRaise(kModule, QStringLiteral("DriveInfo"));
  }
}

bool IsChangeableDrive(int32_t driveType) {
  return driveType == volumes::kTypeNoRoot || driveType == volumes::kTypeRemovable ||
         driveType == volumes::kTypeCdRom || driveType == volumes::kTypeRamDisk;
}

QString fVolumeTypeString(const int32_t& driveType) { return DriveTypeText(driveType); }

void fVolumeMove(int32_t VID, const rt::Variant& CatID, jet::Database* db) {
  try {
    VolumeCategorySet(CommandDB(db), VID, CatID);
  } catch (...) {
    gErr->ErrReRaise(kModule, QStringLiteral("fVolumeMove"));
  }
}

int32_t fVolumeCount(jet::Database* db) {
  int32_t count = 0;
  try {
    // No database or a closed one counts 0. A shown error also leaves 0.
    if (!db || !db->IsOpen()) return 0;
    count = static_cast<int32_t>(TableRowCount(*db, QStringLiteral("tblVOLUMES")));
  } catch (const rt::RaisedError&) {
    gErr->ErrMsg(kModule, QStringLiteral("fVolumeCount"));
  }
  return count;
}

void fVolumeInfo2InfoData(const pVolumeInfo& info, std::vector<PropItem>& data) {
  try {
    // Replaces whatever data held with exactly five rows in this order.
    data.assign(5, PropItem{});
    data[0] = {QStringLiteral("Name"), info.Name};
    data[1] = {QStringLiteral("Pfad"), info.Path};
    data[2] = {QStringLiteral("Ordner"), QString::number(info.Folders)};
    data[3] = {QStringLiteral("Dateien"), info.FilesString()};
    data[4] = {QStringLiteral("Größe"), info.ByteString()};
  } catch (const rt::RaisedError&) {
    gErr->ErrReRaise(kModule, QStringLiteral("fVolumeInfo2InfoData"));
  }
}

bool VolumeCheck(const QString& path, const QString& serial, const rt::Variant& VID) {
  std::shared_ptr<jet::Database> db = gDB ? gDB->DB() : nullptr;
  if (!db) {
    // Thrown and caught at once so that ErrMsg shows it as the error being handled.
    try {
      throw NoCatalogueError();
    } catch (const rt::RaisedError&) {
      gErr->ErrMsg(kModule, QStringLiteral("VolumeCheck"));
    }
    return false;
  }
  // The conflicting volume is only selected while the main window exists.
  return VolumeCheck(*db, path, serial, VID, [](int32_t vid) {
    if (gfrmMain) gfrmMain->pubVolumeSelect(vid);
  });
}

int32_t fVolumeCount() {
  // No catalogue object or no path set means none is open, and 0 is returned without touching a
  // database.
  if (!gDB || gDB->DBPath().isEmpty()) return 0;
  return fVolumeCount(gDB->DB().get());
}

std::shared_ptr<pVolumeInfo> fVolumeInfo(const int32_t& VID) {
  std::shared_ptr<jet::Database> db = gDB ? gDB->DB() : nullptr;
  if (!db) {
    // The same throw and catch lets ErrReRaise raise it on with this module's name.
    try {
      throw NoCatalogueError();
    } catch (const rt::RaisedError&) {
      gErr->ErrReRaise(kModule, QStringLiteral("fVolumeInfo"));
    }
  }
  return fVolumeInfo(*db, VID);
}
