#include "catalogue/reader/pReader.h"

#include "catalogue/commands/mdlCommand_open.h"
#include "catalogue/reader/pReaderHandOver.h"
#include "catalogue/reader/pReaderMemo.h"
#include "catalogue/startup/mdlGlobals.h"
#include "catalogue/tables/TableVolumes.h"
#include "foundation/MessageNumbers.h"
#include "foundation/MessageTable.h"
#include "foundation/cuAppError.h"
#include "foundation/mQZFw40.h"
#include "foundation/mdlQZLib51_drives.h"
#include "platform/jet/Database.h"
#include "platform/jet/JetError.h"
#include "platform/jet/TransactionScope.h"
#include "platform/jet/Workspace.h"
#include "platform/runtime/SystemError.h"
#include "platform/runtime/TextCodec.h"
#include "platform/ui/BusyScope.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/MousePointer.h"

#include <algorithm>
#include <array>
#include <optional>
#include <thread>

namespace {

const QString kClass = QStringLiteral("pReader");
const QString kCrLf = QStringLiteral("\r\n");
constexpr int kUnreadShown = 5;

// An error as the boxes of a failed read quote it, "Fehler Nr. N: description": those boxes put
// their own period after it.
QString quotedReason(const rt::RaisedError& e) {
  QString reason = gErr->MsgLoad(kMsgErrorNumberText, e.number, e.description);
  if (reason.endsWith(QLatin1Char('.'))) reason.chop(1);
  return reason;
}

// A name goes in as its own bytes when they are the text's UTF-8.
bool storedAsIs(std::string_view raw) {
  return rt::decodesAsItsUtf8(QByteArrayView(raw.data(), static_cast<qsizetype>(raw.size())));
}

// "StartPath: <folder>, ..." of a walker error text, else the text's first line.
QString folderOfWalkError(const QString& text) {
  const QString marker = QStringLiteral("StartPath: ");
  const qsizetype at = text.lastIndexOf(marker);
  if (at < 0) return text.section(kCrLf, 0, 0);
  const qsizetype from = at + marker.size();
  const qsizetype end = text.indexOf(QStringLiteral(", Current"), from);
  return text.mid(from, end < 0 ? -1 : end - from);
}

}  // namespace

QString pReaderFolder::fullPath() const { return rt::decodeFileName(rawPath); }

int32_t pReaderSettings::DefaultListThreads() {
  return std::clamp(static_cast<int32_t>(std::thread::hardware_concurrency()) - 3, 3, 6);
}

pReaderSettings pReaderSettings::FromOptions() {
  pReaderSettings s;
  if (gOptions) {
    s.ReadingBreakDuration = gOptions->ReadingBreakDuration();
    s.ReadingBreakFiles = gOptions->ReadingBreakFiles();
    s.AutoMemoCol = gOptions->AutoMemoCol();
  }
  return s;
}

pReader::pReader(pReaderOwner* owner)
    : pReader(gDB ? gDB->WS() : nullptr, gDB ? gDB->DB() : nullptr, pReaderSettings::FromOptions(), owner) {}

pReader::pReader(std::shared_ptr<jet::Workspace> ws, std::shared_ptr<jet::Database> db, pReaderSettings settings,
                 pReaderOwner* owner, std::unique_ptr<dirsrc::DirSource> walkerSource,
                 std::unique_ptr<dirsrc::DirSource> listSource)
    : ws_(std::move(ws)),
      db_(std::move(db)),
      settings_(std::move(settings)),
      owner_(owner),
      listSource_(std::move(listSource)),
      // Tables that cannot be opened show up as an error of the first Read.
      writer_(db_),
      walker_(std::move(walkerSource)),
      status_([this](const QString& text) { status(text); }) {
  if (!settings_.wait) settings_.wait = [](int32_t ms) { Wait(ms, false); };
  walker_.Canceled = [this] { cancel_ = true; };
  testReader_.ReadProgress = [this](int32_t percent) {
    try {
      status(gErr->MsgLoad(kMsgReadingFile, testReader_.FileName(), percent));
    } catch (const rt::RaisedError&) {
    }
  };
  testReader_.Canceled = [this](bool& goOn) { onReadCanceled(goOn); };
}

pReader::~pReader() = default;

void pReader::status(const QString& text) {
  if (owner_) owner_->Status(text);
}

void pReader::Cancel() {
  if (testReading_) {
    // Question 177 decides; a file too short for the question is followed by the cancel.
    cancelPending_ = true;
    testReader_.ReadCancel();
    return;
  }
  cancel_ = true;
  testReader_.ReadCancel();
  walker_.Cancel();
}

