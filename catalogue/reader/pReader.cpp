#include "catalogue/reader/pReader.h"

#include "catalogue/commands/mdlCommand_open.h"
#include "catalogue/startup/mdlGlobals.h"
#include "catalogue/tables/TableVolumes.h"
#include "foundation/MessageNumbers.h"
#include "foundation/MessageTable.h"
#include "foundation/cuAppError.h"
#include "foundation/mQZFw40.h"
#include "foundation/mdlQZLib51_drives.h"
#include "platform/jet/Database.h"
#include "platform/jet/JetError.h"
#include "platform/jet/Recordset.h"
#include "platform/jet/TransactionScope.h"
#include "platform/jet/Workspace.h"
#include "platform/runtime/SystemError.h"
#include "platform/runtime/TextCodec.h"
#include "platform/ui/BusyScope.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/MousePointer.h"

#include <QFile>

#include <fnmatch.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace {

const QString kClass = QStringLiteral("pReader");
const QString kCrLf = QStringLiteral("\r\n");
constexpr int32_t kMaxKey = 2147483647;
constexpr int kUnreadShown = 5;

// Field positions of tblFILES as the schema declares them.
enum FileField { fFID, fPathID, fFilename, fDateTime, fFilesize };

// An error as the boxes of a failed read quote it, "Fehler Nr. N: description": those boxes put
// their own period after it.
QString quotedReason(const rt::RaisedError& e) {
  QString reason = gErr->MsgLoad(kMsgErrorNumberText, e.number, e.description);
  if (reason.endsWith(QLatin1Char('.'))) reason.chop(1);
  return reason;
}

constexpr double kOleUnixEpoch = 25569.0;  // days from 1899-12-30 to 1970-01-01

