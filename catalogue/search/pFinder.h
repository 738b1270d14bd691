#pragma once

// The file and folder search of the search window.
//
// The names are compared inside the query, with the term as a bound value: the engine's Like
// matcher for "contains", equality under the text collation for whole names. The catalogue is
// scanned in slices of rows by ranges of their ids, so that no single step runs long and the
// caller can pump messages and ask about a cancel between slices.
// Each slice's hits are sorted by the program on the sort keys of the text collation, and the
// sorted slices are merged when the hits are handed out, into the order of one query sorted by
// name, volume name, volume path and folder name (files) or by volume name, volume path and
// folder name (folders), ties broken by the row's id.
// A large search sorts its slices on threads of its own while the next slice is read, and
// merges on a thread while the caller takes the hits. A large file search reads its slices on
// threads of its own too, each through one of the catalogue's read-only connections to the
// file (jet::Database::ReadConnections, kept from one search to the next), while the caller's
// connection holds its read, so that all read the same rows. The folders are read through the
// caller's connection: where the hits want many of them, all at once on a thread of the
// search's while the reading threads go on, which also answers whose chain of parents is read
// up to the top.

#include "catalogue/tables/FolderPaths.h"
#include "catalogue/tables/SearchRows.h"
#include "platform/jet/Database.h"
#include "platform/jet/JetSqlText.h"
#include "platform/runtime/WorkerThreads.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The search box's text under the term rules, where "/" counts as "\" does: a term holding
// either searches folders once a leading and then a trailing one are taken off; one left inside
// is invalid input; one alone does nothing. The term is not trimmed.
struct FindTerm {
  enum class Verdict { Empty, Ignore, Invalid, Search };
  Verdict verdict = Verdict::Empty;
  FindKind kind = FindKind::Files;
  QString text;
};
FindTerm ParseFindTerm(const QString& input);

struct FindHit {
  int32_t ID = 0;   // FID of a file, PID of a folder
  int32_t VID = 0;  // its volume
  int32_t PID = 0;  // the file's folder, or the folder itself
  QString Name;     // Filename, or the folder's own name
};

struct FindVolume {
  QString VolumeName;
  QString VolumePath;
};

class pFinder {
 public:
  // The search of term in the volume VID (0: every volume), by whole names or as a part of
  // the name under the Like rules ("*" & term & "*"). In that mode a "[" without its "]"
  // raises the matcher's error 93 at once. Slices of sliceRows ids each; 0 sizes them by the
  // time they take, about kSliceMs each. A file search of at least four slices is read by
  // `readers` threads of connections of their own, slices of kReaderRows ids unless sliceRows
  // says; -1: as many as the machine has cores to spare, up to kReaders, where the catalogue
  // has at least four times kReaderRows ids.
  pFinder(jet::Database& db, FindKind kind, const QString& term, bool wholeName, int32_t VID, int sliceRows = 0,
          int readers = -1);
  ~pFinder();
  pFinder(const pFinder&) = delete;
  pFinder& operator=(const pFinder&) = delete;

