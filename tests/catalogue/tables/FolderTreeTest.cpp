/*
 * Checks BuildFolderTree, which turns a flat list of FolderRow records into index lists (top,
 * children and parent per row), and DeepestFolderChain, which measures the longest parent chain
 * over FolderLink records. Small tables fix the order and the handling of orphans, self-parents,
 * loops and other volumes. Long generated chains check that both work without recursion and that
 * the tree is cut into pieces no deeper than pathlimits::kMaxFolderDepth. Trees are compared as
 * indented text made by dump.
 */
#include "catalogue/walker/FolderTree.h"
#include "catalogue/walker/PathLimits.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A row: PID, parent (0 for Null), whether it is the root, text.
FolderRow row(int32_t pid, int32_t parent, const char* text, bool root = false) {
  FolderRow r;
  r.pid = pid;
  // Parent 0 leaves the parent unset, so the row reads as having no parent at all, not as having
  // parent id 0.
  if (parent != 0) r.parent = parent;
  r.root = root;
  r.text = QString::fromUtf8(text);
  return r;
}

// The tree as lines of text indented by depth, in the order the rows hang.
QStringList dump(const std::vector<FolderRow>& rows, const FolderTree& tree) {
  QStringList out;
  // A std::function lets the lambda call itself. This recursion is used only on the small trees;
  // the deep-chain test walks its children in a loop instead.
  const std::function<void(size_t, int)> add = [&](size_t i, int depth) {
    out << QString(depth * 2, QLatin1Char(' ')) + rows[i].text;
    for (size_t c : tree.children[i]) add(c, depth + 1);
  };
  for (size_t t : tree.top) add(t, 0);
  return out;
}

}  // namespace

