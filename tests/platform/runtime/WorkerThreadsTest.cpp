// Worker threads end one way: stopped under their lock, woken, joined; a start the system
// refuses part-way leaves the threads that did start running, and says how many.

#include "platform/runtime/WorkerThreads.h"
#include "tests/support/ThreadStartFailure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

namespace {

// Threads that wait for work or the stop, counting how many are waiting and how many ended.
struct Waiters {
  std::mutex mutex;
  std::condition_variable wake;
  int waiting = 0;
  std::atomic<int> ended = 0;
  std::optional<rt::WorkerThreads> threads;

  Waiters() { threads.emplace(mutex, wake); }
  size_t start(size_t n) {
    return threads->start(n, [this] {
      std::unique_lock<std::mutex> lock(mutex);
      ++waiting;
      wake.notify_all();
      wake.wait(lock, [this] { return threads->stopRequested(); });
      --waiting;
      ++ended;
    });
  }
  // Polled, with a generous limit: the threads get to their wait in their own time.
  bool allWaiting(int n) {
    std::unique_lock<std::mutex> lock(mutex);
    return wake.wait_for(lock, std::chrono::seconds(60), [&] { return waiting == n; });
  }
};

TEST(WorkerThreadsTest, RefusedStartLeavesThoseStartedRunningAndStopsThem) {
  constexpr size_t kAsked = 4;
  for (size_t refused = 0; refused <= kAsked; ++refused) {
    for (const bool andLater : {false, true}) {
      SCOPED_TRACE(std::to_string(refused) + (andLater ? " and later" : " alone"));
      Waiters w;
      {
        const testenv::ThreadStartFailure failure(static_cast<int>(refused), andLater);
        EXPECT_EQ(w.start(kAsked), refused);
        // No start is tried past the one refused.
        EXPECT_EQ(failure.asked(), static_cast<int>(std::min(refused + 1, kAsked)));
        EXPECT_EQ(failure.failed(), refused < kAsked ? 1 : 0);
      }
      EXPECT_EQ(w.threads->running(), refused);
      ASSERT_TRUE(w.allWaiting(static_cast<int>(refused)));
      w.threads->stop();
      EXPECT_EQ(w.ended, static_cast<int>(refused));
      // Stopped: no thread starts any more.
      EXPECT_EQ(w.start(1), refused);
    }
  }
}

TEST(WorkerThreadsTest, StopWakesWaitingThreadsAndDestructorJoins) {
  for (const bool byDestructor : {false, true}) {
    SCOPED_TRACE(byDestructor);
    Waiters w;
    ASSERT_EQ(w.start(3), 3u);
    ASSERT_TRUE(w.allWaiting(3));
    if (byDestructor)
      w.threads.reset();
    else
      w.threads->stop();
    // Each thread was woken from its wait and has ended: nothing runs on past the stop.
    EXPECT_EQ(w.ended, 3);
    EXPECT_EQ(w.waiting, 0);
  }
}

TEST(WorkerThreadsTest, StartsMoreLaterAndCountsAll) {
  Waiters w;
  EXPECT_EQ(w.start(1), 1u);
  EXPECT_EQ(w.start(2), 3u);
  ASSERT_TRUE(w.allWaiting(3));
}

}  // namespace
