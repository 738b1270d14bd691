#pragma once

// The walk of a read on a thread of its own, and the folders it hands to the reader's thread,
// in batches of many: a lock per small folder would cost more than its rows. Few batches wait
// at a time, so the walk runs only a little ahead of the writing and memory stays flat. The
// walk's thread ends with this object at the latest.

#include "catalogue/reader/pReaderFolder.h"
#include "catalogue/tables/VolumeRowWriter.h"
#include "platform/runtime/WorkerThreads.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

class pReaderHandOver {
 public:
  struct Batch {
    std::vector<pReaderFolder> folders;
    std::vector<VolumeFileRow> rows;  // the folders' file rows one after the other; names in names
    std::string names;
  };

  pReaderHandOver() = default;
  pReaderHandOver(const pReaderHandOver&) = delete;
  pReaderHandOver& operator=(const pReaderHandOver&) = delete;

  // Runs walk on a thread of its own, which hands over through add. False when the system
  // refuses the thread: then nothing runs and the caller walks itself.
  bool start(std::function<void()> walk);
  // Stops the walk's thread and waits until it has ended: what it waits for here it stops
  // waiting for; anything else it waits for (its walk) the caller has cancelled before.
  void stop() { walk_.stop(); }

  // On the walk's thread. A row's name is stored where its view points to, once the batch is
  // taken.
  void add(pReaderFolder folder, std::span<const VolumeFileRow> rows);

  // On the reader's thread. Nothing once the walk has ended and every batch was taken;
  // whileWaiting is called now and then while the walk is behind.
  std::unique_ptr<Batch> take(const std::function<void()>& whileWaiting);
  // Emptied by the walk's thread when it takes the batch again: what that thread allocated,
  // it frees, and the reader's thread never waits for the lock of the other's heap.
  void giveBack(std::unique_ptr<Batch> b);
  // What ended the walk, once it has ended.
  std::exception_ptr error();

 private:
  // The reader stopped taking: the walk ends with this.
  struct Stopped {};
  static constexpr size_t kFolders = 64;
  static constexpr size_t kBytes = size_t(256) << 10;
  static constexpr size_t kBatches = 4;
  static constexpr auto kWaitStep = std::chrono::milliseconds(20);

  void finish(std::exception_ptr error);
  std::unique_ptr<Batch> spareBatch();
  void flush();

  std::unique_ptr<Batch> filling_;  // the walk's
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<Batch>> full_;
  std::vector<std::unique_ptr<Batch>> spare_;
  bool done_ = false;
  std::exception_ptr error_;
  rt::WorkerThreads walk_{mutex_, changed_};  // last: it ends before the rest goes
};
