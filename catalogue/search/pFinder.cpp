#include "catalogue/search/pFinder.h"

#include "catalogue/search/pFinderThreads.h"
#include "foundation/MessageNumbers.h"
#include "foundation/cuAppError.h"
#include "foundation/mdlQZLib51_text.h"
#include "platform/jet/JetSqlText.h"
#include "platform/runtime/RaisedError.h"

#include <QElapsedTimer>

#include <malloc.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <utility>

namespace {

const QString kSource = QStringLiteral("pFinder");
const QChar kBackslash = QLatin1Char('\\');
const QChar kSlash = QLatin1Char('/');

// Above so many folders of one slice not known yet, all folders of the range may be read at once:
// when the folders known then reach a quarter of the catalogue's (kWholeShare).
constexpr qsizetype kFolderBatch = 256;
constexpr size_t kWholeShare = 4;

// A catalogue holding an id the program cannot hold is refused: a hit would show another row.
void refuseWideId(const jet::Database& db, int64_t id) {
  gErr->ErrRaise(-kMsgIdOutOfRange, QString(), QString(), QString(), db.Name(), QString::number(id));
}

int32_t narrowIdOf(const jet::Database& db, int64_t id) {
  if (id < std::numeric_limits<int32_t>::min() || id > std::numeric_limits<int32_t>::max()) refuseWideId(db, id);
  return static_cast<int32_t>(id);
}

// A Like pattern of nothing but "*" matches every text.
bool matchesEverything(const QString& pattern) {
  return std::all_of(pattern.cbegin(), pattern.cend(), [](QChar c) { return c == QLatin1Char('*'); });
}

}  // namespace

FindTerm ParseFindTerm(const QString& input) {
  FindTerm t;
  if (input.isEmpty()) return t;
  // "/" marks a folder term as "\" does: it is the separator a Linux user types, and no Linux
  // name holds it.
  const auto isMark = [](QChar c) { return c == kBackslash || c == kSlash; };
  if (input.size() == 1 && isMark(input.front())) {
    t.verdict = FindTerm::Verdict::Ignore;
    return t;
  }
  t.text = input;
  if (std::any_of(t.text.cbegin(), t.text.cend(), isMark)) {
    t.kind = FindKind::Folders;
    if (isMark(t.text.front())) t.text.remove(0, 1);
    if (!t.text.isEmpty() && isMark(t.text.back())) t.text.chop(1);
    if (std::any_of(t.text.cbegin(), t.text.cend(), isMark)) {
      t.verdict = FindTerm::Verdict::Invalid;
      return t;
    }
  }
  t.verdict = FindTerm::Verdict::Search;
  return t;
}

pFinder::pFinder(jet::Database& db, FindKind kind, const QString& term, bool wholeName, int32_t VID, int sliceRows,
                 int readers)
    : db_(db),
      folders_(db),
      kind_(kind),
      term_(wholeName ? term : QStringLiteral("*") + term + QStringLiteral("*")),
      wholeName_(wholeName),
      everything_(!wholeName && matchesEverything(term_)),
      vid_(VID),
      sliceRows_(sliceRows > 0 ? sliceRows : 8192),
      timedSlices_(sliceRows <= 0),
      readersWanted_(readers) {
  try {
    // A bad pattern is told before any row is read, in the matcher's own words.
    if (!wholeName_) jet::LikePattern check(term_);
    readScope_ = std::make_unique<SearchReadScope>(db_);
    loadVolumes();
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("Init"));
  }
}

pFinder::~pFinder() {
  endFolderThread();
  // The threads end before what they read.
  readers_.reset();
  merger_.reset();
  sorter_.reset();
}

void pFinder::loadVolumes() {
  ForEachSearchVolume(db_, [this](int64_t VID, const QString& name, std::string_view nameUtf8, const QString& path) {
    const int32_t vid = narrowIdOf(db_, VID);
    volumes_.insert(vid, FindVolume{name, path});
    volumeKeys_.insert(vid, jet::sortKey(nameUtf8));
  });
}

