#include "catalogue/search/pFinder.h"

#include "foundation/MessageNumbers.h"
#include "foundation/cuAppError.h"
#include "foundation/mdlQZLib51_text.h"
#include "platform/jet/JetSqlText.h"
#include "platform/runtime/RaisedError.h"
#include "platform/runtime/WorkerThreads.h"

#include <QElapsedTimer>

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <map>
#include <new>
#include <thread>
#include <utility>

namespace {

const QString kSource = QStringLiteral("pFinder");
const QChar kBackslash = QLatin1Char('\\');
const QChar kSlash = QLatin1Char('/');

// Above so many folders of one slice not known yet, all folders of the range may be read at once:
// when the folders known then reach a quarter of the catalogue's (kWholeShare).
constexpr qsizetype kFolderBatch = 256;
constexpr size_t kWholeShare = 4;

// One slice of rows, ids in [?2, ?3], in the table's order; ?1 is the bound term or pattern. A
// pattern that matches every name leaves only the Null names out.
// withFolder: a file's folder row comes along (VolumeID, Path, Parent; Nulls for none).
QString sliceSql(FindKind kind, bool wholeName, bool everything, bool oneVolume, bool withFolder) {
  const QString column = kind == FindKind::Files ? QStringLiteral("f.Filename") : QStringLiteral("p.Path");
  const QString name = everything  ? column + QStringLiteral(" IS NOT NULL")
                       : wholeName ? column + QStringLiteral(" = ?1 COLLATE JETTEXT")
                                   : column + QStringLiteral(" LIKE ?1");
  if (kind == FindKind::Files && withFolder)
    return QStringLiteral(
               "SELECT f.FID, f.PathID, f.Filename, p.VolumeID, p.Path, p.Parent FROM tblFILES AS f "
               "LEFT JOIN tblPATHS AS p ON p.PID = f.PathID WHERE f.FID >= ?2 AND f.FID <= ?3 AND ") +
           name;
  if (kind == FindKind::Files)
    return QStringLiteral(
               "SELECT f.FID, f.PathID, f.Filename FROM tblFILES AS f WHERE f.FID >= ?2 AND f.FID <= ?3 AND ") +
           name;
  return QStringLiteral("SELECT p.PID, p.VolumeID, p.Path FROM tblPATHS AS p WHERE p.PID >= ?2 AND p.PID <= ?3 AND ") +
         name + (oneVolume ? QStringLiteral(" AND p.VolumeID = ?4") : QString());
}

// The first id after ?1.
QString idAfterSql(FindKind kind) {
  return kind == FindKind::Files ? QStringLiteral("SELECT FID FROM tblFILES WHERE FID > ?1 ORDER BY FID LIMIT 1")
                                 : QStringLiteral("SELECT PID FROM tblPATHS WHERE PID > ?1 ORDER BY PID LIMIT 1");
}

// The smallest id of the rows, or none.
std::optional<int64_t> firstIdIn(jet::Database& db, FindKind kind) {
  auto q = db.OpenNativeQuery(kind == FindKind::Files ? QStringLiteral("SELECT min(FID) FROM tblFILES")
                                                      : QStringLiteral("SELECT min(PID) FROM tblPATHS"));
  if (q->Next() && !q->IsNull(0)) return q->Long(0);
  return std::nullopt;
}

// The ids from first to last, first <= last, without overflow at the edges of their width.
uint64_t idSpan(int64_t first, int64_t last) { return static_cast<uint64_t>(last) - static_cast<uint64_t>(first); }

std::optional<int64_t> idAfterIn(jet::Database& db, FindKind kind, int64_t id) {
  auto q = db.OpenNativeQuery(idAfterSql(kind), {rt::Variant(static_cast<long long>(id))});
  if (q->Next()) return q->Long(0);
  return std::nullopt;
}

QString anyRowsSql(FindKind kind, bool oneVolume) {
  const QString volume = oneVolume ? QStringLiteral(" AND v.VID = ?1") : QString();
  if (kind == FindKind::Files)
    return QStringLiteral(
               "SELECT EXISTS (SELECT 1 FROM tblFILES AS f INNER JOIN tblPATHS AS p ON p.PID = f.PathID "
               "INNER JOIN tblVOLUMES AS v ON v.VID = p.VolumeID WHERE 1") +
           volume + QStringLiteral(")");
  return QStringLiteral(
             "SELECT EXISTS (SELECT 1 FROM tblPATHS AS p INNER JOIN tblVOLUMES AS v ON v.VID = p.VolumeID "
             "WHERE p.Path IS NOT NULL") +
         volume + QStringLiteral(")");
}

// The ids of the catalogue as the rest of the program holds them: 32 bits. One beyond is noted
// in wide rather than cut down to the id of another row.
int32_t narrowId(int64_t id, std::optional<int64_t>& wide) {
  if (id < std::numeric_limits<int32_t>::min() || id > std::numeric_limits<int32_t>::max()) {
    if (!wide) wide = id;
    return 0;
  }
  return static_cast<int32_t>(id);
}

// A catalogue holding an id the program cannot hold is refused: a hit would show another row.
void refuseWideId(const jet::Database& db, int64_t id) {
  gErr->ErrRaise(-kMsgIdOutOfRange, QString(), QString(), QString(), db.Name(), QString::number(id));
}

int32_t narrowIdOf(const jet::Database& db, int64_t id) {
  std::optional<int64_t> wide;
  const int32_t narrow = narrowId(id, wide);
  if (wide) refuseWideId(db, *wide);
  return narrow;
}

// A Like pattern of nothing but "*" matches every text.
bool matchesEverything(const QString& pattern) {
  return std::all_of(pattern.cbegin(), pattern.cend(), [](QChar c) { return c == QLatin1Char('*'); });
}

}  // namespace

