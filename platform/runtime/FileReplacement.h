#pragma once

// Puts a new file in place of an old one so that, after a crash at any moment, the old name
// holds either the old file or the new one, whole: the new file is written under a temporary
// name beside the target, flushed to the disk, renamed over the target in one step, and the
// folder is flushed so that the new name lasts.

#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include <optional>

namespace rt {

class FileReplacement {
 public:
  // Picks a temporary name in the target's folder; nothing is created yet. A target that is a
  // link stands for the file it points to (see linkedFilePath). The target reaches the disk by
  // its bytes (rt::existingNativePath). Errors name `shownPath` (the target when empty).
  explicit FileReplacement(QString target, QString shownPath = QString());
  // Removes the temporary file unless it has been committed.
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // The file that is replaced (a link's target), and its bytes on disk.
  const QString& target() const { return target_; }
  const QByteArray& nativeTarget() const { return nativeTarget_; }
  // Where the new file is made, by write() or by anyone who writes a file to a path.
  const QString& tempPath() const { return temp_; }

  // Creates the temporary file with `content`. An existing target's owner (where the user may
  // give it) and permission bits carry over; `mode` sets the permission bits instead.
  void write(const QByteArray& content, std::optional<mode_t> mode = std::nullopt);
  // Flushes the temporary file, renames it over the target and flushes the folder.
  void commit();

 private:
  QString target_;
  QString shown_;
  QString temp_;
  QByteArray nativeTarget_;
  QByteArray nativeTemp_;
  bool committed_ = false;
};

// Flushes `from`, renames it over `to` in one step and flushes the folder. Both reach the disk by
// their bytes. Failures raise the runtime's file errors naming `to`.
void renameDurably(const QString& from, const QString& to);

// The file a replacement of `path` puts the new file in place of: `path` itself, or where its
// last part is a symbolic link, the file at the end of the link chain (made absolute and free
// of links, its bytes decoded by rt::decodeFileName), which need not exist. Replacing that file
// keeps the link and reaches whatever else names the file.
QString linkedFilePath(const QString& path);

// The whole of `content` in place of `target`, as FileReplacement does it.
void replaceFileContent(const QString& target, const QByteArray& content);

}  // namespace rt