// Two expected orders traced. In the second case siblings follow their text, not their ids, with
// "apfel" before "Äpfel". In the loop 7→9→8→7, row 7 comes first among the rows, so it is lifted
// to the volume, with 8 below it and 9 and 10 below 8.
TEST(FolderTree, EveryRowHangsOnceUnderItsParentOrAtTheVolume) {
  struct Case {
    const char* name;
    std::vector<FolderRow> rows;
    QStringList expected;
  } cases[] = {
      {"empty", {}, {}},
      {"root with sub-folders in text order, whatever their ids",
       {row(1, 0, "/mnt [Root]", true), row(2, 1, "zeta"), row(3, 1, "Äpfel"), row(4, 1, "apfel"), row(5, 3, "b"),
        row(6, 3, "A")},
       {"/mnt [Root]", "  apfel", "  Äpfel", "    A", "    b", "  zeta"}},
      {"a child read before its parent",
       {row(9, 8, "unten"), row(8, 1, "mitte"), row(1, 0, "/ [Root]", true)},
       {"/ [Root]", "  mitte", "    unten"}},
      {"the root hangs at the volume even with a parent",
       {row(1, 5, "/ [Root]", true), row(5, 1, "kind")},
       {"/ [Root]", "  kind"}},
      {"a missing parent and a row that is its own parent hang at the volume, in row order",
       {row(1, 0, "/ [Root]", true), row(2, 99, "waise"), row(3, 3, "selbst"), row(4, 2, "unter waise")},
       {"/ [Root]", "waise", "  unter waise", "selbst"}},
      {"a loop of parents is broken at its first row",
       {row(1, 0, "/ [Root]", true), row(7, 9, "sieben"), row(8, 7, "acht"), row(9, 8, "neun"), row(10, 8, "zehn")},
       {"/ [Root]", "sieben", "  acht", "    neun", "    zehn"}},
      {"two loops and a folder without parent",
       {row(2, 3, "b"), row(3, 2, "c"), row(4, 0, "ohne"), row(5, 6, "e"), row(6, 5, "f")},
       {"ohne", "b", "  c", "e", "  f"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FolderTree tree = BuildFolderTree(c.rows);
    EXPECT_EQ(dump(c.rows, tree), c.expected);
    // Each row exactly once.
    EXPECT_EQ(dump(c.rows, tree).size(), static_cast<qsizetype>(c.rows.size()));
    // Each row knows the row it hangs below.
    ASSERT_EQ(tree.parent.size(), c.rows.size());
    // Top rows carry kAtVolume as their parent, and every child's parent is the row whose children
    // list holds it, so parent and children describe the same tree.
    for (size_t t : tree.top) EXPECT_EQ(tree.parent[t], FolderTree::kAtVolume);
    for (size_t i = 0; i < tree.children.size(); ++i)
      for (size_t child : tree.children[i]) EXPECT_EQ(tree.parent[child], i);
  }
}

// A chain as deep as the rows are many is built without recursion, and cut where it grows
// deeper than a read can make: the rest hangs at the volume, each row once.
TEST(FolderTree, DeepChainIsBuiltInPiecesAsDeepAsAReadCanMake) {
  constexpr size_t kMost = pathlimits::kMaxFolderDepth;
  // Three sizes are tried: exactly one piece, one row over, and many pieces. With count = kMost +
  // 1 the expected top size is (2·kMost)/kMost = 2, the second piece being the single last row.
  for (const size_t count : {kMost, kMost + 1, size_t{200000}}) {
    SCOPED_TRACE(count);
    std::vector<FolderRow> rows;
    rows.push_back(row(1, 0, "/ [Root]", true));
    // Row index i holds pid i + 1, and each row's parent is the row before it, so the chain is as
    // deep as there are rows.
    for (int32_t pid = 2; pid <= static_cast<int32_t>(count); ++pid) rows.push_back(row(pid, pid - 1, "x"));
    const FolderTree tree = BuildFolderTree(rows);
    ASSERT_EQ(tree.top.size(), (count + kMost - 1) / kMost);
    size_t seen = 0;
    for (size_t t = 0; t < tree.top.size(); ++t) {
      // Each piece goes on where the one before ends.
      EXPECT_EQ(tree.top[t], t * kMost);
      // Walks down the single-child chain without recursion, counting its depth. Each piece is
      // kMost deep except the last, which holds the remainder.
      size_t at = tree.top[t], depth = 1;
      while (!tree.children[at].empty()) {
        ASSERT_EQ(tree.children[at].size(), 1u);
        at = tree.children[at].front();
        ++depth;
      }
      EXPECT_EQ(depth, std::min(kMost, count - t * kMost));
      seen += depth;
    }
    EXPECT_EQ(seen, count);
  }
}

// In the limit case, chain 1-2-3-4 is counted only until it passes the limit 2, giving 3 instead
// of 4. In the loop cases, the three folders of loop 1→3→2→1 count once and the two rows hanging
// below the loop add to them, giving 5 in either row order.
TEST(FolderTree, DeepestChainCountsEachFolderOfAChainOnce) {
  // PID, parent (0: none), volume.
  using Links = std::vector<FolderLink>;
  struct Case {
    const char* name;
    Links links;
    int64_t limit;
    int64_t expected;
  } cases[] = {
      {"none", {}, 10, 0},
      {"a root alone", {{1, 0, 1}}, 10, 1},
      {"a chain, its rows in any order", {{3, 2, 1}, {1, 0, 1}, {4, 3, 1}, {2, 1, 1}, {9, 1, 1}}, 10, 4},
      {"a missing parent and a row that is its own parent end their chains",
       {{1, 0, 1}, {2, 1, 1}, {5, 99, 1}, {6, 5, 1}, {7, 6, 1}, {8, 8, 1}},
       10,
       3},
      {"a parent of another volume ends the chain", {{1, 0, 1}, {2, 1, 1}, {3, 2, 2}, {4, 3, 2}}, 10, 2},
      {"a loop counts its folders once", {{1, 3, 1}, {2, 1, 1}, {3, 2, 1}}, 10, 3},
      {"a chain below a loop", {{1, 2, 1}, {2, 1, 1}, {3, 1, 1}, {4, 3, 1}, {5, 4, 1}}, 10, 5},
      {"a chain below a loop, reached first", {{5, 4, 1}, {4, 3, 1}, {3, 1, 1}, {1, 2, 1}, {2, 1, 1}}, 10, 5},
      {"the count stops past the limit", {{1, 0, 1}, {2, 1, 1}, {3, 2, 1}, {4, 3, 1}, {5, 1, 1}}, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DeepestFolderChain(c.links, c.limit), c.expected);
  }
}

// Deep chains and a long loop are counted without recursion, each folder once.
TEST(FolderTree, DeepestChainOfAMillionFolders) {
  constexpr int64_t kCount = 1000000;
  // Both lists hold a million links on volume 7. The chain lists its rows from the deepest up,
  // ending with pid 1 whose parent is 0. The loop ties pid 1 back to pid kCount, so each list is a
  // million folders long.
  std::vector<FolderLink> chain, loop;
  for (int64_t pid = 1; pid <= kCount; ++pid) {
    chain.push_back({kCount + 1 - pid, kCount - pid, 7});
    loop.push_back({pid, pid == 1 ? kCount : pid - 1, 7});
  }
  EXPECT_EQ(DeepestFolderChain(chain, kCount), kCount);
  EXPECT_EQ(DeepestFolderChain(loop, kCount), kCount);
}