const FindVolume& pFinder::Volume(int32_t VID) const {
  static const FindVolume none;
  auto it = volumes_.constFind(VID);
  return it == volumes_.constEnd() ? none : it.value();
}

bool pFinder::AnyRows() {
  try {
    return SearchAnyRows(db_, kind_, vid_);
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("AnyRows"));
  }
}

bool pFinder::inRange(int32_t vid) const {
  // A folder of no volume has no place in the list, as the join leaves it out.
  return volumes_.contains(vid) && (vid_ <= 0 || vid == vid_);
}

void pFinder::addFolder(int32_t pid, int32_t vid, int32_t parent, std::string_view name) {
  if (inRange(vid)) placeFolder(pid, vid, parent, name);
}

void pFinder::placeFolder(int32_t pid, int32_t vid, int32_t parent, std::string_view name) {
  const auto place = static_cast<uint32_t>(folderList_.size());
  // Ids of folders mostly run from 1 without large gaps: those find their place in a table.
  if (pid >= 0 && static_cast<size_t>(pid) < 4 * (folderList_.size() + 1) + 65536) {
    if (static_cast<size_t>(pid) >= byId_.size()) byId_.resize(static_cast<size_t>(pid) + 1, kNoFolder);
    byId_[static_cast<size_t>(pid)] = place;
  } else {
    folderIndex_.insert(pid, place);
  }
  folderList_.emplace_back(pid, vid, parent, static_cast<uint32_t>(folderNames_.size()),
                           static_cast<uint32_t>(name.size()));
  folderNames_.append(name);
}

const std::string& pFinder::orderOf(uint32_t folder) const {
  const Folder& f = folderList_[folder];
  if (f.ordered.load(std::memory_order_acquire)) return f.order;
  std::lock_guard<std::mutex> lock(orderMutex_);
  if (!f.ordered.load(std::memory_order_relaxed)) {
    // The folder's key is VolumePath & Path as the engine's "&" joins them.
    const QByteArray path = Volume(f.vid).VolumePath.toUtf8();
    std::string folderKey(path.constData(), static_cast<size_t>(path.size()));
    folderKey.append(std::string_view(folderNames_).substr(f.nameAt, f.nameSize));
    f.order = volumeKeys_.value(f.vid);
    f.order.push_back('\0');
    f.order.append(jet::sortKey(folderKey));
    f.ordered.store(true, std::memory_order_release);
  }
  return f.order;
}

void pFinder::addFolderRow(int64_t PID, int64_t VID, std::string_view name, std::optional<int64_t> parentId,
                           std::vector<int32_t>* parents) {
  const int32_t pid = narrowIdOf(db_, PID);
  const int32_t parent = parentId ? narrowIdOf(db_, *parentId) : 0;
  if (parents && parentId) parents->push_back(parent);
  if (folderOf(pid) != kNoFolder) return;
  // The paths of the list are walked up these rows: a Null parent marks a top folder.
  addFolder(pid, narrowIdOf(db_, VID), parent, name);
}

void pFinder::readAllFolders(std::optional<int64_t>& wide) {
  // The folders of a volume come together: its range is looked up once for them.
  std::optional<std::pair<int32_t, bool>> range;
  // On the folders' thread an id beyond what the program holds is noted, not raised.
  const auto narrow = [&wide](int64_t id) {
    if (id >= std::numeric_limits<int32_t>::min() && id <= std::numeric_limits<int32_t>::max())
      return static_cast<int32_t>(id);
    wide = id;
    return 0;
  };
  ForEachSearchFolder(db_, vid_, [&](int64_t PID, int64_t VID, std::string_view name, std::optional<int64_t> parentId) {
    if (wide) return;
    const int32_t pid = narrow(PID);
    const int32_t parent = parentId ? narrow(*parentId) : 0;
    const int32_t vid = narrow(VID);
    if (wide || folderOf(pid) != kNoFolder) return;
    if (!range || range->first != vid) range.emplace(vid, inRange(vid));
    // The paths of the list are walked up these rows: a Null parent marks a top folder.
    if (range->second) placeFolder(pid, vid, parent, name);
  });
}

