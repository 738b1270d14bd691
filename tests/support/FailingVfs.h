#pragma once

// A file system that fails on purpose, as SQLite sees it: a wrapper of the default VFS,
// installed as the default while it lives, that can drop the writes to one file silently once
// a number of bytes has been written (a share that takes writes and loses them), or fail every
// read, write and sync of every file with an errno the system then reports (a share that went
// away). Files opened before it was installed are not affected.

#include <QByteArray>

#include <sqlite3.h>

#include <atomic>

namespace testenv {

class FailingVfs {
 public:
  FailingVfs() {
    base_ = sqlite3_vfs_find(nullptr);
    vfs_ = *base_;
    vfs_.zName = "zx_failing";
    vfs_.pAppData = this;
    vfs_.xOpen = &FailingVfs::open;
    vfs_.xGetLastError = &FailingVfs::lastError;
    active() = this;
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~FailingVfs() {
    sqlite3_vfs_unregister(&vfs_);
    sqlite3_vfs_register(base_, 1);
    active() = nullptr;
  }
  FailingVfs(const FailingVfs&) = delete;
  FailingVfs& operator=(const FailingVfs&) = delete;

  // Writes to files whose name ends in nameEnd are dropped, reporting success, once `bytes`
  // bytes of them have been written.
  void dropWritesAfter(const QByteArray& nameEnd, qint64 bytes) {
    dropName_ = nameEnd;
    dropAfter_ = bytes;
  }
  // Every read, write and sync from now on fails; the system's errno is errnum (0: works again).
  void cutOff(int errnum) { cutErrno_ = errnum; }

 private:
  static FailingVfs*& active() {
    static FailingVfs* vfs = nullptr;
    return vfs;
  }

  static int open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* self = static_cast<FailingVfs*>(vfs->pAppData);
    const int rc = self->base_->xOpen(self->base_, name, file, flags, outFlags);
    if (rc != SQLITE_OK || file->pMethods == nullptr) return rc;
    if (self->methods_.iVersion == 0) {
      self->baseMethods_ = file->pMethods;
      self->methods_ = *file->pMethods;
      self->methods_.xRead = &FailingVfs::read;
      self->methods_.xWrite = &FailingVfs::write;
      self->methods_.xSync = &FailingVfs::sync;
    }
    if (file->pMethods != self->baseMethods_) return rc;
    // The name decides once, at opening, whether this file's writes may be dropped.
    const QByteArray n = name ? QByteArray(name) : QByteArray();
    const bool dropped = !self->dropName_.isEmpty() && n.endsWith(self->dropName_);
    if (dropped) self->written_ = 0;
    file->pMethods = dropped ? &self->dropMethods() : &self->methods_;
    return rc;
  }

  const sqlite3_io_methods& dropMethods() {
    dropping_ = methods_;
    dropping_.xWrite = &FailingVfs::droppingWrite;
    return dropping_;
  }

  static int read(sqlite3_file* f, void* buf, int n, sqlite3_int64 at) {
    FailingVfs* self = active();
    if (self->cutErrno_ != 0) return SQLITE_IOERR_READ;
    return self->baseMethods_->xRead(f, buf, n, at);
  }
  static int write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 at) {
    FailingVfs* self = active();
    if (self->cutErrno_ != 0) return SQLITE_IOERR_WRITE;
    return self->baseMethods_->xWrite(f, buf, n, at);
  }
  static int droppingWrite(sqlite3_file* f, const void* buf, int n, sqlite3_int64 at) {
    FailingVfs* self = active();
    if (self->written_ >= self->dropAfter_) return SQLITE_OK;
    self->written_ += n;
    return write(f, buf, n, at);
  }
  static int sync(sqlite3_file* f, int flags) {
    FailingVfs* self = active();
    if (self->cutErrno_ != 0) return SQLITE_IOERR_FSYNC;
    return self->baseMethods_->xSync(f, flags);
  }
  static int lastError(sqlite3_vfs* vfs, int n, char* out) {
    auto* self = static_cast<FailingVfs*>(vfs->pAppData);
    if (self->cutErrno_ != 0) return self->cutErrno_;
    return self->base_->xGetLastError ? self->base_->xGetLastError(self->base_, n, out) : 0;
  }

  sqlite3_vfs* base_ = nullptr;
  sqlite3_vfs vfs_{};
  const sqlite3_io_methods* baseMethods_ = nullptr;
  sqlite3_io_methods methods_{};
  sqlite3_io_methods dropping_{};
  QByteArray dropName_;
  qint64 dropAfter_ = 0;
  qint64 written_ = 0;
  std::atomic<int> cutErrno_{0};
};

}  // namespace testenv
