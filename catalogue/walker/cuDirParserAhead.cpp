#include "catalogue/walker/cuDirParserAhead.h"

#include "catalogue/walker/PathLimits.h"

#include <chrono>
#include <utility>

namespace {

// Enough to keep the threads busy past small folders, little beside the catalogue's own memory.
constexpr size_t kMaxFoldersAhead = 512;
constexpr size_t kFoldersPerTurn = 16;
constexpr size_t kMaxBytesAhead = size_t(4) << 20;
constexpr size_t kMaxSpare = 16;
constexpr size_t kMaxSpareBytes = size_t(256) << 10;
constexpr auto kWaitStep = std::chrono::milliseconds(20);
constexpr size_t kMaxLeftovers = 4 * kMaxFoldersAhead;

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
  // Fewer threads, or none: the walker lists what no thread does.
  const size_t running = threads_.start(threadCount_, [this] { work(); });
  std::lock_guard<std::mutex> lock(mutex_);
  threadCount_ = running;
}

cuDirParserAhead::~cuDirParserAhead() = default;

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
  returned_.buffers.push_back(std::move(buffer));
}

void cuDirParserAhead::retire(dirsrc::DirRef folder) {
  if (folder) returned_.folders.push_back(std::move(folder));
}

void cuDirParserAhead::handBack() {
  for (std::string& b : returned_.buffers)
    (spare_.size() < kMaxSpare && b.capacity() <= kMaxSpareBytes ? spare_ : retired_.buffers).push_back(std::move(b));
  returned_.buffers.clear();
  returned_.moveInto(retired_);
  // Threads with nothing to list wait: past a bound, one is woken to free it.
  if (retired_.size() > kMaxLeftovers) {
    if (threads_.running() == 0)
      retired_.clear();
    else
      work_.notify_one();
  }
}

namespace {

template <typename T>
void moveAll(std::vector<T>& from, std::vector<T>& to) {
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
  from.clear();
}

}  // namespace

void cuDirParserAhead::Leftovers::moveInto(Leftovers& to) {
  moveAll(folders, to.folders);
  moveAll(buffers, to.buffers);
  moveAll(bytes, to.bytes);
  moveAll(places, to.places);
  moveAll(jobs, to.jobs);
}

void cuDirParserAhead::Leftovers::clear() {
  folders.clear();
  buffers.clear();
  bytes.clear();
  places.clear();
  jobs.clear();
}

void cuDirParserAhead::childJobs(const QByteArray& path, const Place& place, const Result& r,
                                 Children& children) const {
  children.jobs.clear();
  children.order.clear();
  children.count = 0;
  // The walk enters no sub-folder of a listing that failed, nor one beyond a catalogue's
  // bounds: the root's place is empty, each level adds a position.
  if (r.openError || r.error || r.entered.empty()) return;
  const int64_t childLevel = static_cast<int64_t>(place.size()) + 2;
  Place childPlace = place;
  childPlace.push_back(0);
  for (const QByteArray& name : r.entered) {
    if (!pathlimits::readsFolder(childLevel, path.size() + name.size() + 1)) continue;
    QByteArray childPath = path + name + '/';
    children.order.emplace_hint(children.order.end(), childPlace, childPath);
    children.jobs.emplace(std::move(childPath), Job{State::Queued, childPlace, r.folder, name, Result{}});
    ++childPlace.back();
  }
  children.count = children.jobs.size();
}