void pReader::onReadCanceled(bool& goOn) {
  // Cancelled already: the test read stops without its own question.
  if (cancel_) {
    goOn = false;
    return;
  }
  const int answer = gErr->MsgShow(kMsgCancelReadAsk, ui::kYesNo + ui::kQuestion + ui::kDefaultButton2);
  cancelPending_ = false;
  if (answer == ui::kAnswerYes) {
    goOn = false;
    walker_.Cancel();
    cancel_ = true;
  } else {
    goOn = true;
  }
}

void pReader::onNewFile(const QString& folderPath, const QString& name, const QByteArray& rawFullPath) {
  if (!fileRead_ || cancel_) return;
  try {
    testReader_.setMaxBytes(fileReadComplete_ ? 0 : testReader_.Blocksize());
    // Opened in the folder being listed, not by its path, which may lead elsewhere by now.
    if (const dirsrc::DirRef& in = walker_.ListedFolder())
      testReader_.setFileIn(in, rawFullPath.sliced(rawFullPath.lastIndexOf('/') + 1), rawFullPath);
    else
      testReader_.setFileNameBytes(rawFullPath);
    testReading_ = true;
    struct Done {
      bool& flag;
      ~Done() { flag = false; }
    } done{testReading_};
    testReader_.Read();
  } catch (const rt::RaisedError&) {
    testReading_ = false;
    try {
      status_.showLeftOver();
      const QString reason =
          gErr->MsgLoad(kMsgErrorNumberText, rt::currentError().number, rt::currentError().description);
      const int answer =
          gErr->MsgShow(kMsgFileReadFailedCancelAsk, ui::kYesNo + ui::kCritical, folderPath + name, reason);
      if (answer == ui::kAnswerYes) Cancel();
    } catch (const rt::RaisedError&) {
    }
  }
  if (cancelPending_) {
    cancelPending_ = false;
    Cancel();
  }
}

void pReader::raiseIfCanceled() {
  if (cancel_) gErr->ErrRaise(-kMsgCancelledByUser);
}

bool pReader::Read(int32_t volId) {
  // The read pumps messages inside its transaction: nothing else may run meanwhile.
  ui::BusyScope busy(owner_ ? owner_->AllowedWindow() : nullptr, [this] { Cancel(); });
  ui::HourglassScope hourglass;
  bool result = false;
  try {
    if (volId != 0) volId_ = volId;
    if (!ws_ || !writer_.isOpen())
      throw rt::RaisedError(jet::err::kObjectInvalid, QString(), gErr->MsgLoad(kMsgCatalogueTablesNotOpen));
    const std::optional<VolumeRow> volume = VolumeOfId(*db_, volId_);
    if (!volume) gErr->ErrRaise(-kMsgVolumeNotFound, QString(), QString(), QString(), volId_);
    const rt::Variant root(volume->VolumePath);
    // An empty path would commit an empty read and report it as done.
    if (root.isNull() || root.toText().isEmpty()) gErr->ErrRaise(-kMsgVolumePathMissing);

    status(gErr->MsgLoad(kMsgReadingFolders));
    ui::pumpMessages();
    ui::pumpMessages();

    status_.start(settings_.StatusInterval);
    unlisted_.clear();
    // Whatever ends the read early, nothing of it stays.
    jet::TransactionScope transaction(*ws_);

    // The walker clears its own flag when it starts: a cancel given meanwhile stops here.
    raiseIfCanceled();
    walker_.setRoot(root.toText());
    walker_.setSkipHidden(skipHidden_);
    walker_.setSkipSystem(skipSystem_);
    walker_.setListThreads(settings_.ListThreads);
    // Each folder's rows are written as the walk takes its listing, while the threads list
    // ahead; in collection order, so the keys come out as if every folder were written after
    // the walk.
    walker_.setCollectionOrder(true);
    // Without test reads nobody listens to the files: the walk need not spell out their names.
    if (fileRead_)
      walker_.NewFile = [this](const QString& folderPath, const QString&, const QString& name, int64_t, int32_t,
                               const QByteArray& raw) { onNewFile(folderPath, name, raw); };
    else
      walker_.NewFile = nullptr;
    const int32_t firstFolderKey = NewKey(*db_, kKeyPID);
    writer_.start(volId_, firstFolderKey, NewKey(*db_, kKeyFID));
    fileCounter_ = 0;
    // Without test reads, whose questions need this thread, a walk listing ahead on threads
    // runs on one more of its own, so that the rows are written here meanwhile.
    walkOnThread_ = !fileRead_ && walker_.listsAhead();
    walker_.Listed = [this](const cuDirParserFolder& folder, std::span<const dirsrc::DirEntry> files,
                            cuDirParser::Kept kept) { takeFolder(folder, files, kept); };
    // On the walk's own thread nothing is shown; the folders are named as they are written.
    walker_.FolderAdded = nullptr;
    // Where the system refuses that thread, the walk runs here as it does with test reads.
    if (!walkOnThread_ || !walkOnThread()) {
      walkOnThread_ = false;
      walker_.FolderAdded = [this](const cuDirParserFolder& folder) {
        try {
          status_.folder(pReaderStatus::Kind::Reading, folder.RawPath());
        } catch (const rt::RaisedError&) {
        }
      };
      walker_.Run();
    }
    raiseIfCanceled();
    status_.showLeftOver();
    WriteTotals();

    transaction.Commit();

    hourglass.end();
    status(QString());
    ui::pumpMessages();
    ui::pumpMessages();
    if (walker_.Errors().isEmpty() && unlisted_.isEmpty())
      gErr->MsgShow(kMsgReadDone, ui::kInformation);
    else
      reportUnreadFolders();
    result = true;
  } catch (...) {
    // Whatever failed, the box names it and nothing of the read stays.
    gErr->ErrMsg(kClass, QStringLiteral("Read"));
    result = false;
  }
  // No folder of the volume stays open once the read is over.
  testReader_.setFileName(QString());
  entriesFolder_.reset();
  try {
    status(QString());
  } catch (...) {
  }
  return result;
}

