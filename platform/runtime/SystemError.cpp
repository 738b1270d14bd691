/*
 * Maps errno values to runtime error numbers and German texts, choosing the table by what the
 * failed call was doing: entering a folder, opening a file, or any other file access.
 * errorNumberOf and textOf pick number and words separately, and systemError and fileSystemError
 * put them together into a RaisedError, the latter adding the path. statPath wraps stat and lstat
 * behind a replaceable failure hook guarded by a mutex, so tests can make chosen paths fail.
 * isUnreachable groups the errnos that point at a lost share or a failing device.
 */
#include "platform/runtime/SystemError.h"

#include <sys/stat.h>

#include <cerrno>
#include <mutex>

namespace rt {

namespace {

// Anything not listed becomes 51, where the other two tables fall back to 75.
int32_t enterFolderNumber(int errnum) {
  switch (errnum) {
    case ENOENT:
    case ENOTDIR:
      return kErrPathNotFound;
    case EACCES:
    case EPERM:
      return kErrPathFileAccess;
    case ENOMEDIUM:
      return kErrDiskNotReady;
    case EIO:
    case ENXIO:
    case ENODEV:
    case ESTALE:
    case ENOTCONN:
    case EHOSTDOWN:
    case ETIMEDOUT:
      return kErrDeviceUnavailable;
    default:
      return kErrInternal;
  }
}

int32_t fileAccessNumber(int errnum) {
  switch (errnum) {
    case ENOENT:
    case ENOTDIR:
      return kErrPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return kErrPermissionDenied;
    case ENOSPC:
    case EDQUOT:
      return kErrDiskFull;
    case EIO:
      return kErrDeviceIO;
    case ENOMEM:
      return kErrOutOfMemory;
    case EMFILE:
    case ENFILE:
      return kErrTooManyFiles;
    default:
      return kErrPathFileAccess;
  }
}

// 0 where no number of its own stands for the errno.
int32_t openFileNumber(int errnum) {
  switch (errnum) {
    case ENOENT:
      return kErrFileNotFound;
    case ENOTDIR:
      return kErrPathNotFound;
    case EACCES:
    case EPERM:
      return kErrPermissionDenied;
    case ENAMETOOLONG:
      return kErrBadFileName;
    case EBUSY:
    case ETXTBSY:
      return kErrFileAlreadyOpen;
    case EIO:
      return kErrDeviceIO;
    case ENOMEDIUM:
      return kErrDiskNotReady;
    case ENXIO:
    case ENODEV:
      return kErrDeviceUnavailable;
    case EMFILE:
    case ENFILE:
      return kErrTooManyFiles;
    case EISDIR:
    // Mapped to 75 rather than left at 0; textOf still words ELOOP itself, while EISDIR shows the
    // bare general text.
    case ELOOP:
      return kErrPathFileAccess;
    default:
      return 0;
  }
}

// German words for an errno no number of its own stands for: the system's own words are English.
QString errnoText(int errnum) {
  switch (errnum) {
    case ENOTCONN:
      return QStringLiteral("die Freigabe ist nicht erreichbar, ihre Verbindung ist getrennt");
    case ESTALE:
      return QStringLiteral("die Freigabe ist nicht erreichbar, die Datei ist dort nicht mehr gültig");
    case EHOSTDOWN:
    case EHOSTUNREACH:
      return QStringLiteral("der Server der Freigabe ist nicht erreichbar");
    case ENETDOWN:
    case ENETUNREACH:
      return QStringLiteral("das Netzwerk ist nicht erreichbar");
    case ETIMEDOUT:
      return QStringLiteral("der Server der Freigabe antwortet nicht");
    case ECONNREFUSED:
    case ECONNRESET:
    case ECONNABORTED:
      return QStringLiteral("die Verbindung zum Server wurde unterbrochen");
    case ENOLCK:
      return QStringLiteral("das Dateisystem kann die Datei nicht sperren");
    case EIO:
      return QStringLiteral("Ein-/Ausgabefehler des Geräts");
    case ENXIO:
    case ENODEV:
      return QStringLiteral("Gerät nicht verfügbar");
    case ENOMEDIUM:
      return QStringLiteral("kein Datenträger eingelegt");
    case EBUSY:
      return QStringLiteral("Datei oder Gerät belegt");
    case ETXTBSY:
      return QStringLiteral("die Datei wird gerade ausgeführt");
    case EXDEV:
      return QStringLiteral("nicht über die Grenze eines Laufwerks hinweg möglich");
    case EEXIST:
      return QStringLiteral("die Datei ist bereits vorhanden");
    case ENOTEMPTY:
      return QStringLiteral("der Ordner ist nicht leer");
    case EISDIR:
      return QStringLiteral("ein Ordner, keine Datei");
    case EFBIG:
    case EOVERFLOW:
      return QStringLiteral("die Datei ist zu groß");
    case EAGAIN:
      return QStringLiteral("vorübergehend nicht möglich");
    case EINTR:
      return QStringLiteral("unterbrochen");
    case EINVAL:
      return QStringLiteral("unzulässiger Wert");
    case EBADF:
      return QStringLiteral("ungültige Dateinummer");
    case EOPNOTSUPP:
      return QStringLiteral("vom Dateisystem nicht unterstützt");
    case ENOSYS:
      return QStringLiteral("vom System nicht unterstützt");
    case EMLINK:
      return QStringLiteral("zu viele Verweise auf die Datei");
    case ELOOP:
      return QStringLiteral("die symbolischen Verknüpfungen auf dem Weg führen im Kreis oder sind zu viele");
    case EMFILE:
    case ENFILE:
      return QStringLiteral("zu viele Dateien geöffnet");
    default:
      // Any other errno shows its raw value, e.g. "Systemfehler Nr. 123" for errno 123.
      return QStringLiteral("Systemfehler Nr. %1").arg(errnum);
  }
}

// An errno no number of its own stands for: its words after the general text.
QString otherAccessText(int errnum) {
  // E.g. EXDEV gives "Fehler beim Zugriff auf Pfad/Datei (nicht über die Grenze eines Laufwerks
  // hinweg möglich)".
  return standardText(kErrPathFileAccess) + QStringLiteral(" (%1)").arg(errnoText(errnum));
}

std::mutex& statFailureMutex() {
  static std::mutex m;
  return m;
}
// Empty until setStatFailure installs a hook; read and written only under statFailureMutex.
std::function<int(const QByteArray&)>& statFailure() {
  static std::function<int(const QByteArray&)> f;
  return f;
}

QString textOf(int errnum, SystemCall call) {
  if (call == SystemCall::OpenFile) {
    const int32_t number = openFileNumber(errnum);
    // Its number is the general one: the words say why.
    if (errnum == ELOOP) return otherAccessText(errnum);
    return number != 0 ? standardText(number) : otherAccessText(errnum);
  }
  // Where the errno says more than its number, its own words.
  switch (errnum) {
    // Checked before the number table, so ENOTDIR reads "Kein Ordner" although its number is 76.
    case ENOTDIR:
      return QStringLiteral("Kein Ordner");
    case ENAMETOOLONG:
      return QStringLiteral("Pfad zu lang");
    case ELOOP:
      return QStringLiteral("Die symbolischen Verknüpfungen auf dem Weg führen im Kreis oder sind zu viele");
    default:
      break;
  }
  // EnterFolder takes its words from this file-access table too, so EACCES there reads "Zugriff
  // verweigert" while its number is 75.
  const int32_t number = fileAccessNumber(errnum);
  // Only the fallback 75 gets the errno's own words; e.g. ENOSPC gives plain "Datenträger voll".
  return number != kErrPathFileAccess ? standardText(number) : otherAccessText(errnum);
}

}  // namespace

bool isUnreachable(int errnum) {
  switch (errnum) {
    case ENOTCONN:
    case EIO:
    case ESTALE:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ETIMEDOUT:
    case ECONNREFUSED:
    case ECONNRESET:
    case ECONNABORTED:
      return true;
    default:
      return false;
  }
}

int statPath(const QByteArray& native, struct stat* st, bool followLinks) {
  {
    // The hook runs with the lock held and the mutex is not recursive, so a hook that calls
    // statPath or setStatFailure deadlocks.
    std::lock_guard guard(statFailureMutex());
    if (statFailure())
      if (const int e = statFailure()(native); e != 0) return e;
  }
  struct stat ignored {};
  // stat and lstat need a buffer even when the caller wants none.
  struct stat* out = st ? st : &ignored;
  const int rc = followLinks ? ::stat(native.constData(), out) : ::lstat(native.constData(), out);
  return rc == 0 ? 0 : errno;
}

void setStatFailure(std::function<int(const QByteArray& native)> fail) {
  std::lock_guard guard(statFailureMutex());
  statFailure() = std::move(fail);
}

int32_t errorNumberOf(int errnum, SystemCall call) {
  // errno 0 means no failure, so no table is consulted.
  if (errnum == 0) return 0;
  switch (call) {
    case SystemCall::EnterFolder:
      return enterFolderNumber(errnum);
    case SystemCall::OpenFile: {
      const int32_t number = openFileNumber(errnum);
      // textOf uses openFileNumber's 0 to choose its wording; the number itself falls back to 75
      // here.
      return number != 0 ? number : kErrPathFileAccess;
    }
    case SystemCall::FileAccess:
      break;
  }
  return fileAccessNumber(errnum);
}

RaisedError fileSystemError(int errnum, const QString& path, SystemCall call, const QString& source) {
  RaisedError e = systemError(errnum, call);
  // E.g. ENOENT on /tmp/a under FileAccess gives 76 with "Pfad nicht gefunden: /tmp/a"; the
  // source, empty in systemError's result, becomes the given one.
  e.description += QStringLiteral(": ") + path;
  e.source = source;
  return e;
}

RaisedError systemError(int errnum, SystemCall call) {
  // Number and text come from the same errno and call through separate tables; the source stays
  // empty.
  return RaisedError(errorNumberOf(errnum, call), QString(), textOf(errnum, call));
}

}  // namespace rt
