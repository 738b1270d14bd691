#include "catalogue/walker/DirSource.h"

#include "platform/runtime/SystemError.h"
#include "platform/runtime/TextCodec.h"
#include "platform/runtime/UniqueFd.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace dirsrc {

namespace {

constexpr long kMsdosMagic = 0x4d44;  // vfat and msdos

using FdGuard = rt::UniqueFd;

// Descriptors the folders hold: beyond the budget a folder gives its own back when no listing
// uses it. The budget is a test's when set, else the last walk's plan.
std::atomic<int> gOpenFolders{0};
std::atomic<int> gBudget{-1};
std::atomic<int> gPlanned{-1};

// What the walk leaves to the catalogue's files (its journal, temporary files), a file being
// test-read and the program; what one listing takes at once (the folder listed, a sub-folder
// being opened, a folder opened again through its parent); the most folders kept open.
constexpr int kKeptForOthers = 8;
constexpr int kPerListing = 3;
constexpr int kMostKept = 4096;

int descriptorBudget() {
  const int b = gBudget.load(std::memory_order_relaxed);
  if (b >= 0) return b;
  if (gPlanned.load(std::memory_order_relaxed) < 0) planDescriptors(0);
  return gPlanned.load(std::memory_order_relaxed);
}

// Descriptors open in the process now.
int openDescriptors(int limit) {
  if (DIR* d = opendir("/proc/self/fd")) {
    int n = 0;
    while (const dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
    return n - 1;  // the listing's own
  }
  int n = 0;
  for (int fd = 0; fd < std::min(limit, 65536); ++fd)
    if (fcntl(fd, F_GETFD) != -1) ++n;
  return n;
}

constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;

// getdents64's buffer, kept by the thread for its next listing: a fresh block per small
// folder went through the allocator's locked lists, and was freed on another thread.
class ListingBuffer {
 public:
  static constexpr size_t kSize = 32768;
  ListingBuffer() : block_(take()) {}
  ~ListingBuffer() {
    if (pool().size() < kKept) pool().push_back(std::move(block_));
  }
  ListingBuffer(const ListingBuffer&) = delete;
  ListingBuffer& operator=(const ListingBuffer&) = delete;
  char* data() { return block_.get(); }

 private:
  using Block = std::unique_ptr<char[]>;
  static constexpr size_t kKept = 4;
  static std::vector<Block>& pool() {
    thread_local std::vector<Block> blocks;
    return blocks;
  }
  static Block take() {
    if (pool().empty()) return std::make_unique_for_overwrite<char[]>(kSize);
    Block b = std::move(pool().back());
    pool().pop_back();
    return b;
  }
  Block block_;
};

// Entries straight from getdents64 into a buffer of its own: no directory stream, so no
// calls besides the listing and one statx per entry relative to the folder.
class PosixListing final : public DirListing {
 public:
  PosixListing(DirRef folder, QByteArray path, bool fileFacts)
      : folder_(std::move(folder)),
        lease_(*folder_),
        fd_(lease_.fd()),
        path_(std::move(path)),
        fileFacts_(fileFacts),
        fat_(folder_->fat()) {}

  DirRef folder() const override { return folder_; }

  bool next(DirEntry& e) override {
    for (;;) {
      if (at_ >= filled_) {
        if (ended_) return false;
        const ssize_t n = getdents64(fd_, buffer_.data(), ListingBuffer::kSize);
        if (n < 0) throw rt::fileSystemError(errno, rt::decodeFileName(path_));
        if (n == 0) {
          ended_ = true;
          return false;
        }
        filled_ = static_cast<size_t>(n);
        at_ = 0;
      }
      const auto* d = reinterpret_cast<const dirent64*>(buffer_.data() + at_);
      at_ += d->d_reclen;
      const char* n = d->d_name;
      if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
      if (fill(e, n, d->d_type)) return true;
    }
  }

 private:
  // False when the entry vanished between listing and stat.
  bool fill(DirEntry& e, const char* name, unsigned char dtype) {
    // Into the storage of the last name unless someone shares it.
    const size_t len = std::strlen(name);
    e.name.resize(static_cast<qsizetype>(len));
    std::memcpy(e.name.data(), name, len);
    e.size = 0;
    e.mtimeSec = 0;
    e.mtimeNsec = 0;
    e.mountPoint = false;
    e.dev = 0;
    e.ino = 0;
    e.attributes = name[0] == '.' ? kAttrHidden : 0;

    // Only folders need a stat when sizes and times of the rest are not wanted.
    if (!fileFacts_ && !fat_ && dtype != DT_DIR && dtype != DT_UNKNOWN) {
      e.kind = dtype == DT_REG ? EntryKind::File : dtype == DT_LNK ? EntryKind::Link : EntryKind::Special;
      return true;
    }
    struct statx st;
    if (statx(fd_, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_INO,
              &st) != 0) {
      if (errno == ENOENT) return false;
      throw rt::fileSystemError(errno, rt::decodeFileName(path_ + name));
    }
    e.mtimeSec = st.stx_mtime.tv_sec;
    e.mtimeNsec = static_cast<int32_t>(st.stx_mtime.tv_nsec);
    if (S_ISDIR(st.stx_mode)) {
      e.kind = EntryKind::Folder;
      e.attributes |= kAttrFolder;
      e.dev = makedev(st.stx_dev_major, st.stx_dev_minor);
      e.ino = st.stx_ino;
      // The kernel marks every mount root, bind mounts of the same file system included; a
      // changed device alone would also catch sub-volumes, which are no mounts.
      if (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
        e.mountPoint = (st.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
      else
        e.mountPoint = makedev(st.stx_dev_major, st.stx_dev_minor) != device();
    } else if (S_ISREG(st.stx_mode)) {
      e.kind = EntryKind::File;
      e.size = static_cast<int64_t>(st.stx_size);
    } else if (S_ISLNK(st.stx_mode)) {
      e.kind = EntryKind::Link;
      e.size = static_cast<int64_t>(st.stx_size);
    } else {
      e.kind = EntryKind::Special;
    }
    if (fat_ && (e.kind == EntryKind::File || e.kind == EntryKind::Folder) && fatSystemBit(name))
      e.attributes |= kAttrSystem;
    return true;
  }

  // Asked only by kernels that do not mark mount roots.
  dev_t device() {
    if (!device_) {
      struct stat st;
      if (fstat(fd_, &st) != 0) throw rt::fileSystemError(errno, rt::decodeFileName(path_));
      device_ = st.st_dev;
    }
    return *device_;
  }

  bool fatSystemBit(const char* name) const {
    FdGuard fd(openat(fd_, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) return false;
    uint32_t attrs = 0;
    if (ioctl(fd.get(), FAT_IOCTL_GET_ATTRIBUTES, &attrs) != 0) return false;
    return (attrs & ATTR_SYS) != 0;
  }

  DirRef folder_;
  DirFolder::Lease lease_;  // the descriptor stays open while the folder is listed
  int fd_;
  QByteArray path_;  // with trailing "/"
  bool fileFacts_;
  bool fat_;
  std::optional<dev_t> device_;
  bool ended_ = false;
  size_t filled_ = 0;
  size_t at_ = 0;
  ListingBuffer buffer_;
};

}  // namespace

DirFolder::DirFolder(rt::UniqueFd fd, QByteArray path, dev_t dev, ino_t ino, bool fat)
    : name_(std::move(path)), fd_(std::move(fd)), dev_(dev), ino_(ino), fat_(fat) {
  gOpenFolders.fetch_add(1, std::memory_order_relaxed);
}

DirFolder::DirFolder(std::shared_ptr<DirFolder> parent, QByteArray name, rt::UniqueFd fd, dev_t dev, ino_t ino)
    : parent_(std::move(parent)),
      name_(std::move(name)),
      fd_(std::move(fd)),
      dev_(dev),
      ino_(ino),
      fat_(parent_->fat_) {
  gOpenFolders.fetch_add(1, std::memory_order_relaxed);
}

DirFolder::~DirFolder() {
  if (fd_.valid()) gOpenFolders.fetch_sub(1, std::memory_order_relaxed);
}

QByteArray DirFolder::path() const {
  if (!parent_) return name_;
  return parent_->path() + name_ + '/';
}

DirFolder::Lease::Lease(DirFolder& f) : folder_(f), fd_(f.acquire()) {}
DirFolder::Lease::~Lease() { folder_.release(); }

int DirFolder::acquire() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!fd_.valid()) {
    // Given back for the budget: opened again the way it was first, and only if it is still
    // the folder opened then.
    const Lease parent(*parent_);
    FdGuard fd(openat(parent.fd(), name_.constData(), kFolderOpenFlags));
    struct stat st;
    if (fd.get() < 0 || fstat(fd.get(), &st) != 0) throw rt::fileSystemError(errno, rt::decodeFileName(path()));
    if (st.st_dev != dev_ || st.st_ino != ino_) throw rt::fileSystemError(ENOTDIR, rt::decodeFileName(path()));
    fd_ = std::move(fd);
    gOpenFolders.fetch_add(1, std::memory_order_relaxed);
  }
  ++leases_;
  return fd_.get();
}

void DirFolder::release() {
  std::lock_guard<std::mutex> lock(mutex_);
  --leases_;
  // The root's stays: every other is opened again through it.
  if (leases_ > 0 || !parent_ || gOpenFolders.load(std::memory_order_relaxed) <= descriptorBudget()) return;
  fd_.close();
  gOpenFolders.fetch_sub(1, std::memory_order_relaxed);
}

std::shared_ptr<DirFolder> DirFolder::openSubFolder(const QByteArray& name) {
  const Lease lease(*this);
  // A link in the folder's place fails (ELOOP), a file or anything else too (ENOTDIR).
  FdGuard fd(openat(lease.fd(), name.constData(), kFolderOpenFlags));
  const auto failed = [&](int err) { return rt::fileSystemError(err, rt::decodeFileName(path() + name + '/')); };
  if (fd.get() < 0) throw failed(errno);
  struct statx st;
  if (statx(fd.get(), "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO, &st) != 0) throw failed(errno);
  const dev_t dev = makedev(st.stx_dev_major, st.stx_dev_minor);
  // Listed as a folder of this file system, mounted on since: not entered.
  const bool mounted =
      (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) ? (st.stx_attributes & STATX_ATTR_MOUNT_ROOT) : dev != dev_;
  if (mounted) throw failed(EXDEV);
  return std::make_shared<DirFolder>(shared_from_this(), name, std::move(fd), dev, st.stx_ino);
}

rt::UniqueFd DirFolder::openRegularFile(const QByteArray& name) {
  const Lease lease(*this);
  return openRegularFileAt(lease.fd(), name, rt::decodeFileName(path() + name));
}

rt::UniqueFd openRegularFileAt(int dirFd, const QByteArray& name, const QString& shown) {
  // Looked at before opening: opening a FIFO or a device can block or act on the device.
  struct stat st;
  if (fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) throw rt::fileSystemError(errno, shown);
  if (!S_ISREG(st.st_mode)) return FdGuard();
  FdGuard fd(openat(dirFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) {
    if (errno == ELOOP) return FdGuard();  // replaced by a link meanwhile
    throw rt::fileSystemError(errno, shown);
  }
  if (fstat(fd.get(), &st) != 0) throw rt::fileSystemError(errno, shown);
  if (!S_ISREG(st.st_mode)) return FdGuard();
  return fd;
}

void PosixDirSource::setDescriptorBudget(int n) { gBudget.store(n, std::memory_order_relaxed); }

int PosixDirSource::planWalk(int threadsAsked) { return planDescriptors(threadsAsked); }

int planDescriptors(int threadsAsked) {
  rlimit rl{};
  const rlim_t soft = getrlimit(RLIMIT_NOFILE, &rl) == 0 ? rl.rlim_cur : 1024;
  const int limit = static_cast<int>(std::min<rlim_t>(soft, 1 << 20));
  // Beyond what the others keep and the walker's own listing, half for the threads at most.
  const int spare = std::max(0, limit - openDescriptors(limit) - kKeptForOthers - kPerListing);
  const int threads = std::clamp(spare / 2 / kPerListing, 0, std::max(threadsAsked, 0));
  // Of the rest, half: the program opens files of its own while the walk runs.
  gPlanned.store(std::min((spare - threads * kPerListing) / 2, kMostKept), std::memory_order_relaxed);
  return threads;
}

namespace {

// Unsigned LEB128, with signed values zigzag-coded.
uint64_t zigzag(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }
int64_t unzigzag(uint64_t v) { return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1); }

char* putVarint(char* p, uint64_t v) {
  while (v >= 0x80) {
    *p++ = static_cast<char>((v & 0x7f) | 0x80);
    v >>= 7;
  }
  *p++ = static_cast<char>(v);
  return p;
}

const char* getVarint(const char* p, uint64_t& v) {
  v = 0;
  for (int shift = 0;; shift += 7) {
    const auto b = static_cast<unsigned char>(*p++);
    v |= static_cast<uint64_t>(b & 0x7f) << shift;
    if (!(b & 0x80)) return p;
  }
}

constexpr size_t kMaxVarint = 10;

// The name of an entry at p, after its length.
void takeName(DirEntry& e, const char* p, uint64_t len) {
  e.name.resize(static_cast<qsizetype>(len));
  std::memcpy(e.name.data(), p, len);
}

}  // namespace

std::unique_ptr<DirListing> PosixDirSource::open(const QByteArray& path, bool fileFacts) {
  FdGuard fd(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) throw rt::fileSystemError(errno, rt::decodeFileName(path));
  struct statfs sf;
  struct stat st;
  if (fstatfs(fd.get(), &sf) != 0 || fstat(fd.get(), &st) != 0)
    throw rt::fileSystemError(errno, rt::decodeFileName(path));
  QByteArray base = path;
  if (!base.endsWith('/')) base += '/';
  auto folder = std::make_shared<DirFolder>(std::move(fd), base, st.st_dev, st.st_ino, sf.f_type == kMsdosMagic);
  return std::make_unique<PosixListing>(std::move(folder), std::move(base), fileFacts);
}

std::unique_ptr<DirListing> PosixDirSource::openIn(const DirRef& parent, const QByteArray& name, const QByteArray& path,
                                                   bool fileFacts) {
  if (!parent) return open(path, fileFacts);
  DirRef folder = parent->openSubFolder(name);
  QByteArray base = path;
  if (!base.endsWith('/')) base += '/';
  return std::make_unique<PosixListing>(std::move(folder), std::move(base), fileFacts);
}

void packEntry(std::string& buffer, const DirEntry& e) {
  const size_t at = buffer.size();
  buffer.resize(at + 7 * kMaxVarint + static_cast<size_t>(e.name.size()));
  char* const start = buffer.data() + at;
  char* p = putVarint(start, static_cast<uint64_t>(e.name.size()));
  p = putVarint(p, static_cast<uint64_t>(e.kind) | static_cast<uint64_t>(e.mountPoint) << 2 |
                       static_cast<uint64_t>(static_cast<uint32_t>(e.attributes)) << 3);
  p = putVarint(p, zigzag(e.size));
  p = putVarint(p, zigzag(e.mtimeSec));
  p = putVarint(p, static_cast<uint32_t>(e.mtimeNsec));
  if (e.kind == EntryKind::Folder) {
    p = putVarint(p, e.dev);
    p = putVarint(p, e.ino);
  }
  std::memcpy(p, e.name.constData(), static_cast<size_t>(e.name.size()));
  buffer.resize(at + static_cast<size_t>(p - start) + static_cast<size_t>(e.name.size()));
}

size_t unpackEntry(const char* const start, DirEntry& e) {
  uint64_t len = 0, flags = 0, size = 0, mtime = 0, nsec = 0;
  const char* p = getVarint(start, len);
  p = getVarint(p, flags);
  p = getVarint(p, size);
  p = getVarint(p, mtime);
  p = getVarint(p, nsec);
  e.kind = static_cast<EntryKind>(flags & 3);
  e.dev = 0;
  e.ino = 0;
  if (e.kind == EntryKind::Folder) {
    p = getVarint(p, e.dev);
    p = getVarint(p, e.ino);
  }
  takeName(e, p, len);
  e.mountPoint = (flags & 4) != 0;
  e.attributes = static_cast<int32_t>(flags >> 3);
  e.size = unzigzag(size);
  e.mtimeSec = unzigzag(mtime);
  e.mtimeNsec = static_cast<int32_t>(nsec);
  return static_cast<size_t>(p - start) + len;
}

}  // namespace dirsrc
