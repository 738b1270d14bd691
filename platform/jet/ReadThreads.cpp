#include "platform/jet/ReadThreads.h"

#include "platform/jet/Database.h"

#include <system_error>
#include <thread>
#include <utility>

namespace jet {

class ReadThreads::Worker {
 public:
  // Raises std::system_error where the thread cannot be started.
  Worker(size_t k, std::shared_ptr<Database> db) : k_(k), db_(std::move(db)), thread_([this] { work(); }) {}
  ~Worker() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  void give(const Job& job) {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = job;
    busy_ = true;
    changed_.notify_all();
  }
  // Waits for the job given to return; what it raised, if anything.
  std::exception_ptr wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    return std::exchange(error_, nullptr);
  }

 private:
  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stop_ || busy_; });
      if (stop_) break;
      Job job = std::move(job_);
      lock.unlock();
      std::exception_ptr error;
      try {
        job(k_, *db_);
      } catch (...) {
        error = std::current_exception();
      }
      job = nullptr;
      lock.lock();
      error_ = error;
      busy_ = false;
      changed_.notify_all();
    }
    lock.unlock();
    // The connection goes with the thread that used it.
    db_.reset();
  }

  const size_t k_;
  std::shared_ptr<Database> db_;  // the thread's alone once it runs
  std::mutex mutex_;
  std::condition_variable changed_;  // a job given or done, the stop
  Job job_;
  bool busy_ = false;
  bool stop_ = false;
  std::exception_ptr error_;
  std::thread thread_;  // last: it starts once the rest is made
};

ReadThreads::ReadThreads() = default;

ReadThreads::~ReadThreads() { workers_.clear(); }

void ReadThreads::grow(size_t n, const std::function<std::shared_ptr<Database>()>& open) {
  while (workers_.size() < n) {
    std::shared_ptr<Database> db = open();
    if (!db) return;
    try {
      workers_.push_back(std::make_unique<Worker>(workers_.size(), std::move(db)));
    } catch (const std::system_error&) {
      // A limit of threads or processes: the threads there are read, or none.
      return;
    }
  }
}

void ReadThreads::run(size_t n, const Job& job) {
  for (size_t k = 0; k < n && k < workers_.size(); ++k) workers_[k]->give(job);
}

void ReadThreads::wait() {
  std::exception_ptr first;
  for (auto& w : workers_)
    if (std::exception_ptr e = w->wait(); e && !first) first = e;
  if (first) std::rethrow_exception(first);
}

}  // namespace jet
