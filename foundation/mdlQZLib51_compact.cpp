#include "foundation/mdlQZLib51_compact.h"

#include "foundation/MessageNumbers.h"
#include "foundation/MessageTable.h"
#include "foundation/mdlQZLib51_drives.h"
#include "foundation/mdlQZLib51_libmsg.h"
#include "foundation/mdlQZLib51_text.h"
#include "platform/jet/Engine.h"
#include "platform/jet/JetError.h"
#include "platform/runtime/FileReplacement.h"
#include "platform/runtime/RaisedError.h"
#include "platform/runtime/SystemError.h"
#include "platform/runtime/TextCodec.h"

#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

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

enum class Presence { There, Missing, Unreachable };

// Anything at all under that name, links too. A share that went away is no missing file.
Presence presenceOf(const QString& path) {
  const int e = rt::statPath(rt::findNativePath(path).bytes, nullptr, false);
  if (e == 0) return Presence::There;
  return rt::isUnreachable(e) ? Presence::Unreachable : Presence::Missing;
}

// Which file stands under a name: a copy this compaction made is told from one that another
// compaction made under the same name meanwhile.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identityOf(const QString& path) {
  struct stat st {};
  if (rt::statPath(rt::findNativePath(path).bytes, &st, false) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino};
}

// The device a folder lay on when the compaction began. A share that goes away and is unmounted
// leaves its empty mount point on the device below, or no folder at all where the catalogue
// was: the path then names another device, and what is missing there was never deleted.
class FolderDevice {
 public:
  explicit FolderDevice(const QString& folder) : native_(rt::findNativePath(folder).bytes) {
    struct stat st {};
    known_ = rt::statPath(native_, &st) == 0;
    device_ = st.st_dev;
  }

  // Whether the folder, or where it is gone the nearest folder above it that is there, now lies
  // on another device, or cannot be reached at all.
  bool left() const {
    if (!known_) return false;
    QByteArray path = native_;
    for (;;) {
      struct stat st {};
      const int e = rt::statPath(path, &st);
      if (e == 0) return st.st_dev != device_;
      if (rt::isUnreachable(e)) return true;
      if (e != ENOENT && e != ENOTDIR) return false;
      const qsizetype slash = path.lastIndexOf('/');
      if (slash <= 0) return false;
      path.truncate(slash);
    }
  }

 private:
  QByteArray native_;
  dev_t device_ = 0;
  bool known_ = false;
};

QString message(int32_t id, const QString& arg1, const QString& arg2 = QString()) {
  QString text = LoadResString(id);
  text.replace(QStringLiteral("@@"), kCrLf);
  return FillPlaceholders(std::move(text), {arg1, arg2});
}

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
  std::optional<FolderDevice> folder;
  // Set once the engine has made the complete copy: only that file is this compaction's to
  // remove or to put in the catalogue's place. A temporary file found under the name otherwise
  // belongs to another compaction of the same catalogue, which may still be writing it.
  bool copyMade = false;
  std::optional<FileIdentity> ownCopy;
  try {
    // Through a link the file it names is compacted and replaced, beside itself: replacing the
    // link would leave that file behind, and the link's other users with it.
    db = rt::linkedFilePath(db);
    tempPath = GetFolderPart(db, false, true) + tempName;
    folder.emplace(GetFolderPart(db, false, false));
    if (presenceOf(db) == Presence::Unreachable) return message(kMsgCompactShareUnreachable, db);
    existed = FileExists(db);
    if (!existed) throw rt::RaisedError(jet::err::kFileNotFound, kSource, jet::errorText(jet::err::kFileNotFound, db));
    const double need = GetFileSizeFso(db) + kReserve;
    const QString drive = driveToTest(db);
    if (!drive.isEmpty()) {
      const double free = steps.freeSpace(drive);
      if (free != 0 && free <= need) return LibMessage(kLibMsgNoSpace, drive, FormatFileSize(need, 4, 1));
    }
    if (presenceOf(tempPath) != Presence::Missing) return message(kMsgCompactTempExists, tempPath);
    // The copy takes the catalogue's place before the engine lets go of it: a program that
    // opened the old file in between would write into a file about to be replaced.
    steps.compact(db, tempPath, [&] {
      copyMade = true;
      ownCopy = identityOf(tempPath);
      steps.replace(tempPath, db);
    });
    return QString();
  } catch (...) {
    const rt::RaisedError error = rt::currentError();
    const QString& description = error.description;
    const Presence dbPresence = presenceOf(db);
    const Presence tempPresence = tempPath.isEmpty() ? Presence::Missing : presenceOf(tempPath);
    // Cut off from the share: nothing can be told about either file, and nothing is touched.
    // What the engine said of the files it could no longer read (damaged, not found) is no
    // news about them and would only alarm. The engine's own word counts too: a share's client
    // may still answer from what it cached of both files after the server went away.
    if (error.number == jet::err::kUnreachable || dbPresence == Presence::Unreachable ||
        tempPresence == Presence::Unreachable || (folder && folder->left()))
      return message(kMsgCompactShareUnreachable, db) + kCrLf + message(kMsgCompactCutOff, tempPath);
    // The engine has removed a copy that did not read back whole; the catalogue is untouched.
    if (error.number == jet::err::kCopyDamaged) return message(kMsgCompactCopyDamaged, db);
    const bool dbThere = dbPresence == Presence::There;
    const bool tempThere = tempPresence == Presence::There;
    const bool ownTemp = tempThere && copyMade && ownCopy && identityOf(tempPath) == ownCopy;
    if (!dbThere && ownTemp) {
      // The copy is complete when the replace step fails; it takes the database's place.
      try {
        rt::renameDurably(tempPath, db);
      } catch (const rt::RaisedError& e) {
        // The catalogue lives on under the temporary name the user is shown here.
        return description + kCrLf + e.description;
      }
      return description;
    }
    if (!dbThere) {
      // Only a file that was there at the start can have been lost on the way.
      return existed && !tempThere ? description + kCrLf + LibMessage(kLibMsgDatabaseLost, db) : description;
    }
    if (ownTemp) ::unlink(rt::findNativePath(tempPath).bytes.constData());
    return description;
  }
}
