#include "platform/jet/FileLock.h"

#include "platform/jet/JetError.h"
#include "platform/runtime/SystemError.h"
#include "platform/runtime/TextCodec.h"
#include "platform/runtime/UniqueFd.h"
#include "platform/runtime/WholeFile.h"
#include "platform/volumes/MountTable.h"
#include "platform/volumes/VolumeSystem.h"

#include <QCryptographicHash>
#include <QDateTime>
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
constexpr char kMarkHeader[] = "zuvrax-lock 1";
// statfs types: FUSE and Coda (davfs2 mounts through either).
constexpr long kFuseMagic = 0x65735546;
constexpr long kCodaMagic = 0x73757245;
// A mark is a few short lines; a larger file is no mark of ours.
constexpr qint64 kMarkCap = 4096;
// How long an opener waits for others that are busy with the lock file (making it, or taking
// over a dead holder's) before it gives up.
constexpr int kBusyMs = 15000;
// A dead breaker's guard is broken under a guard of its own, and so on: this deep at most.
constexpr int kGuardDepth = 3;

// File systems on a disk of this computer, where only its own processes write. (fuseblk is
// told by the mount table.)
bool onLocalDisk(long type) {
  switch (static_cast<unsigned long>(type)) {
    case 0xEF53:      // ext2/3/4
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x01021994:  // tmpfs
    case 0x4d44:      // vfat
    case 0x2011BAB0:  // exfat
    case 0x7366746e:  // ntfs3
    case 0xF2F52010:  // f2fs
    case 0x2fc12fc1:  // zfs
    case 0x794c7630:  // overlay
    case 0xca451a4e:  // bcachefs
      return true;
    default:
      return false;
  }
}

// The mount table's type of the FUSE file system on device `dev` ("fuse" where it is not found).
QString fuseTypeOf(dev_t dev) {
  const volumes::MountTable mounts = volumes::MountTable::fromFile();
  for (const volumes::MountEntry& e : mounts.entries())
    if (e.major == major(dev) && e.minor == minor(dev)) return e.fsType;
  return QStringLiteral("fuse");
}

QByteArray bootId() {
  static const QByteArray id =
      rt::readWholeFile(QByteArrayLiteral("/proc/sys/kernel/random/boot_id"), kMarkCap).bytes.trimmed();
  return id;
}

// The installation's id: computers on one network may share a host name, and a computer may
// change its name.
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

// The PID namespace this process sees others' processes in: process numbers and /proc tell
// about processes of this namespace only.
QByteArray pidNamespace() {
  static const QByteArray id = [] {
    struct stat st {};
    return ::stat("/proc/self/ns/pid", &st) == 0 ? QByteArray::number(static_cast<qulonglong>(st.st_ino))
                                                 : QByteArray();
  }();
  return id;
}

// When this computer started, in seconds since the epoch.
qint64 bootTime() {
  static const qint64 t = [] {
    const QByteArray stat = rt::readWholeFile(QByteArrayLiteral("/proc/stat"), 1 << 20).bytes;
    const qsizetype at = stat.indexOf("\nbtime ");
    return at < 0 ? qint64(0) : stat.mid(at + 7, stat.indexOf('\n', at + 7) - at - 7).toLongLong();
  }();
  return t;
}

// Field 22 of /proc/<pid>/stat: when the process started, in clock ticks after boot; 0 when it
// is gone or /proc shows another PID namespace than this process's.
quint64 processStart(const QByteArray& which) {
  const rt::WholeFile f = rt::readWholeFile("/proc/" + which + "/stat", kMarkCap);
  const qsizetype nameEnd = f.bytes.lastIndexOf(')');
  if (f.outcome != rt::WholeFile::Outcome::Read || nameEnd < 0) return 0;
  // After the name: the state (field 3) first.
  const QList<QByteArray> fields = f.bytes.mid(nameEnd + 2).split(' ');
  return fields.size() > 19 ? fields[19].toULongLong() : 0;
}

// Whether /proc numbers processes as this process does (a PID namespace without its own /proc
// sees another's there).
bool procShowsOwnNamespace() {
  char self[32] = {};
  return ::readlink("/proc/self", self, sizeof self - 1) > 0 && QByteArray(self) == QByteArray::number(::getpid());
}

// What a lock file says. Only whole lines count: of a file cut short the rest is unknown.
struct Holder {
  bool known = false;  // our header, and the holder's computer and process
  QString host;
  QByteArray machine, boot, pidns, nonce;
  qint64 pid = 0;
  quint64 start = 0;
  QDateTime made;
};