// The read is stored, but folders that could not be listed are missing or incomplete: say so
// instead of "done", naming the first few.
void pReader::reportUnreadFolders() {
  QStringList paths;
  for (const QString& e : walker_.Errors()) paths << folderOfWalkError(e);
  for (const QString& p : unlisted_)
    if (!paths.contains(p)) paths << p;
  QString text =
      gErr->MsgLoad(kMsgReadDone) + kCrLf + kCrLf +
      QStringLiteral("%1 Ordner konnte(n) nicht gelesen werden und fehlt/fehlen im Katalog ganz oder teilweise:")
          .arg(paths.size());
  for (int i = 0; i < paths.size() && i < kUnreadShown; ++i) text += kCrLf + paths[i];
  if (paths.size() > kUnreadShown) text += kCrLf + QStringLiteral("...");
  // Folders missing because the whole volume went away (a share cut off, a disc taken out)
  // are no fault of theirs: the user is told where the read lost its volume.
  if (walker_.Folders().Count() > 0) {
    const QByteArray rootRaw = walker_.Folders().Item(1).RawPath();
    if (rt::statPath(rootRaw) != 0)
      text += kCrLf + kCrLf + gErr->MsgLoad(kMsgReadRootUnreachable, rt::decodeFileName(rootRaw));
  }
  ui::showMessageBox(text, ui::kExclamation, gErr->AppName());
}

void pReader::takeFolder(const cuDirParserFolder& folder, std::span<const dirsrc::DirEntry> files,
                         cuDirParser::Kept kept) {
  pReaderFolder h;
  h.parent = folder.Parent();
  h.files = folder.Files();
  h.subDirs = folder.SubDirs();
  h.size = folder.Size();
  h.rawPath = folder.RawPath();
  h.rawName = folder.RawName();
  h.nameAsIs = storedAsIs(std::string_view(h.rawName.constData(), static_cast<size_t>(h.rawName.size())));
  // One listing per folder serves the memo search and the file rows.
  const std::span<const dirsrc::DirEntry> entries = listFolder(folder, files, kept);
  if (!settings_.AutoMemoCol.isEmpty())
    FindFolderMemo(h, entries, pReaderMemoSearch{settings_.AutoMemoCol, skipHidden_, skipSystem_}, entriesFolder());
  folderRows_.clear();
  for (const dirsrc::DirEntry& e : entries) folderRows_.push_back(fileRow(e));
  if (walkOnThread_)
    handOver_->add(std::move(h), folderRows_);
  else
    writeFolder(h, folderRows_);
}

// On the thread of the walk, which owns the dates.
VolumeFileRow pReader::fileRow(const dirsrc::DirEntry& e) {
  const std::string_view name(e.name.constData(), static_cast<size_t>(e.name.size()));
  // Bytes borrowed from elsewhere have no capacity, and no NUL of their own after them.
  return VolumeFileRow{name, e.name.capacity() > 0, storedAsIs(name), dates_.of(e.mtimeSec),
                       static_cast<double>(e.size)};
}