void cuDirParserAhead::queueChildren(Children& children) {
  jobs_.merge(children.jobs);
  // What is left was queued already.
  for (const auto& [path, job] : children.jobs) children.order.erase(job.place);
  pending_.merge(children.order);
  // As many threads as there is new work for.
  if (children.count >= threadCount_)
    work_.notify_all();
  else
    for (size_t i = 0; i < children.count; ++i) work_.notify_one();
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
    Children children;
    Job* job = nullptr;  // in jobs_, where it stays while listed
  };
  std::vector<Taken> batch, spent;
  std::vector<Pending::node_type> taken;  // freed after the lock, as all else this thread lets go of
  Leftovers leftovers;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    while (!threads_.stopRequested() && (pending_.empty() || !roomAhead())) {
      if (retired_.size() > 0) {
        retired_.moveInto(leftovers);
        lock.unlock();
        leftovers.clear();
        lock.lock();
        continue;
      }
      if (!roomAhead()) starved_ = true;
      work_.wait(lock);
    }
    if (threads_.stopRequested()) return;
    // Several folders a turn, each thread its share of what is queued: a lock per small
    // folder kept the walker waiting for the threads' bookkeeping.
    const size_t share = std::max<size_t>(1, pending_.size() / std::max<size_t>(threadCount_, 1));
    const size_t n = std::min({kFoldersPerTurn, share, kMaxFoldersAhead - std::min(kMaxFoldersAhead, doneFolders_)});
    for (size_t i = 0; i < std::max<size_t>(n, 1) && !pending_.empty(); ++i) {
      Taken& t = batch.emplace_back();
      Pending::node_type& node = taken.emplace_back(pending_.extract(pending_.begin()));
      t.path = std::move(node.mapped());
      t.place = std::move(node.key());
      Job& job = jobs_.find(t.path)->second;
      t.job = &job;
      job.state = State::Listing;
      t.parent = std::move(job.parent);
      t.name = std::move(job.name);
      t.buffer = spareBuffer();
    }
    retired_.moveInto(leftovers);
    lock.unlock();
    leftovers.clear();
    taken.clear();
    spent.clear();
    size_t published = 0;
    const auto publish = [&](size_t upTo) {
      // Only this thread changes a job while it lists; the walker waits for it.
      for (; published < upTo; ++published) {
        Taken& t = batch[published];
        queueChildren(t.children);
        Job& done = *t.job;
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
      childJobs(t.path, t.place, t.result, t.children);
      std::vector<QByteArray>().swap(t.result.entered);  // freed here (see Leftovers)
      // A walker waiting meanwhile gets what is listed so far.
      if (walkerWaits_.load(std::memory_order_relaxed) && i + 1 < batch.size()) {
        lock.lock();
        publish(i + 1);
        lock.unlock();
      }
    }
    lock.lock();
    publish(batch.size());
    spent.swap(batch);
  }
}

std::unique_ptr<dirsrc::DirListing> cuDirParserAhead::take(const QByteArray& path, const dirsrc::DirRef& parent,
                                                           const QByteArray& name,
                                                           const std::function<void()>& whileWaiting) {
  Result r;
  if (const auto early = takenEarly_.find(path); early != takenEarly_.end()) {
    auto node = takenEarly_.extract(early);
    r = std::move(node.mapped());
    returned_.bytes.push_back(std::move(node.key()));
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
  if (job == jobs_.end() || job->second.state == State::Queued) {
    // Nobody lists it yet: here, at once. The root has no job; it is the first place.
    Place place;
    dirsrc::DirRef in = parent;
    if (job != jobs_.end()) {
      // Opened in the folder its job was queued with: the walker keeps no folders of its own.
      if (job->second.parent) in = std::move(job->second.parent);
      place = std::move(job->second.place);
      pending_.erase(place);
      jobs_.erase(job);
    }
    std::string buffer = spareBuffer();
    lock.unlock();
    r = list(path, in, name, std::move(buffer));
    in.reset();
    Children children;
    childJobs(path, place, r, children);
    lock.lock();
    queueChildren(children);
    lock.unlock();
  } else {
    // Looked up anew after each wait: the table may have grown meanwhile.
    while (jobs_.find(path)->second.state != State::Done) {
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
    r = std::move(job->second.result);
    retired_.jobs.push_back(jobs_.extract(job));
    --doneFolders_;
    doneBytes_ -= r.packed.size();
    // The others listed by now go along: the walker takes them without the lock, which it
    // met held by a listing thread at nearly every folder.
    for (QByteArray& p : donePaths_) {
      const auto other = jobs_.find(p);
      if (other != jobs_.end() && other->second.state == State::Done) {
        --doneFolders_;
        doneBytes_ -= other->second.result.packed.size();
        early_.emplace_back(p, std::move(other->second.result));
        retired_.jobs.push_back(jobs_.extract(other));
      }
      retired_.bytes.push_back(std::move(p));
    }
    donePaths_.clear();
    // Threads that found the store full are woken once it has room for many listings, not for
    // each one taken.
    if (starved_ && doneFolders_ <= kMaxFoldersAhead / 2 && doneBytes_ <= kMaxBytesAhead / 2) {
      starved_ = false;
      work_.notify_all();
    }
    lock.unlock();
    for (auto& [p, listed] : early_) takenEarly_.emplace(std::move(p), std::move(listed));
    early_.clear();
  }
  return r;
}