void pFinder::reserveFolders() {
  // Room for them at once, so that the list of folders is not copied as it grows; taken on the
  // caller's thread, whose heap the rest of the search and the list use.
  if (folderCount_ <= 0) return;
  folderList_.reserve(static_cast<size_t>(folderCount_));
  byId_.reserve(static_cast<size_t>(folderCount_) + 1);
  // Pages of the names' room that no name reaches are never touched.
  folderNames_.reserve(folderNames_.size() + static_cast<size_t>(folderCount_) * 64);
}

bool pFinder::startFolderThread() {
  reserveFolders();
  // Where the system gives no thread the folders are read on this one, as without the reading
  // threads.
  foldersLoading_ = folderThread_.start(1, [this] {
    try {
      readAllFolders(folderWide_);
      // The folders are all there is to know now: their chains are answered here too, off the
      // caller's thread.
      if (!folderWide_) answerChains();
    } catch (...) {
      folderError_ = std::current_exception();
    }
    foldersRead_.store(true, std::memory_order_release);
  }) > 0;
  return foldersLoading_;
}

void pFinder::endFolderThread() {
  folderThread_.stop();
  foldersLoading_ = false;
}

bool pFinder::awaitFolders() {
  // The slices read meanwhile wait for the folders; this thread touches neither them nor the
  // connection until the folders' thread has ended.
  bool more = true;
  std::exception_ptr failed;
  try {
    while (more && !foldersRead_.load(std::memory_order_acquire)) {
      SliceRows rows;
      more = readers_->take(rows);
      if (more) held_.push_back(std::move(rows));
    }
  } catch (...) {
    failed = std::current_exception();
  }
  endFolderThread();
  if (failed) std::rethrow_exception(failed);
  if (folderError_) std::rethrow_exception(folderError_);
  if (folderWide_) refuseWideId(db_, *folderWide_);
  allFolders_ = true;
  finishSlice();
  for (SliceRows& rows : held_) {
    takeSlice(rows);
    finishSlice();
  }
  std::vector<SliceRows>().swap(held_);
  return more;
}

bool pFinder::chainReadUp(uint32_t folder) {
  // Once answerChains has answered for every folder, nothing is written.
  if (chainUp_.size() == folderList_.size() && (chainUp_[folder] == 1 || chainUp_[folder] == 2))
    return chainUp_[folder] == 1;
  chainUp_.resize(folderList_.size(), 0);
  std::vector<uint32_t>& walked = chainWalk_;
  walked.clear();
  bool up = false;
  for (uint32_t at = folder;;) {
    const uint8_t known = chainUp_[at];
    if (known == 1 || known == 2) {
      up = known == 1;
      break;
    }
    // A folder met again on this walk: the chain is a cycle.
    if (known == 3) break;
    chainUp_[at] = 3;
    walked.push_back(at);
    const Folder& f = folderList_[at];
    if (f.parent == 0) {
      up = true;
      break;
    }
    if (f.parent == kParentUnread || f.parent == f.pid) break;
    at = folderOf(f.parent);
    if (at == kNoFolder) break;
  }
  for (uint32_t w : walked) chainUp_[w] = up ? 1 : 2;
  return up;
}

void pFinder::answerChains() {
  chainUp_.resize(folderList_.size(), 0);
  for (uint32_t f = 0; f < folderList_.size(); ++f) chainReadUp(f);
}

