#include "catalogue/walker/FolderTree.h"

#include "catalogue/walker/PathLimits.h"
#include "platform/jet/JetSqlText.h"

#include <QHash>

#include <algorithm>

FolderTree BuildFolderTree(const std::vector<FolderRow>& rows) {
  const size_t n = rows.size();
  QHash<int32_t, size_t> byPid;
  byPid.reserve(static_cast<qsizetype>(n));
  for (size_t i = 0; i < n; ++i) byPid.insert(rows[i].pid, i);

  // Each row's parent row, as the rows say; those without one hang at the volume.
  std::vector<std::vector<size_t>> below(n);
  std::vector<size_t> atVolume;
  for (size_t i = 0; i < n; ++i) {
    const auto parent = rows[i].parent ? byPid.constFind(*rows[i].parent) : byPid.constEnd();
    if (rows[i].root || parent == byPid.constEnd() || parent.value() == i)
      atVolume.push_back(i);
    else
      below[parent.value()].push_back(i);
  }

  // Walk from the volume; a row not reached sits in a loop of parents and hangs at the volume,
  // which breaks the loop there. Every row is taken once.
  FolderTree tree;
  tree.children.resize(n);
  tree.parent.assign(n, FolderTree::kAtVolume);
  // A row deeper than a read can make is left for the walk over the rows not reached, and so
  // hangs at the volume too: the view lays its nodes out by recursion, level by level.
  std::vector<char> reached(n, 0);
  std::vector<std::pair<size_t, int>> todo;  // row and its level
  const auto walkFrom = [&](size_t start) {
    tree.top.push_back(start);
    reached[start] = 1;
    todo.assign(1, {start, 1});
    while (!todo.empty()) {
      const auto [at, level] = todo.back();
      todo.pop_back();
      for (size_t c : below[at]) {
        if (reached[c]) continue;
        if (level == pathlimits::kMaxFolderDepth) continue;
        reached[c] = 1;
        tree.children[at].push_back(c);
        tree.parent[c] = at;
        todo.emplace_back(c, level + 1);
      }
    }
  };
  for (size_t i : atVolume)
    if (!reached[i]) walkFrom(i);
  for (size_t i = 0; i < n; ++i)
    if (!reached[i]) walkFrom(i);

  const auto byText = [&rows](size_t a, size_t b) { return jet::compareText(rows[a].text, rows[b].text) < 0; };
  for (std::vector<size_t>& kids : tree.children) std::stable_sort(kids.begin(), kids.end(), byText);
  return tree;
}

int64_t DeepestFolderChain(std::vector<FolderLink> links, int64_t limit) {
  std::sort(links.begin(), links.end(), [](const FolderLink& a, const FolderLink& b) { return a.pid < b.pid; });
  const size_t n = links.size();
  constexpr size_t kNone = static_cast<size_t>(-1);
  const auto parentOf = [&](size_t i) {
    const FolderLink& f = links[i];
    if (f.parent == 0 || f.parent == f.pid) return kNone;
    const auto it = std::lower_bound(links.begin(), links.end(), f.parent,
                                     [](const FolderLink& l, int64_t pid) { return l.pid < pid; });
    if (it == links.end() || it->pid != f.parent || it->volume != f.volume) return kNone;
    return static_cast<size_t>(it - links.begin());
  };

  // 0: not yet reached; for a folder on the walk, minus one less its place on it; else its count.
  std::vector<int64_t> count(n, 0);
  std::vector<size_t> walk;
  int64_t deepest = 0;
  for (size_t start = 0; start < n && deepest <= limit; ++start) {
    if (count[start] != 0) continue;
    // Up to a folder counted already, the top, or one of this walk (a loop).
    walk.clear();
    int64_t above = 0;
    for (size_t at = start; at != kNone;) {
      if (count[at] > 0) {
        above = count[at];
        break;
      }
      if (count[at] < 0) {
        // Every folder of the loop counts the whole loop.
        const auto first = static_cast<size_t>(-count[at] - 1);
        above = static_cast<int64_t>(walk.size() - first);
        for (size_t i = first; i < walk.size(); ++i) count[walk[i]] = above;
        walk.resize(first);
        break;
      }
      count[at] = -static_cast<int64_t>(walk.size()) - 1;
      walk.push_back(at);
      at = parentOf(at);
    }
    for (auto it = walk.rbegin(); it != walk.rend(); ++it) count[*it] = ++above;
    deepest = std::max(deepest, above);
  }
  return deepest;
}
