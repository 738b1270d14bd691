#include "catalogue/walker/cuDirParserAhead.h"

#include <chrono>
#include <system_error>
#include <utility>

namespace {

// Enough to keep the threads busy past small folders, little beside the catalogue's own memory.
constexpr size_t kMaxFoldersAhead = 512;
constexpr size_t kFoldersPerTurn = 16;
constexpr size_t kMaxBytesAhead = size_t(4) << 20;
constexpr size_t kMaxSpare = 16;
constexpr size_t kMaxSpareBytes = size_t(256) << 10;
constexpr auto kWaitStep = std::chrono::milliseconds(20);

}  // namespace

// A listing already made, replayed; a failure after the entries comes where it came. Its
// buffer goes back to the threads.
class cuDirParserAhead::Replay final : public dirsrc::DirListing {
 public:
  Replay(cuDirParserAhead& owner, Result r) : owner_(owner), r_(std::move(r)) {}
  ~Replay() override { owner_.recycle(std::move(r_.packed), std::move(r_.folder)); }
  Replay(const Replay&) = delete;
  Replay& operator=(const Replay&) = delete;

  dirsrc::DirRef folder() const override { return r_.folder; }

  bool next(dirsrc::DirEntry& e) override {
    if (done_ < r_.count) {
      at_ += dirsrc::unpackEntry(r_.packed.data() + at_, e);
      ++done_;
      return true;
    }
    if (r_.error) std::rethrow_exception(std::exchange(r_.error, nullptr));
    return false;
  }

 private:
  cuDirParserAhead& owner_;
  Result r_;
  size_t at_ = 0;
  size_t done_ = 0;
};

cuDirParserAhead::cuDirParserAhead(dirsrc::DirSource& source, bool fileFacts, int threads,
                                   std::function<bool(const dirsrc::DirEntry&)> enters, bool collectionOrder)
    : source_(source),
      fileFacts_(fileFacts),
      enters_(std::move(enters)),
      pending_(WalkOrder{collectionOrder}),
      threadCount_(static_cast<size_t>(std::max(threads, 0))) {
  try {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
  } catch (const std::system_error&) {
    // Fewer threads, or none: the walker lists what no thread does.
  }
}

cuDirParserAhead::~cuDirParserAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    work_.notify_all();
  }
  for (std::thread& t : threads_) t.join();
}

cuDirParserAhead::Result cuDirParserAhead::list(const QByteArray& path, const dirsrc::DirRef& parent,
                                                const QByteArray& name, std::string buffer) {
  Result r;
  r.packed = std::move(buffer);
  r.packed.clear();
  std::unique_ptr<dirsrc::DirListing> listing;
  try {
    listing = source_.openIn(parent, name, path, fileFacts_);
  } catch (...) {
    r.openError = std::current_exception();
    return r;
  }
  r.folder = listing->folder();
  try {
    dirsrc::DirEntry e;
    while (listing->next(e)) {
      dirsrc::packEntry(r.packed, e);
      ++r.count;
      if (e.kind == dirsrc::EntryKind::Folder && enters_(e)) r.entered.push_back(e.name);
    }
  } catch (...) {
    r.error = std::current_exception();
  }
  return r;
}

std::string cuDirParserAhead::spareBuffer() {
  if (spare_.empty()) return std::string();
  std::string b = std::move(spare_.back());
  spare_.pop_back();
  return b;
}

void cuDirParserAhead::recycle(std::string buffer, dirsrc::DirRef folder) {
  retire(std::move(folder));
  if (buffer.capacity() <= kMaxSpareBytes && returnedBuffers_.size() < kMaxSpare)
    returnedBuffers_.push_back(std::move(buffer));
}

void cuDirParserAhead::retire(dirsrc::DirRef folder) {
  if (folder) returnedFolders_.push_back(std::move(folder));
}

void cuDirParserAhead::handBack() {
  for (std::string& b : returnedBuffers_)
    if (spare_.size() < kMaxSpare) spare_.push_back(std::move(b));
  returnedBuffers_.clear();
  for (dirsrc::DirRef& f : returnedFolders_) retired_.push_back(std::move(f));
  returnedFolders_.clear();
}

std::vector<cuDirParserAhead::Child> cuDirParserAhead::childJobs(const QByteArray& path, const Place& place,
                                                                 const Result& r) {
  std::vector<Child> children;
  // The walk enters no sub-folder of a listing that failed.
  if (r.openError || r.error || r.entered.empty()) return children;
  children.reserve(r.entered.size());
  Place childPlace = place;
  childPlace.push_back(0);
  for (const QByteArray& name : r.entered) {
    children.push_back(Child{path + name + '/', Job{State::Queued, childPlace, r.folder, name, Result{}}});
    ++childPlace.back();
  }
  return children;
}

void cuDirParserAhead::queueChildren(std::vector<Child> children) {
  for (Child& c : children) {
    if (jobs_.contains(c.path)) continue;
    Place place = c.job.place;
    const auto job = jobs_.insert(c.path, std::move(c.job));
    pending_.emplace(std::move(place), job.key());
  }
  // As many threads as there is new work for.
  if (children.size() >= threadCount_)
    work_.notify_all();
  else
    for (size_t i = 0; i < children.size(); ++i) work_.notify_one();
}

bool cuDirParserAhead::roomAhead() const { return doneFolders_ < kMaxFoldersAhead && doneBytes_ < kMaxBytesAhead; }