// ---- runs --------------------------------------------------------------------------------

namespace {
constexpr size_t kBlockBytes = 256 * 1024;
// A record: id, folder, name size, then the name. The name's head is worked out again as the
// record comes to the head of its run: kept, it would take a fifth of a run of short names.
constexpr size_t kRecordHeader = sizeof(int32_t) + sizeof(uint32_t) + sizeof(uint32_t);
constexpr size_t kIdAt = 0, kFolderAt = kIdAt + 4, kSizeAt = kFolderAt + 4;
}  // namespace

pFinder::PageBlock::PageBlock(size_t bytes) : size_(bytes) {
  void* m = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (m == MAP_FAILED) throw std::bad_alloc();
  data_ = static_cast<char*>(m);
}

pFinder::PageBlock::PageBlock(PageBlock&& other) noexcept : data_(other.data_), size_(other.size_) {
  other.data_ = nullptr;
}

pFinder::PageBlock::~PageBlock() { reset(); }

void pFinder::PageBlock::reset() {
  if (data_) munmap(data_, size_);
  data_ = nullptr;
}

pFinder::Run::Run(const std::vector<Entry>& sorted, const std::string& names) {
  size_t left = 0;
  for (const Entry& e : sorted) left += kRecordHeader + e.nameSize;
  char* block = nullptr;
  size_t room = 0;
  for (const Entry& e : sorted) {
    const size_t bytes = kRecordHeader + e.nameSize;
    if (bytes > room) {
      // A run of a few hits takes no more than it needs.
      const size_t size = std::max(bytes, std::min(kBlockBytes, left));
      blocks_.emplace_back(size);
      used_.push_back(0);
      block = blocks_.back().data();
      room = size;
    }
    char* out = block + used_.back();
    std::memcpy(out + kIdAt, &e.id, sizeof e.id);
    std::memcpy(out + kFolderAt, &e.folder, sizeof e.folder);
    std::memcpy(out + kSizeAt, &e.nameSize, sizeof e.nameSize);
    std::memcpy(out + kRecordHeader, names.data() + e.nameAt, e.nameSize);
    used_.back() += bytes;
    room -= bytes;
    left -= bytes;
  }
  advance();
}

bool pFinder::Run::advance() {
  if (block_ < used_.size() && at_ == used_[block_]) {
    ++block_;
    at_ = 0;
  }
  if (block_ >= used_.size()) return false;
  const char* in = blocks_[block_].data() + at_;
  uint32_t size = 0;
  std::memcpy(&head_.id, in + kIdAt, sizeof head_.id);
  std::memcpy(&head_.folder, in + kFolderAt, sizeof head_.folder);
  std::memcpy(&size, in + kSizeAt, sizeof size);
  head_.name = std::string_view(in + kRecordHeader, size);
  head_.head = jet::sortKeyHead(head_.name);
  at_ += kRecordHeader + size;
  return true;
}

void pFinder::Run::release() {
  // The next record lies in block_, those handed out before it.
  for (; released_ < block_ && released_ < blocks_.size(); ++released_) blocks_[released_].reset();
}

// ---- threads ------------------------------------------------------------------------------

// Sorts slices into runs on two threads while the caller reads the next slices. A few slices
// wait at most: the caller waits for room rather than holding the whole scan in memory.
class pFinder::Sorter {
 public:
  explicit Sorter(pFinder& owner) : owner_(owner) {
    threads_.start(kThreads, [this] { work(); });
  }
  ~Sorter() { threads_.stop(); }
  Sorter(const Sorter&) = delete;
  Sorter& operator=(const Sorter&) = delete;

  // The threads sorting: fewer than asked for where the system refused some, or none.
  size_t running() const { return threads_.running(); }
  void add(std::vector<Entry> entries, std::string names) {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return queue_.size() < kWaiting || error_; });
    if (error_) std::rethrow_exception(error_);
    queue_.push_back(Job{std::move(entries), std::move(names)});
    wake_.notify_one();
  }
  // Waits until every slice added is a run of the owner's.
  void finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return (queue_.empty() && busy_ == 0) || error_; });
    if (error_) std::rethrow_exception(error_);
  }

 private:
  struct Job {
    std::vector<Entry> entries;
    std::string names;
  };
  static constexpr int kThreads = 2;
  static constexpr size_t kWaiting = 2;

  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return threads_.stopRequested() || !queue_.empty(); });
      if (threads_.stopRequested()) return;
      Job job = std::move(queue_.front());
      queue_.pop_front();
      ++busy_;
      idle_.notify_all();
      lock.unlock();
      try {
        Run run = owner_.sortedRun(job.entries, job.names);
        job = Job{};
        lock.lock();
        owner_.runs_.push_back(std::move(run));
      } catch (...) {
        if (!lock.owns_lock()) lock.lock();
        if (!error_) error_ = std::current_exception();
      }
      --busy_;
      idle_.notify_all();
    }
  }

  pFinder& owner_;
  std::mutex mutex_;
  std::condition_variable wake_;  // a job or the stop
  std::condition_variable idle_;  // room in the queue, a job done
  std::deque<Job> queue_;
  int busy_ = 0;
  std::exception_ptr error_;
  rt::WorkerThreads threads_{mutex_, wake_};  // last: they end before the rest goes
};