FolderPaths::Part pFinder::FolderPart(int32_t PID) {
  const uint32_t at = folderOf(PID);
  // What the search has not read (or a broken chain, a cycle) is left to the catalogue's walk.
  if (at == kNoFolder || !chainReadUp(at)) return folders_.PartOf(PID);
  const Folder& f = folderList_[at];
  const std::string_view name = std::string_view(folderNames_).substr(f.nameAt, f.nameSize);
  return {f.parent,
          AddTrailingChar(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())), QStringLiteral("/"))};
}

uint32_t pFinder::folderOf(int32_t pid) const {
  if (pid >= 0 && static_cast<size_t>(pid) < byId_.size() && byId_[static_cast<size_t>(pid)] != kNoFolder)
    return byId_[static_cast<size_t>(pid)];
  // A folder added while its id lay beyond the table is in the hash.
  if (folderIndex_.isEmpty()) return kNoFolder;
  auto it = folderIndex_.constFind(pid);
  return it == folderIndex_.constEnd() ? kNoFolder : it.value();
}

void pFinder::resolveFolders() {
  // Once every folder of the range is known, a folder not known is none of the range.
  if (!allFolders_) {
    std::vector<int32_t> unknown;
    for (const Entry& e : slice_) {
      const auto pid = static_cast<int32_t>(e.folder);
      if (folderOf(pid) == kNoFolder && !foreign_.contains(pid)) unknown.push_back(pid);
    }
    // The parents of the folders the slice's query brought along: read while the reading
    // threads read the next slices.
    for (int32_t pid : parentsToRead_)
      if (folderOf(pid) == kNoFolder && !foreign_.contains(pid)) unknown.push_back(pid);
    parentsToRead_.clear();
    std::sort(unknown.begin(), unknown.end());
    unknown.erase(std::unique(unknown.begin(), unknown.end()), unknown.end());
    // A term with few hits in a tree of many folders needs a few of them: reading all would
    // cost more than the search itself.
    // Every file listed needs every folder above it: "*" reads them all at once.
    const bool everyFolder = everything_ && kind_ == FindKind::Files;
    if (!everyFolder && static_cast<qsizetype>(unknown.size()) > kFolderBatch && folderCount_ < 0) {
      folderCount_ = SearchFolderCount(db_);
    }
    double wanted = static_cast<double>(folderList_.size() + unknown.size());
    // Beside the reading threads the folders are read on a thread of their own, which costs this
    // thread nothing: read as soon as the slices so far tell that the whole scan will want that
    // share of them.
    if (readers_ && !everyFolder && static_cast<qsizetype>(unknown.size()) > kFolderBatch) {
      if (!lastId_) lastId_ = SearchLastFileId(db_).value_or(firstId_);
      const auto span = [this](int64_t to) {
        return static_cast<double>(std::max(firstId_, to)) - static_cast<double>(firstId_) + 1;
      };
      wanted *= std::max(1.0, span(*lastId_) / span(reachedId_));
    }
    if (!unknown.empty() && (everyFolder || (static_cast<qsizetype>(unknown.size()) > kFolderBatch &&
                                             wanted * kWholeShare >= static_cast<double>(folderCount_)))) {
      // Beside the reading threads, the folders are read on a thread of this connection's
      // while they go on: the slice waits for them in slice_.
      if (readers_ && !everyFolder && startFolderThread()) return;
      std::optional<int64_t> wide;
      reserveFolders();
      readAllFolders(wide);
      if (wide) refuseWideId(db_, *wide);
      allFolders_ = true;
    } else if (!unknown.empty()) {
      // The folders and every folder above them, a level of parents per query: the engine's
      // own walk up keeps every id it met in a table of its own and costs twice as much. A
      // folder read is known from then on; one that is missing may be asked for again on a
      // later level, and the walk ends once a level finds nothing new.
      std::vector<int32_t> level = unknown;
      std::vector<int32_t> parents;
      while (!level.empty()) {
        parents.clear();
        ForEachSearchFolderOf(
            db_, level,
            [this, &parents](int64_t PID, int64_t VID, std::string_view name, std::optional<int64_t> parent) {
              addFolderRow(PID, VID, name, parent, &parents);
            });
        level.clear();
        for (int32_t parent : parents)
          if (folderOf(parent) == kNoFolder) level.push_back(parent);
        std::sort(level.begin(), level.end());
        level.erase(std::unique(level.begin(), level.end()), level.end());
      }
      for (int32_t pid : unknown)
        if (folderOf(pid) == kNoFolder) foreign_.insert(pid);
    }
  }
  for (Entry& e : slice_) {
    e.folder = folderOf(static_cast<int32_t>(e.folder));
  }
  std::erase_if(slice_, [](const Entry& e) { return e.folder == kNoFolder; });
}

