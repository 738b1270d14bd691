#include "platform/jet/Engine.h"

#include "platform/jet/Connection.h"
#include "platform/jet/JetError.h"
#include "platform/jet/JetSql.h"
#include "platform/jet/Workgroup.h"
#include "platform/runtime/FileReplacement.h"
#include "platform/runtime/SystemError.h"
#include "platform/runtime/UniqueFd.h"
#include "platform/runtime/WholeFile.h"

#include <QStringList>

#include <fcntl.h>
#include <linux/magic.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace jet {

namespace {

const QString kObject = QStringLiteral("DBEngine");

// Reads the file of `fd` from its start in large pieces, so that the system keeps it in its cache
// for a store that then reads it page by page, each read a request to the server on a network
// share. Files too large for a good part of the memory are left as they are: reading them
// would only push out what is cached already.
void readAhead(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0 || st.st_size > static_cast<off_t>(pages / 4) * pageSize) return;
  std::vector<char> buffer(1 << 20);
  while (::read(fd, buffer.data(), buffer.size()) > 0) {
  }
}

// Whether the file system of `fd` reaches another computer, or goes through a program of its own
// (FUSE): those drop what they cache of a file when it is opened, or fetch each piece from afar.
bool remoteOrFuse(int fd) {
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case FUSE_SUPER_MAGIC:
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case CIFS_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC:
    case CEPH_SUPER_MAGIC:
    case V9FS_MAGIC:
      return true;
    default:
      return false;
  }
}

// The file opened for a store that is to read all of it: a network file system drops what it
// caches of a file when the file is opened again, so the file is opened here first, the store
// opens it next, and only then is it read ahead through the first opening. A local disk keeps
// its cache and is left to the store.
class WholeRead {
 public:
  explicit WholeRead(const QByteArray& native) : fd_(::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {
    if (fd_.valid() && !remoteOrFuse(fd_.get())) fd_.close();
  }
  // After the store has opened the file.
  void run() {
    if (fd_.valid()) readAhead(fd_.get());
    fd_.close();
  }

 private:
  rt::UniqueFd fd_;
};

// A connection of the engine's own to a closed file, read only, with the program's collation
// and functions: the file's indexes on texts are ordered by that collation. The store reads all
// of it, from the system's cache.
std::unique_ptr<detail::Connection> openForReading(const QByteArray& native, const QString& path) {
  WholeRead whole(native);
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(native.constData(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  auto conn = std::make_unique<detail::Connection>(raw, path, true, true, nullptr);
  if (rc != SQLITE_OK) raiseSqlite(raw, rc, kObject);
  detail::configureConnection(raw);
  whole.run();
  return conn;
}

// The first column of each row of sql, as text.
QStringList column(detail::Connection& conn, const QString& sql) {
  QStringList values;
  detail::StmtPtr s = conn.prepare(sql, kObject);
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW)
    values << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0)));
  if (rc != SQLITE_DONE) raiseSqlite(conn.db(), rc, kObject);
  return values;
}