const QString kInsertPath = QStringLiteral(
    "INSERT INTO tblPATHS (PID, VolumeID, Path, Parent, Memo, Files, Size, TotalDirs, TotalFiles, TotalSize) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

// A name goes in as its own bytes when they are the text's UTF-8; else as the text decoded
// from them, kept in decoded.
bool storedAsIs(std::string_view raw) {
  return rt::decodesAsItsUtf8(QByteArrayView(raw.data(), static_cast<qsizetype>(raw.size())));
}

jet::Param nameParam(const QByteArray& raw, bool asIs, QString& decoded) {
  if (!asIs) {
    decoded = rt::decodeFileName(raw);
    return jet::Param::text(decoded);
  }
  return jet::Param::utf8(raw);
}

QString decodedName(std::string_view raw) {
  return rt::decodeFileName(QByteArray::fromRawData(raw.data(), static_cast<qsizetype>(raw.size())));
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

// On a full disk or a share that went away no further row can be written, and once the store
// has dropped the transaction nothing of the read is left to go on with: the read ends with
// that error instead of asking about each file.
bool endsTheRead(const rt::RaisedError& e) {
  return e.number == jet::err::kDiskFull || e.number == jet::err::kTransactionLost ||
         e.number == jet::err::kUnreachable;
}

}  // namespace

// The local date and time of file times as OLE date numbers, to the second. The offset from
// UTC is looked up once per quarter hour: no zone changes it twice within one, so a quarter
// whose two ends have one offset has it throughout; any other time is looked up on its own.
class pReader::OleDates {
 public:
  double of(int64_t secs) {
    const int64_t quarter = secs >= 0 ? secs / kQuarter : (secs - kQuarter + 1) / kQuarter;
    Slot& slot = slots_[static_cast<size_t>(quarter) % slots_.size()];
    long offset = 0;
    if (slot.valid && slot.quarter == quarter) {
      offset = slot.offset;
    } else {
      const std::optional<long> start = offsetAt(quarter * kQuarter);
      const std::optional<long> end = offsetAt(quarter * kQuarter + kQuarter - 1);
      if (start && end && *start == *end) {
        slot = Slot{quarter, *start, true};
        offset = *start;
      } else if (const std::optional<long> exact = offsetAt(secs)) {
        offset = *exact;
      }
    }
    return kOleUnixEpoch + static_cast<double>(secs + offset) / 86400.0;
  }

 private:
  static constexpr int64_t kQuarter = 900;
  struct Slot {
    int64_t quarter = 0;
    long offset = 0;
    bool valid = false;
  };
  // Nothing when the time has no local reading: such a time counts as UTC.
  static std::optional<long> offsetAt(int64_t secs) {
    const time_t t = static_cast<time_t>(secs);
    struct tm local;
    if (!localtime_r(&t, &local)) return std::nullopt;
    return local.tm_gmtoff;
  }
  std::array<Slot, 256> slots_{};
};

// The folders the walk's thread hands to the reader's, in batches of many: a lock per small
// folder would cost more than its rows. Few batches wait at a time, so the walk runs only a
// little ahead of the writing and memory stays flat.
class pReader::HandOver {
 public:
  struct Batch {
    std::vector<HandedFolder> folders;
    std::vector<FileRow> rows;  // the folders' file rows one after the other; names in names
    std::string names;
  };
  // The reader stopped taking: the walk ends with this.
  struct Stopped {};

  // On the walk's thread. A row's name is stored where its view points to, once the batch is
  // taken.
  void add(HandedFolder folder, std::span<const FileRow> rows) {
    if (!filling_) filling_ = spareBatch();
    for (const FileRow& r : rows) {
      const size_t at = filling_->names.size();
      filling_->names.append(r.name);
      filling_->names.push_back('\0');
      FileRow& kept = filling_->rows.emplace_back(r);
      // Placed again by flush: the names may move while the batch fills.
      kept.name = std::string_view(filling_->names.data() + at, r.name.size());
      kept.terminated = true;
    }
    folder.rows = rows.size();
    filling_->folders.push_back(std::move(folder));
    if (filling_->folders.size() >= kFolders || filling_->names.size() >= kBytes) flush();
  }
  void finish(std::exception_ptr error) {
    try {
      if (!error) flush();
    } catch (const Stopped&) {
    }
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
    error_ = error;
    changed_.notify_all();
  }

  // On the reader's thread. Nothing once the walk has ended and every batch was taken;
  // whileWaiting is called now and then while the walk is behind.
  std::unique_ptr<Batch> take(const std::function<void()>& whileWaiting) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (full_.empty() && !done_) {
      if (changed_.wait_for(lock, kWaitStep) == std::cv_status::timeout && whileWaiting) {
        lock.unlock();
        whileWaiting();
        lock.lock();
      }
    }
    if (full_.empty()) return nullptr;
    std::unique_ptr<Batch> b = std::move(full_.front());
    full_.pop_front();
    changed_.notify_all();
    return b;
  }
  // Emptied by the walk's thread when it takes the batch again: what that thread allocated,
  // it frees, and the reader's thread never waits for the lock of the other's heap.
  void giveBack(std::unique_ptr<Batch> b) {
    std::lock_guard<std::mutex> lock(mutex_);
    spare_.push_back(std::move(b));
  }
  void stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }
  std::exception_ptr error() {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
  }

 private:
  static constexpr size_t kFolders = 64;
  static constexpr size_t kBytes = size_t(256) << 10;
  static constexpr size_t kBatches = 4;
  static constexpr auto kWaitStep = std::chrono::milliseconds(20);

  std::unique_ptr<Batch> spareBatch() {
    std::unique_ptr<Batch> b;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (spare_.empty()) return std::make_unique<Batch>();
      b = std::move(spare_.back());
      spare_.pop_back();
    }
    b->folders.clear();
    b->rows.clear();
    b->names.clear();
    return b;
  }
  void flush() {
    if (!filling_ || filling_->folders.empty()) return;
    // The names stay where they are from here on: the rows point to them.
    const char* at = filling_->names.data();
    for (FileRow& r : filling_->rows) {
      r.name = std::string_view(at, r.name.size());
      at += r.name.size() + 1;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return stopped_ || full_.size() < kBatches; });
    if (stopped_) throw Stopped();
    full_.push_back(std::move(filling_));
    changed_.notify_all();
  }

  std::unique_ptr<Batch> filling_;  // the walk's
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<Batch>> full_;
  std::vector<std::unique_ptr<Batch>> spare_;
  bool done_ = false;
  bool stopped_ = false;
  std::exception_ptr error_;
};

// The walk on a thread of its own for as long as the object lives; whichever way the reader
// leaves, the walk is stopped and its thread joined.
class pReader::WalkThread {
 public:
  WalkThread(cuDirParser& walker, HandOver& handOver) : walker_(walker), handOver_(handOver) {
    thread_ = std::thread([this] {
      std::exception_ptr error;
      try {
        walker_.Run();
      } catch (...) {
        error = std::current_exception();
      }
      handOver_.finish(error);
    });
  }
  ~WalkThread() {
    handOver_.stop();
    walker_.Cancel();
    thread_.join();
  }
  WalkThread(const WalkThread&) = delete;
  WalkThread& operator=(const WalkThread&) = delete;

