#pragma once

// Helpers of the walker tests: a scripted folder source, real trees on disk, and running a
// part of a test in a child process (without root's privileges, or in a private mount space).

#include "catalogue/walker/DirSource.h"
#include "tests/support/TestHelpers.h"

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace walktest {

// Folders by raw path (with trailing "/"); a folder may fail at open or after some entries.
class FakeDirSource final : public dirsrc::DirSource {
 public:
  struct Folder {
    std::vector<dirsrc::DirEntry> entries;
    bool failOpen = false;
    int failAfter = -1;  // throw from next() after this many entries
  };
  QMap<QByteArray, Folder> folders;
  QList<QByteArray> opened;
  // Listed ahead on threads too; folders must not change while a walk runs.
  bool listedOnThreads = false;

  std::unique_ptr<dirsrc::DirListing> open(const QByteArray& path, bool fileFacts) override;
  bool concurrent() const override { return listedOnThreads; }

 private:
  std::mutex openedLock_;
};

// The real file system, with the tree changed by a hook once a folder's listing has ended
// (afterListing, with its path) and before a sub-folder is opened (beforeOpen, with its
// path): what a tree changing while it is read looks like to the walk. The hooks run on the
// listing threads too, one at a time.
class ChangingSource final : public dirsrc::DirSource {
 public:
  std::function<void(const QByteArray& path)> afterListing;
  std::function<void(const QByteArray& path)> beforeOpen;

  std::unique_ptr<dirsrc::DirListing> open(const QByteArray& path, bool fileFacts) override;
  std::unique_ptr<dirsrc::DirListing> openIn(const dirsrc::DirRef& parent, const QByteArray& name,
                                             const QByteArray& path, bool fileFacts) override;
  bool concurrent() const override { return true; }

 private:
  std::unique_ptr<dirsrc::DirListing> watched(std::unique_ptr<dirsrc::DirListing> inner, const QByteArray& path);
  dirsrc::PosixDirSource real_;
  std::shared_ptr<std::mutex> hooks_ = std::make_shared<std::mutex>();
};

// Puts a symbolic link to target in the place of the folder at path (which moves aside).
void swapForLink(const QByteArray& path, const QByteArray& target);
// Puts the folder other in the place of the folder at path (which moves aside).
void swapForFolder(const QByteArray& path, const QByteArray& other);

dirsrc::DirEntry file(const QByteArray& name, int64_t size, int32_t attributes = 0);
dirsrc::DirEntry folder(const QByteArray& name, int32_t attributes = 0);

using testenv::dropPrivileges;
using testenv::inChild;
using testenv::kSkipCode;
using testenv::makeDir;
using testenv::writeFile;
using testenv::writeText;

}  // namespace walktest
