#pragma once

// Engine-level file locks that make exclusive and shared opening exclude each other, within
// the process and across processes: an open-file-description lock on one byte far beyond the
// bytes SQLite locks. One descriptor per file is kept per process, because closing any
// descriptor of a file drops the process's POSIX locks, which SQLite relies on.

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace jet::detail {

// A catalogue path's bytes on disk: made absolute and found through rt::existingNativePath; a
// name that stands there in both byte forms raises 75 with `object` as source.
QByteArray nativeFilePath(const QString& path, const QString& object);

class FileLock {
 public:
  enum class Mode { Shared, Exclusive };
  // Locks the file named by the bytes `native` (see rt::existingNativePath); errors name `path`,
  // its text. Raises `conflictError` (3045 or 3356) when the file is held in a conflicting way,
  // 3024 when it does not exist.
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