 private:
  cuDirParser& walker_;
  HandOver& handOver_;
  std::thread thread_;
};

QString pReader::HandedFolder::fullPath() const { return rt::decodeFileName(rawPath); }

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
      walker_(std::move(walkerSource)),
      dates_(std::make_unique<OleDates>()) {
  if (!settings_.wait) settings_.wait = [](int32_t ms) { Wait(ms, false); };
  // A record set that cannot be opened shows up as an error of the first Read.
  try {
    if (!db_) throw NoCatalogueError();
    files_ = db_->OpenRecordset(QStringLiteral("tblFILES"), jet::RecordsetType::Table);
    paths_ = db_->OpenRecordset(QStringLiteral("tblPATHS"), jet::RecordsetType::Table);
    paths_->SetIndex(QStringLiteral("PrimaryKey"));
  } catch (const rt::RaisedError&) {
  }

  walker_.Canceled = [this] { cancel_ = true; };
  testReader_.ReadProgress = [this](int32_t percent) {
    try {
      status(gErr->MsgLoad(kMsgReadingFile, testReader_.FileName(), percent));
    } catch (const rt::RaisedError&) {
    }
  };
  testReader_.Canceled = [this](bool& goOn) { onReadCanceled(goOn); };
}

pReader::~pReader() {
  for (auto* rs : {&files_, &paths_}) {
    try {
      if (*rs) (*rs)->Close();
    } catch (const rt::RaisedError&) {
    }
  }
}

void pReader::status(const QString& text) {
  if (owner_) owner_->Status(text);
}

// A status line is repainted a few dozen times a second at most: the texts of the folders
// between would cost more than their rows, and nobody could read them.
void pReader::folderStatus(FolderStatus kind, const QByteArray& rawPath) {
  if (settings_.StatusInterval > 0 && statusShown_.isValid() && statusShown_.elapsed() < settings_.StatusInterval) {
    leftOver_ = kind;
    // Copied, not shared: a path shared with the walk's thread would often be freed here, and
    // each such free waits for the lock of that thread's heap.
    if (&rawPath != &leftOverPath_) {
      leftOverPath_.resize(rawPath.size());
      std::memcpy(leftOverPath_.data(), rawPath.constData(), static_cast<size_t>(rawPath.size()));
    }
    return;
  }
  leftOver_.reset();
  statusShown_.start();
  const QString path = rt::decodeFileName(rawPath);
  switch (kind) {
    case FolderStatus::Reading:
      status(readingFolders_ + path);
      break;
    case FolderStatus::SavingFolder:
      status(savingFolders_ + path);
      break;
    case FolderStatus::SavingFiles:
      status(FillPlaceholders(savingFiles_, {path}));
      break;
  }
}

