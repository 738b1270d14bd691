#include "catalogue/search/pFinder.h"

#include "catalogue/search/pFinderThreads.h"
#include "foundation/MessageNumbers.h"
#include "foundation/cuAppError.h"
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

// A Like pattern of nothing but "*" matches every text.
bool matchesEverything(const QString& pattern) {
  return std::all_of(pattern.cbegin(), pattern.cend(), [](QChar c) { return c == QLatin1Char('*'); });
}

}  // namespace

void pFinder::refuseWideId(const jet::Database& db, int64_t id) {
  gErr->ErrRaise(-kMsgIdOutOfRange, QString(), QString(), QString(), db.Name(), QString::number(id));
}

int32_t pFinder::narrowIdOf(const jet::Database& db, int64_t id) {
  std::optional<int64_t> wide;
  const int32_t narrow = NarrowSearchId(id, wide);
  if (wide) refuseWideId(db, *wide);
  return narrow;
}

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
  endFolderPartsThread();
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
  // The folders' paths being made read the folders to their end.
  endFolderPartsThread();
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
