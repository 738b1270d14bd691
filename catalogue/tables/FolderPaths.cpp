#include "catalogue/tables/FolderPaths.h"

#include "foundation/mdlQZLib51_text.h"
#include "platform/jet/JetSqlText.h"
#include "platform/jet/Recordset.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace {
const QString kSep = QStringLiteral("/");
}

FolderPaths::FolderPaths(jet::Database& db) : db_(db) {}

FolderPaths::~FolderPaths() {
  try {
    if (rs_) rs_->Close();
  } catch (...) {
    // Closing a set of a database that went away is nothing to report.
  }
}

const FolderPaths::Folder* FolderPaths::row(int32_t PID, bool& failed) {
  auto it = rows_.find(PID);
  if (it != rows_.end()) return &it->second;
  if (missing_.contains(PID)) return nullptr;
  try {
    if (!rs_) {
      rs_ = db_.OpenRecordset(QStringLiteral("tblPATHS"), jet::RecordsetType::Table);
      rs_->SetIndex(QStringLiteral("PrimaryKey"));
    }
    rs_->Seek(QStringLiteral("="), {rt::Variant(PID)});
    if (rs_->NoMatch()) {
      missing_.insert(PID, true);
      return nullptr;
    }
    Folder f{rs_->Fields(QStringLiteral("Path")).Value().toText(), rs_->Fields(QStringLiteral("Parent")).Value(),
             rs_->Fields(QStringLiteral("VolumeID")).Value()};
    return &rows_.emplace(PID, std::move(f)).first->second;
  } catch (...) {
    failed = true;
    return nullptr;
  }
}

QString FolderPaths::Of(int32_t PID) {
  auto known = paths_.constFind(PID);
  if (known != paths_.constEnd()) return known.value();
  // Up the chain to a folder whose path is known, the top, a break or a repeat.
  std::vector<int32_t> chain;
  std::unordered_set<int32_t> seen;
  QString text;
  bool remember = true;
  for (int32_t current = PID;;) {
    auto it = paths_.constFind(current);
    if (it != paths_.constEnd()) {
      text = it.value();
      break;
    }
    if (!seen.insert(current).second) {
      remember = false;
      break;
    }
    bool failed = false;
    const Folder* f = row(current, failed);
    if (failed) remember = false;
    if (!f) break;
    chain.push_back(current);
    if (f->parent.isNull()) break;
    current = f->parent.toInt();
  }
  // Down again, adding each folder's name. Only the folder's own path is remembered: those of
  // every folder above it would take room of the square of a deep chain's depth.
  qsizetype size = text.size();
  for (int32_t pid : chain) size += rows_.at(pid).name.size() + kSep.size();
  text.reserve(size);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) text += AddTrailingChar(rows_.at(*it).name, kSep);
  if (remember && !chain.empty()) paths_.insert(PID, text);
  return text;
}

bool FolderPaths::sound(int32_t PID) {
  std::vector<int32_t> walked;
  std::unordered_set<int32_t> seen;
  bool ends = false;
  for (int32_t current = PID;;) {
    if (sound_.contains(current)) {
      ends = true;
      break;
    }
    if (!seen.insert(current).second) break;
    bool failed = false;
    const Folder* f = row(current, failed);
    if (failed) break;
    walked.push_back(current);
    if (!f || f->parent.isNull()) {
      ends = true;
      break;
    }
    current = f->parent.toInt();
  }
  if (!ends) return false;
  for (int32_t w : walked) sound_.insert(w);
  return true;
}

FolderPaths::Part FolderPaths::PartOf(int32_t PID) {
  bool failed = false;
  const Folder* f = row(PID, failed);
  if (!f) return {};
  if (f->parent.isNull()) return {0, AddTrailingChar(f->name, kSep)};
  // Below a sound chain the folder adds its own name; a cycle or a read that failed leave
  // the whole text to Of.
  const int32_t parent = f->parent.toInt();
  if (parent == PID || !sound(parent)) return {0, Of(PID)};
  return {parent, AddTrailingChar(f->name, kSep)};
}

rt::Variant FolderPaths::VolumeOf(int32_t PID) {
  bool failed = false;
  const Folder* f = row(PID, failed);
  return f ? f->volume : rt::Null;
}

