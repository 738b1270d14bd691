#pragma once

// Engine-level file locks that make exclusive and shared opening exclude each other, within
// the process and across processes: an open-file-description lock on one byte far beyond the
// bytes SQLite locks. One descriptor per file is kept per process, because closing any
// descriptor of a file drops the process's POSIX locks, which SQLite relies on. An exclusive
// holder also leaves a mark beside the file (LockMark), which holds between the computers of
// a share where byte-range locks do not.

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

namespace jet::detail {

// A catalogue path's bytes on disk: made absolute and found through rt::existingNativePath; a
// name that stands there in both byte forms raises 75 with `object` as source.
QByteArray nativeFilePath(const QString& path, const QString& object);

// The mark of an exclusive holder beside a catalogue: "<catalogue>.zuvrax-lock", naming the
// computer (host name, machine and boot id), the process (its PID namespace, number and start)
// and the time that hold the catalogue. It is made whole in one step (written under a name of its
// own, then linked to its name, which a link never replaces), so that it holds between the
// computers of a share where byte-range locks may not: FUSE keeps those per mount, so two
// clients of one sshfs export never see each other's.
class LockMark {
 public:
  // Takes the mark of the catalogue named by the bytes `native`. A mark whose holder may live
  // raises `conflictError` naming the mark and what it says of its holder; one whose holder is
  // certainly gone (see holderIsGone in FileLock.cpp) is taken over, by exactly one of those that
  // find it together. Where no mark can be made (a read-only folder, a file system without
  // links) the byte-range locks alone guard the catalogue, as on every file system but those
  // `localLockingType` names: there that raises 3051. A share that went away raises 3043.
  static std::unique_ptr<LockMark> take(const QByteArray& native, const QString& path, int conflictError,
                                        const QString& object);
  // Raises `conflictError` as take does while a mark whose holder may live stands beside the
  // catalogue; a dead holder's mark is no holder.
  static void requireFree(const QByteArray& native, const QString& path, int conflictError, const QString& object);
  // The mark's path for the catalogue `native` (beside the file a link names).
  static QByteArray pathFor(const QByteArray& native);
  // The guard under which a dead holder's mark (or guard) `file` is taken over: a second lock
  // file, made and judged as the mark is.
  static QByteArray guardFor(const QByteArray& file);
  // What a mark of this process says; each call's is a mark of its own (its time and nonce).
  static QByteArray ownContent();
  // Removes the mark, when it is still this one's.
  ~LockMark();
  LockMark(const LockMark&) = delete;
  LockMark& operator=(const LockMark&) = delete;

 private:
  // A mark that could not be made (errno `errnum`): nullptr, or 3051 where it is needed.
  static std::unique_ptr<LockMark> unmarked(const QByteArray& native, const QString& path, const QString& object,
                                            int errnum);
  LockMark(QByteArray path, QByteArray content) : path_(std::move(path)), content_(std::move(content)) {}
  QByteArray path_;
  QByteArray content_;
};

// The type of the file system that holds `native` ("fuse.sshfs") when byte-range locks there may
// not hold between computers: every FUSE file system but a local block device's (fuseblk), since
// nothing tells one that reaches another computer, and Coda. Empty on local disks and on NFS and
// SMB mounts, whose locks reach the server.
QString localLockingType(const QByteArray& native);

class FileLock {
 public:
  enum class Mode { Shared, Exclusive };
  // Locks the file named by the bytes `native` (see rt::existingNativePath); errors name `path`,
  // its text. Raises `conflictError` (3045 or 3356) when the file is held in a conflicting way,
  // 3024 when it does not exist. Exclusive: takes the file's LockMark too. Shared: refused with
  // 3051 on a file system whose byte-range locks stay on this computer (localLockingType).
  static std::unique_ptr<FileLock> acquire(const QByteArray& native, const QString& path, Mode mode, bool needWrite,
                                           int conflictError, const QString& object);
  ~FileLock();

  // The first n bytes of the file, read through the lock's own descriptor: opening and closing
  // another descriptor of the file would drop the locks SQLite holds on it in this process.
  QByteArray readPrefix(int n) const;
  // Whether the path's bytes name the locked file now (same device and inode).
  bool namedBy(const QByteArray& native) const;

  // For tests: runs between opening a file and locking it, with the registry held.
  static void setBeforeLock(std::function<void()> hook);
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  FileLock(unsigned long long dev, unsigned long long ino, Mode mode) : dev_(dev), ino_(ino), mode_(mode) {}
  unsigned long long dev_;
  unsigned long long ino_;
  Mode mode_;
};

}  // namespace jet::detail
