#pragma once

// A few threads working for one object, and the one way they end: the stop flag is set under
// the lock they wait with, every waiting thread is woken, and all are joined, at the latest
// when the object goes. Starting is safe when it fails part-way: the threads that did start
// keep running and the caller learns how many, so that it can do the rest of the work itself.
//
//   std::mutex mutex_;
//   std::condition_variable wake_;
//   rt::WorkerThreads threads_{mutex_, wake_};  // after what the threads use: ends first
//   ...
//   const size_t running = threads_.start(4, [this] { work(); });
//   // in work(), under mutex_: wake_.wait(lock, [&] { return threads_.stopRequested() || ...; });

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace rt {

class WorkerThreads {
 public:
  // The threads wait on wake while they hold mutex; start and stop are called without it.
  WorkerThreads(std::mutex& mutex, std::condition_variable& wake) : mutex_(mutex), wake_(wake) {}
  ~WorkerThreads() { stop(); }
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;

  // Starts up to n more threads, each running body until it returns: how many run in all. A
  // thread the system refuses ends the starting; none is started once stopped.
  size_t start(size_t n, const std::function<void()>& body);
  // Read under the mutex (or as a hint without it): the threads are to end.
  bool stopRequested() const { return stop_; }
  size_t running() const { return threads_.size(); }
  // Sets the flag under the mutex, wakes every waiting thread and waits until all have ended.
  // The threads' body must see the flag where it waits; anything else it waits for (a cancel
  // flag of its own) is set by the caller before.
  void stop();

 private:
  std::mutex& mutex_;
  std::condition_variable& wake_;
  std::atomic<bool> stop_ = false;  // set under mutex_
  std::vector<std::thread> threads_;
};

}  // namespace rt