void FolderPaths::Know(int32_t PID, const QString& name, const rt::Variant& parent, const rt::Variant& volume) {
  rows_.try_emplace(PID, Folder{name, parent, volume});
  missing_.remove(PID);
}

std::vector<uint32_t> PathRanks(const std::vector<PathPiece>& pieces) {
  const size_t n = pieces.size();
  std::vector<std::vector<size_t>> children(n);
  std::vector<size_t> tops;
  for (size_t i = 0; i < n; ++i) {
    const size_t parent = pieces[i].parent;
    if (parent < n && parent != i)
      children[parent].push_back(i);
    else
      tops.push_back(i);
  }
  // The base letters of each tail: the part of its sort key before the 0.
  std::vector<std::string> bases(n);
  for (size_t i = 0; i < n; ++i) {
    const QByteArray utf8 = pieces[i].tail.toUtf8();
    std::string key = jet::sortKey(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
    key.resize(std::min(key.size(), key.find('\0')));
    bases[i] = std::move(key);
  }
  const auto isPrefix = [&bases](size_t a, size_t b) {
    return bases[a].size() <= bases[b].size() && bases[b].compare(0, bases[a].size(), bases[a]) == 0;
  };

  std::vector<uint32_t> rank(n, 0);
  std::vector<char> placed(n, 0);
  uint32_t next = 0;
  // Groups of siblings, the next to place last. A group of one piece is placed before its
  // descendants; a larger group has its pieces and descendants sorted by their texts.
  std::vector<std::vector<size_t>> todo;
  const auto pushSiblings = [&](std::vector<size_t> siblings) {
    std::stable_sort(siblings.begin(), siblings.end(),
                     [&](size_t a, size_t b) { return jet::compareText(pieces[a].tail, pieces[b].tail) < 0; });
    // Sorted, the tails whose base letters begin another's stand together: a run of them is a
    // group. The stack holds those of the run that may begin a later one.
    std::vector<std::vector<size_t>> groups;
    std::vector<size_t> prefixes;
    for (size_t s : siblings) {
      while (!prefixes.empty() && !isPrefix(prefixes.back(), s)) prefixes.pop_back();
      if (prefixes.empty()) groups.emplace_back();
      groups.back().push_back(s);
      prefixes.push_back(s);
    }
    for (auto g = groups.rbegin(); g != groups.rend(); ++g) todo.push_back(std::move(*g));
  };
  const auto placeGroup = [&](const std::vector<size_t>& group) {
    // Each piece's text from below the group's parent on, and the order of those texts.
    std::vector<std::pair<QString, size_t>> texts;
    for (size_t first : group) {
      if (placed[first]) continue;
      placed[first] = 1;
      std::vector<std::pair<size_t, size_t>> walk{{first, texts.size()}};
      texts.emplace_back(pieces[first].tail, first);
      while (!walk.empty()) {
        const auto [at, textAt] = walk.back();
        walk.pop_back();
        for (size_t c : children[at]) {
          if (placed[c]) continue;
          placed[c] = 1;
          walk.emplace_back(c, texts.size());
          texts.emplace_back(texts[textAt].first + pieces[c].tail, c);
        }
      }
    }
    std::stable_sort(texts.begin(), texts.end(),
                     [](const auto& a, const auto& b) { return jet::compareText(a.first, b.first) < 0; });
    for (size_t k = 0; k < texts.size(); ++k) {
      if (k == 0 || jet::compareText(texts[k - 1].first, texts[k].first) != 0) ++next;
      rank[texts[k].second] = next;
    }
  };
  const auto drain = [&] {
    while (!todo.empty()) {
      const std::vector<size_t> group = std::move(todo.back());
      todo.pop_back();
      if (group.size() > 1) {
        placeGroup(group);
        continue;
      }
      const size_t at = group.front();
      if (placed[at]) continue;
      placed[at] = 1;
      rank[at] = ++next;
      if (!children[at].empty()) pushSiblings(children[at]);
    }
  };
  pushSiblings(std::move(tops));
  drain();
  // What is left hangs on a loop of parents.
  for (size_t i = 0; i < n; ++i)
    if (!placed[i]) {
      todo.push_back({i});
      drain();
    }
  return rank;
}