// Hits of the merge thread with their names, handed over as a whole.
struct pFinder::Batch {
  struct Out {
    int32_t id, vid, pid;
    uint32_t nameAt, nameSize;
  };
  std::vector<Out> hits;
  std::string names;
};

// Merges on a thread of its own, a few batches ahead of the caller taking the hits.
class pFinder::Merger {
 public:
  explicit Merger(pFinder& owner) : owner_(owner) {
    thread_.start(1, [this] { work(); });
  }
  ~Merger() { thread_.stop(); }
  Merger(const Merger&) = delete;
  Merger& operator=(const Merger&) = delete;

  // Whether the system started its thread.
  bool running() const { return thread_.running() > 0; }
  // The next batch, the one taken before given back for reuse; nullptr after the last.
  std::unique_ptr<Batch> take(std::unique_ptr<Batch> used) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (used) spare_.push_back(std::move(used));
    changed_.wait(lock, [this] { return !full_.empty() || ended_; });
    if (full_.empty()) {
      if (error_) std::rethrow_exception(error_);
      return nullptr;
    }
    std::unique_ptr<Batch> next = std::move(full_.front());
    full_.pop_front();
    changed_.notify_all();
    return next;
  }

 private:
  static constexpr size_t kHits = 8192;
  static constexpr size_t kAhead = 4;

  void work() {
    try {
      for (bool more = true; more;) {
        std::unique_ptr<Batch> batch;
        {
          std::unique_lock<std::mutex> lock(mutex_);
          changed_.wait(lock, [this] { return thread_.stopRequested() || full_.size() < kAhead; });
          if (thread_.stopRequested()) return;
          if (!spare_.empty()) {
            batch = std::move(spare_.back());
            spare_.pop_back();
          }
        }
        if (!batch) batch = std::make_unique<Batch>();
        batch->hits.clear();
        batch->names.clear();
        FindHit hit;
        std::string_view name;
        Run* run = nullptr;
        while (batch->hits.size() < kHits && (more = owner_.mergeNext(hit, name, run))) {
          batch->hits.push_back(Batch::Out{hit.ID, hit.VID, hit.PID, static_cast<uint32_t>(batch->names.size()),
                                           static_cast<uint32_t>(name.size())});
          batch->names.append(name);
          run->release();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (!batch->hits.empty()) full_.push_back(std::move(batch));
        changed_.notify_all();
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      error_ = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }

  pFinder& owner_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<Batch>> full_;
  std::vector<std::unique_ptr<Batch>> spare_;
  bool ended_ = false;
  std::exception_ptr error_;
  rt::WorkerThreads thread_{mutex_, changed_};  // last: it ends before the rest goes
};

// Reads the slices of a large file search on threads of its own, each through one of the
// catalogue's read connections (jet::Database::ReadConnections), while the caller takes the
// slices read in their order. Each thread keeps a read open over the search, begun while the
// caller's connection holds its own, so every connection reads the same rows. A few slices are
// read ahead at most. Each thread looks for the first id after its slice, so that the next
// slices skip a gap of ids. The threads start with each search: kept asleep from one search to
// the next, they read a quarter slower.
class pFinder::Readers {
 public:
  // The ids from first to last in slices of rows ids each, read by a thread for each connection
  // whose read could begin; size() 0 where fewer than two could, or the system started fewer.
  Readers(const pFinder& owner, std::vector<std::shared_ptr<jet::Database>> connections, int64_t first, int64_t last,
          int64_t rows, bool withFolder)
      : owner_(owner),
        connections_(std::move(connections)),
        last_(last),
        rows_(rows),
        withFolder_(withFolder),
        nextStart_(first) {
    const size_t started = threads_.start(connections_.size(), [this] { work(); });
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this, started] { return begun_ + refused_ == started; });
    decided_ = true;
    if (begun_ < 2) begun_ = 0;
    changed_.notify_all();
    lock.unlock();
    if (begun_ == 0) threads_.stop();
  }
  ~Readers() { threads_.stop(); }
  Readers(const Readers&) = delete;
  Readers& operator=(const Readers&) = delete;

  // The threads reading.
  size_t size() const { return begun_; }
  // The next slice in order into rows, whose earlier rows go back to the readers for reuse;
  // false after the last. Raises what reading the slice raised.
  bool take(SliceRows& rows) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return read_.count(nextTake_) > 0 || (ended_ && nextTake_ == nextRead_); });
    auto it = read_.find(nextTake_);
    if (it == read_.end()) return false;
    spare_.push_back(std::move(rows));
    rows = std::move(it->second);
    read_.erase(it);
    ++nextTake_;
    changed_.notify_all();
    if (rows.error) std::rethrow_exception(rows.error);
    return true;
  }
  // Whether the slices read from now on bring their files' folders along.
  void setWithFolder(bool withFolder) { withFolder_.store(withFolder, std::memory_order_relaxed); }

 private:
  static constexpr size_t kAhead = 0;  // slices read beyond those being read

  void work() {
    jet::Database* db = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      db = connections_[nextConnection_++].get();
    }
    // The read this thread keeps open over the search; it ends as the thread does.
    std::unique_ptr<jet::NativeQuery> scope;
    try {
      scope = db->OpenNativeQuery(QStringLiteral("SELECT 1 FROM sqlite_schema"));
      scope->Next();
    } catch (...) {
      // The file cannot be read beside the caller's connection now (a writer waits for it, or
      // memory ran out): the caller's connection reads, and tells its own errors. Whatever the
      // failure, the thread must count as refused, or the caller would wait for it for ever.
      scope.reset();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    ++(scope ? begun_ : refused_);
    changed_.notify_all();
    if (!scope) return;
    changed_.wait(lock, [this] { return decided_; });
    if (begun_ == 0) return;
    for (;;) {
      changed_.wait(lock,
                    [this] { return threads_.stopRequested() || ended_ || nextRead_ < nextTake_ + begun_ + kAhead; });
      if (threads_.stopRequested() || ended_) return;
      const size_t slice = nextRead_++;
      const int64_t first = nextStart_;
      const int64_t last = idSpan(first, last_) < static_cast<uint64_t>(rows_ - 1) ? last_ : first + rows_ - 1;
      // The slice up to the last id ends the range: there may be no id after it.
      if (last == last_)
        ended_ = true;
      else
        nextStart_ = last + 1;
      SliceRows rows;
      if (!spare_.empty()) {
        rows = std::move(spare_.back());
        spare_.pop_back();
      }
      lock.unlock();
      std::optional<int64_t> after;
      try {
        owner_.readSlice(*db, first, last, withFolder_.load(std::memory_order_relaxed), rows);
        if (last < last_) after = idAfterIn(*db, FindKind::Files, last);
      } catch (...) {
        rows.error = std::current_exception();
      }
      const bool failed = rows.error != nullptr;
      lock.lock();
      read_.emplace(slice, std::move(rows));
      if (last < last_ && !failed) {
        if (after)
          nextStart_ = std::max(nextStart_, *after);
        else
          ended_ = true;
      }
      changed_.notify_all();
    }
  }

  const pFinder& owner_;
  const std::vector<std::shared_ptr<jet::Database>> connections_;  // one for each thread
  size_t nextConnection_ = 0;                                      // the next thread's
  const int64_t last_, rows_;
  std::atomic<bool> withFolder_;
  std::mutex mutex_;
  std::condition_variable changed_;  // a read begun, a slice read or taken, the stop
  size_t begun_ = 0;                 // threads whose read began (0 once decided too few)
  size_t refused_ = 0;               // threads whose read could not begin
  bool decided_ = false;             // whether they read is decided
  int64_t nextStart_;                // the first id of the next slice
  bool ended_ = false;               // no slice left to start
  size_t nextRead_ = 0;              // the number of the next slice
  size_t nextTake_ = 0;
  std::map<size_t, SliceRows> read_;
  std::vector<SliceRows> spare_;
  rt::WorkerThreads threads_{mutex_, changed_};  // last: they end before the rest goes
};