void pFinder::readSlice(jet::Database& db, int64_t first, int64_t last, bool withFolder, SliceRows& out) const {
  out.error = nullptr;
  ReadSearchSlice(db, SearchSliceQuery{kind_, term_, wholeName_, everything_, vid_}, first, last, withFolder, out);
}

void pFinder::takeSlice(SliceRows& in) {
  if (in.wideId) refuseWideId(db_, *in.wideId);
  slice_.clear();
  const std::string_view text(in.text);
  for (const SliceRows::Row& r : in.rows) {
    const std::string_view name = text.substr(r.nameAt, r.nameSize);
    if (kind_ == FindKind::Folders && folderOf(r.pid) == kNoFolder) addFolder(r.pid, r.vid, kParentUnread, name);
    if (in.withFolder && folderOf(r.pid) == kNoFolder && !foreign_.contains(r.pid)) {
      if (r.folderRow) addFolder(r.pid, r.vid, r.parent, text.substr(r.pathAt, r.pathSize));
      // No folder row, or one of no volume of the range: the join of the list leaves it out.
      if (folderOf(r.pid) == kNoFolder)
        foreign_.insert(r.pid);
      else if (r.parent != 0 && r.parent != r.pid && folderOf(r.parent) == kNoFolder)
        parentsToRead_.push_back(r.parent);
    }
    slice_.push_back(Entry{{}, r.id, static_cast<uint32_t>(r.pid), r.nameAt, r.nameSize});
    reachedId_ = std::max<int64_t>(reachedId_, r.id);
  }
  // The names stay where the slice was read into, beside its folders' names.
  sliceNames_.clear();
  sliceNames_.swap(in.text);
}

size_t pFinder::finishSlice() {
  resolveFolders();
  if (foldersLoading_) return 0;
  const size_t hits = slice_.size();
  hitCount_ += static_cast<int64_t>(hits);
  for (const Entry& e : slice_) hitNameBytes_ += e.nameSize;
  // Once every folder is known the folders stay as they are, and threads may read them.
  // Those threads then take every slice: the runs are theirs until the merge.
  if (!sorter_ && !threadsRefused_ && kind_ == FindKind::Files && allFolders_ && slice_.size() >= kThreadedSort) {
    sorter_ = std::make_unique<Sorter>(*this);
    if (sorter_->running() == 0) {
      // The system gives no thread now: sorted on this thread, as a small search is.
      sorter_.reset();
      threadsRefused_ = true;
    }
  }
  if (sorter_ && !slice_.empty())
    sorter_->add(std::exchange(slice_, {}), std::exchange(sliceNames_, {}));
  else if (!slice_.empty())
    runs_.push_back(sortedRun(slice_, sliceNames_));
  return hits;
}

bool pFinder::withFolder() const {
  // Hits that are a share of the rows bring their folders along: a look-up per hit in the
  // query costs less than reading them afterwards. "*" reads every folder at once instead.
  return kind_ == FindKind::Files && !everything_ && !allFolders_;
}

