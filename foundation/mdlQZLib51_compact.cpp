#include "foundation/mdlQZLib51_compact.h"

#include "foundation/mdlQZLib51_drives.h"
#include "foundation/mdlQZLib51_libmsg.h"
#include "foundation/mdlQZLib51_text.h"
#include "platform/jet/Engine.h"
#include "platform/jet/JetError.h"
#include "platform/runtime/FileReplacement.h"
#include "platform/runtime/RaisedError.h"
#include "platform/runtime/TextCodec.h"

#include <QFileInfo>

#include <unistd.h>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kSource = QStringLiteral("mdlLib");
constexpr double kReserve = 1048576.0;
// The drive whose free space is tested; "" for a share of another computer (not tested).
QString driveToTest(const QString& dbPath) {
  if (IsUncPath(dbPath) && GetUncServerName(dbPath).compare(GetComputerNameText(), Qt::CaseInsensitive) != 0)
    return QString();
  return GetDriveSpec(dbPath);
}

// Anything at all under that name, links too.
bool standsOnDisk(const QString& path) { return GetFileSizeValue(path) >= 0; }

}  // namespace

CompactionSteps defaultCompactionSteps() {
  return {
      [](const QString& drive) { return GetDiskFreeSpaceValue(drive, 0); },
      [](const QString& source, const QString& target, const std::function<void()>& place) {
        jet::Engine::DBEngine().CompactDatabase(source, target, place);
      },
      rt::renameDurably,
  };
}

QString CompactDatabaseFile(const QString& dbPath, const QString& tempName) {
  return CompactDatabaseFile(dbPath, tempName, defaultCompactionSteps());
}

QString CompactDatabaseFile(const QString& dbPath, const QString& tempName, const CompactionSteps& steps) {
  QString db = IsUncPath(dbPath) ? dbPath : QFileInfo(dbPath).absoluteFilePath();
  QString tempPath;
  bool existed = false;
  try {
    // Through a link the file it names is compacted and replaced, beside itself: replacing the
    // link would leave that file behind, and the link's other users with it.
    db = rt::linkedFilePath(db);
    tempPath = GetFolderPart(db, false, true) + tempName;
    existed = FileExists(db);
    if (!existed) throw rt::RaisedError(jet::err::kFileNotFound, kSource, jet::errorText(jet::err::kFileNotFound, db));
    const double need = GetFileSizeFso(db) + kReserve;
    const QString drive = driveToTest(db);
    if (!drive.isEmpty()) {
      const double free = steps.freeSpace(drive);
      if (free != 0 && free <= need) return LibMessage(kLibMsgNoSpace, drive, FormatFileSize(need, 4, 1));
    }
    if (standsOnDisk(tempPath))
      return QStringLiteral("Die Temp-Datei '") + tempPath + QStringLiteral("' existiert bereits.") + kCrLf +
             QStringLiteral("Bitte manuell löschen!");
    // The copy takes the catalogue's place before the engine lets go of it: a program that
    // opened the old file in between would write into a file about to be replaced.
    steps.compact(db, tempPath, [&] { steps.replace(tempPath, db); });
    return QString();
  } catch (...) {
    const QString description = rt::currentError().description;
    const bool dbThere = standsOnDisk(db);
    const bool tempThere = !tempPath.isEmpty() && standsOnDisk(tempPath);
    if (!dbThere && tempThere) {
      // The copy is complete when the replace step fails; it takes the database's place.
      try {
        rt::renameDurably(tempPath, db);
      } catch (const rt::RaisedError& e) {
        // The catalogue lives on under the temporary name the user is shown here.
        return description + kCrLf + e.description;
      }
      return description;
    }
    if (!dbThere && !tempThere) {
      // Only a file that was there at the start can have been lost on the way.
      return existed ? description + kCrLf + LibMessage(kLibMsgDatabaseLost, db) : description;
    }
    if (tempThere) ::unlink(rt::findNativePath(tempPath).bytes.constData());
    return description;
  }
}
