#pragma once

// The threads of the search (pFinder): those that read its slices through the catalogue's read
// connections, sort the slices into runs and merge the runs. Each starts and ends through
// rt::WorkerThreads and is given plain data; none may start, and the search's own thread does
// the work then. Seen by the search's own sources only.

#include "catalogue/search/pFinder.h"
#include "platform/runtime/WorkerThreads.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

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

  void work();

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

  void work();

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
  // Chunks of folders that each thread reads once its slices are all read.
  void shareFolders(std::shared_ptr<FolderChunks> chunks);

 private:
  static constexpr size_t kAhead = 0;  // slices read beyond those being read

  void work();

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
  std::shared_ptr<FolderChunks> folders_;
  rt::WorkerThreads threads_{mutex_, changed_};  // last: they end before the rest goes
};

// Every folder of the catalogue read in chunks of ids: by the folders' thread and by each reading
// thread whose slices are all read, every chunk through the connection of the thread that takes
// it. Each of those connections began its read while the search's own held one: all read the
// same rows. A chunk taken is always read to its end, so that waiting for it ends.
class pFinder::FolderChunks {
 public:
  struct Row {
    int64_t pid, vid;
    std::optional<int64_t> parent;
    uint32_t nameAt, nameSize;  // in the chunk's names
  };
  struct Chunk {
    std::vector<Row> rows;
    std::string names;
    std::exception_ptr error;  // what reading it raised
  };
  // The ids first..last (the catalogue's smallest and largest folder ids).
  FolderChunks(int64_t first, int64_t last);
  FolderChunks(const FolderChunks&) = delete;
  FolderChunks& operator=(const FolderChunks&) = delete;
  // Whether a chunk is left to take.
  bool left() const;
  // Takes the next chunk and reads it through db; false where none was left.
  bool readOne(jet::Database& db);
  // The chunk at that place in the order of their ids once it is read (waiting for it, where
  // asked to); nothing where it is not read yet, or there is no such chunk.
  Chunk* readChunk(size_t at, bool wait);
  // The threads that took a chunk.
  size_t readers() const;

 private:
  static constexpr uint64_t kChunks = 64;
  static constexpr uint64_t kLeastIds = 256;
  const int64_t first_, last_;
  const uint64_t span_;  // ids per chunk
  mutable std::mutex mutex_;
  std::condition_variable done_;
  std::vector<Chunk> chunks_;
  std::vector<uint8_t> read_;  // of each chunk
  size_t next_ = 0;            // the next chunk to take
  std::set<std::thread::id> threads_;
};