void pReader::showLeftOverStatus() {
  if (!leftOver_) return;
  const FolderStatus kind = *leftOver_;
  statusShown_.invalidate();
  folderStatus(kind, leftOverPath_);
  ui::pumpMessages();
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
      showLeftOverStatus();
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
    if (!ws_ || !files_ || !paths_)
      throw rt::RaisedError(jet::err::kObjectInvalid, QString(), gErr->MsgLoad(kMsgCatalogueTablesNotOpen));
    const std::optional<VolumeRow> volume = VolumeOfId(*db_, volId_);
    if (!volume) gErr->ErrRaise(-kMsgVolumeNotFound, QString(), QString(), QString(), volId_);
    const rt::Variant root(volume->VolumePath);
    // An empty path would commit an empty read and report it as done.
    if (root.isNull() || root.toText().isEmpty()) gErr->ErrRaise(-kMsgVolumePathMissing);

    status(gErr->MsgLoad(kMsgReadingFolders));
    ui::pumpMessages();
    ui::pumpMessages();

    // The texts shown for each folder, loaded once.
    readingFolders_ = gErr->MsgLoad(kMsgReadingFolders) + kCrLf;
    savingFolders_ = gErr->MsgLoad(kMsgSavingFolders) + kCrLf;
    savingFiles_ = gErr->MsgLoad(kMsgSavingFiles);
    statusShown_.invalidate();
    leftOver_.reset();
    pathChars_ = paths_->Fields(QStringLiteral("Path")).Size();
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
    nextPathKey_ = NewKey(*db_, kKeyPID);
    nextFileKey_ = NewKey(*db_, kKeyFID);
    fileCounter_ = 0;
    // Without test reads, whose questions need this thread, a walk listing ahead on threads
    // runs on one more of its own, so that the rows are written here meanwhile.
    walkOnThread_ = !fileRead_ && walker_.listsAhead();
    walker_.Listed = [this](const cuDirParserFolder& folder, std::span<const dirsrc::DirEntry> files,
                            cuDirParser::Kept kept) { takeFolder(folder, files, kept); };
    // On the walk's own thread nothing is shown; the folders are named as they are written.
    if (walkOnThread_)
      walker_.FolderAdded = nullptr;
    else
      walker_.FolderAdded = [this](const cuDirParserFolder& folder) {
        try {
          folderStatus(FolderStatus::Reading, folder.RawPath());
        } catch (const rt::RaisedError&) {
        }
      };
    if (walkOnThread_)
      walkOnThread();
    else
      walker_.Run();
    raiseIfCanceled();
    showLeftOverStatus();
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
  HandedFolder h;
  h.parent = folder.Parent();
  h.files = folder.Files();
  h.subDirs = folder.SubDirs();
  h.size = folder.Size();
  h.rawPath = folder.RawPath();
  h.rawName = folder.RawName();
  h.nameAsIs = storedAsIs(std::string_view(h.rawName.constData(), static_cast<size_t>(h.rawName.size())));
  // One listing per folder serves the memo search and the file rows.
  const std::span<const dirsrc::DirEntry> entries = listFolder(folder, files, kept);
  if (!settings_.AutoMemoCol.isEmpty()) findMemo(h, entries);
  rows_.clear();
  for (const dirsrc::DirEntry& e : entries) rows_.push_back(fileRow(e));
  if (walkOnThread_)
    handOver_->add(std::move(h), rows_);
  else
    writeFolder(h, rows_);
}

// On the thread of the walk, which owns the dates.
pReader::FileRow pReader::fileRow(const dirsrc::DirEntry& e) {
  const std::string_view name(e.name.constData(), static_cast<size_t>(e.name.size()));
  // Bytes borrowed from elsewhere have no capacity, and no NUL of their own after them.
  return FileRow{name, e.name.capacity() > 0, storedAsIs(name), dates_->of(e.mtimeSec), static_cast<double>(e.size)};
}

void pReader::walkOnThread() {
  HandOver handOver;
  handOver_ = &handOver;
  struct Detach {
    HandOver*& h;
    ~Detach() { h = nullptr; }
  } detach{handOver_};
  {
    WalkThread walk(walker_, handOver);
    const std::function<void()> pump = [] { ui::pumpMessages(); };
    while (std::unique_ptr<HandOver::Batch> batch = handOver.take(pump)) {
      writeFolders(batch->folders, batch->rows);
      handOver.giveBack(std::move(batch));
    }
  }
  if (const std::exception_ptr error = handOver.error()) std::rethrow_exception(error);
}

void pReader::writeFolder(const HandedFolder& folder, std::span<const FileRow> rows, std::optional<int32_t> savedPid,
                          size_t filesWritten) {
  // Throttled like every other pump of the read: a pump per small folder cost more than its
  // rows. A cancel given meanwhile is still seen at this folder.
  ui::pumpMessagesThrottled();
  raiseIfCanceled();
  if (settings_.ReadingBreakDuration > 0 && fileCounter_ > settings_.ReadingBreakFiles) {
    showLeftOverStatus();
    status(gErr->MsgLoad(kMsgReadingBreak, settings_.ReadingBreakDuration));
    settings_.wait(settings_.ReadingBreakDuration);
    fileCounter_ = 0;
  }
  // The walk's own thread shows nothing: the folder it listed is named here.
  if (walkOnThread_) folderStatus(FolderStatus::Reading, folder.rawPath);
  if (savedPid) folderStatus(FolderStatus::SavingFolder, folder.rawPath);
  const int32_t pid = savedPid ? *savedPid : SavePath(folder);
  WriteFiles(folder, pid, rows, filesWritten);
  if (settings_.ReadingBreakDuration > 0) fileCounter_ += folder.files;
}

