#pragma once

// Threads that read a database beside its own connection, each through a read-only connection
// of its own (Database::OpenReadConnection), handed to it as it starts and used on it alone.
// The database keeps them while it is open: their file handles and the caches behind them
// stay from one use to the next, and nothing opens the file again (a network share may drop
// what it cached of a file each time the file is opened).

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace jet {

class Database;

class ReadThreads {
 public:
  // Job of the thread numbered k with its connection. A job that raises ends only itself: what
  // it raised comes back from wait.
  using Job = std::function<void(size_t k, Database& db)>;

  ReadThreads();
  // Ends the threads once their jobs have returned; each closes its connection.
  ~ReadThreads();
  ReadThreads(const ReadThreads&) = delete;
  ReadThreads& operator=(const ReadThreads&) = delete;

  size_t size() const { return workers_.size(); }
  // Adds threads up to n, each with the connection open() gives; stops at the first that
  // cannot be had (no connection, or the system starts no thread now).
  void grow(size_t n, const std::function<std::shared_ptr<Database>()>& open);
  // Gives job to the first n threads (at most size()); they must have no job now.
  void run(size_t n, const Job& job);
  // Waits until every job given has returned; raises what the first that raised raised.
  void wait();

 private:
  class Worker;
  std::vector<std::unique_ptr<Worker>> workers_;
};

}  // namespace jet