  // True when the searched range (the catalogue, or the volume) holds any name to compare.
  bool AnyRows();
  // Scans the next slice; false once every slice has been scanned.
  bool Scan();
  // After the scan: the next hit in list order; false after the last. The search's own rows
  // are let go then: FolderPart reads the catalogue's after that.
  bool NextHit(FindHit& hit);
  // The same without making the name's text: name (UTF-8) is valid until the next call.
  bool NextHit(FindHit& hit, std::string_view& name);
  // The threads that read the slices besides this connection: 0 where it reads alone.
  int ReadingThreads() const { return readingThreads_; }
  // The threads that read the catalogue's folders, where they were read in chunks beside the
  // reading threads: the folders' own and reading threads done with their slices.
  size_t FolderReadingThreads() const { return folderReaders_; }
  // Hits found by the slices scanned so far, and the bytes of their names (UTF-8).
  int64_t HitCount() const { return hitCount_; }
  int64_t HitNameBytes() const { return hitNameBytes_; }
  // The folders the scan has read and the bytes of their parts of the paths: what the list's
  // paths take at most, but for the volume paths before the top folders.
  int64_t FolderCount() const { return static_cast<int64_t>(folderList_.size()); }
  int64_t FolderPartBytes() const { return static_cast<int64_t>(folderNames_.size()); }
  // Name and path of a volume of a hit.
  const FindVolume& Volume(int32_t VID) const;
  // A top folder's path (UTF-8): its volume's path, a "/" and its part.
  std::string TopFolderPath(int32_t VID, std::string_view part) const;
  // The folder part of a hit's path, as PathFullName gives it without the volume path, in the
  // parts of FolderPaths but in UTF-8: its parent (0 for a top folder, whose text then goes on
  // from the volume path) and its text ending in "/". Made from the folders the search has
  // read where their chain goes up to the top among them; else FolderPaths walks the
  // catalogue's rows. The text stays valid until NextHit gives no more hits (then the parts
  // come from the catalogue's walk, valid while the search lives).
  struct PathPart {
    int32_t parent = 0;
    std::string_view tail;
  };
  PathPart FolderPart(int32_t PID);
  // Where the scan read every folder of its range and the hits are many beside them: begins to
  // make the path of each folder whose chain reaches the top among them on a thread of its own,
  // in the order read, while the list takes the hits; true where it does. Taken so at once, in
  // order, they cost less than each hit's folders at random. False where the scan read only the
  // folders of its hits, the hits are few beside the folders, or every name is a hit (that list
  // takes the folders as its hits come, while the scan's runs give way to it).
  bool StartFolderParts();
  // Whether the folder of a hit has its path among those being made.
  bool AmongFolderParts(int32_t PID);
  // Those paths, once made (waiting for them): each the folder's part as FolderPart gives it,
  // a top folder's after its volume's path. Nothing where none were begun, or they are taken.
  PathTails TakeFolderParts();

 private:
  // A hit as the scan of a slice collects it, its name in sliceNames_.
  struct Entry {
    jet::SortHead head;  // of the name
    int32_t id;
    uint32_t folder;  // index into folderList_ (the PID until the folders are resolved)
    uint32_t nameAt;
    uint32_t nameSize;
  };
  // A hit of a sorted run.
  struct Hit {
    jet::SortHead head;
    int32_t id;
    uint32_t folder;
    std::string_view name;
  };
  // Memory of the system's own, given back to it as soon as it is freed: the merge frees what
  // it has passed while the list grows.
  class PageBlock {
   public:
    explicit PageBlock(size_t bytes);
    ~PageBlock();
    PageBlock(PageBlock&& other) noexcept;
    PageBlock(const PageBlock&) = delete;
    PageBlock& operator=(const PageBlock&) = delete;
    PageBlock& operator=(PageBlock&&) = delete;
    char* data() const { return data_; }
    void reset();

   private:
    char* data_;
    size_t size_;
  };
  // The hits of one slice in their order, as records (id, folder, name size, name) in
  // blocks that are given back as the merge passes them, the next one read out.
  class Run {
   public:
    Run(const std::vector<Entry>& sorted, const std::string& names);
    const Hit& head() const { return head_; }
    // To the next record; false after the last.
    bool advance();
    // Gives back the blocks before the one of the next record.
    void release();