void pFinder::startReaders(int64_t first) {
  const unsigned cores = std::thread::hardware_concurrency();
  // "*" lists every row: its time goes to the list more than to reading, and two threads keep
  // fewer slices in memory beside it.
  const size_t most = everything_ ? 2 : kReaders;
  const size_t wanted =
      readersWanted_ >= 0 ? static_cast<size_t>(readersWanted_) : std::min<size_t>(most, cores > 1 ? cores - 1 : 0);
  if (wanted < 2) return;
  const int64_t rows = timedSlices_ ? kReaderRows : sliceRows_;
  auto q = db_.OpenNativeQuery(QStringLiteral("SELECT max(FID) FROM tblFILES"));
  if (!q->Next() || q->IsNull(0)) return;
  const int64_t last = q->Long(0);
  q.reset();
  // Threads pay where each has slices to read; unasked, only on a large catalogue.
  if (idSpan(first, last) < static_cast<uint64_t>(4 * (readersWanted_ >= 0 ? rows : std::max(rows, kReaderRows))))
    return;
  // Another process's write waits for the reads to end where the journal is a rollback
  // journal; with a log, a connection that starts reading later could read a later state.
  q = db_.OpenNativeQuery(QStringLiteral("PRAGMA main.journal_mode"));
  if (!q->Next() || q->Utf8(0) == "wal") return;
  q.reset();
  // The catalogue's read connections, kept from one search to the next.
  std::vector<std::shared_ptr<jet::Database>> connections = db_.ReadConnections(wanted);
  if (connections.size() < 2) return;
  readers_ = std::make_unique<Readers>(*this, std::move(connections), first, last, rows, withFolder());
  if (readers_->size() < 2) {
    readers_.reset();
    return;
  }
  readingThreads_ = static_cast<int>(readers_->size());
}

FindTerm ParseFindTerm(const QString& input) {
  FindTerm t;
  if (input.isEmpty()) return t;
  // "/" marks a folder term as "\" does: it is the separator a Linux user types, and no Linux
  // name holds it.
  const auto isMark = [](QChar c) { return c == kBackslash || c == kSlash; };
  if (input.size() == 1 && isMark(input.front())) {
    t.verdict = FindTerm::Verdict::Ignore;
    return t;
  }
  t.text = input;
  if (std::any_of(t.text.cbegin(), t.text.cend(), isMark)) {
    t.kind = FindKind::Folders;
    if (isMark(t.text.front())) t.text.remove(0, 1);
    if (!t.text.isEmpty() && isMark(t.text.back())) t.text.chop(1);
    if (std::any_of(t.text.cbegin(), t.text.cend(), isMark)) {
      t.verdict = FindTerm::Verdict::Invalid;
      return t;
    }
  }
  t.verdict = FindTerm::Verdict::Search;
  return t;
}