// Folders handed over together: the rows of several go in by one statement where they can, and
// so do their files (a statement per small folder cost the writing thread more than its rows).
// What a read ends on is the same either way: nothing of it stays.
void pReader::writeFolders(std::span<const HandedFolder> folders, std::span<const FileRow> rows) {
  size_t at = 0;
  for (size_t i = 0; i < folders.size();) {
    const size_t saved = savePaths(folders.subspan(i));
    if (saved == 0) {
      writeFolder(folders[i], rows.subspan(at, folders[i].rows));
      at += folders[i].rows;
      ++i;
      continue;
    }
    const int32_t firstPid = nextPathKey_ - static_cast<int32_t>(saved);
    size_t groupRows = 0;
    for (size_t k = i; k < i + saved; ++k) groupRows += folders[k].rows;
    // Whatever did not go in with the others is written folder by folder, as a folder alone is.
    size_t written = insertFilesOf(folders.subspan(i, saved), firstPid, rows.subspan(at, groupRows));
    for (size_t k = 0; k < saved; ++k, ++i) {
      const HandedFolder& folder = folders[i];
      const size_t done = std::min(written, folder.rows);
      written -= done;
      writeFolder(folder, rows.subspan(at, folder.rows), firstPid + static_cast<int32_t>(k), done);
      at += folder.rows;
    }
  }
}

size_t pReader::insertFilesOf(std::span<const HandedFolder> folders, int32_t firstPid, std::span<const FileRow> rows) {
  rowPids_.clear();
  for (size_t k = 0; k < folders.size(); ++k)
    rowPids_.insert(rowPids_.end(), folders[k].rows, firstPid + static_cast<int32_t>(k));
  return insertRows(rows, rowPids_);
}

size_t pReader::insertRows(std::span<const FileRow> rows, std::span<const int32_t> pids) {
  size_t at = 0;
  while (at < rows.size()) {
    ui::pumpMessagesThrottled();
    raiseIfCanceled();
    const size_t n = std::min(kRowsPerInsert, rows.size() - at);
    // The last key of the span must leave room for the next, as it does row by row.
    if (static_cast<int64_t>(nextFileKey_) + static_cast<int64_t>(n) > kMaxKey ||
        !insertFiles(rows.subspan(at, n), pids.subspan(at, n)))
      break;
    nextFileKey_ += static_cast<int32_t>(n);
    at += n;
  }
  return at;
}

