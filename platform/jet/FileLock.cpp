#include "platform/jet/FileLock.h"

#include "platform/jet/JetError.h"
#include "platform/runtime/TextCodec.h"
#include "platform/runtime/UniqueFd.h"
#include "platform/runtime/WholeFile.h"
#include "platform/volumes/MountTable.h"
#include "platform/volumes/VolumeSystem.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace jet::detail {

namespace {

// Far beyond SQLite's lock bytes at 1 GiB, so neither disturbs the other.
constexpr off_t kLockOffset = off_t(1) << 40;

struct Held {
  int fd = -1;
  int shared = 0;
  bool exclusive = false;
  // Further descriptors of the file, closed together with fd (see acquire).
  std::vector<int> spare;
  // An exclusive holder's mark beside the file.
  std::unique_ptr<LockMark> mark;
};

using Identity = std::pair<unsigned long long, unsigned long long>;

Identity identityOf(const struct stat& st) {
  return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

constexpr int kLockAttempts = 8;

std::function<void()>& beforeLockHook() {
  static std::function<void()> hook;
  return hook;
}

std::mutex& registryMutex() {
  static std::mutex m;
  return m;
}
std::map<Identity, Held>& registry() {
  static std::map<Identity, Held> r;
  return r;
}

bool setLock(int fd, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = kLockOffset;
  fl.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

constexpr char kMarkSuffix[] = ".zuvrax-lock";
// statfs types: FUSE and Coda (davfs2 mounts through either).
constexpr long kFuseMagic = 0x65735546;
constexpr long kCodaMagic = 0x73757245;
// A mark is a few short lines; a larger file is no mark of ours.
constexpr qint64 kMarkCap = 4096;
// A mark is written right after it is made. One still empty after this long was left by a
// creator that died in between (a power cut before its data reached the disk).
constexpr int kEmptyMarkGraceMs = 3000;
constexpr int kMarkAttempts = 8;

QByteArray bootId() {
  static const QByteArray id =
      rt::readWholeFile(QByteArrayLiteral("/proc/sys/kernel/random/boot_id"), kMarkCap).bytes.trimmed();
  return id;
}

// The installation's id: computers on one network may share a host name, cloned machines
// more rarely this too.
QByteArray machineId() {
  static const QByteArray id = [] {
    for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
      const QByteArray bytes = rt::readWholeFile(file, kMarkCap).bytes.trimmed();
      if (!bytes.isEmpty()) return bytes;
    }
    return QByteArray();
  }();
  return id;
}

// Field 22 of /proc/<pid>/stat: when the process started, in clock ticks after boot; 0 when it
// is gone. Tells a process from a later one that got its number.
quint64 processStart(qint64 pid) {
  const rt::WholeFile f = rt::readWholeFile("/proc/" + QByteArray::number(pid) + "/stat", kMarkCap);
  const qsizetype nameEnd = f.bytes.lastIndexOf(')');
  if (f.outcome != rt::WholeFile::Outcome::Read || nameEnd < 0) return 0;
  // After the name: the state (field 3) first.
  const QList<QByteArray> fields = f.bytes.mid(nameEnd + 2).split(' ');
  return fields.size() > 19 ? fields[19].toULongLong() : 0;
}

struct Holder {
  bool known = false;
  QString host;
  QByteArray machine;
  QByteArray boot;
  qint64 pid = 0;
  quint64 start = 0;
};

Holder holderOf(const QByteArray& content) {
  Holder h;
  const QList<QByteArray> lines = content.split('\n');
  if (lines.isEmpty() || lines.first() != "zuvrax-lock 1") return h;
  for (const QByteArray& line : lines) {
    const qsizetype eq = line.indexOf('=');
    if (eq <= 0) continue;
    const QByteArray key = line.left(eq);
    const QByteArray value = line.mid(eq + 1);
    if (key == "host")
      h.host = QString::fromUtf8(value);
    else if (key == "machine")
      h.machine = value;
    else if (key == "boot")
      h.boot = value;
    else if (key == "pid")
      h.pid = value.toLongLong();
    else if (key == "start")
      h.start = value.toULongLong();
  }
  h.known = !h.host.isEmpty() && h.pid > 0;
  return h;
}

// A mark of this computer whose process is gone: from before a restart, of a process that
// no longer runs, or of one whose number a later process got. Another computer's is never
// judged: its processes cannot be seen from here.
bool isStale(const Holder& h) {
  if (!h.known || h.host != volumes::hostName() || h.machine != machineId()) return false;
  if (!h.boot.isEmpty() && !bootId().isEmpty() && h.boot != bootId()) return true;
  if (::kill(static_cast<pid_t>(h.pid), 0) != 0 && errno == ESRCH) return true;
  const quint64 start = processStart(h.pid);
  return h.start != 0 && start != 0 && start != h.start;
}

enum class MarkRead { Gone, Live, Stale };

struct Mark {
  MarkRead state = MarkRead::Gone;
  QByteArray content;
  Holder holder;
};

// Reads the mark at `markPath`, waiting out a creator that has made it but not yet written it.
Mark readMark(const QByteArray& markPath) {
  QDeadlineTimer grace(kEmptyMarkGraceMs);
  for (;;) {
    const rt::WholeFile f = rt::readWholeFile(markPath, kMarkCap);
    Mark m;
    if (f.outcome == rt::WholeFile::Outcome::Failed && f.error == ENOENT) return m;
    m.content = f.bytes;
    if (f.outcome == rt::WholeFile::Outcome::Read && f.bytes.isEmpty()) {
      if (grace.hasExpired()) {
        m.state = MarkRead::Stale;
        return m;
      }
      QThread::msleep(50);
      continue;
    }
    // Anything else that stands there is somebody's: only a mark we can read is judged stale.
    m.holder = holderOf(f.bytes);
    m.state = isStale(m.holder) ? MarkRead::Stale : MarkRead::Live;
    return m;
  }
}

[[noreturn]] void raiseHeld(const Mark& m, const QString& path, int conflictError, const QString& object) {
  raise(conflictError, object, m.holder.known ? heldByText(path, m.holder.host, m.holder.pid) : path);
}

// Moves a stale mark out of the way. It is renamed first, so that of several processes of this
// computer that found it stale only one removes it; what was renamed is checked to be that mark,
// and a mark made meanwhile by another is put back.
void removeStale(const QByteArray& markPath, const QByteArray& content) {
  const QByteArray aside = markPath + ".stale-" + QByteArray::number(::getpid()) + '-' +
                           QByteArray::number(QRandomGenerator::global()->generate());
  if (::rename(markPath.constData(), aside.constData()) != 0) return;
  const rt::WholeFile moved = rt::readWholeFile(aside, kMarkCap);
  if (moved.outcome == rt::WholeFile::Outcome::Read && moved.bytes == content) {
    ::unlink(aside.constData());
    return;
  }
  // link never replaces a mark made since; rename where the file system has no links.
  if (::link(aside.constData(), markPath.constData()) == 0)
    ::unlink(aside.constData());
  else if (errno != EEXIST)
    ::rename(aside.constData(), markPath.constData());
  else
    ::unlink(aside.constData());
}

}  // namespace

std::unique_ptr<LockMark> LockMark::unmarked(const QByteArray& native, const QString& path, const QString& object,
                                             int errnum) {
  // Without the mark only the byte-range locks guard the file: enough where they reach the
  // other computers.
  const QString type = localLockingType(native);
  if (type.isEmpty()) return nullptr;
  raiseDescribed(err::kCannotOpen, object, markFailedText(path, type, errnum));
}

QString localLockingType(const QByteArray& native) {
  struct statfs fs {};
  struct stat st {};
  if (::statfs(native.constData(), &fs) != 0 || ::stat(native.constData(), &st) != 0) return QString();
  if (fs.f_type == kCodaMagic) return QStringLiteral("coda");
  if (fs.f_type != kFuseMagic) return QString();
  // From here nothing tells a FUSE file system that reaches another computer (sshfs under any
  // subtype, bindfs or an encrypting one over a share) from one that does not; only a local
  // block device's is known to stay here.
  const volumes::MountTable mounts = volumes::MountTable::fromFile();
  for (const volumes::MountEntry& e : mounts.entries()) {
    if (e.major == major(st.st_dev) && e.minor == minor(st.st_dev))
      return e.fsType == QLatin1String("fuseblk") ? QString() : e.fsType;
  }
  return QStringLiteral("fuse");
}

QByteArray LockMark::pathFor(const QByteArray& native) {
  // Beside the file itself, so that every way to it finds one mark.
  const QByteArray file = rt::realPath(native);
  return (file.isEmpty() ? native : file) + kMarkSuffix;
}

QByteArray LockMark::ownContent() {
  // Not kept: a child made by fork() is another process.
  const qint64 pid = ::getpid();
  return "zuvrax-lock 1\nhost=" + volumes::hostName().toUtf8() + "\nmachine=" + machineId() + "\nboot=" + bootId() +
         "\npid=" + QByteArray::number(pid) + "\nstart=" + QByteArray::number(processStart(pid)) + "\nmode=exclusive\n";
}

std::unique_ptr<LockMark> LockMark::take(const QByteArray& native, const QString& path, int conflictError,
                                         const QString& object) {
  const QByteArray markPath = pathFor(native);
  for (int attempt = 0; attempt < kMarkAttempts; ++attempt) {
    rt::UniqueFd fd(::open(markPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    const int made = fd.valid() ? 0 : errno;
    if (fd.valid()) {
      const QByteArray content = ownContent();
      if (::write(fd.get(), content.constData(), static_cast<size_t>(content.size())) == content.size() &&
          ::fsync(fd.get()) == 0 && fd.close() == 0)
        return std::unique_ptr<LockMark>(new LockMark(markPath, content));
      const int e = errno;
      ::unlink(markPath.constData());
      return unmarked(native, path, object, e);
    }
    if (made != EEXIST) return unmarked(native, path, object, made);
    const Mark m = readMark(markPath);
    if (m.state == MarkRead::Live) raiseHeld(m, path, conflictError, object);
    if (m.state == MarkRead::Stale) removeStale(markPath, m.content);
  }
  // Made and removed again and again: others are busy with it.
  raise(conflictError, object, path);
}

void LockMark::requireFree(const QByteArray& native, const QString& path, int conflictError, const QString& object) {
  const Mark m = readMark(pathFor(native));
  if (m.state == MarkRead::Live) raiseHeld(m, path, conflictError, object);
}

LockMark::~LockMark() {
  const rt::WholeFile f = rt::readWholeFile(path_, kMarkCap);
  if (f.outcome == rt::WholeFile::Outcome::Read && f.bytes == content_) ::unlink(path_.constData());
}

QByteArray nativeFilePath(const QString& path, const QString& object) {
  try {
    return rt::existingNativePath(QFileInfo(path).absoluteFilePath());
  } catch (const rt::RaisedError&) {
    rt::reRaiseWithSource([&](const QString& caught) { return caught.isEmpty() ? object : caught; });
  }
}

std::unique_ptr<FileLock> FileLock::acquire(const QByteArray& native, const QString& path, Mode mode, bool needWrite,
                                            int conflictError, const QString& object) {
  const bool writeLock = mode == Mode::Exclusive;
  if (struct stat st{}; ::stat(native.constData(), &st) != 0) raise(err::kFileNotFound, object, path);
  // The mark first: it is what keeps out the other computers of a share.
  std::unique_ptr<LockMark> mark;
  if (writeLock) {
    mark = LockMark::take(native, path, conflictError, object);
  } else {
    LockMark::requireFree(native, path, conflictError, object);
    // Nothing would keep a shared opener on another computer from writing together with this one.
    if (const QString type = localLockingType(native); !type.isEmpty())
      raiseDescribed(err::kCannotOpen, object, sharingRefusedText(path, type));
  }
  // The path is looked up, opened and locked in three steps; a file renamed over it meanwhile
  // (a compaction elsewhere) would leave a lock on a file nobody uses. So the lock counts only
  // once the path is seen to name the locked file afterwards.
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) raise(err::kFileNotFound, object, path);
    if (!S_ISREG(st.st_mode)) raise(err::kNotADatabase, object, path);
    std::lock_guard guard(registryMutex());
    auto& reg = registry();
    if (auto it = reg.find(identityOf(st)); it != reg.end()) {
      // Held by this process already, and the path names that file now: its lock holds.
      if (mode == Mode::Exclusive || it->second.exclusive) raise(conflictError, object, path);
      ++it->second.shared;
      return std::unique_ptr<FileLock>(new FileLock(it->first.first, it->first.second, mode));
    }
    int fd = ::open(native.constData(), ((needWrite || writeLock) ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT) raise(err::kFileNotFound, object, path);
      raise(err::kCannotOpen, object, path);
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
      ::close(fd);
      raise(err::kCannotOpen, object, path);
    }
    const Identity key = identityOf(opened);
    if (auto it = reg.find(key); it != reg.end()) {
      // Replaced by a file this process holds: closing this descriptor would drop the POSIX
      // locks SQLite keeps on that file, so it stays open with the held one.
      it->second.spare.push_back(fd);
      continue;
    }
    if (beforeLockHook()) beforeLockHook()();
    if (!setLock(fd, writeLock ? F_WRLCK : F_RDLCK)) {
      const int e = errno;
      ::close(fd);
      if (e == EAGAIN || e == EACCES) raise(conflictError, object, path);
      raiseFileFailure(err::kCannotOpen, e, object, path);
    }
    struct stat now {};
    if (::stat(native.constData(), &now) != 0 || identityOf(now) != key) {
      // Nobody in this process has the file open, so closing drops nothing but our lock.
      ::close(fd);
      continue;
    }
    Held held;
    held.fd = fd;
    held.exclusive = writeLock;
    held.shared = writeLock ? 0 : 1;
    held.mark = std::move(mark);
    reg.emplace(key, std::move(held));
    return std::unique_ptr<FileLock>(new FileLock(key.first, key.second, mode));
  }
  // Replaced again and again while being opened: someone else is busy with it.
  raise(conflictError, object, path);
}

bool FileLock::namedBy(const QByteArray& native) const {
  struct stat st {};
  return ::stat(native.constData(), &st) == 0 && identityOf(st) == Identity(dev_, ino_);
}

void FileLock::setBeforeLock(std::function<void()> hook) {
  std::lock_guard guard(registryMutex());
  beforeLockHook() = std::move(hook);
}

QByteArray FileLock::readPrefix(int n) const {
  std::lock_guard guard(registryMutex());
  const auto it = registry().find({dev_, ino_});
  if (it == registry().end() || n <= 0) return QByteArray();
  QByteArray bytes(n, '\0');
  const ssize_t got = ::pread(it->second.fd, bytes.data(), static_cast<size_t>(n), 0);
  bytes.truncate(got > 0 ? static_cast<qsizetype>(got) : 0);
  return bytes;
}

FileLock::~FileLock() {
  std::lock_guard guard(registryMutex());
  auto& reg = registry();
  auto it = reg.find({dev_, ino_});
  if (it == reg.end()) return;
  if (mode_ == Mode::Shared && --it->second.shared > 0) return;
  ::close(it->second.fd);
  for (int fd : it->second.spare) ::close(fd);
  reg.erase(it);
}

}  // namespace jet::detail
