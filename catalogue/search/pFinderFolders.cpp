#include "catalogue/search/pFinder.h"
#include "catalogue/search/pFinderThreads.h"
#include "foundation/mdlQZLib51_text.h"
#include "platform/jet/JetSqlText.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <utility>

// The folders of the search's hits: read as the hits need them (a level of parents at a time,
// or all of them at once, on a thread of their own beside the reading threads), their places
// among the folders for the list's order, and the folder part of each hit's path.

namespace {
// Above so many folders of one slice not known yet, all folders of the range may be read at once:
// when the folders known then reach a quarter of the catalogue's (kWholeShare).
constexpr qsizetype kFolderBatch = 256;
constexpr size_t kWholeShare = 4;
}  // namespace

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
  folderNames_.push_back('/');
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
  const auto narrow = [&wide](int64_t id) { return NarrowSearchId(id, wide); };
  const auto place = [&](int64_t PID, int64_t VID, std::string_view name, std::optional<int64_t> parentId) {
    if (wide) return;
    const int32_t pid = narrow(PID);
    const int32_t parent = parentId ? narrow(*parentId) : 0;
    const int32_t vid = narrow(VID);
    if (wide || folderOf(pid) != kNoFolder) return;
    if (!range || range->first != vid) range.emplace(vid, inRange(vid));
    // The paths of the list are walked up these rows: a Null parent marks a top folder.
    if (range->second) placeFolder(pid, vid, parent, name);
  };
  if (!folderChunks_) {
    ForEachSearchFolder(db_, vid_, place);
    return;
  }
  // In chunks beside the reading threads; placed here alone, in the order of their ids, each
  // as soon as it and those before it are read.
  size_t placed = 0;
  const auto placeRead = [&](bool wait) {
    while (FolderChunks::Chunk* chunk = folderChunks_->readChunk(placed, wait)) {
      if (chunk->error) std::rethrow_exception(chunk->error);
      const std::string_view names(chunk->names);
      for (const FolderChunks::Row& r : chunk->rows) place(r.pid, r.vid, names.substr(r.nameAt, r.nameSize), r.parent);
      *chunk = {};
      ++placed;
    }
  };
  while (folderChunks_->readOne(db_)) placeRead(false);
  placeRead(true);
  folderReaders_ = folderChunks_->readers();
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
  // Every folder of the catalogue: the reading threads done with their slices take chunks of
  // them too. (A volume's folders are found through their index instead.)
  if (vid_ == 0 && readers_) {
    const std::optional<int64_t> first = SearchFirstId(db_, FindKind::Folders);
    const std::optional<int64_t> last = SearchLastId(db_, FindKind::Folders);
    if (first && last && *first <= *last) {
      folderChunks_ = std::make_shared<FolderChunks>(*first, *last);
      readers_->shareFolders(folderChunks_);
    }
  }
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

pFinder::PathPart pFinder::FolderPart(int32_t PID) {
  const uint32_t at = folderOf(PID);
  // What the search has not read (or a broken chain, a cycle) is left to the catalogue's walk.
  if (at == kNoFolder || !chainReadUp(at)) {
    const FolderPaths::Part part = folders_.PartOf(PID);
    return {part.parent, walkedTails_.emplace_back(part.tail.toStdString())};
  }
  const Folder& f = folderList_[at];
  return {f.parent, tailOf(f)};
}

std::string pFinder::TopFolderPath(int32_t VID, std::string_view part) const {
  std::string path = AddTrailingChar(Volume(VID).VolumePath, QStringLiteral("/")).toStdString();
  path.append(part);
  return path;
}

std::string_view pFinder::tailOf(const Folder& f) const {
  // The "/" after the name, unless it ends in one already (or is empty), as AddTrailingChar.
  const std::string_view name = std::string_view(folderNames_).substr(f.nameAt, f.nameSize);
  const bool ends = name.empty() || name.back() == '/';
  return std::string_view(folderNames_).substr(f.nameAt, f.nameSize + (ends ? 0 : 1));
}

bool pFinder::StartFolderParts() {
  if (!allFolders_ || !scanned_ || everything_ || hitCount_ * 5 < static_cast<int64_t>(folderList_.size()) ||
      folderPartsBegun_)
    return false;
  // The chains are all answered before the thread reads them beside this one.
  answerChains();
  // Their room is taken here, on the heap of the list that keeps them, rather than on the
  // thread's, which would keep it after.
  size_t count = 0;
  size_t bytes = folderNames_.size();
  for (uint32_t at = 0; at < folderList_.size(); ++at) {
    if (chainUp_[at] != 1) continue;
    ++count;
    if (folderList_[at].parent == 0) bytes += TopFolderPath(folderList_[at].vid, {}).size();
  }
  folderParts_.tails.reserve(count);
  folderParts_.text.reserve(bytes);
  // Mostly every chain reaches the top: then every hit's folder is among them, unlooked-up.
  everyFolderPart_ = count == folderList_.size();
  folderPartsBegun_ = folderPartsThread_.start(1, [this] {
    try {
      makeFolderParts();
    } catch (...) {
      folderPartsError_ = std::current_exception();
    }
  }) > 0;
  return folderPartsBegun_;
}

bool pFinder::AmongFolderParts(int32_t PID) {
  if (!folderPartsBegun_) return false;
  if (everyFolderPart_) return true;
  const uint32_t at = folderOf(PID);
  return at != kNoFolder && chainUp_[at] == 1;
}

void pFinder::makeFolderParts() {
  PathTails& parts = folderParts_;
  for (uint32_t at = 0; at < folderList_.size(); ++at) {
    if (chainUp_[at] != 1) continue;
    const Folder& f = folderList_[at];
    const uint64_t tailAt = parts.text.size();
    if (f.parent == 0)
      parts.text.append(TopFolderPath(f.vid, tailOf(f)));
    else
      parts.text.append(tailOf(f));
    parts.tails.push_back({f.pid, f.parent, static_cast<uint32_t>(parts.text.size() - tailAt), tailAt});
  }
}

void pFinder::endFolderPartsThread() { folderPartsThread_.stop(); }

PathTails pFinder::TakeFolderParts() {
  endFolderPartsThread();
  if (folderPartsError_) std::rethrow_exception(std::exchange(folderPartsError_, nullptr));
  return std::exchange(folderParts_, {});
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
      // The reading threads start only once the last id is known.
      const auto span = [this](int64_t to) {
        return static_cast<double>(std::max(firstId_, to)) - static_cast<double>(firstId_) + 1;
      };
      wanted *= std::max(1.0, span(lastId_.value_or(firstId_)) / span(reachedId_));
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