bool pReader::walkOnThread() {
  pReaderHandOver handOver;
  // Set before the walk's thread starts: its first folder goes to it at once.
  handOver_ = &handOver;
  if (!handOver.start([this] { walker_.Run(); })) {
    handOver_ = nullptr;
    return false;
  }
  // Whichever way the writing leaves, the walk is stopped and its thread joined.
  struct Stop {
    pReader& reader;
    pReaderHandOver& handOver;
    ~Stop() {
      reader.walker_.Cancel();
      handOver.stop();
      reader.handOver_ = nullptr;
    }
  };
  {
    const Stop stop{*this, handOver};
    const std::function<void()> pump = [] { ui::pumpMessages(); };
    while (std::unique_ptr<pReaderHandOver::Batch> batch = handOver.take(pump)) {
      writeFolders(batch->folders, batch->rows);
      handOver.giveBack(std::move(batch));
    }
  }
  if (const std::exception_ptr error = handOver.error()) std::rethrow_exception(error);
  return true;
}

void pReader::writeFolder(const pReaderFolder& folder, std::span<const VolumeFileRow> rows,
                          std::optional<int32_t> savedPid, size_t filesWritten) {
  // Throttled like every other pump of the read: a pump per small folder cost more than its
  // rows. A cancel given meanwhile is still seen at this folder.
  ui::pumpMessagesThrottled();
  raiseIfCanceled();
  if (settings_.ReadingBreakDuration > 0 && fileCounter_ > settings_.ReadingBreakFiles) {
    status_.showLeftOver();
    status(gErr->MsgLoad(kMsgReadingBreak, settings_.ReadingBreakDuration));
    settings_.wait(settings_.ReadingBreakDuration);
    fileCounter_ = 0;
  }
  // The walk's own thread shows nothing: the folder it listed is named here.
  if (walkOnThread_) status_.folder(pReaderStatus::Kind::Reading, folder.rawPath);
  if (savedPid) status_.folder(pReaderStatus::Kind::SavingFolder, folder.rawPath);
  const int32_t pid = savedPid ? *savedPid : SavePath(folder);
  WriteFiles(folder, pid, rows, filesWritten);
  if (settings_.ReadingBreakDuration > 0) fileCounter_ += folder.files;
}

// Folders handed over together: the rows of several go in by one statement where they can, and
// so do their files (a statement per small folder cost the writing thread more than its rows).
// What a read ends on is the same either way: nothing of it stays.
void pReader::writeFolders(std::span<const pReaderFolder> folders, std::span<const VolumeFileRow> rows) {
  size_t at = 0;
  for (size_t i = 0; i < folders.size();) {
    const size_t saved = savePaths(folders.subspan(i));
    if (saved == 0) {
      writeFolder(folders[i], rows.subspan(at, folders[i].rows));
      at += folders[i].rows;
      ++i;
      continue;
    }
    const int32_t firstPid = writer_.nextFolderKey() - static_cast<int32_t>(saved);
    size_t groupRows = 0;
    for (size_t k = i; k < i + saved; ++k) groupRows += folders[k].rows;
    // Whatever did not go in with the others is written folder by folder, as a folder alone is.
    size_t written = insertFilesOf(folders.subspan(i, saved), firstPid, rows.subspan(at, groupRows));
    for (size_t k = 0; k < saved; ++k, ++i) {
      const pReaderFolder& folder = folders[i];
      const size_t done = std::min(written, folder.rows);
      written -= done;
      writeFolder(folder, rows.subspan(at, folder.rows), firstPid + static_cast<int32_t>(k), done);
      at += folder.rows;
    }
  }
}

size_t pReader::insertFilesOf(std::span<const pReaderFolder> folders, int32_t firstPid,
                              std::span<const VolumeFileRow> rows) {
  rowPids_.clear();
  for (size_t k = 0; k < folders.size(); ++k)
    rowPids_.insert(rowPids_.end(), folders[k].rows, firstPid + static_cast<int32_t>(k));
  return insertRows(rows, rowPids_);
}

size_t pReader::insertRows(std::span<const VolumeFileRow> rows, std::span<const int32_t> pids) {
  return writer_.insertFiles(rows, pids, [this] {
    ui::pumpMessagesThrottled();
    raiseIfCanceled();
  });
}

size_t pReader::savePaths(std::span<const pReaderFolder> folders) {
  // Only rows that SavePath would write without a word: the others go one by one, which
  // raises what they raise where it was raised.
  std::array<const VolumeFolderRow*, VolumeRowWriter::kFoldersPerInsert> plain;
  size_t n = 0;
  while (n < folders.size() && n < plain.size() && !folders[n].memoError && writer_.nameFitsPlainly(folders[n])) {
    plain[n] = &folders[n];
    ++n;
  }
  if (n < 2) return 0;
  return writer_.insertFolders(std::span<const VolumeFolderRow* const>(plain.data(), n));
}