Holder holderOf(const QByteArray& content) {
  Holder h;
  QList<QByteArray> lines = content.split('\n');
  lines.removeLast();  // after the last line break: nothing, or a line cut short
  if (lines.isEmpty() || lines.first() != kMarkHeader) return h;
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
    else if (key == "pidns")
      h.pidns = value;
    else if (key == "pid")
      h.pid = value.toLongLong();
    else if (key == "start")
      h.start = value.toULongLong();
    else if (key == "time")
      h.made = QDateTime::fromString(QString::fromLatin1(value), Qt::ISODate);
    else if (key == "nonce")
      h.nonce = value;
  }
  h.known = !h.host.isEmpty() && h.pid > 0;
  return h;
}

// Whether the holder is certainly gone: of this installation (machine id) and started before
// this computer's last start (boot id), or of this installation and PID namespace with its
// process ended or its number now another's. Anything else may live: another computer's
// processes cannot be seen from here, nor those of a sandbox, and a lock file of an earlier
// version names no PID namespace. The host name counts for nothing: it may have changed.
bool holderIsGone(const Holder& h) {
  if (h.machine.isEmpty() || h.machine != machineId()) return false;
  if (!h.boot.isEmpty() && !bootId().isEmpty() && h.boot != bootId()) return true;
  if (h.pidns.isEmpty() || h.pidns != pidNamespace() || h.pid <= 0) return false;
  if (::kill(static_cast<pid_t>(h.pid), 0) != 0 && errno == ESRCH) return true;
  if (h.start == 0 || !procShowsOwnNamespace()) return false;
  const quint64 start = processStart(QByteArray::number(h.pid));
  return start != 0 && start != h.start;
}

enum class MarkRead { Gone, Held, Stale };

struct Mark {
  MarkRead state = MarkRead::Gone;
  LockFileKind kind = LockFileKind::Mark;
  QByteArray content;
  Holder holder;
};

// Where and for whom a lock file is judged: the catalogue and how errors name it.
struct MarkUse {
  const QByteArray& native;
  const QString& path;
  int conflictError;
  const QString& object;
};

[[noreturn]] void raiseUnreachable(const MarkUse& use) { raise(err::kUnreachable, use.object, use.path); }

// The content of the lock file at `file` as it stands, without following a link or waiting for
// a FIFO: Gone where nothing stands there.
Mark readMarkFile(const QByteArray& file, const MarkUse& use) {
  Mark m;
  struct stat st {};
  if (::lstat(file.constData(), &st) != 0) {
    if (errno == ENOENT) return m;
    if (rt::isUnreachable(errno)) raiseUnreachable(use);
    m.state = MarkRead::Held;
    m.kind = LockFileKind::Unreadable;
    return m;
  }
  m.state = MarkRead::Held;
  // Nothing but a regular file is opened: a FIFO would be waited for by a share's server.
  if (S_ISDIR(st.st_mode)) m.kind = LockFileKind::Folder;
  if (S_ISLNK(st.st_mode)) m.kind = LockFileKind::Link;
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) m.kind = LockFileKind::Special;
  if (m.kind != LockFileKind::Mark) return m;
  const rt::UniqueFd fd(::open(file.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid() && errno == ENOENT) return Mark();
  if (!fd.valid() && rt::isUnreachable(errno)) raiseUnreachable(use);
  const rt::WholeFile f = fd.valid() ? rt::readWholeFile(fd, kMarkCap) : rt::WholeFile();
  if (f.outcome == rt::WholeFile::Outcome::Failed && rt::isUnreachable(f.error)) raiseUnreachable(use);
  if (f.outcome != rt::WholeFile::Outcome::Read) {
    m.kind = LockFileKind::Unreadable;
    return m;
  }
  m.content = f.bytes;
  m.holder = holderOf(f.bytes);
  if (!m.holder.known) m.kind = LockFileKind::Unknown;
  if (holderIsGone(m.holder)) {
    m.state = MarkRead::Stale;
    return m;
  }
  if (m.holder.known && m.content.endsWith("\nmode=exclusive\n")) return m;
  // Empty, cut short or garbage (a power cut while an earlier version wrote it): on a disk of
  // this computer, one written before it last started is nobody's who can still live. Elsewhere
  // anybody may have made it.
  struct stat now {};
  struct statfs fs {};
  if (::fstat(fd.get(), &now) != 0 || ::fstatfs(fd.get(), &fs) != 0) return m;
  const bool local = onLocalDisk(fs.f_type) || (fs.f_type == kFuseMagic && fuseTypeOf(now.st_dev) == "fuseblk");
  if (local && bootTime() > 0 && now.st_mtim.tv_sec < bootTime()) m.state = MarkRead::Stale;
  return m;
}

