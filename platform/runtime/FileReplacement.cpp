#include "platform/runtime/FileReplacement.h"

#include "platform/runtime/SystemError.h"
#include "platform/runtime/TextCodec.h"
#include "platform/runtime/UniqueFd.h"

#include <QFileInfo>
#include <QUuid>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

namespace rt {

namespace {

[[noreturn]] void raiseFor(int errnum, const QString& path) { throw fileSystemError(errnum, path); }

// The folder part of a path's bytes.
QByteArray folderOf(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  if (slash < 0) return QByteArrayLiteral(".");
  return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// Flushes a file or a folder to the disk.
void syncPath(const QByteArray& path, bool folder, const QString& shown) {
  UniqueFd fd(::open(path.constData(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC));
  if (!fd.valid()) raiseFor(errno, shown);
  if (::fsync(fd.get()) == 0) return;
  const int e = errno;
  // Some file systems cannot flush folders; the rename itself is still atomic there.
  if (folder && (e == EINVAL || e == ENOTSUP)) return;
  raiseFor(e, shown);
}

void writeAll(int fd, const QByteArray& bytes, const QString& shown) {
  const char* p = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      raiseFor(errno, shown);
    }
    p += n;
    left -= n;
  }
}

void renameOver(const QByteArray& from, const QByteArray& to, const QString& shown) {
  if (::rename(from.constData(), to.constData()) != 0) raiseFor(errno, shown);
}

}  // namespace

QString linkedFilePath(const QString& path) {
  QByteArray native = existingNativePath(path);
  struct stat st {};
  if (::lstat(native.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  // As many links as the system itself follows in one path.
  for (int hop = 0; hop < 40; ++hop) {
    if (const QByteArray real = realPath(native); !real.isEmpty()) return decodeFileName(real);
    if (::lstat(native.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    // A link to a missing file: writing through it would make that file.
    QByteArray to(PATH_MAX, '\0');
    const ssize_t n = ::readlink(native.constData(), to.data(), static_cast<size_t>(to.size()));
    if (n <= 0 || n >= to.size()) break;
    to.truncate(n);
    native = to.startsWith('/') ? to : folderOf(native) + '/' + to;
  }
  // The missing file at the end of the chain, in its folder free of links.
  const QByteArray folder = realPath(folderOf(native));
  const qsizetype slash = native.lastIndexOf('/');
  if (!folder.isEmpty()) native = (folder == "/" ? QByteArray() : folder) + '/' + native.mid(slash + 1);
  return decodeFileName(native);
}

FileReplacement::FileReplacement(QString target, QString shownPath)
    : target_(std::move(target)), shown_(shownPath.isEmpty() ? target_ : std::move(shownPath)) {
  // Through a link the file it points to is replaced; the link stays.
  target_ = linkedFilePath(QFileInfo(target_).absoluteFilePath());
  nativeTarget_ = existingNativePath(target_);
  // A short name of its own: the target's name may already be as long as a name can be.
  const QString name =
      QStringLiteral(".zuvrax-") + QUuid::createUuid().toString(QUuid::Id128).left(12) + QStringLiteral(".tmp");
  temp_ = QFileInfo(target_).absolutePath() + QLatin1Char('/') + name;
  nativeTemp_ = folderOf(nativeTarget_) + '/' + name.toLatin1();
}

FileReplacement::~FileReplacement() {
  if (!committed_) ::unlink(nativeTemp_.constData());
}

void FileReplacement::write(const QByteArray& content, std::optional<mode_t> mode) {
  UniqueFd fd(::open(nativeTemp_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!fd.valid()) raiseFor(errno, shown_);
  writeAll(fd.get(), content, shown_);
  struct stat old {};
  const bool replaces = ::stat(nativeTarget_.constData(), &old) == 0;
  if (replaces && ::fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
    // Only the superuser may hand a file to another owner; others keep theirs.
  }
  if (mode || replaces) {
    if (::fchmod(fd.get(), mode ? *mode : (old.st_mode & 07777)) != 0) raiseFor(errno, shown_);
  }
  if (::fsync(fd.get()) != 0) raiseFor(errno, shown_);
  if (fd.close() != 0) raiseFor(errno, shown_);
}

void FileReplacement::commit() {
  syncPath(nativeTemp_, false, shown_);
  renameOver(nativeTemp_, nativeTarget_, shown_);
  committed_ = true;
  syncPath(folderOf(nativeTarget_), true, shown_);
}

void renameDurably(const QString& from, const QString& to) {
  const QByteArray nativeFrom = existingNativePath(from);
  const QByteArray nativeTo = existingNativePath(to);
  syncPath(nativeFrom, false, to);
  renameOver(nativeFrom, nativeTo, to);
  syncPath(folderOf(nativeTo), true, to);
}

void replaceFileContent(const QString& target, const QByteArray& content) {
  FileReplacement replacement(target);
  replacement.write(content);
  replacement.commit();
}

}  // namespace rt
