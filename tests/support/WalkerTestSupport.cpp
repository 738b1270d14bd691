/*
 * Provides the scripted and real folder sources the walker tests list from, and helpers that
 * change a tree on disk and build entries. FakeListing replays a scripted Folder and can throw
 * partway through. ChangingSource wraps the POSIX source so that its hooks run before a sub-folder
 * opens and once a listing reports its end, one at a time under a single shared mutex.
 */
#include "tests/support/WalkerTestSupport.h"

#include "platform/runtime/SystemError.h"
#include "platform/runtime/TextCodec.h"

#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace walktest {

namespace {
// Keeps a reference into the source's folder map, so that map must not change while the listing
// lives.
class FakeListing final : public dirsrc::DirListing {
 public:
  explicit FakeListing(const FakeDirSource::Folder& f) : folder_(f) {}
  bool next(dirsrc::DirEntry& e) override {
    // Throws once failAfter entries have been returned, and again on each later call; a failAfter
    // of 0 throws on the first call.
    if (folder_.failAfter >= 0 && pos_ == static_cast<size_t>(folder_.failAfter))
      throw rt::RaisedError(57, QString(), QStringLiteral("Ein-/Ausgabefehler des Geräts"));
    if (pos_ >= folder_.entries.size()) return false;
    e = folder_.entries[pos_++];
    return true;
  }

 private:
  const FakeDirSource::Folder& folder_;
  size_t pos_ = 0;
};
class WatchedListing final : public dirsrc::DirListing {
 public:
  WatchedListing(std::unique_ptr<dirsrc::DirListing> inner, std::function<void()> atEnd)
      : inner_(std::move(inner)), atEnd_(std::move(atEnd)) {}
  bool next(dirsrc::DirEntry& e) override {
    if (inner_->next(e)) return true;
    // exchange empties atEnd_ before calling it, so the hook runs once even if next() is called
    // again after the end.
    if (atEnd_) std::exchange(atEnd_, nullptr)();
    return false;
  }
  dirsrc::DirRef folder() const override { return inner_->folder(); }

 private:
  std::unique_ptr<dirsrc::DirListing> inner_;
  std::function<void()> atEnd_;
};
}  // namespace

std::unique_ptr<dirsrc::DirListing> ChangingSource::watched(std::unique_ptr<dirsrc::DirListing> inner,
                                                            const QByteArray& path) {
  // Without an afterListing hook, the inner listing is returned as it is.
  if (!afterListing) return inner;
  // The lambda copies the shared mutex pointer but reaches afterListing through this, so the
  // source must outlive the listing.
  return std::make_unique<WatchedListing>(std::move(inner), [this, path, hooks = hooks_] {
    const std::lock_guard<std::mutex> lock(*hooks);
    afterListing(path);
  });
}

std::unique_ptr<dirsrc::DirListing> ChangingSource::open(const QByteArray& path, bool fileFacts) {
  return watched(real_.open(path, fileFacts), path);
}

std::unique_ptr<dirsrc::DirListing> ChangingSource::openIn(const dirsrc::DirRef& parent, const QByteArray& name,
                                                           const QByteArray& path, bool fileFacts) {
  // Only openIn runs beforeOpen, so it fires for sub-folders opened relative to a parent, not for
  // the root passed to open.
  if (beforeOpen) {
    const std::lock_guard<std::mutex> lock(*hooks_);
    beforeOpen(path);
  }
  return watched(real_.openIn(parent, name, path, fileFacts), path);
}

void swapForLink(const QByteArray& path, const QByteArray& target) {
  QByteArray p = path;
  // Drops a trailing slash so rename and symlink act on the folder itself; e.g. "/t/a/" is moved
  // to "/t/a.moved".
  if (p.endsWith('/')) p.chop(1);
  // If the rename fails, no link is made; if symlink fails, the folder stays moved aside.
  if (rename(p.constData(), (p + ".moved").constData()) != 0 || symlink(target.constData(), p.constData()) != 0)
    throw std::runtime_error("cannot swap " + p.toStdString());
}

void swapForFolder(const QByteArray& path, const QByteArray& other) {
  QByteArray p = path;
  if (p.endsWith('/')) p.chop(1);
  if (rename(p.constData(), (p + ".moved").constData()) != 0 || rename(other.constData(), p.constData()) != 0)
    throw std::runtime_error("cannot swap " + p.toStdString());
}

std::unique_ptr<dirsrc::DirListing> FakeDirSource::open(const QByteArray& path, bool) {
  {
    const std::lock_guard<std::mutex> lock(openedLock_);
    // Records every path asked for, including ones that then fail, under a lock because listing
    // may run on threads.
    opened << path;
  }
  const auto it = folders.constFind(path);
  // Unknown paths and failOpen folders both throw an EACCES file-system error.
  if (it == folders.constEnd() || it->failOpen) throw rt::fileSystemError(EACCES, rt::decodeFileName(path));
  return std::make_unique<FakeListing>(*it);
}

dirsrc::DirEntry file(const QByteArray& name, int64_t size, int32_t attributes) {
  dirsrc::DirEntry e;
  e.name = name;
  e.size = size;
  e.attributes = attributes;
  return e;
}

dirsrc::DirEntry folder(const QByteArray& name, int32_t attributes) {
  dirsrc::DirEntry e;
  e.name = name;
  e.kind = dirsrc::EntryKind::Folder;
  // The folder attribute is always added to the attributes given.
  e.attributes = attributes | dirsrc::kAttrFolder;
  return e;
}

}  // namespace walktest
