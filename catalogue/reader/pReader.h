#pragma once

// Reads one volume from disk into the open catalogue: the walker collects the folder tree
// with its counts, optionally every file is test-read, and one tblPATHS row per folder and
// one tblFILES row per file are written as the walk goes, all in one transaction. On any
// error or cancel the transaction is rolled back and nothing of the read stays in the
// catalogue.

#include "catalogue/reader/cuOleDates.h"
#include "catalogue/reader/pReaderFolder.h"
#include "catalogue/reader/pReaderOwner.h"
#include "catalogue/reader/pReaderStatus.h"
#include "catalogue/tables/VolumeRowWriter.h"
#include "catalogue/walker/DirSource.h"
#include "catalogue/walker/cuDirParser.h"
#include "catalogue/walker/cuFileReader.h"
#include "platform/runtime/RaisedError.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class pReaderHandOver;

namespace jet {
class Database;
class Workspace;
}  // namespace jet

// The options the reader follows (the user's options in the program).
struct pReaderSettings {
  int32_t ReadingBreakDuration = 2000;         // ms; 0 or less: no pauses
  int32_t ReadingBreakFiles = 10000;           // pause once more files than this were written
  QStringList AutoMemoCol;                     // memo file names, wildcards allowed, tried in order
  int32_t ListThreads = DefaultListThreads();  // threads listing folders ahead of the walk; 0: none
  // A folder's status texts are made and shown at most once in this many ms, the latest one;
  // one left over is shown before the read pauses, asks or ends. 0: every one.
  int32_t StatusInterval = 30;
  // The pause itself; a plain sleep without pumping unless a test puts something else here.
  std::function<void(int32_t ms)> wait;

  // The options as gOptions holds them.
  static pReaderSettings FromOptions();
  // Listing is the kernel's work per entry and keeps its threads busy: the processors beyond
  // this thread, the walk's own and one for the rest of the system, 3 to 6 of them.
  static int32_t DefaultListThreads();
};

class pReader {
 public:
  // The program's reader: the open catalogue of gDB and the user's options of gOptions.
  explicit pReader(pReaderOwner* owner);
  // Works on db inside transactions of ws. The walker lists through its folder source (the
  // real file system unless given). The file rows and the memo search take the entries of the
  // walker's listings, or, when a list source is given, list each folder again through it.
  pReader(std::shared_ptr<jet::Workspace> ws, std::shared_ptr<jet::Database> db, pReaderSettings settings,
          pReaderOwner* owner = nullptr, std::unique_ptr<dirsrc::DirSource> walkerSource = nullptr,
          std::unique_ptr<dirsrc::DirSource> listSource = nullptr);
  ~pReader();
  pReader(const pReader&) = delete;
  pReader& operator=(const pReader&) = delete;

  void setFileRead(bool v) { fileRead_ = v; }
  bool FileRead() const { return fileRead_; }
  void setFileReadComplete(bool v) { fileReadComplete_ = v; }
  bool FileReadComplete() const { return fileReadComplete_; }
  void setSkipHidden(bool v) { skipHidden_ = v; }
  bool SkipHidden() const { return skipHidden_; }
  void setSkipSystem(bool v) { skipSystem_ = v; }
  bool SkipSystem() const { return skipSystem_; }
  void setVolID(int32_t v) { volId_ = v; }
  int32_t VolID() const { return volId_; }

  // Meant to be called while Read pumps messages (the owner's Cancel button; Esc and closing a
  // window come here too). Stops the read at its next check; only in the middle of a file's
  // test read the user is asked first (177), and No lets the read go on.
  void Cancel();
  // True when the volume was read and committed; False after an error or a cancel, which the
  // reader has then shown in an error box itself. A non-zero argument replaces VolID.
  bool Read(int32_t volId);

 private:
  // A listed folder, on the walk's thread: its entries and memo found, then written at once
  // or handed over to the reader's thread.
  void takeFolder(const cuDirParserFolder& folder, std::span<const dirsrc::DirEntry> files, cuDirParser::Kept kept);
  // savedPid: the folder's row is written already, by savePaths, with that key; so are its
  // first filesWritten file rows.
  void writeFolder(const pReaderFolder& folder, std::span<const VolumeFileRow> rows,
                   std::optional<int32_t> savedPid = std::nullopt, size_t filesWritten = 0);
  void writeFolders(std::span<const pReaderFolder> folders, std::span<const VolumeFileRow> rows);
  // The rows of the first folders, several at once: how many, 0 for none.
  size_t savePaths(std::span<const pReaderFolder> folders);
  VolumeFileRow fileRow(const dirsrc::DirEntry& e);
  // Runs the walk on a thread of its own and writes what it hands over here; false when no
  // thread could be started for it (nothing was walked).
  bool walkOnThread();
  int32_t SavePath(const pReaderFolder& folder);
  void WriteFiles(const pReaderFolder& folder, int32_t pid, std::span<const VolumeFileRow> rows, size_t from = 0);
  // The file rows of folders saved together, with first key firstPid: how many went in.
  size_t insertFilesOf(std::span<const pReaderFolder> folders, int32_t firstPid, std::span<const VolumeFileRow> rows);
  // Pumps and raises a cancel between statements of file rows.
  size_t insertRows(std::span<const VolumeFileRow> rows, std::span<const int32_t> pids);
  void WriteFile(const pReaderFolder& folder, int32_t pid, const VolumeFileRow& row);
  void WriteTotals();
  // The folder's non-folder entries: those the walk listed, else listed now.
  std::span<const dirsrc::DirEntry> listFolder(const cuDirParserFolder& folder,
                                               std::span<const dirsrc::DirEntry> listed, cuDirParser::Kept kept);
  // The folder the entries being written were listed in, for opening its files; nothing when
  // the source has no descriptors.
  const dirsrc::DirRef& entriesFolder() const;
  void onNewFile(const QString& folderPath, const QString& name, const QByteArray& rawFullPath);
  void onReadCanceled(bool& goOn);
  void status(const QString& text);
  void raiseIfCanceled();
  void reportUnreadFolders();

  std::shared_ptr<jet::Workspace> ws_;
  std::shared_ptr<jet::Database> db_;
  pReaderSettings settings_;
  pReaderOwner* owner_;
  std::unique_ptr<dirsrc::DirSource> listSource_;
  VolumeRowWriter writer_;
  cuDirParser walker_;
  cuFileReader testReader_;

  bool fileRead_ = false;
  bool fileReadComplete_ = false;
  bool skipHidden_ = false;
  bool skipSystem_ = true;
  int32_t volId_ = 0;
  std::atomic<bool> cancel_ = false;
  bool walkOnThread_ = false;            // this read's walk runs on a thread of its own
  pReaderHandOver* handOver_ = nullptr;  // from it, while it runs
  // A cancel that came while a file was test-read waits for the answer to question 177.
  bool testReading_ = false;
  bool cancelPending_ = false;
  int64_t fileCounter_ = 0;                // files written since the last pause
  std::vector<dirsrc::DirEntry> entries_;  // of a folder the walk did not list through
  std::vector<VolumeFileRow> folderRows_;  // of the folder being written
  dirsrc::DirRef entriesFolder_;           // where entries_ were listed
  bool ownListing_ = false;                // the entries written are entries_
  cuOleDates dates_;                       // the walk's thread's
  QStringList unlisted_;                   // folders whose file listing failed while writing
  std::vector<int32_t> rowPids_;           // the folder keys of file rows being written
  pReaderStatus status_;
};