   private:
    std::vector<PageBlock> blocks_;
    std::vector<size_t> used_;  // bytes of each block
    size_t block_ = 0;          // block and offset of the record after head_ (head_ lies in block_)
    size_t at_ = 0;
    size_t released_ = 0;  // blocks given back
    Hit head_{};
  };
  // A folder of a hit: its volume and its name (in folderNames_). Its place among the folders
  // (sort keys of the volume name, a 0, and of volume path and folder name) is worked out when
  // two hits first need it: most hits differ in their names already.
  struct Folder {
    Folder(int32_t folderPid, int32_t folderVid, int32_t folderParent, uint32_t at, uint32_t size)
        : pid(folderPid), vid(folderVid), parent(folderParent), nameAt(at), nameSize(size) {}
    Folder(const Folder& other)
        : pid(other.pid),
          vid(other.vid),
          parent(other.parent),
          nameAt(other.nameAt),
          nameSize(other.nameSize),
          ordered(other.ordered.load(std::memory_order_relaxed)),
          order(other.order) {}
    int32_t pid;
    int32_t vid;
    int32_t parent;  // 0 for a top folder, kParentUnread where its row was not read whole
    uint32_t nameAt;
    uint32_t nameSize;
    // Set once order holds the place; the sorting threads may ask for it at the same time.
    mutable std::atomic<bool> ordered = false;
    mutable std::string order;
  };
  const std::string& orderOf(uint32_t folder) const;
  mutable std::mutex orderMutex_;  // taken while a place is worked out
  int compare(const jet::SortHead& headA, std::string_view nameA, uint32_t folderA, int32_t idA,
              const jet::SortHead& headB, std::string_view nameB, uint32_t folderB, int32_t idB) const;
  bool headLess(size_t runA, size_t runB) const;
  // Heads, sort and the run of one slice's entries, on any thread: it reads the folders only.
  Run sortedRun(std::vector<Entry>& entries, const std::string& names) const;
  void startMerge();
  // The next hit of the merge and the run it came from; false after the last. name lies in
  // that run's blocks until it gives them back.
  bool mergeNext(FindHit& hit, std::string_view& name, Run*& run);
  void letGo();
  void loadVolumes();
  // A catalogue holding an id the program cannot hold is refused: a hit would show another row.
  static void refuseWideId(const jet::Database& db, int64_t id);
  static int32_t narrowIdOf(const jet::Database& db, int64_t id);
  static constexpr int32_t kParentUnread = std::numeric_limits<int32_t>::min();
  void addFolder(int32_t pid, int32_t vid, int32_t parent, std::string_view name);
  // Whether folders of the volume belong to the searched range; placeFolder adds one that does.
  bool inRange(int32_t vid) const;
  void placeFolder(int32_t pid, int32_t vid, int32_t parent, std::string_view name);
  // Whether the chain of parents from the folder goes up to a top folder through folders read,
  // each once; answers are kept in chainUp_ (0 not asked, 1 yes, 2 no, 3 on the walk).
  bool chainReadUp(uint32_t folder);
  std::vector<uint8_t> chainUp_;
  std::vector<uint32_t> chainWalk_;
  // Answers chainReadUp for every folder known.
  void answerChains();
  // The folders of the slice's hits (their ids in the entries' folder field) not known yet are
  // read, with the rows of their parents for their paths; the entries get their folders'
  // places, and hits of no folder of the searched range are dropped, as the join of the query
  // would drop them.
  void resolveFolders();
  // The rows of one slice, and what reading it raised.
  struct SliceRows : SearchSlice {
    std::exception_ptr error;
  };
  // Whether the next slices read bring their files' folder rows along.
  bool withFolder() const;
  // Reads the rows of ids first..last through db; on any thread, for it reads the search's
  // settings only.
  void readSlice(jet::Database& db, int64_t first, int64_t last, bool withFolder, SliceRows& out) const;
  // A slice's rows as hits of slice_, with the folders that came along; the rows' text becomes
  // sliceNames_.
  void takeSlice(SliceRows& rows);
  // The slice's folders and its run; returns its hits.
  size_t finishSlice();
  SliceRows read_;
  // Threads that read slices, where the catalogue lets them read beside this connection.
  static constexpr size_t kReaders = 4;
  static constexpr int64_t kReaderRows = 16384;
  class Readers;
  std::unique_ptr<Readers> readers_;
  class FolderChunks;
  // Beside the reading threads, every folder of the catalogue in chunks that they read too.
  std::shared_ptr<FolderChunks> folderChunks_;
  size_t folderReaders_ = 0;  // the threads that read a chunk
  void startReaders(int64_t first);
  // Adds every folder of the searched range not known yet; an id beyond what the program holds
  // goes to wide and ends the read.
  void readAllFolders(std::optional<int64_t>& wide);
  void reserveFolders();
  // Beside the reading threads the folders are read on a thread of their own through this
  // connection, while the reading threads go on; false where no thread could be started. The
  // caller's thread leaves the connection and the folders alone until awaitFolders has joined
  // it, within the same Scan: its slices wait in held_, the slice that asked in slice_.
  bool startFolderThread();
  // Joins that thread and finishes the slices that waited; false once the reading threads have
  // read the last slice.
  bool awaitFolders();
  // The ids of the scan: the first, the last (known where the reading threads were considered)
  // and the highest of a hit so far.
  int64_t firstId_ = 0;
  std::optional<int64_t> lastId_;
  int64_t reachedId_ = 0;
  // Joins the folders' thread where it runs.
  void endFolderThread();
  bool foldersLoading_ = false;
  std::exception_ptr folderError_;
  std::optional<int64_t> folderWide_;
  std::atomic<bool> foldersRead_ = false;
  std::vector<SliceRows> held_;
  std::mutex folderMutex_;
  std::condition_variable folderWake_;  // nothing waits on it: the thread only reads
  rt::WorkerThreads folderThread_{folderMutex_, folderWake_};
  // Adds a folder row read, where it is not known yet; its parent goes to parents, when given.
  void addFolderRow(int64_t PID, int64_t VID, std::string_view name, std::optional<int64_t> parent,
                    std::vector<int32_t>* parents);

