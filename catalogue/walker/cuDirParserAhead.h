#pragma once

// Lists folders of a walk on a few threads ahead of it, in the order of a depth-first walk, or
// in the order in which that walk collects them: the next folder listed is always the pending
// one that the walk reaches first. The walker
// takes the listings in its own order on its own thread. Listed folders not yet taken are
// bounded in number and bytes; a folder nobody has started is listed by the walker itself
// instead of waited for. The threads end with the object.

#include "catalogue/walker/DirSource.h"
#include "platform/runtime/WorkerThreads.h"

#include <QByteArray>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class cuDirParserAhead {
 public:
  // Starts threads listing through source (which must be concurrent) with fileFacts; enters
  // tells the sub-folders that the walk will list, collectionOrder the walk's order.
  cuDirParserAhead(dirsrc::DirSource& source, bool fileFacts, int threads,
                   std::function<bool(const dirsrc::DirEntry&)> enters, bool collectionOrder = false);
  ~cuDirParserAhead();
  cuDirParserAhead(const cuDirParserAhead&) = delete;
  cuDirParserAhead& operator=(const cuDirParserAhead&) = delete;

  // The listing of path (with trailing "/"), the sub-folder name of parent (none for the
  // root), throwing as DirSource::openIn would. Calls whileWaiting now and then when it has to
  // wait for a thread. The listing must end before this object.
  std::unique_ptr<dirsrc::DirListing> take(const QByteArray& path, const dirsrc::DirRef& parent, const QByteArray& name,
                                           const std::function<void()>& whileWaiting);
  // Lets go of a folder on a listing thread: closing its descriptor costs the walker's thread.
  // Called by the walker, as take is.
  void retire(dirsrc::DirRef folder);

 private:
  struct Result {
    std::string packed;  // the entries (dirsrc::packEntry)
    size_t count = 0;
    std::vector<QByteArray> entered;  // names of the sub-folders the walk enters, in order
    std::exception_ptr openError;     // the folder could not be opened
    std::exception_ptr error;         // the listing failed after the entries
    dirsrc::DirRef folder;            // what the listing opened
  };
  enum class State { Queued, Listing, Done };
  // The place of a folder in the walk: the positions of it and its parents among their
  // siblings, from the root down. Compared as sequences, places come in the order of a depth
  // first walk. That walk collects the sub-folders of each folder as it lists it: in that order,
  // the places of the parents decide, then the position among the siblings.
  using Place = std::vector<int32_t>;
  struct WalkOrder {
    bool collection = false;
    bool operator()(const Place& a, const Place& b) const {
      if (!collection || a.empty() || b.empty()) return a < b;
      if (std::lexicographical_compare(a.begin(), a.end() - 1, b.begin(), b.end() - 1)) return true;
      if (std::lexicographical_compare(b.begin(), b.end() - 1, a.begin(), a.end() - 1)) return false;
      return a.back() < b.back();
    }
  };
  struct Job {
    State state = State::Queued;
    Place place;
    dirsrc::DirRef parent;  // opened below it, while queued
    QByteArray name;
    Result result;
  };
  class Replay;

  Result list(const QByteArray& path, const dirsrc::DirRef& parent, const QByteArray& name, std::string buffer);
  // take's listing of a folder not taken early: from a thread, or listed here at once.
  Result fromThreads(const QByteArray& path, const dirsrc::DirRef& parent, const QByteArray& name,
                     const std::function<void()>& whileWaiting);
  using Pending = std::map<Place, QByteArray, WalkOrder>;  // paths by place
  // The jobs of the folders a complete listing will have the walk enter, made before locking:
  // under the lock, they are only linked in.
  struct PathHash {
    size_t operator()(const QByteArray& p) const { return qHash(p); }
  };
  // By path; a job stays where it is until the walker takes it.
  using Jobs = std::unordered_map<QByteArray, Job, PathHash>;
  struct Children {
    Jobs jobs;
    Pending order;
    size_t count = 0;
  };
  void childJobs(const QByteArray& path, const Place& place, const Result& r, Children& children) const;
  // Queues them; what is left in children is freed after the lock. Locked.
  void queueChildren(Children& children);
  bool roomAhead() const;
  void work();
  std::string spareBuffer();                                // locked
  void recycle(std::string buffer, dirsrc::DirRef folder);  // the walker's
  void handBack();                                          // locked

  dirsrc::DirSource& source_;
  bool fileFacts_;
  std::function<bool(const dirsrc::DirEntry&)> enters_;
  std::mutex mutex_;
  std::condition_variable work_;           // the threads wait for a folder to list and room for it
  std::condition_variable taken_;          // the walker waits for the listing it takes
  std::atomic<bool> walkerWaits_ = false;  // also read unlocked, as a hint
  bool starved_ = false;                   // a thread waits for room
  Jobs jobs_;
  Pending pending_;                 // the queued jobs by place
  std::vector<std::string> spare_;  // buffers of listings taken, for the next ones
  // What the walker lets go of, freed by a listing thread: most of it a listing thread made,
  // and freed on the walker's thread, each piece waited for the lock of that thread's heap,
  // which it met held at nearly every folder.
  struct Leftovers {
    std::vector<dirsrc::DirRef> folders;
    std::vector<std::string> buffers;
    std::vector<QByteArray> bytes;  // paths and names
    std::vector<Place> places;
    std::vector<Jobs::node_type> jobs;
    // Element by element: each vector's own storage stays with the thread that grew it.
    void moveInto(Leftovers& to);
    void clear();
    size_t size() const { return folders.size() + buffers.size() + bytes.size() + places.size() + jobs.size(); }
  };
  Leftovers retired_;  // for a listing thread to free
  // What the walker let go of since it last took a listing, handed on with the next take: the
  // walker locks once per folder.
  Leftovers returned_;
  // Listed since the walker last took a listing; those it has not asked for yet it takes along
  // into takenEarly_, its own.
  std::vector<QByteArray> donePaths_;
  std::unordered_map<QByteArray, Result, PathHash> takenEarly_;
  std::vector<std::pair<QByteArray, Result>> early_;  // into takenEarly_ once unlocked
  size_t doneFolders_ = 0;                            // listed, not yet taken
  size_t doneBytes_ = 0;
  size_t threadCount_;                        // asked for, then those running; locked once they run
  rt::WorkerThreads threads_{mutex_, work_};  // last: they stop before the rest goes
};
