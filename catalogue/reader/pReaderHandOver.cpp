/*
 * Carries folders from the walk's thread to the reader's in batches. The walk's thread fills one
 * batch through add, and flush queues it in full_ once it holds 64 folders or 256 KiB of names,
 * blocking while 4 batches already wait. The reader's thread takes queued batches and returns them
 * through giveBack to spare_, where the walk's thread clears and reuses them. finish queues the
 * last partial batch, sets done_ and keeps the walk's exception for error().
 */
#include "catalogue/reader/pReaderHandOver.h"

bool pReaderHandOver::start(std::function<void()> walk) {
  // True only when exactly one thread was started.
  return walk_.start(1, [this, walk = std::move(walk)] {
    std::exception_ptr error;
    try {
      walk();
    } catch (...) {
      error = std::current_exception();
    }
    // Runs on success and on failure alike, so done_ is always set and take cannot wait forever.
    finish(error);
  }) == 1;
}

void pReaderHandOver::add(pReaderFolder folder, std::span<const VolumeFileRow> rows) {
  if (!filling_) filling_ = spareBatch();
  for (const VolumeFileRow& r : rows) {
    const size_t at = filling_->names.size();
    filling_->names.append(r.name);
    filling_->names.push_back('\0');
    VolumeFileRow& kept = filling_->rows.emplace_back(r);
    // Placed again by flush: the names may move while the batch fills.
    kept.name = std::string_view(filling_->names.data() + at, r.name.size());
    kept.terminated = true;
  }
  folder.rows = rows.size();
  filling_->folders.push_back(std::move(folder));
  if (filling_->folders.size() >= kFolders || filling_->names.size() >= kBytes) flush();
}

void pReaderHandOver::finish(std::exception_ptr error) {
  try {
    // A Stopped raised by flush is swallowed here; done_ is still set.
    if (!error) flush();
  } catch (const Stopped&) {
  }
  std::lock_guard<std::mutex> lock(mutex_);
  done_ = true;
  error_ = error;
  changed_.notify_all();
}

std::unique_ptr<pReaderHandOver::Batch> pReaderHandOver::take(const std::function<void()>& whileWaiting) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (full_.empty() && !done_) {
    // Every 20 ms without news, whileWaiting runs with the lock released.
    if (changed_.wait_for(lock, kWaitStep) == std::cv_status::timeout && whileWaiting) {
      lock.unlock();
      whileWaiting();
      lock.lock();
    }
  }
  if (full_.empty()) return nullptr;
  std::unique_ptr<Batch> b = std::move(full_.front());
  full_.pop_front();
  // Frees room for a flush waiting on kBatches.
  changed_.notify_all();
  return b;
}

void pReaderHandOver::giveBack(std::unique_ptr<Batch> b) {
  std::lock_guard<std::mutex> lock(mutex_);
  spare_.push_back(std::move(b));
}

std::exception_ptr pReaderHandOver::error() {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

std::unique_ptr<pReaderHandOver::Batch> pReaderHandOver::spareBatch() {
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

void pReaderHandOver::flush() {
  if (!filling_ || filling_->folders.empty()) return;
  // The names stay where they are from here on: the rows point to them.
  const char* at = filling_->names.data();
  for (VolumeFileRow& r : filling_->rows) {
    r.name = std::string_view(at, r.name.size());
    // The +1 skips the '\0' that add puts after each name.
    at += r.name.size() + 1;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return walk_.stopRequested() || full_.size() < kBatches; });
  if (walk_.stopRequested()) throw Stopped();
  full_.push_back(std::move(filling_));
  changed_.notify_all();
}