pFinder::pFinder(jet::Database& db, FindKind kind, const QString& term, bool wholeName, int32_t VID, int sliceRows,
                 int readers)
    : db_(db),
      folders_(db),
      kind_(kind),
      term_(wholeName ? term : QStringLiteral("*") + term + QStringLiteral("*")),
      wholeName_(wholeName),
      everything_(!wholeName && matchesEverything(term_)),
      vid_(VID),
      sliceRows_(sliceRows > 0 ? sliceRows : 8192),
      timedSlices_(sliceRows <= 0),
      readersWanted_(readers) {
  try {
    // A bad pattern is told before any row is read, in the matcher's own words.
    if (!wholeName_) jet::LikePattern check(term_);
    readScope_ = db_.OpenNativeQuery(QStringLiteral("SELECT 1 FROM sqlite_schema"));
    readScope_->Next();
    loadVolumes();
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("Init"));
  }
}

pFinder::~pFinder() {
  // The threads end before what they read.
  readers_.reset();
  merger_.reset();
  sorter_.reset();
}

void pFinder::loadVolumes() {
  auto q = db_.OpenNativeQuery(QStringLiteral("SELECT VID, VolumeName, VolumePath FROM tblVOLUMES"));
  while (q->Next()) {
    const int32_t vid = narrowIdOf(db_, q->Long(0));
    volumes_.insert(vid, FindVolume{q->Text(1), q->Text(2)});
    volumeKeys_.insert(vid, jet::sortKey(q->Utf8(1)));
  }
}

const FindVolume& pFinder::Volume(int32_t VID) const {
  static const FindVolume none;
  auto it = volumes_.constFind(VID);
  return it == volumes_.constEnd() ? none : it.value();
}

bool pFinder::AnyRows() {
  try {
    std::vector<rt::Variant> params;
    if (vid_ > 0) params.push_back(rt::Variant(vid_));
    auto q = db_.OpenNativeQuery(anyRowsSql(kind_, vid_ > 0), params);
    return q->Next() && q->Long(0) != 0;
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("AnyRows"));
  }
}

void pFinder::addFolder(int32_t pid, int32_t vid, int32_t parent, std::string_view name) {
  auto v = volumes_.constFind(vid);
  // A folder of no volume has no place in the list, as the join leaves it out.
  if (v == volumes_.constEnd() || (vid_ > 0 && vid != vid_)) return;
  const auto place = static_cast<uint32_t>(folderList_.size());
  // Ids of folders mostly run from 1 without large gaps: those find their place in a table.
  if (pid >= 0 && static_cast<size_t>(pid) < 4 * (folderList_.size() + 1) + 65536) {
    if (static_cast<size_t>(pid) >= byId_.size()) byId_.resize(static_cast<size_t>(pid) + 1, kNoFolder);
    byId_[static_cast<size_t>(pid)] = place;
  } else {
    folderIndex_.insert(pid, place);
  }
  folderList_.emplace_back(pid, vid, parent, static_cast<uint32_t>(folderNames_.size()),
                           static_cast<uint32_t>(name.size()));
  folderNames_.append(name);
}

const std::string& pFinder::orderOf(uint32_t folder) const {
  const Folder& f = folderList_[folder];
  if (f.ordered.load(std::memory_order_acquire)) return f.order;
  std::lock_guard<std::mutex> lock(orderMutex_);
  if (!f.ordered.load(std::memory_order_relaxed)) {
    // The folder's key is VolumePath & Path as the engine's "&" joins them.
    const QByteArray path = Volume(f.vid).VolumePath.toUtf8();
    std::string folderKey(path.constData(), static_cast<size_t>(path.size()));
    folderKey.append(std::string_view(folderNames_).substr(f.nameAt, f.nameSize));
    f.order = volumeKeys_.value(f.vid);
    f.order.push_back('\0');
    f.order.append(jet::sortKey(folderKey));
    f.ordered.store(true, std::memory_order_release);
  }
  return f.order;
}

void pFinder::loadFolders(const QString& sql, const std::vector<rt::Variant>& params, std::vector<int32_t>* parents) {
  auto q = db_.OpenNativeQuery(sql, params);
  while (q->Next()) {
    const int32_t pid = narrowIdOf(db_, q->Long(0));
    const int32_t parent = q->IsNull(3) ? 0 : narrowIdOf(db_, q->Long(3));
    if (parents && !q->IsNull(3)) parents->push_back(parent);
    if (folderOf(pid) != kNoFolder) continue;
    // The paths of the list are walked up these rows: a Null parent marks a top folder.
    addFolder(pid, narrowIdOf(db_, q->Long(1)), parent, q->Utf8(2));
  }
}

bool pFinder::chainReadUp(uint32_t folder) {
  chainUp_.resize(folderList_.size(), 0);
  std::vector<uint32_t> walked;
  bool up = false;
  for (uint32_t at = folder;;) {
    const uint8_t known = chainUp_[at];
    if (known == 1 || known == 2) {
      up = known == 1;
      break;
    }
    // A folder met again on this walk: the chain is a cycle.
    if (known == 3) break;
    chainUp_[at] = 3;
    walked.push_back(at);
    const Folder& f = folderList_[at];
    if (f.parent == 0) {
      up = true;
      break;
    }
    if (f.parent == kParentUnread || f.parent == f.pid) break;
    at = folderOf(f.parent);
    if (at == kNoFolder) break;
  }
  for (uint32_t w : walked) chainUp_[w] = up ? 1 : 2;
  return up;
}

