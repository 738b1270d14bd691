/*
 * Keeps the walker's folders in a deque, whose elements stay at their addresses while folders are
 * only appended, so a folder can point at its parent. A folder added by name below its parent
 * keeps only that parent pointer and a view of its name, copied into large append-only blocks. Its
 * path is rebuilt on demand by climbing to the nearest folder that keeps its own path, and only
 * such folders are hashed in byPath_. Duplicate names under one parent are caught through
 * runNames_. Remove first gives every folder its own path, because erasing from a deque moves the
 * others.
 */
#include "catalogue/walker/cuDirParserFolders.h"

#include "catalogue/walker/DirSource.h"
#include "foundation/MessageNumbers.h"
#include "foundation/cuAppError.h"
#include "platform/runtime/RaisedError.h"
#include "platform/runtime/TextCodec.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace {
const QString kSource = QStringLiteral("cuDirParserFolders");
// Names are packed into blocks of 64 KiB, copied without a terminator and always read with their
// stored size.
constexpr size_t kNameBlock = size_t(64) << 10;

[[noreturn]] void raiseNoSuchItem(int32_t number, const QString& what) { throw rt::RaisedError(number, kSource, what); }
}  // namespace

void cuDirParserFolders::raiseKeyInUse(const QByteArray& rawFullPath) {
  throw rt::standardError(rt::kErrKeyInUse, kSource, rt::decodeFileName(rawFullPath));
}

const char* cuDirParserFolders::keepName(const QByteArray& rawName) {
  const size_t n = static_cast<size_t>(rawName.size());
  // Example: with 65500 bytes used, 36 remain, so a 100-byte name starts a new block and the old
  // block's tail stays unused.
  if (nameBlocks_.empty() || kNameBlock - nameBlockUsed_ < n) {
    nameBlocks_.push_back(std::make_unique<char[]>(std::max(kNameBlock, n)));
    nameBlockUsed_ = 0;
  }
  char* at = nameBlocks_.back().get() + nameBlockUsed_;
  std::memcpy(at, rawName.constData(), n);
  nameBlockUsed_ += n;
  return at;
}

cuDirParserFolder& cuDirParserFolders::append(const cuDirParserFolder* parent) {
  cuDirParserFolder& item = items_.emplace_back();
  item.up_ = parent;
  // Indices count up from 1 since the last Clear.
  item.index_ = counter_ + 1;
  ++counter_;
  return item;
}

cuDirParserFolder& cuDirParserFolders::Add(const QByteArray& rawFullPath, const QByteArray& rawParentKey,
                                           const QByteArray& rawName) {
  // The duplicate check and the parent lookup come before any change, so an error leaves the
  // collection as it was.
  if (Find(rawFullPath)) raiseKeyInUse(rawFullPath);
  const cuDirParserFolder* p = nullptr;
  if (!rawParentKey.isEmpty()) {
    p = Find(rawParentKey);
    if (!p)
      raiseNoSuchItem(rt::kErrInvalidArgument,
                      gErr->MsgLoad(kMsgParentFolderNotFound, rt::decodeFileName(rawParentKey)));
  }
  // The usual case, a name below its parent: only the name is kept.
  const QByteArray parentPath = p ? p->RawPath() : QByteArray();
  // Example: parent "/a/", name "b" and full path "/a/b/" give 5 == 3 + 1 + 1 with matching start
  // and end, so only the name is kept; any other spelling keeps its own copy.
  const bool below = p && !rawName.isEmpty() && !rawName.contains('/') && parentPath.endsWith('/') &&
                     rawFullPath.size() == parentPath.size() + rawName.size() + 1 &&
                     rawFullPath.startsWith(parentPath) && rawFullPath.endsWith(rawName + '/');
  if (below) return Add(*p, rawName);
  const QString name = rt::decodeFileName(rawName);
  auto own = std::make_unique<cuDirParserFolder::Own>(cuDirParserFolder::Own{rawFullPath, rawName, name});
  cuDirParserFolder& item = append(nullptr);
  item.own_ = std::move(own);
  item.parent_ = p ? p->Index() : 0;
  item.level_ = p ? p->level_ + 1 : 1;
  // utf8_ holds when the whole path reads the same as UTF-8 and as the file-name decoding, so
  // FullPath may use the faster UTF-8 decode.
  item.utf8_ = rt::decodeFileName(rawFullPath) == QString::fromUtf8(rawFullPath);
  // Count() - 1 is the new folder's zero-based place in items_.
  byPath_.insert(rawFullPath, Count() - 1);
  return item;
}

cuDirParserFolder& cuDirParserFolders::Add(const cuDirParserFolder& parent, const QByteArray& rawName) {
  // Only a folder that keeps its own path can share a path with one below its parent.
  if (byPath_.size() > 1 && byPath_.contains(parent.RawPath() + rawName + '/'))
    raiseKeyInUse(parent.RawPath() + rawName + '/');
  // runNames_ is rebuilt only when the parent changes, and it scans all folders only when that
  // parent already had sub-folders from an earlier run.
  if (runParent_ != &parent) {
    runParent_ = &parent;
    runNames_.clear();
    // Sub-folders added before, in another run: their names too (the walk adds all at once).
    if (parent.hasSubFolders_)
      for (const cuDirParserFolder& f : items_)
        if (f.up_ == &parent) runNames_.insert(QByteArrayView(f.rawName_, f.rawNameSize_));
  }
  if (runNames_.contains(QByteArrayView(rawName))) raiseKeyInUse(parent.RawPath() + rawName + '/');
  // Its text is its UTF-8 when the bytes are valid UTF-8 without a leading byte-order mark
  // (which decoding drops), as the reader stores names.
  const bool utf8 = parent.utf8_ && rt::decodesAsItsUtf8(rawName);
  const char* kept = keepName(rawName);
  cuDirParserFolder& item = append(&parent);
  item.rawName_ = kept;
  item.rawNameSize_ = static_cast<int32_t>(rawName.size());
  item.parent_ = parent.Index();
  item.level_ = parent.level_ + 1;
  item.utf8_ = utf8;
  parent.hasSubFolders_ = true;
  // The view points into a name block that never moves, so it stays valid while the set holds it.
  runNames_.insert(QByteArrayView(kept, rawName.size()));
  return item;
}