// Every table's name with its number of rows.
QStringList rowCounts(detail::Connection& conn) {
  QStringList counts;
  for (const QString& table :
       column(conn, QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name")))
    counts << table + QLatin1Char('=') +
                  column(conn, QStringLiteral("SELECT count(*) FROM ") + detail::quoteName(table)).value(0);
  return counts;
}

// Why the copy is not a file with `expected` rows (rowCounts of the original), or "".
QString copyFault(const QStringList& expected, const QByteArray& nativeCopy, const QString& copy) {
  try {
    const auto conn = openForReading(nativeCopy, copy);
    const QStringList check = column(*conn, QStringLiteral("PRAGMA quick_check"));
    if (check != QStringList{QStringLiteral("ok")}) return copyFaultText(CopyFault::CheckFails);
    if (rowCounts(*conn) != expected) return copyFaultText(CopyFault::RowsMissing);
  } catch (const rt::RaisedError& e) {
    return e.description;
  }
  return QString();
}

// The copy a compaction is writing, removed with its journal unless it is kept.
class PartialCopy {
 public:
  explicit PartialCopy(QByteArray native) : native_(std::move(native)) {}
  ~PartialCopy() {
    if (native_.isEmpty()) return;
    ::unlink(native_.constData());
    ::unlink((native_ + "-journal").constData());
  }
  PartialCopy(const PartialCopy&) = delete;
  PartialCopy& operator=(const PartialCopy&) = delete;
  void keep() { native_.clear(); }

 private:
  QByteArray native_;
};

}  // namespace

Engine& Engine::DBEngine() {
  static Engine engine;
  return engine;
}

void Engine::SetSystemDB(const QString& path) {
  std::lock_guard guard(mutex_);
  if (!systemDbFrozen_) systemDb_ = path;
}

QString Engine::SystemDB() const {
  std::lock_guard guard(mutex_);
  return systemDb_;
}

void Engine::SetOption(int, const rt::Variant&) {}

std::shared_ptr<Workspace> Engine::CreateWorkspace(const QString& name, const QString& user, const QString& password) {
  const QString file = SystemDB();
  switch (checkWorkgroupUser(file, user, password)) {
    case WorkgroupCheck::Ok:
      break;
    case WorkgroupCheck::FileMissing:
    case WorkgroupCheck::FileDamaged:
      raise(err::kWorkgroupFile, kObject, file);
    case WorkgroupCheck::UnknownUser:
    case WorkgroupCheck::WrongPassword:
      raise(err::kWrongLogin, kObject, user);
  }
  {
    std::lock_guard guard(mutex_);
    systemDbFrozen_ = true;
  }
  return std::make_shared<Workspace>(name, user);
}

void Engine::CompactDatabase(const QString& source, const QString& target, const std::function<void()>& whileHeld) {
  const QByteArray nativeSource = detail::nativeFilePath(source, kObject);
  const QByteArray nativeTarget = detail::nativeFilePath(target, kObject);
  struct stat st {};
  if (const int e = rt::statPath(nativeSource, &st); e != 0) raiseFileFailure(err::kFileNotFound, e, kObject, source);
  if (rt::statPath(nativeTarget, nullptr, false) == 0) raise(err::kTargetExists, kObject, target);
  // Nobody else may hold the file while it is copied: later writes of another opener would
  // otherwise go to a file that the copy replaces.
  auto lock = detail::FileLock::acquire(nativeSource, source, detail::FileLock::Mode::Exclusive, false,
                                        err::kExclusiveByOther, kObject);
  if (lock->readPrefix(16) != QByteArray("SQLite format 3\0", 16)) raise(err::kNotADatabase, kObject, source);
  // Opened for writing although only read: a transaction cut off by a crash leaves its journal
  // beside the file, and only a writer can roll it back before the copy is read. Nobody else
  // holds the file now, so that is safe; the copy then holds what was committed.
  WholeRead whole(nativeSource);
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(nativeSource.constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  detail::Connection conn(raw, source, true, true, nullptr);
  if (rc != SQLITE_OK) raiseSqlite(raw, rc, kObject);
  detail::configureConnection(raw);
  conn.exec(QStringLiteral("PRAGMA schema_version"), kObject);
  whole.run();
  // The copy holds the catalogue's content: it is made with the catalogue's owner and
  // permission bits before its first byte, so that nobody whom the catalogue keeps out reads it
  // while it is written, nor what a crash leaves of it. SQLite writes into an empty file as into
  // a new one. Its owner must be able to write it meanwhile.
  const mode_t mode = st.st_mode & 07777;
  rt::UniqueFd fd(::open(nativeTarget.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd.valid()) {
    if (errno == EEXIST) raise(err::kTargetExists, kObject, target);
    throw rt::fileSystemError(errno, target);
  }
  // From here on the file under the target's name is this copy: whatever ends the copy before it
  // is complete removes it, and the journal that a write failing midway (a full disk, a share
  // that fails) leaves beside it. Nothing else is removed: another compaction's file under that
  // name was never made here.
  PartialCopy partial(nativeTarget);
  if (::fchown(fd.get(), st.st_uid, st.st_gid) != 0) {
    // Only the superuser may hand a file to another owner; others keep theirs.
  }
  if (::fchmod(fd.get(), mode | S_IRUSR | S_IWUSR) != 0) throw rt::fileSystemError(errno, target);
  fd.close();
  sqlite3_stmt* s = conn.cached(QStringLiteral("VACUUM INTO ?1"), kObject);
  {
    detail::StmtUse use(s);
    // The name's bytes as they are: SQLite hands them to the system unchanged.
    sqlite3_bind_text(s, 1, nativeTarget.constData(), static_cast<int>(nativeTarget.size()), SQLITE_TRANSIENT);
    const int step = sqlite3_step(s);
    if (step != SQLITE_DONE) raiseSqlite(raw, step, kObject);
  }
  // What the copy must hold, counted while the original is still open and in the cache.
  const QStringList expected = rowCounts(conn);
  conn.close();
  // A file system may take writes and drop them (a share that fails, a full quota on the
  // server): the copy takes the catalogue's place only when it reads back whole.
  if (const QString fault = copyFault(expected, nativeTarget, target); !fault.isEmpty())
    raise(err::kCopyDamaged, kObject, fault);
  if ((mode & (S_IRUSR | S_IWUSR)) != (S_IRUSR | S_IWUSR)) ::chmod(nativeTarget.constData(), mode);
  // Complete: what becomes of it now is the caller's.
  partial.keep();
  if (whileHeld) whileHeld();
}

void Engine::CopyDatabase(const QString& source, const QString& target) {
  const QByteArray nativeSource = detail::nativeFilePath(source, kObject);
  const rt::WholeFile from = rt::readWholeFile(nativeSource, rt::kAnyFileSize);
  if (from.outcome == rt::WholeFile::Outcome::Failed && from.error == ENOENT)
    raise(err::kFileNotFound, kObject, source);
  if (from.outcome != rt::WholeFile::Outcome::Read) raise(err::kCannotOpen, kObject, source);
  struct stat st {};
  const mode_t mode = ::stat(nativeSource.constData(), &st) == 0 ? (st.st_mode & 0777) : 0644;
  // Through a link the file it names is replaced, and the link stays.
  rt::FileReplacement replacement(target);
  // Held until the copy is in place, so that nobody opens the old file meanwhile; a new file
  // is marked as held, so that another computer making it at the same time is refused.
  std::unique_ptr<detail::FileLock> held;
  std::unique_ptr<detail::LockMark> marked;
  if (struct stat there{}; ::stat(replacement.nativeTarget().constData(), &there) == 0)
    held = detail::FileLock::acquire(replacement.nativeTarget(), target, detail::FileLock::Mode::Exclusive, false,
                                     err::kFileInUse, kObject);
  else
    marked = detail::LockMark::take(replacement.nativeTarget(), target, err::kFileInUse, kObject);
  replacement.write(from.bytes, mode | S_IRUSR | S_IWUSR);
  // A journal of the old file left by a crash would be played into the new one when it is first
  // opened; the old file is given up, and with it what the journal would have mended.
  for (const char* suffix : {"-journal", "-wal", "-shm"}) ::unlink((replacement.nativeTarget() + suffix).constData());
  replacement.commit();
}

}  // namespace jet