size_t pReader::savePaths(std::span<const HandedFolder> folders) {
  // Only rows that SavePath would write without a word: the others go one by one, which
  // raises what they raise where it was raised.
  const auto plain = [this](const HandedFolder& f) {
    return !f.memoError && (pathChars_ <= 0 || f.rawName.size() <= pathChars_);
  };
  size_t n = 0;
  while (n < folders.size() && n < kPathsPerInsert && plain(folders[n])) ++n;
  if (n < 2 || static_cast<int64_t>(nextPathKey_) + static_cast<int64_t>(n) > kMaxKey) return 0;
  if (firstPathKey_ == 0) firstPathKey_ = nextPathKey_;
  QString& sql = insertPathSql_[n - 1];
  if (sql.isEmpty()) {
    sql = kInsertPath;
    for (size_t i = 1; i < n; ++i) sql += QStringLiteral(", (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  }
  params_.clear();
  for (size_t i = 0; i < n; ++i)
    appendPathRow(folders[i], nextPathKey_ + static_cast<int32_t>(i),
                  nameParam(folders[i].rawName, folders[i].nameAsIs, names_[i]));
  try {
    db_->Execute(sql, jet::dbFailOnError, params_);
  } catch (const rt::RaisedError& e) {
    if (endsTheRead(e)) throw;
    return 0;
  }
  nextPathKey_ += static_cast<int32_t>(n);
  return n;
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
  const QString sql = QStringLiteral("UPDATE tblPATHS SET TotalDirs = ?, TotalFiles = ?, TotalSize = ? WHERE PID = ?");
  for (const cuDirParserFolder& folder : walker_.Folders()) {
    if (folder.TotalDirs() == folder.SubDirs() && folder.TotalFiles() == folder.Files() &&
        folder.TotalSize() == folder.Size())
      continue;
    ui::pumpMessagesThrottled();
    raiseIfCanceled();
    const jet::Param params[] = {jet::Param(folder.TotalDirs()), jet::Param(folder.TotalFiles()),
                                 jet::Param(static_cast<double>(folder.TotalSize())),
                                 jet::Param(folder.Index() + firstPathKey_ - 1)};
    db_->Execute(sql, jet::dbFailOnError, params);
  }
}

const dirsrc::DirRef& pReader::entriesFolder() const { return ownListing_ ? entriesFolder_ : walker_.ListedFolder(); }

bool pReader::wantedForMemoSearch(const dirsrc::DirEntry& e) const {
  if (e.kind != dirsrc::EntryKind::File) return false;  // never open links, FIFOs or devices
  if (skipHidden_ && (e.attributes & dirsrc::kAttrHidden)) return false;
  if (skipSystem_ && (e.attributes & dirsrc::kAttrSystem)) return false;
  return true;
}

// The memo file of a folder: the first entry of AutoMemoCol that names a non-empty file.
// Names match regardless of case; among several matches the exact spelling, else the first
// in name order, so the choice does not depend on the file system's listing order. A file that
// cannot be read ends the search; its error is raised when the folder is written.
void pReader::findMemo(HandedFolder& folder, std::span<const dirsrc::DirEntry> entries) const {
  for (const QString& entry : settings_.AutoMemoCol) {
    if (entry.isEmpty()) continue;
    const QByteArray pattern = QFile::encodeName(entry);
    const bool wildcard = entry.contains(QLatin1Char('*'));
    const dirsrc::DirEntry* best = nullptr;
    for (const dirsrc::DirEntry& e : entries) {
      if (wildcard ? !wantedForMemoSearch(e) : e.kind != dirsrc::EntryKind::File) continue;
      const bool match = wildcard ? fnmatch(pattern.constData(), e.name.constData(), FNM_CASEFOLD) == 0
                                  : rt::decodeFileName(e.name).compare(entry, Qt::CaseInsensitive) == 0;
      if (!match) continue;
      if (!wildcard && e.name == pattern) {
        best = &e;
        break;
      }
      if (!best || e.name < best->name) best = &e;
    }
    if (!best) continue;
    const QByteArray raw = folder.rawPath + best->name;
    QString text;
    try {
      // In the folder listed, not by a path that may lead elsewhere by now.
      if (const dirsrc::DirRef& in = entriesFolder()) {
        // Anything but a regular file reads as "", as it does by path.
        const rt::UniqueFd fd = in->openRegularFile(best->name);
        if (fd.valid()) text = ReadTextFileRaw(raw, fd);
      } else
        text = ReadTextFileRaw(raw);
    } catch (const rt::RaisedError& err) {
      folder.memoError = err;
      folder.memoFile = raw;
      return;
    }
    if (!text.isEmpty()) {
      folder.memo = text;
      return;
    }
  }
}

void pReader::appendPathRow(const HandedFolder& folder, int32_t pid, const jet::Param& name) {
  params_.emplace_back(pid);
  params_.emplace_back(volId_);
  params_.push_back(folder.rawName.isEmpty() ? jet::Param() : name);
  params_.push_back(folder.parent != 0 ? jet::Param(folder.parent + firstPathKey_ - 1) : jet::Param());
  params_.push_back(folder.memo.isEmpty() ? jet::Param() : jet::Param::text(folder.memo));
  params_.emplace_back(folder.files);
  params_.emplace_back(static_cast<double>(folder.size));
  // What the folder holds itself; WriteTotals adds its sub-folders' share.
  params_.emplace_back(folder.subDirs);
  params_.emplace_back(folder.files);
  params_.emplace_back(static_cast<double>(folder.size));
}

int32_t pReader::SavePath(const HandedFolder& folder) {
  try {
    folderStatus(FolderStatus::SavingFolder, folder.rawPath);
    if (firstPathKey_ == 0) firstPathKey_ = nextPathKey_;
    const QByteArray& rawName = folder.rawName;
    QString decoded;
    const jet::Param name = nameParam(rawName, folder.nameAsIs, decoded);
    // What the field refuses as a record set's value, refused here the same way. A name has
    // no more characters than its UTF-8 has bytes.
    if (pathChars_ > 0 && rawName.size() > pathChars_ &&
        (name.kind() == jet::Param::Kind::Text ? decoded.size() : QString::fromUtf8(rawName).size()) > pathChars_)
      jet::raise(jet::err::kValueTooLarge, QStringLiteral("Field"), QStringLiteral("Path"));
    if (folder.memoError) {
      gErr->ErrRaise(-kMsgFileReadFailed, QString(), QString(), QString(), rt::decodeFileName(folder.memoFile),
                     quotedReason(*folder.memoError));
    }
    params_.clear();
    appendPathRow(folder, nextPathKey_, name);
    db_->Execute(kInsertPath, jet::dbFailOnError, params_);
    const int32_t pid = nextPathKey_;
    if (nextPathKey_ == kMaxKey) throw rt::standardError(rt::kErrOverflow);
    ++nextPathKey_;
    return pid;
  } catch (...) {
    gErr->ErrReRaise(kClass, QStringLiteral("SavePath"));
  }
}

// Rows go in as statements of several rows each, a folder's in one as far as it holds them
// (fewer steps of the engine per row); a statement that fails stores none of its rows, and they
// are written again one by one, which finds the failing file and asks about it.
void pReader::WriteFiles(const HandedFolder& folder, int32_t pid, std::span<const FileRow> rows, size_t from) {
  folderStatus(FolderStatus::SavingFiles, folder.rawPath);
  rowPids_.assign(rows.size(), pid);
  for (size_t at = from; at < rows.size();) {
    at += insertRows(rows.subspan(at), std::span<const int32_t>(rowPids_).subspan(at));
    for (const size_t end = std::min(at + kRowsPerInsert, rows.size()); at < end; ++at)
      WriteFile(folder, pid, rows[at]);
  }
}

bool pReader::insertFiles(std::span<const FileRow> rows, std::span<const int32_t> pids) {
  const size_t n = rows.size();
  QString& sql = insertSql_[n - 1];
  if (sql.isEmpty()) {
    sql = QStringLiteral("INSERT INTO tblFILES (FID, PathID, Filename, DateTime, Filesize) VALUES (?, ?, ?, ?, ?)");
    for (size_t i = 1; i < n; ++i) sql += QStringLiteral(", (?, ?, ?, ?, ?)");
  }
  params_.clear();
  for (size_t i = 0; i < n; ++i) {
    const FileRow& r = rows[i];
    params_.emplace_back(static_cast<int64_t>(nextFileKey_) + static_cast<int64_t>(i));
    params_.emplace_back(static_cast<int64_t>(pids[i]));
    if (r.utf8) {
      params_.push_back(r.terminated ? jet::Param::utf8Terminated(r.name) : jet::Param::utf8(r.name));
    } else {
      names_[i] = decodedName(r.name);
      params_.push_back(jet::Param::text(names_[i]));
    }
    params_.push_back(jet::Param::date(r.date));
    params_.emplace_back(r.size);
  }
  try {
    db_->Execute(sql, jet::dbFailOnError, params_);
    return true;
  } catch (const rt::RaisedError& e) {
    if (endsTheRead(e)) throw;
    return false;
  }
}

void pReader::WriteFile(const HandedFolder& folder, int32_t pid, const FileRow& row) {
  ui::pumpMessagesThrottled();
  raiseIfCanceled();
  try {
    files_->AddNew();
    files_->Fields(fFID).SetValue(nextFileKey_);
    files_->Fields(fPathID).SetValue(pid);
    files_->Fields(fFilename).SetValue(decodedName(row.name));
    files_->Fields(fDateTime).SetValue(rt::Variant::date(row.date));
    files_->Fields(fFilesize).SetValue(row.size);
    files_->Update();
  } catch (const rt::RaisedError& err) {
    try {
      if (files_->GetEditMode() != jet::EditMode::None) files_->CancelUpdate();
    } catch (const rt::RaisedError&) {
    }
    if (endsTheRead(err)) throw;
    showLeftOverStatus();
    const int answer = gErr->MsgShow(kMsgFileReadFailedSkipAsk, ui::kYesNo + ui::kCritical + ui::kDefaultButton2,
                                     folder.fullPath() + decodedName(row.name), quotedReason(err));
    if (answer == ui::kAnswerYes) return;  // the key goes to the next file
    gErr->ErrRaise(-kMsgCancelledByUser);
  }
  if (nextFileKey_ == kMaxKey) throw rt::standardError(rt::kErrOverflow);
  ++nextFileKey_;
}