bool pFinder::Scan() {
  if (scanned_) return false;
  QElapsedTimer clock;
  clock.start();
  size_t sliceHits = 0;
  try {
    if (!started_) {
      started_ = true;
      // From the smallest id, whatever its sign: the list shows every row.
      next_ = SearchFirstId(db_, kind_);
      if (next_) firstId_ = reachedId_ = *next_;
      if (next_ && kind_ == FindKind::Files) startReaders(*next_);
    }
    if (readers_) {
      if (readers_->take(read_)) {
        takeSlice(read_);
        finishSlice();
        const bool more = !foldersLoading_ || awaitFolders();
        if (more) {
          readers_->setWithFolder(withFolder());
        } else {
          readers_.reset();
          next_.reset();
        }
      } else {
        readers_.reset();
        next_.reset();
      }
    } else if (next_) {
      const int64_t start = *next_;
      constexpr int64_t kLast = std::numeric_limits<int64_t>::max();
      const int64_t end = start > kLast - (sliceRows_ - 1) ? kLast : start + (sliceRows_ - 1);
      readSlice(db_, start, end, withFolder(), read_);
      takeSlice(read_);
      next_ = end == kLast ? std::nullopt : SearchIdAfter(db_, kind_, end);
      sliceHits = finishSlice();
    }
    scanned_ = !next_;
    if (timedSlices_) {
      // The next slice larger or smaller, so that each takes about the same time.
      const qint64 ms = clock.elapsed();
      // A slice of many hits waits for its sort beside others: their size is held down too.
      if (ms < kSliceMs / 2 && sliceRows_ < (1 << 20) && sliceHits < kSliceHits) sliceRows_ *= 2;
      if ((ms > kSliceMs * 2 || sliceHits > 2 * kSliceHits) && sliceRows_ > 1024) sliceRows_ /= 2;
    }
    return !scanned_;
  } catch (...) {
    // The connection is the caller's again before the error travels.
    endFolderThread();
    gErr->ErrReRaise(kSource, QStringLiteral("Scan"));
  }
}

pFinder::Run pFinder::sortedRun(std::vector<Entry>& entries, const std::string& names) const {
  for (Entry& e : entries) e.head = jet::sortKeyHead(std::string_view(names).substr(e.nameAt, e.nameSize));
  auto nameOf = [&names](const Entry& e) { return std::string_view(names).substr(e.nameAt, e.nameSize); };
  // Files part on their heads mostly: the full comparison is left for equal heads.
  const bool byName = kind_ == FindKind::Files;
  std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    if (byName && !(a.head == b.head)) return a.head < b.head;
    return compare(a.head, nameOf(a), a.folder, a.id, b.head, nameOf(b), b.folder, b.id) < 0;
  });
  return Run(entries, names);
}

int pFinder::compare(const jet::SortHead& headA, std::string_view nameA, uint32_t folderA, int32_t idA,
                     const jet::SortHead& headB, std::string_view nameB, uint32_t folderB, int32_t idB) const {
  int c = 0;
  if (kind_ == FindKind::Files) {
    if (!(headA == headB)) return headA < headB ? -1 : 1;
    if ((c = jet::compareText(nameA, nameB)) != 0) return c;
  }
  if (folderA != folderB && (c = orderOf(folderA).compare(orderOf(folderB))) != 0) return c;
  return idA < idB ? -1 : (idA > idB ? 1 : 0);
}

bool pFinder::headLess(size_t runA, size_t runB) const {
  const Hit& a = runs_[runA].head();
  const Hit& b = runs_[runB].head();
  if (kind_ == FindKind::Files && !(a.head == b.head)) return a.head < b.head;
  return compare(a.head, a.name, a.folder, a.id, b.head, b.name, b.folder, b.id) < 0;
}

bool pFinder::before(size_t runA, size_t runB) const {
  if (done_[runA]) return false;
  if (done_[runB]) return true;
  return headLess(runA, runB);
}

