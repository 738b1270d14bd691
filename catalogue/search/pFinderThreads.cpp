#include "catalogue/search/pFinderThreads.h"

#include <algorithm>
#include <optional>
#include <thread>
#include <utility>

namespace {
// The ids from first to last, first <= last, without overflow at the edges of their width.
uint64_t idSpan(int64_t first, int64_t last) { return static_cast<uint64_t>(last) - static_cast<uint64_t>(first); }
}  // namespace

void pFinder::Sorter::work() {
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

void pFinder::Merger::work() {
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

void pFinder::Readers::work() {
  jet::Database* db = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    db = connections_[nextConnection_++].get();
  }
  // The read this thread keeps open over the search; it ends as the thread does.
  std::unique_ptr<SearchReadScope> scope;
  try {
    scope = std::make_unique<SearchReadScope>(*db);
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
    changed_.wait(lock, [this] {
      return threads_.stopRequested() || ended_ || nextRead_ < nextTake_ + begun_ + kAhead ||
             (folders_ && folders_->left());
    });
    if (threads_.stopRequested()) return;
    // The folders' chunks first: the search waits for every folder before it sorts a slice.
    if (folders_ && folders_->left()) {
      const std::shared_ptr<FolderChunks> chunks = folders_;
      lock.unlock();
      chunks->readOne(*db);
      lock.lock();
      continue;
    }
    if (ended_) return;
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
      if (last < last_) after = SearchIdAfter(*db, FindKind::Files, last);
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

pFinder::FolderChunks::FolderChunks(int64_t first, int64_t last)
    // Chunks enough for every thread to take a few, none too small to be worth a statement.
    : first_(first), last_(last), span_(std::max<uint64_t>(kLeastIds, idSpan(first, last) / kChunks + 1)) {
  chunks_.resize(static_cast<size_t>(idSpan(first, last) / span_ + 1));
  read_.assign(chunks_.size(), 0);
}

bool pFinder::FolderChunks::left() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return next_ < chunks_.size();
}

bool pFinder::FolderChunks::readOne(jet::Database& db) {
  size_t at = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (next_ == chunks_.size()) return false;
    at = next_++;
    threads_.insert(std::this_thread::get_id());
  }
  {
    Chunk& chunk = chunks_[at];
    const uint64_t from = static_cast<uint64_t>(at) * span_;
    const int64_t lo = static_cast<int64_t>(static_cast<uint64_t>(first_) + from);
    const int64_t hi = at + 1 == chunks_.size() ? last_ : static_cast<int64_t>(static_cast<uint64_t>(lo) + span_ - 1);
    try {
      ForEachSearchFolderIn(
          db, lo, hi, [&chunk](int64_t PID, int64_t VID, std::string_view name, std::optional<int64_t> parent) {
            chunk.rows.push_back(
                Row{PID, VID, parent, static_cast<uint32_t>(chunk.names.size()), static_cast<uint32_t>(name.size())});
            chunk.names.append(name);
          });
    } catch (...) {
      chunk.error = std::current_exception();
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  read_[at] = 1;
  done_.notify_all();
  return true;
}

pFinder::FolderChunks::Chunk* pFinder::FolderChunks::readChunk(size_t at, bool wait) {
  if (at >= chunks_.size()) return nullptr;
  std::unique_lock<std::mutex> lock(mutex_);
  if (wait) done_.wait(lock, [this, at] { return read_[at] != 0; });
  return read_[at] ? &chunks_[at] : nullptr;
}

size_t pFinder::FolderChunks::readers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return threads_.size();
}

void pFinder::Readers::shareFolders(std::shared_ptr<FolderChunks> chunks) {
  std::lock_guard<std::mutex> lock(mutex_);
  folders_ = std::move(chunks);
  changed_.notify_all();
}

void pFinder::startReaders(int64_t first) {
  const unsigned cores = std::thread::hardware_concurrency();
  // "*" lists every row: its time goes to the list more than to reading, and two threads keep
  // fewer slices in memory beside it.
  const size_t most = everything_ ? 2 : kReaders;
  const size_t wanted =
      readersWanted_ >= 0 ? static_cast<size_t>(readersWanted_) : std::min<size_t>(most, cores > 1 ? cores - 1 : 0);
  if (wanted < 2) return;
  const int64_t rows = timedSlices_ ? kReaderRows : sliceRows_;
  lastId_ = SearchLastId(db_, FindKind::Files);
  if (!lastId_) return;
  const int64_t last = *lastId_;
  // Threads pay where each has slices to read; unasked, only on a large catalogue.
  if (idSpan(first, last) < static_cast<uint64_t>(4 * (readersWanted_ >= 0 ? rows : std::max(rows, kReaderRows))))
    return;
  // Another process's write waits for the reads to end where the journal is a rollback
  // journal; with a log, a connection that starts reading later could read a later state.
  if (SearchWritesAheadLog(db_)) return;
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