FolderPaths::Part pFinder::FolderPart(int32_t PID) {
  const uint32_t at = folderOf(PID);
  // What the search has not read (or a broken chain, a cycle) is left to the catalogue's walk.
  if (at == kNoFolder || !chainReadUp(at)) return folders_.PartOf(PID);
  const Folder& f = folderList_[at];
  const std::string_view name = std::string_view(folderNames_).substr(f.nameAt, f.nameSize);
  return {f.parent,
          AddTrailingChar(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())), QStringLiteral("/"))};
}

uint32_t pFinder::folderOf(int32_t pid) const {
  if (pid >= 0 && static_cast<size_t>(pid) < byId_.size() && byId_[static_cast<size_t>(pid)] != kNoFolder)
    return byId_[static_cast<size_t>(pid)];
  // A folder added while its id lay beyond the table is in the hash.
  if (folderIndex_.isEmpty()) return kNoFolder;
  auto it = folderIndex_.constFind(pid);
  return it == folderIndex_.constEnd() ? kNoFolder : it.value();
}

void pFinder::resolveFolders() {
  // Once every folder of the range is known, a folder not known is none of the range.
  if (!allFolders_) {
    std::vector<int32_t> unknown;
    for (const Entry& e : slice_) {
      const auto pid = static_cast<int32_t>(e.folder);
      if (folderOf(pid) == kNoFolder && !foreign_.contains(pid)) unknown.push_back(pid);
    }
    // The parents of the folders the slice's query brought along: read while the reading
    // threads read the next slices.
    for (int32_t pid : parentsToRead_)
      if (folderOf(pid) == kNoFolder && !foreign_.contains(pid)) unknown.push_back(pid);
    parentsToRead_.clear();
    std::sort(unknown.begin(), unknown.end());
    unknown.erase(std::unique(unknown.begin(), unknown.end()), unknown.end());
    // A term with few hits in a tree of many folders needs a few of them: reading all would
    // cost more than the search itself.
    // Every file listed needs every folder above it: "*" reads them all at once.
    const bool everyFolder = everything_ && kind_ == FindKind::Files;
    if (!everyFolder && static_cast<qsizetype>(unknown.size()) > kFolderBatch && folderCount_ < 0) {
      auto q = db_.OpenNativeQuery(QStringLiteral("SELECT count(*) FROM tblPATHS"));
      folderCount_ = q->Next() && !q->IsNull(0) ? q->Long(0) : 0;
    }
    if (!unknown.empty() &&
        (everyFolder || (static_cast<qsizetype>(unknown.size()) > kFolderBatch &&
                         (folderList_.size() + unknown.size()) * kWholeShare >= static_cast<size_t>(folderCount_)))) {
      std::vector<rt::Variant> params;
      if (vid_ > 0) params.push_back(rt::Variant(vid_));
      loadFolders(QStringLiteral("SELECT PID, VolumeID, Path, Parent FROM tblPATHS") +
                      (vid_ > 0 ? QStringLiteral(" WHERE VolumeID = ?1") : QString()),
                  params);
      allFolders_ = true;
    } else if (!unknown.empty()) {
      // The folders and every folder above them, a level of parents per query: the engine's
      // own walk up keeps every id it met in a table of its own and costs twice as much. A
      // folder read is known from then on; one that is missing may be asked for again on a
      // later level, and the walk ends once a level finds nothing new.
      std::vector<int32_t> level = unknown;
      std::vector<int32_t> parents;
      while (!level.empty()) {
        std::string ids = "[";
        for (int32_t pid : level) ids.append(std::to_string(pid)).push_back(',');
        ids.back() = ']';
        parents.clear();
        loadFolders(QStringLiteral("SELECT p.PID, p.VolumeID, p.Path, p.Parent FROM tblPATHS AS p "
                                   "WHERE p.PID IN (SELECT value FROM json_each(?1))"),
                    {rt::Variant(QString::fromLatin1(ids.data(), static_cast<qsizetype>(ids.size())))}, &parents);
        level.clear();
        for (int32_t parent : parents)
          if (folderOf(parent) == kNoFolder) level.push_back(parent);
        std::sort(level.begin(), level.end());
        level.erase(std::unique(level.begin(), level.end()), level.end());
      }
      for (int32_t pid : unknown)
        if (folderOf(pid) == kNoFolder) foreign_.insert(pid);
    }
  }
  for (Entry& e : slice_) {
    e.folder = folderOf(static_cast<int32_t>(e.folder));
  }
  std::erase_if(slice_, [](const Entry& e) { return e.folder == kNoFolder; });
}