void cuDirParserAhead::work() {
  struct Taken {
    QByteArray path;
    Place place;
    dirsrc::DirRef parent;
    QByteArray name;
    std::string buffer;
    Result result;
    std::vector<Child> children;
  };
  std::vector<Taken> batch;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    while (!stop_ && (pending_.empty() || !roomAhead())) {
      if (!roomAhead()) starved_ = true;
      work_.wait(lock);
    }
    if (stop_) return;
    // Several folders a turn, each thread its share of what is queued: a lock per small
    // folder kept the walker waiting for the threads' bookkeeping.
    const size_t share = std::max<size_t>(1, pending_.size() / std::max<size_t>(threadCount_, 1));
    const size_t n = std::min({kFoldersPerTurn, share, kMaxFoldersAhead - std::min(kMaxFoldersAhead, doneFolders_)});
    batch.clear();
    for (size_t i = 0; i < std::max<size_t>(n, 1) && !pending_.empty(); ++i) {
      const auto first = pending_.begin();
      Taken t;
      t.path = std::move(first->second);
      pending_.erase(first);
      Job& job = jobs_[t.path];
      job.state = State::Listing;
      t.place = job.place;
      t.parent = std::move(job.parent);
      t.name = std::move(job.name);
      t.buffer = spareBuffer();
      batch.push_back(std::move(t));
    }
    std::vector<dirsrc::DirRef> retired = std::move(retired_);
    retired_.clear();
    lock.unlock();
    retired.clear();
    size_t published = 0;
    const auto publish = [&](size_t upTo) {
      // Only this thread changes a job while it lists; the walker waits for it.
      for (; published < upTo; ++published) {
        Taken& t = batch[published];
        queueChildren(std::move(t.children));
        Job& done = jobs_[t.path];
        donePaths_.push_back(t.path);
        ++doneFolders_;
        doneBytes_ += t.result.packed.size();
        done.result = std::move(t.result);
        done.state = State::Done;
      }
      if (walkerWaits_) taken_.notify_one();
    };
    for (size_t i = 0; i < batch.size(); ++i) {
      Taken& t = batch[i];
      t.result = list(t.path, t.parent, t.name, std::move(t.buffer));
      t.parent.reset();
      t.children = childJobs(t.path, t.place, t.result);
      // A walker waiting meanwhile gets what is listed so far.
      if (walkerWaits_.load(std::memory_order_relaxed) && i + 1 < batch.size()) {
        lock.lock();
        publish(i + 1);
        lock.unlock();
      }
    }
    lock.lock();
    publish(batch.size());
  }
}

std::unique_ptr<dirsrc::DirListing> cuDirParserAhead::take(const QByteArray& path, const dirsrc::DirRef& parent,
                                                           const QByteArray& name,
                                                           const std::function<void()>& whileWaiting) {
  Result r;
  if (const auto early = takenEarly_.find(path); early != takenEarly_.end()) {
    r = std::move(early->second);
    takenEarly_.erase(early);
  } else {
    r = fromThreads(path, parent, name, whileWaiting);
  }
  if (r.openError) std::rethrow_exception(r.openError);
  r.entered.clear();
  return std::make_unique<Replay>(*this, std::move(r));
}

cuDirParserAhead::Result cuDirParserAhead::fromThreads(const QByteArray& path, const dirsrc::DirRef& parent,
                                                       const QByteArray& name,
                                                       const std::function<void()>& whileWaiting) {
  Result r;
  std::unique_lock<std::mutex> lock(mutex_);
  handBack();
  auto job = jobs_.find(path);
  if (job == jobs_.end() || job->state == State::Queued) {
    // Nobody lists it yet: here, at once. The root has no job; it is the first place.
    Place place;
    dirsrc::DirRef in = parent;
    if (job != jobs_.end()) {
      // Opened in the folder its job was queued with: the walker keeps no folders of its own.
      if (job->parent) in = std::move(job->parent);
      place = std::move(job->place);
      pending_.erase(place);
      jobs_.erase(job);
    }
    std::string buffer = spareBuffer();
    lock.unlock();
    r = list(path, in, name, std::move(buffer));
    in.reset();
    std::vector<Child> children = childJobs(path, place, r);
    lock.lock();
    queueChildren(std::move(children));
    lock.unlock();
  } else {
    // Looked up anew after each wait: the table may have grown meanwhile.
    while (jobs_.find(path)->state != State::Done) {
      walkerWaits_ = true;
      const std::cv_status waited = taken_.wait_for(lock, kWaitStep);
      walkerWaits_ = false;
      if (waited == std::cv_status::timeout && whileWaiting) {
        lock.unlock();
        whileWaiting();
        lock.lock();
      }
    }
    job = jobs_.find(path);
    r = std::move(job->result);
    jobs_.erase(job);
    --doneFolders_;
    doneBytes_ -= r.packed.size();
    // The others listed by now go along: the walker takes them without the lock, which it
    // met held by a listing thread at nearly every folder.
    for (const QByteArray& p : std::exchange(donePaths_, {})) {
      const auto other = jobs_.find(p);
      if (other == jobs_.end() || other->state != State::Done) continue;
      --doneFolders_;
      doneBytes_ -= other->result.packed.size();
      takenEarly_.emplace(p, std::move(other->result));
      jobs_.erase(other);
    }
    // Threads that found the store full are woken once it has room for many listings, not for
    // each one taken.
    if (starved_ && doneFolders_ <= kMaxFoldersAhead / 2 && doneBytes_ <= kMaxBytesAhead / 2) {
      starved_ = false;
      work_.notify_all();
    }
    lock.unlock();
  }
  return r;
}