QByteArray cuDirParserFolder::RawPath() const {
  QByteArray path;
  RawPathInto(path);
  return path;
}

// A folder that keeps its own path copies it; otherwise the size is summed first, the buffer
// resized once, and names are written from the end backwards, each followed by "/".
void cuDirParserFolder::RawPathInto(QByteArray& path) const {
  if (!up_) {
    path = own_->rawPath;
    return;
  }
  qsizetype size = 0;
  const cuDirParserFolder* top = this;
  for (; top->up_; top = top->up_) size += top->rawNameSize_ + 1;
  const QByteArray& start = top->own_->rawPath;
  size += start.size();
  path.resize(size);
  char* end = path.data() + size;
  // Example: root "/r/" with names "a" then "bc" gives size 3 + 2 + 3 = 8, filled back to front as
  // "/r/a/bc/".
  for (const cuDirParserFolder* f = this; f->up_; f = f->up_) {
    *--end = '/';
    end -= f->rawNameSize_;
    std::memcpy(end, f->rawName_, static_cast<size_t>(f->rawNameSize_));
  }
  std::memcpy(path.data(), start.constData(), static_cast<size_t>(start.size()));
}

QString cuDirParserFolder::FullPath() const {
  const QByteArray path = RawPath();
  return utf8_ ? QString::fromUtf8(path) : rt::decodeFileName(path);
}

QString cuDirParserFolder::Name() const {
  if (!up_) return own_->name;
  return rt::decodeFileName(RawName());
}

QByteArray cuDirParserFolder::RawName() const {
  if (!up_) return own_->rawName;
  return QByteArray(rawName_, rawNameSize_);
}

cuDirParserFolder& cuDirParserFolders::Item(int32_t position) const {
  if (position < 1 || position > Count()) throw rt::standardError(rt::kErrSubscriptOutOfRange, kSource);
  return items_[static_cast<size_t>(position - 1)];
}

cuDirParserFolder& cuDirParserFolders::Item(const QString& key) const {
  // The raw bytes of the key are tried first, then every folder's decoded text.
  cuDirParserFolder* f = Find(QFile::encodeName(key));
  // A name decoded from Windows-1252 has other bytes than its text in UTF-8.
  for (size_t i = 0; !f && i < items_.size(); ++i)
    if (items_[i].FullPath() == key) f = &items_[i];
  if (!f) raiseNoSuchItem(rt::kErrInvalidArgument, gErr->MsgLoad(kMsgFolderKeyNotFound, key));
  return *f;
}

// Folders below their parents are not indexed by path (the walk never looks them up): they are
// searched, by the last name first.
cuDirParserFolder* cuDirParserFolders::Find(const QByteArray& rawFullPath) const {
  const auto it = byPath_.constFind(rawFullPath);
  if (it != byPath_.constEnd()) return &items_[static_cast<size_t>(*it)];
  if (!rawFullPath.endsWith('/')) return nullptr;
  for (cuDirParserFolder& f : items_) {
    if (!f.up_) continue;
    const qsizetype n = f.rawNameSize_;
    // Cheap filter before rebuilding a path: for "/r/a/bc/" and name "bc" (n = 2), index 4 must be
    // '/' and indices 5 to 6 must hold "bc".
    if (rawFullPath.size() < n + 2 || rawFullPath[rawFullPath.size() - n - 2] != '/' ||
        std::memcmp(rawFullPath.constData() + rawFullPath.size() - n - 1, f.rawName_, static_cast<size_t>(n)) != 0)
      continue;
    if (f.RawPath() == rawFullPath) return &f;
  }
  return nullptr;
}

void cuDirParserFolders::Remove(int32_t position) {
  // Checks the range and throws before anything changes.
  Item(position);
  // The others keep their paths of their own: their places move.
  for (cuDirParserFolder& f : items_) {
    if (!f.up_) continue;
    f.own_ = std::make_unique<cuDirParserFolder::Own>(cuDirParserFolder::Own{f.RawPath(), f.RawName(), f.Name()});
  }
  for (cuDirParserFolder& f : items_) f.up_ = nullptr;
  items_.erase(items_.begin() + (position - 1));
  reindex();
}

void cuDirParserFolders::Remove(const QString& key) {
  const cuDirParserFolder& f = Item(key);
  // The folder is found by address to get its 1-based position.
  int32_t position = 1;
  while (&items_[static_cast<size_t>(position - 1)] != &f) ++position;
  Remove(position);
}

void cuDirParserFolders::Clear() {
  items_.clear();
  byPath_.clear();
  nameBlocks_.clear();
  nameBlockUsed_ = 0;
  runParent_ = nullptr;
  runNames_.clear();
  counter_ = 0;
}

// Every folder keeps its own path by now, so all are hashed at their new positions, and the run is
// forgotten because its parent may have moved.
void cuDirParserFolders::reindex() {
  byPath_.clear();
  runParent_ = nullptr;
  runNames_.clear();
  for (size_t i = 0; i < items_.size(); ++i)
    if (!items_[i].up_) byPath_.insert(items_[i].own_->rawPath, static_cast<int32_t>(i));
}
