/*
 * Runs threads on one body and ends them by setting the flag under the caller's mutex, notifying
 * the caller's condition variable and joining each thread.
 */
#include "platform/runtime/WorkerThreads.h"

#include <system_error>

namespace rt {

size_t WorkerThreads::start(size_t n, const std::function<void()>& body) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stop_) return threads_.size();
  }
  threads_.reserve(threads_.size() + n);
  for (size_t i = 0; i < n; ++i) {
    try {
      // std::thread throws system_error when the system refuses a thread.
      threads_.emplace_back(body);
    } catch (const std::system_error&) {
      break;  // those started run on; the caller does their share
    }
  }
  return threads_.size();
}

void WorkerThreads::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
}

}  // namespace rt