void pFinder::readSlice(jet::Database& db, int64_t first, int64_t last, bool withFolder, SliceRows& out) const {
  out.rows.clear();
  out.text.clear();
  out.withFolder = withFolder;
  out.error = nullptr;
  out.wideId.reset();
  std::vector<rt::Variant> params{rt::Variant(term_), rt::Variant(static_cast<long long>(first)),
                                  rt::Variant(static_cast<long long>(last))};
  if (kind_ == FindKind::Folders && vid_ > 0) params.push_back(rt::Variant(vid_));
  auto q = db.OpenNativeQuery(sliceSql(kind_, wholeName_, everything_, vid_ > 0, withFolder), params);
  const auto text = [&out](std::string_view t) {
    out.text.append(t);
    return static_cast<uint32_t>(t.size());
  };
  while (q->Next()) {
    SliceRows::Row r{};
    r.id = narrowId(q->Long(0), out.wideId);
    // A folder hit is its own folder, its volume in the second column.
    r.pid = kind_ == FindKind::Files ? narrowId(q->Long(1), out.wideId) : r.id;
    if (kind_ == FindKind::Folders) r.vid = narrowId(q->Long(1), out.wideId);
    r.nameAt = static_cast<uint32_t>(out.text.size());
    r.nameSize = text(q->Utf8(2));
    if (withFolder && !q->IsNull(3)) {
      r.folderRow = true;
      r.vid = narrowId(q->Long(3), out.wideId);
      r.parent = q->IsNull(5) ? 0 : narrowId(q->Long(5), out.wideId);
      r.pathAt = static_cast<uint32_t>(out.text.size());
      r.pathSize = text(q->Utf8(4));
    }
    out.rows.push_back(r);
  }
}

void pFinder::takeSlice(SliceRows& in) {
  if (in.wideId) refuseWideId(db_, *in.wideId);
  slice_.clear();
  const std::string_view text(in.text);
  for (const SliceRows::Row& r : in.rows) {
    const std::string_view name = text.substr(r.nameAt, r.nameSize);
    if (kind_ == FindKind::Folders && folderOf(r.pid) == kNoFolder) addFolder(r.pid, r.vid, kParentUnread, name);
    if (in.withFolder && folderOf(r.pid) == kNoFolder && !foreign_.contains(r.pid)) {
      if (r.folderRow) addFolder(r.pid, r.vid, r.parent, text.substr(r.pathAt, r.pathSize));
      // No folder row, or one of no volume of the range: the join of the list leaves it out.
      if (folderOf(r.pid) == kNoFolder)
        foreign_.insert(r.pid);
      else if (r.parent != 0 && r.parent != r.pid && folderOf(r.parent) == kNoFolder)
        parentsToRead_.push_back(r.parent);
    }
    slice_.push_back(Entry{{}, r.id, static_cast<uint32_t>(r.pid), r.nameAt, r.nameSize});
  }
  // The names stay where the slice was read into, beside its folders' names.
  sliceNames_.clear();
  sliceNames_.swap(in.text);
}

size_t pFinder::finishSlice() {
  resolveFolders();
  const size_t hits = slice_.size();
  hitCount_ += static_cast<int64_t>(hits);
  for (const Entry& e : slice_) hitNameBytes_ += e.nameSize;
  // Once every folder is known the folders stay as they are, and threads may read them.
  // Those threads then take every slice: the runs are theirs until the merge.
  if (!sorter_ && !threadsRefused_ && kind_ == FindKind::Files && allFolders_ && slice_.size() >= kThreadedSort) {
    sorter_ = std::make_unique<Sorter>(*this);
    if (sorter_->running() == 0) {
      // The system gives no thread now: sorted on this thread, as a small search is.
      sorter_.reset();
      threadsRefused_ = true;
    }
  }
  if (sorter_ && !slice_.empty())
    sorter_->add(std::exchange(slice_, {}), std::exchange(sliceNames_, {}));
  else if (!slice_.empty())
    runs_.push_back(sortedRun(slice_, sliceNames_));
  return hits;
}

bool pFinder::withFolder() const {
  // Hits that are a share of the rows bring their folders along: a look-up per hit in the
  // query costs less than reading them afterwards. "*" reads every folder at once instead.
  return kind_ == FindKind::Files && !everything_ && !allFolders_;
}

bool pFinder::Scan() {
  if (scanned_) return false;
  QElapsedTimer clock;
  clock.start();
  size_t sliceHits = 0;
  try {
    if (!started_) {
      started_ = true;
      // From the smallest id, whatever its sign: the list shows every row.
      next_ = firstIdIn(db_, kind_);
      if (next_ && kind_ == FindKind::Files) startReaders(*next_);
    }
    if (readers_) {
      if (readers_->take(read_)) {
        takeSlice(read_);
        finishSlice();
        readers_->setWithFolder(withFolder());
      } else {
        readers_.reset();
        next_.reset();
      }
    } else if (next_) {
      const int64_t start = *next_;
      constexpr int64_t kLast = std::numeric_limits<int64_t>::max();
      const int64_t end = start > kLast - (sliceRows_ - 1) ? kLast : start + (sliceRows_ - 1);
      readSlice(db_, start, end, withFolder(), read_);
      takeSlice(read_);
      next_ = end == kLast ? std::nullopt : idAfterIn(db_, kind_, end);
      sliceHits = finishSlice();
    }
    scanned_ = !next_;
    if (timedSlices_) {
      // The next slice larger or smaller, so that each takes about the same time.
      const qint64 ms = clock.elapsed();
      // A slice of many hits waits for its sort beside others: their size is held down too.
      if (ms < kSliceMs / 2 && sliceRows_ < (1 << 20) && sliceHits < kSliceHits) sliceRows_ *= 2;
      if ((ms > kSliceMs * 2 || sliceHits > 2 * kSliceHits) && sliceRows_ > 1024) sliceRows_ /= 2;
    }
    return !scanned_;
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("Scan"));
  }
}