[[noreturn]] void raiseHeld(const Mark& m, const QByteArray& file, const MarkUse& use) {
  const QString made =
      m.holder.made.isValid() ? m.holder.made.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : QString();
  raiseDescribed(use.conflictError, use.object,
                 lockFileText(use.conflictError, use.path, rt::decodeFileName(file), m.kind,
                              m.holder.known ? m.holder.host : QString(), m.holder.pid, made));
}

QByteArray folderOf(const QByteArray& file) {
  const qsizetype slash = file.lastIndexOf('/');
  return slash < 0 ? QByteArray(".") : file.left(slash);
}

QByteArray freshNonce() {
  return QByteArray::number(QRandomGenerator::system()->generate64(), 16) +
         QByteArray::number(QRandomGenerator::system()->generate64(), 16);
}

// Removes the file it is given when it goes.
struct TempName {
  QByteArray path;
  ~TempName() {
    if (!path.isEmpty()) ::unlink(path.constData());
  }
};

enum class Made { Made, Exists, Failed };

// Makes `file` with `content` in one step, so that nobody ever sees it empty or half written:
// the content goes to a name of its own beside it, reaches the disk, and is then linked to the
// name, which a link never replaces. Whether the name is the file written is read back, not
// taken from link(): NFS may report a link that succeeded as failed, sshfs a name that exists
// as EPERM. Failed (with *errnum) where nothing stands at the name and it was not made: the
// folder may not be written, or the file system has no links.
Made makeWhole(const QByteArray& file, const QByteArray& content, const MarkUse& use, int* errnum) {
  TempName temp{folderOf(file) + "/.zuvrax-" + freshNonce() + ".tmp"};
  {
    rt::UniqueFd fd(::open(temp.path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd.valid()) {
      *errnum = errno;
      temp.path.clear();
      if (rt::isUnreachable(*errnum)) raiseUnreachable(use);
      return Made::Failed;
    }
    errno = 0;
    if (::write(fd.get(), content.constData(), static_cast<size_t>(content.size())) != content.size() ||
        ::fsync(fd.get()) != 0 || fd.close() != 0) {
      *errnum = errno ? errno : EIO;
      if (rt::isUnreachable(*errnum)) raiseUnreachable(use);
      return Made::Failed;
    }
  }
  *errnum = ::link(temp.path.constData(), file.constData()) == 0 ? 0 : errno;
  const Mark there = readMarkFile(file, use);
  if (there.state != MarkRead::Gone && there.content == content) return Made::Made;
  if (there.state != MarkRead::Gone) return Made::Exists;
  if (*errnum == 0) *errnum = ENOENT;
  if (rt::isUnreachable(*errnum)) raiseUnreachable(use);
  return Made::Failed;
}

// Removes `file` when it still is what `content` was, made by nobody but this process.
void removeIfOwn(const QByteArray& file, const QByteArray& content) {
  const rt::WholeFile f = rt::readWholeFile(file, kMarkCap);
  if (f.outcome == rt::WholeFile::Outcome::Read && f.bytes == content) ::unlink(file.constData());
}

// A lock file of this process, removed when it goes.
struct OwnFile {
  QByteArray path;
  QByteArray content;
  ~OwnFile() { removeIfOwn(path, content); }
};

// Removes the dead holder's lock file `stale` at `file`, without leaving the name free to two:
// only under the guard, made in one step, and only while `file` still holds what was judged.
// Only guard holders remove a dead holder's lock file, and a lock file's content is never made
// twice (its nonce), so what the guard holder reads there stays until it removes it. A guard
// whose breaker died is itself broken that way; one that lives is waited for.
void breakStale(const QByteArray& file, const Mark& stale, const MarkUse& use, int depth) {
  const QByteArray guard = LockMark::guardFor(file);
  if (depth >= kGuardDepth) raiseHeld(stale, file, use);
  const QByteArray own = LockMark::ownContent();
  const QDeadlineTimer busy(kBusyMs);
  for (;;) {
    int errnum = 0;
    const Made made = makeWhole(guard, own, use, &errnum);
    if (made == Made::Made) {
      // Given back also when the share goes away meanwhile.
      const OwnFile held{guard, own};
      const Mark now = readMarkFile(file, use);
      if (now.state != MarkRead::Gone && now.content == stale.content && now.kind == stale.kind)
        ::unlink(file.constData());
      return;
    }
    if (made == Made::Failed) raiseHeld(stale, file, use);
    const Mark g = readMarkFile(guard, use);
    if (g.state == MarkRead::Stale) {
      breakStale(guard, g, use, depth + 1);
      continue;
    }
    if (g.state == MarkRead::Gone) continue;
    // A breaker's guard is always whole: what names nobody is no breaker at work.
    if (g.kind != LockFileKind::Mark) raiseHeld(g, guard, use);
    // Another opener breaks it now: done once the stale file is gone.
    const Mark now = readMarkFile(file, use);
    if (now.state == MarkRead::Gone || now.content != stale.content) return;
    if (busy.hasExpired()) raiseHeld(g, guard, use);
    QThread::msleep(20);
  }
}

}  // namespace