std::span<const dirsrc::DirEntry> pReader::listFolder(const cuDirParserFolder& folder,
                                                      std::span<const dirsrc::DirEntry> listed,
                                                      cuDirParser::Kept kept) {
  ownListing_ = false;
  entriesFolder_.reset();
  // A mount point below the root is recorded as a folder but not read.
  if (!folder.Entered()) return {};
  if (!listSource_) {
    switch (kept) {
      case cuDirParser::Kept::Complete:
        return listed;
      case cuDirParser::Kept::Failed:
        unlisted_ << folder.FullPath();
        return listed;
      case cuDirParser::Kept::None:
        break;  // the walk did not list it through: list it now
    }
  }
  entries_.clear();
  ownListing_ = true;
  try {
    // Opened as the walk opens folders, name by name from the root.
    std::unique_ptr<dirsrc::DirListing> listing =
        listSource_ ? listSource_->open(folder.RawPath(), true) : walker_.ListAgain(folder, true);
    entriesFolder_ = listing->folder();
    dirsrc::DirEntry e;
    while (listing->next(e))
      if (e.kind != dirsrc::EntryKind::Folder) entries_.push_back(e);
  } catch (const rt::RaisedError&) {
    // What was listed is written; the folder is named when the read ends.
    unlisted_ << folder.FullPath();
  }
  return entries_;
}

// A folder row is written with the totals of its own listing; those of the folders whose
// sub-folders added to them are set once the walk has summed them.
void pReader::WriteTotals() {
  for (const cuDirParserFolder& folder : walker_.Folders()) {
    if (folder.TotalDirs() == folder.SubDirs() && folder.TotalFiles() == folder.Files() &&
        folder.TotalSize() == folder.Size())
      continue;
    ui::pumpMessagesThrottled();
    raiseIfCanceled();
    writer_.setTotals(folder.Index(), folder.TotalDirs(), folder.TotalFiles(), folder.TotalSize());
  }
}

const dirsrc::DirRef& pReader::entriesFolder() const { return ownListing_ ? entriesFolder_ : walker_.ListedFolder(); }

int32_t pReader::SavePath(const pReaderFolder& folder) {
  try {
    status_.folder(pReaderStatus::Kind::SavingFolder, folder.rawPath);
    writer_.checkName(folder);
    if (folder.memoError) {
      gErr->ErrRaise(-kMsgFileReadFailed, QString(), QString(), QString(), rt::decodeFileName(folder.memoFile),
                     quotedReason(*folder.memoError));
    }
    return writer_.insertFolder(folder);
  } catch (...) {
    gErr->ErrReRaise(kClass, QStringLiteral("SavePath"));
  }
}

// Rows go in as statements of several rows each, a folder's in one as far as it holds them
// (fewer steps of the engine per row); a statement that fails stores none of its rows, and they
// are written again one by one, which finds the failing file and asks about it.
void pReader::WriteFiles(const pReaderFolder& folder, int32_t pid, std::span<const VolumeFileRow> rows, size_t from) {
  status_.folder(pReaderStatus::Kind::SavingFiles, folder.rawPath);
  rowPids_.assign(rows.size(), pid);
  for (size_t at = from; at < rows.size();) {
    at += insertRows(rows.subspan(at), std::span<const int32_t>(rowPids_).subspan(at));
    for (const size_t end = std::min(at + VolumeRowWriter::kFilesPerInsert, rows.size()); at < end; ++at)
      WriteFile(folder, pid, rows[at]);
  }
}

void pReader::WriteFile(const pReaderFolder& folder, int32_t pid, const VolumeFileRow& row) {
  ui::pumpMessagesThrottled();
  raiseIfCanceled();
  const std::optional<rt::RaisedError> refused = writer_.insertFile(row, pid);
  if (!refused) return;
  if (EndsVolumeWrite(*refused)) throw *refused;
  status_.showLeftOver();
  const int answer = gErr->MsgShow(kMsgFileReadFailedSkipAsk, ui::kYesNo + ui::kCritical + ui::kDefaultButton2,
                                   folder.fullPath() + VolumeFileName(row), quotedReason(*refused));
  if (answer == ui::kAnswerYes) return;  // the key goes to the next file
  gErr->ErrRaise(-kMsgCancelledByUser);
}
