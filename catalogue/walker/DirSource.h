#pragma once

// The walker's view of the file system: list one folder, entry by entry, with what the
// catalogue needs of each entry. Tests put a scripted source in its place.

#include "platform/runtime/RaisedError.h"
#include "platform/runtime/UniqueFd.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace dirsrc {

// Attribute bits as the catalogue stores them.
inline constexpr int32_t kAttrHidden = 2;
inline constexpr int32_t kAttrSystem = 4;
inline constexpr int32_t kAttrFolder = 16;

enum class EntryKind {
  File,     // regular file
  Folder,   // directory
  Link,     // symbolic link (the link itself; never followed)
  Special,  // FIFO, socket or device: size 0, never opened
};

struct DirEntry {
  QByteArray name;  // raw bytes as the file system returns them
  EntryKind kind = EntryKind::File;
  int64_t size = 0;      // bytes; the link's own size for links, 0 for folders and special files
  int64_t mtimeSec = 0;  // last modification, seconds since 1970 (UTC)
  int32_t mtimeNsec = 0;
  int32_t attributes = 0;   // kAttrHidden | kAttrSystem | kAttrFolder
  bool mountPoint = false;  // a folder that holds another file system: not to be entered
  // A folder's device and inode as listed, to tell it from another put in its place; 0 when
  // the source does not know them.
  uint64_t dev = 0;
  uint64_t ino = 0;
};

// A folder of the real file system as the walk opened it: what lies in it is opened relative
// to its descriptor, never by a whole path, so that a folder swapped for a link while the tree
// is read cannot lead the walk out of it. The descriptor is kept while sub-folders may still
// need it, within a budget of open descriptors; past it, a folder gives its descriptor back and
// opens itself again through its parents when asked, refusing to when it is no longer the
// folder first opened. Shared by the listings of its sub-folders; thread-safe.
class DirFolder : public std::enable_shared_from_this<DirFolder> {
 public:
  // The walk's root, opened by its path; its descriptor stays open.
  DirFolder(rt::UniqueFd fd, QByteArray path, dev_t dev, ino_t ino, bool fat);
  // A sub-folder opened as name below parent.
  DirFolder(std::shared_ptr<DirFolder> parent, QByteArray name, rt::UniqueFd fd, dev_t dev, ino_t ino);
  ~DirFolder();
  DirFolder(const DirFolder&) = delete;
  DirFolder& operator=(const DirFolder&) = delete;

  // The path as the walk spells it, with trailing "/": for messages only.
  QByteArray path() const;
  bool fat() const { return fat_; }
  // The folder first opened, which any later opening must find again.
  dev_t dev() const { return dev_; }
  ino_t ino() const { return ino_; }

  // The descriptor, open while the lease lives.
  class Lease {
   public:
    explicit Lease(DirFolder& f);
    ~Lease();
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    int fd() const { return fd_; }

   private:
    DirFolder& folder_;
    int fd_;
  };

  // The sub-folder name, opened without following a link in its place (which fails), never
  // into another file system mounted there since it was listed. Throws rt::RaisedError.
  std::shared_ptr<DirFolder> openSubFolder(const QByteArray& name);
  // The regular file name in this folder, opened for reading without blocking or following a
  // link; invalid when it is no regular file (any more). Throws rt::RaisedError on failure.
  rt::UniqueFd openRegularFile(const QByteArray& name);

 private:
  int acquire();
  void release();

  std::shared_ptr<DirFolder> parent_;
  QByteArray name_;  // below the parent; the whole path for the root
  std::mutex mutex_;
  rt::UniqueFd fd_;
  int leases_ = 0;
  dev_t dev_;
  ino_t ino_;
  bool fat_;
};
using DirRef = std::shared_ptr<DirFolder>;

// The regular file name (relative to dirFd, or AT_FDCWD) opened for reading without blocking
// or following a link in its place; invalid when it is no regular file. Throws rt::RaisedError
// naming shown.
rt::UniqueFd openRegularFileAt(int dirFd, const QByteArray& name, const QString& shown);

// One open folder listing; closed when destroyed.
class DirListing {
 public:
  virtual ~DirListing() = default;
  // The next entry ("." and ".." never come); false at the end. Throws rt::RaisedError when
  // the listing fails part-way.
  virtual bool next(DirEntry& entry) = 0;
  // The folder listed, for opening what lies in it; nothing for a source without descriptors.
  virtual DirRef folder() const { return nullptr; }
};

class DirSource {
 public:
  virtual ~DirSource() = default;
  // Opens the folder at path (raw bytes). Throws rt::RaisedError when it cannot be listed.
  // Without fileFacts, size and time of regular files may be left 0 where that saves a stat.
  virtual std::unique_ptr<DirListing> open(const QByteArray& path, bool fileFacts) = 0;
  // Opens the sub-folder name of the folder parent, whose path with name and "/" is path;
  // without parent, as open does. A source without descriptors opens path.
  virtual std::unique_ptr<DirListing> openIn(const DirRef& parent, const QByteArray& name, const QByteArray& path,
                                             bool fileFacts) {
    (void)parent;
    (void)name;
    return open(path, fileFacts);
  }
  // True when several folders may be listed at the same time on other threads.
  virtual bool concurrent() const { return false; }
  // Called as a walk starts: how many of the threads asked for may list ahead.
  virtual int planWalk(int threadsAsked) { return threadsAsked; }
};

// The real file system: getdents plus statx relative to the folder's descriptor, links not
// followed, the DOS system bit read where the file system carries one (FAT).
class PosixDirSource final : public DirSource {
 public:
  std::unique_ptr<DirListing> open(const QByteArray& path, bool fileFacts) override;
  std::unique_ptr<DirListing> openIn(const DirRef& parent, const QByteArray& name, const QByteArray& path,
                                     bool fileFacts) override;
  bool concurrent() const override { return true; }
  int planWalk(int threadsAsked) override;
  // Descriptors the folders of all walks keep open beyond those in use; a test sets it low,
  // -1 leaves it to planDescriptors.
  static void setDescriptorBudget(int n);
};

// How a walk about to start spends the descriptors the process may still open: first room for
// the catalogue's files (its journal, temporary files) and a file being test-read, then the
// threads listing ahead (each opens a few at once), then the folders kept open beyond those in
// use. Gives the threads it leaves room for, at most those asked for, and sets the budget of
// the folders.
int planDescriptors(int threadsAsked);

// Entries packed one after the other into a byte buffer, everything of each kept: a listing
// made on one thread and read on another in one allocation.
void packEntry(std::string& buffer, const DirEntry& e);
// The entry at p into e (reusing the storage of its name); returns the bytes read.
size_t unpackEntry(const char* p, DirEntry& e);

}  // namespace dirsrc