pFinder::Run pFinder::sortedRun(std::vector<Entry>& entries, const std::string& names) const {
  for (Entry& e : entries) e.head = jet::sortKeyHead(std::string_view(names).substr(e.nameAt, e.nameSize));
  auto nameOf = [&names](const Entry& e) { return std::string_view(names).substr(e.nameAt, e.nameSize); };
  // Files part on their heads mostly: the full comparison is left for equal heads.
  const bool byName = kind_ == FindKind::Files;
  std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    if (byName && !(a.head == b.head)) return a.head < b.head;
    return compare(a.head, nameOf(a), a.folder, a.id, b.head, nameOf(b), b.folder, b.id) < 0;
  });
  return Run(entries, names);
}

int pFinder::compare(const jet::SortHead& headA, std::string_view nameA, uint32_t folderA, int32_t idA,
                     const jet::SortHead& headB, std::string_view nameB, uint32_t folderB, int32_t idB) const {
  int c = 0;
  if (kind_ == FindKind::Files) {
    if (!(headA == headB)) return headA < headB ? -1 : 1;
    if ((c = jet::compareText(nameA, nameB)) != 0) return c;
  }
  if (folderA != folderB && (c = orderOf(folderA).compare(orderOf(folderB))) != 0) return c;
  return idA < idB ? -1 : (idA > idB ? 1 : 0);
}

bool pFinder::headLess(size_t runA, size_t runB) const {
  const Hit& a = runs_[runA].head();
  const Hit& b = runs_[runB].head();
  if (kind_ == FindKind::Files && !(a.head == b.head)) return a.head < b.head;
  return compare(a.head, a.name, a.folder, a.id, b.head, b.name, b.folder, b.id) < 0;
}

bool pFinder::before(size_t runA, size_t runB) const {
  if (done_[runA]) return false;
  if (done_[runB]) return true;
  return headLess(runA, runB);
}

void pFinder::startMerge() {
  merging_ = true;
  if (sorter_) {
    sorter_->finish();
    sorter_.reset();
  }
  // The scan's buffers are not needed any more, and what the slices took on the heap goes
  // back to the system before the list grows.
  std::vector<Entry>().swap(slice_);
  std::string().swap(sliceNames_);
  read_ = SliceRows{};
  malloc_trim(0);
  // A tree of matches between the runs' heads: leaf k + r stands for run r, each inner node n
  // (children 2n and 2n + 1) keeps the loser of its match, and tree_[0] the overall winner.
  const size_t k = runs_.size();
  done_.assign(k, false);
  tree_.assign(std::max<size_t>(k, 1), 0);
  std::vector<size_t> winners(2 * k);
  for (size_t r = 0; r < k; ++r) winners[k + r] = r;
  for (size_t n = k - 1; n >= 1 && k > 1; --n) {
    const size_t a = winners[2 * n], b = winners[2 * n + 1];
    const bool bWins = before(b, a);
    winners[n] = bWins ? b : a;
    tree_[n] = bWins ? a : b;
  }
  tree_[0] = k > 1 ? winners[1] : 0;
  if (hitCount_ >= kThreadedMerge && !threadsRefused_) {
    merger_ = std::make_unique<Merger>(*this);
    // Without its thread, merged on this thread as the hits are taken, as a small search is.
    if (!merger_->running()) merger_.reset();
  }
}

bool pFinder::NextHit(FindHit& hit) {
  std::string_view name;
  if (!NextHit(hit, name)) return false;
  hit.Name = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  return true;
}

bool pFinder::NextHit(FindHit& hit, std::string_view& name) {
  if (!merging_) startMerge();
  if (merger_) {
    if (!batch_ || batchAt_ == batch_->hits.size()) {
      batch_ = merger_->take(std::move(batch_));
      batchAt_ = 0;
      if (!batch_) {
        letGo();
        return false;
      }
    }
    const Batch::Out& out = batch_->hits[batchAt_++];
    hit.ID = out.id;
    hit.VID = out.vid;
    hit.PID = out.pid;
    name = std::string_view(batch_->names).substr(out.nameAt, out.nameSize);
    return true;
  }
  // The run of the last hit gives back what it has handed out, that hit's name included.
  if (handedOut_) handedOut_->release();
  if (mergeNext(hit, name, handedOut_)) return true;
  letGo();
  return false;
}

void pFinder::letGo() {
  // The list holds the hits now, and grows to its largest just as the last comes: what the
  // search kept for them goes at once rather than when the search does.
  merger_.reset();
  batch_.reset();
  handedOut_ = nullptr;
  std::vector<Run>().swap(runs_);
  std::vector<size_t>().swap(tree_);
  std::vector<bool>().swap(done_);
  std::vector<Folder>().swap(folderList_);
  std::string().swap(folderNames_);
  std::vector<uint32_t>().swap(byId_);
  folderIndex_.clear();
  foreign_.clear();
  std::vector<uint8_t>().swap(chainUp_);
}

bool pFinder::mergeNext(FindHit& hit, std::string_view& name, Run*& from) {
  if (runs_.empty() || done_[tree_[0]]) return false;
  const size_t winner = tree_[0];
  Run& run = runs_[winner];
  const Hit& e = run.head();
  hit.ID = e.id;
  const Folder& folder = folderList_[e.folder];
  hit.VID = folder.vid;
  hit.PID = folder.pid;
  name = e.name;
  from = &run;
  if (!run.advance()) done_[winner] = true;
  // The winner's run has a new head (or none): it plays the losers on its way up again.
  const size_t k = runs_.size();
  size_t up = winner;
  for (size_t n = (winner + k) / 2; n >= 1; n /= 2)
    if (before(tree_[n], up)) std::swap(tree_[n], up);
  tree_[0] = up;
  return true;
}