void pFinder::startMerge() {
  merging_ = true;
  if (sorter_) {
    sorter_->finish();
    sorter_.reset();
  }
  // The scan's buffers are not needed any more, and what the slices took on the heap goes
  // back to the system before the list grows.
  std::vector<Entry>().swap(slice_);
  std::string().swap(sliceNames_);
  read_ = SliceRows{};
  malloc_trim(0);
  // A tree of matches between the runs' heads: leaf k + r stands for run r, each inner node n
  // (children 2n and 2n + 1) keeps the loser of its match, and tree_[0] the overall winner.
  const size_t k = runs_.size();
  done_.assign(k, false);
  tree_.assign(std::max<size_t>(k, 1), 0);
  std::vector<size_t> winners(2 * k);
  for (size_t r = 0; r < k; ++r) winners[k + r] = r;
  for (size_t n = k - 1; n >= 1 && k > 1; --n) {
    const size_t a = winners[2 * n], b = winners[2 * n + 1];
    const bool bWins = before(b, a);
    winners[n] = bWins ? b : a;
    tree_[n] = bWins ? a : b;
  }
  tree_[0] = k > 1 ? winners[1] : 0;
  if (hitCount_ >= kThreadedMerge && !threadsRefused_) {
    merger_ = std::make_unique<Merger>(*this);
    // Without its thread, merged on this thread as the hits are taken, as a small search is.
    if (!merger_->running()) merger_.reset();
  }
}

bool pFinder::NextHit(FindHit& hit) {
  std::string_view name;
  if (!NextHit(hit, name)) return false;
  hit.Name = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  return true;
}

bool pFinder::NextHit(FindHit& hit, std::string_view& name) {
  if (!merging_) startMerge();
  if (merger_) {
    if (!batch_ || batchAt_ == batch_->hits.size()) {
      batch_ = merger_->take(std::move(batch_));
      batchAt_ = 0;
      if (!batch_) {
        letGo();
        return false;
      }
    }
    const Batch::Out& out = batch_->hits[batchAt_++];
    hit.ID = out.id;
    hit.VID = out.vid;
    hit.PID = out.pid;
    name = std::string_view(batch_->names).substr(out.nameAt, out.nameSize);
    return true;
  }
  // The run of the last hit gives back what it has handed out, that hit's name included.
  if (handedOut_) handedOut_->release();
  if (mergeNext(hit, name, handedOut_)) return true;
  letGo();
  return false;
}

void pFinder::letGo() {
  // The list holds the hits now, and grows to its largest just as the last comes: what the
  // search kept for them goes at once rather than when the search does.
  merger_.reset();
  batch_.reset();
  handedOut_ = nullptr;
  std::vector<Run>().swap(runs_);
  std::vector<size_t>().swap(tree_);
  std::vector<bool>().swap(done_);
  std::vector<Folder>().swap(folderList_);
  std::string().swap(folderNames_);
  std::vector<uint32_t>().swap(byId_);
  folderIndex_.clear();
  foreign_.clear();
  std::vector<uint8_t>().swap(chainUp_);
}

bool pFinder::mergeNext(FindHit& hit, std::string_view& name, Run*& from) {
  if (runs_.empty() || done_[tree_[0]]) return false;
  const size_t winner = tree_[0];
  Run& run = runs_[winner];
  const Hit& e = run.head();
  hit.ID = e.id;
  const Folder& folder = folderList_[e.folder];
  hit.VID = folder.vid;
  hit.PID = folder.pid;
  name = e.name;
  from = &run;
  if (!run.advance()) done_[winner] = true;
  // The winner's run has a new head (or none): it plays the losers on its way up again.
  const size_t k = runs_.size();
  size_t up = winner;
  for (size_t n = (winner + k) / 2; n >= 1; n /= 2)
    if (before(tree_[n], up)) std::swap(tree_[n], up);
  tree_[0] = up;
  return true;
}