  jet::Database& db_;
  // One read over the whole search: its many small reads neither lock nor check the file
  // one by one.
  std::unique_ptr<SearchReadScope> readScope_;
  FolderPaths folders_;
  FindKind kind_;
  QString term_;
  bool wholeName_;
  bool everything_;  // the pattern matches every name
  int32_t vid_;
  static constexpr int kSliceMs = 25;
  static constexpr size_t kSliceHits = 16384;
  int64_t sliceRows_;
  bool timedSlices_;
  int readersWanted_;
  int readingThreads_ = 0;
  bool threadsRefused_ = false;  // the system gave no thread: the rest runs on the caller's
  bool started_ = false;
  std::optional<int64_t> next_;  // the first id of the next slice
  bool scanned_ = false;
  bool merging_ = false;
  int64_t folderCount_ = -1;  // folders of the catalogue, once asked for
  bool allFolders_ = false;   // every folder of the searched range is in folderInfo_
  int64_t hitCount_ = 0;
  int64_t hitNameBytes_ = 0;
  QHash<int32_t, FindVolume> volumes_;
  QHash<int32_t, std::string> volumeKeys_;  // sort keys of VolumeName
  // A folder's place in folderList_, kNoFolder for none.
  static constexpr uint32_t kNoFolder = std::numeric_limits<uint32_t>::max();
  uint32_t folderOf(int32_t pid) const;
  // A folder's part of the path: its name and the "/" after it.
  std::string_view tailOf(const Folder& f) const;
  // Makes the paths of StartFolderParts, on its thread.
  void makeFolderParts();
  // Joins that thread where it runs; its error is raised by TakeFolderParts.
  void endFolderPartsThread();
  PathTails folderParts_;
  std::exception_ptr folderPartsError_;
  bool folderPartsBegun_ = false;
  bool everyFolderPart_ = false;  // every folder read is among them
  std::mutex folderPartsMutex_;
  std::condition_variable folderPartsWake_;  // nothing waits on it: the thread only makes
  rt::WorkerThreads folderPartsThread_{folderPartsMutex_, folderPartsWake_};
  std::vector<uint32_t> byId_;            // by PID, for the ids below its size
  QHash<int32_t, uint32_t> folderIndex_;  // the others
  std::vector<Folder> folderList_;
  std::string folderNames_;              // each name followed by a "/" for its part of the path
  std::deque<std::string> walkedTails_;  // parts of FolderPaths' walk, in UTF-8
  QSet<int32_t> foreign_;                // folders outside the searched range
  std::vector<int32_t> parentsToRead_;   // of folders a slice's query brought along
  std::vector<Entry> slice_;             // the slice being scanned, its names side by side
  std::string sliceNames_;
  std::vector<Run> runs_;
  // Whether run A's head comes first; a run without hits left comes after all.
  bool before(size_t runA, size_t runB) const;
  std::vector<size_t> tree_;  // the merge's matches (see startMerge)
  std::vector<bool> done_;    // runs without hits left
  Run* handedOut_ = nullptr;  // the run of the hit handed out last
  // A slice of at least so many hits, once every folder is known, is sorted on a thread; a
  // search of at least kThreadedMerge hits is merged on one.
  static constexpr size_t kThreadedSort = 512;
  static constexpr int64_t kThreadedMerge = 32768;
  class Sorter;
  class Merger;
  struct Batch;
  std::unique_ptr<Sorter> sorter_;
  std::unique_ptr<Merger> merger_;
  std::unique_ptr<Batch> batch_;  // the hits being handed out by the merge thread
  size_t batchAt_ = 0;
};