std::unique_ptr<LockMark> LockMark::unmarked(const QByteArray& native, const QString& path, const QString& object,
                                             int errnum) {
  if (rt::isUnreachable(errnum)) raise(err::kUnreachable, object, path);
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
  const QString type = fuseTypeOf(st.st_dev);
  return type == QLatin1String("fuseblk") ? QString() : type;
}

QByteArray LockMark::pathFor(const QByteArray& native) {
  // Beside the file itself, so that every way to it finds one mark.
  const QByteArray file = rt::realPath(native);
  return (file.isEmpty() ? native : file) + kMarkSuffix;
}

QByteArray LockMark::ownContent() {
  // Not kept: a child made by fork() is another process. What judges a holder comes first, so
  // that even a view cut short by a client's stale size still tells it.
  return QByteArray(kMarkHeader) + "\nmachine=" + machineId() + "\nboot=" + bootId() + "\npidns=" + pidNamespace() +
         "\npid=" + QByteArray::number(::getpid()) + "\nstart=" + QByteArray::number(processStart("self")) +
         "\nhost=" + volumes::hostName().toUtf8() +
         "\ntime=" + QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toLatin1() + "\nnonce=" + freshNonce() +
         "\nmode=exclusive\n";
}

std::unique_ptr<LockMark> LockMark::take(const QByteArray& native, const QString& path, int conflictError,
                                         const QString& object) {
  const QByteArray markPath = pathFor(native);
  const MarkUse use{native, path, conflictError, object};
  const QByteArray content = ownContent();
  const QDeadlineTimer busy(kBusyMs);
  int failures = 0;
  while (!busy.hasExpired()) {
    int errnum = 0;
    const Made made = makeWhole(markPath, content, use, &errnum);
    if (made == Made::Made) return std::unique_ptr<LockMark>(new LockMark(markPath, content));
    if (made == Made::Failed) {
      // Again, a few times: a holder may have let go between the link and the look at the name.
      if (++failures < 3) {
        QThread::msleep(20);
        continue;
      }
      return unmarked(native, path, object, errnum);
    }
    const Mark m = readMarkFile(markPath, use);
    if (m.state == MarkRead::Held) raiseHeld(m, markPath, use);
    if (m.state == MarkRead::Stale) breakStale(markPath, m, use, 0);
  }
  // Made and removed again and again: others are busy with it.
  raise(conflictError, object, path);
}

QByteArray LockMark::guardFor(const QByteArray& file) {
  // A name of its own beside it, short whatever the catalogue's name (which may be as long as a
  // name may be).
  const QByteArray name = file.mid(file.lastIndexOf('/') + 1);
  return folderOf(file) + "/.zuvrax-break-" + QCryptographicHash::hash(name, QCryptographicHash::Sha1).toHex().left(20);
}

void LockMark::requireFree(const QByteArray& native, const QString& path, int conflictError, const QString& object) {
  const QByteArray markPath = pathFor(native);
  const MarkUse use{native, path, conflictError, object};
  const Mark m = readMarkFile(markPath, use);
  if (m.state == MarkRead::Held) raiseHeld(m, markPath, use);
}

LockMark::~LockMark() { removeIfOwn(path_, content_); }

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
  if (struct stat st{}; ::stat(native.constData(), &st) != 0) raiseFileFailure(err::kFileNotFound, errno, object, path);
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
    if (::stat(native.constData(), &st) != 0) raiseFileFailure(err::kFileNotFound, errno, object, path);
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
      raiseFileFailure(err::kCannotOpen, errno, object, path);
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
      const int e = errno;
      ::close(fd);
      raiseFileFailure(err::kCannotOpen, e, object, path);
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
