/*
 * Checks PathRanks, which gives each PathPiece a place number so that places compare the way the
 * pieces' whole paths compare under jet::compareText. A piece's whole path is its parent's path
 * followed by its own tail, and kWhole marks a piece that is whole by itself. Fixed cases target
 * lookalike names: case, accents, ß and a tail without a slash. Random trees cross-check the
 * places against paths built the long way. A loop and a deep chain check that places come out
 * without building each path.
 */
#include "catalogue/tables/FolderPaths.h"
#include "platform/jet/JetSqlText.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <random>

namespace {

// The whole path of a piece, made the long way.
QString wholePath(const std::vector<PathPiece>& pieces, size_t i) {
  QString text;
  // Follows parents up to a whole piece, so it ends only on trees without loops; the loop test
  // therefore checks its places directly.
  for (size_t at = i; at != PathPiece::kWhole; at = pieces[at].parent) text.prepend(pieces[at].tail);
  return text;
}

int sign(int64_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// The places order the pieces as their whole paths compare, equal paths on equal places.
void expectTextOrder(const std::vector<PathPiece>& pieces, const std::vector<uint32_t>& ranks) {
  ASSERT_EQ(ranks.size(), pieces.size());
  std::vector<QString> texts;
  for (size_t i = 0; i < pieces.size(); ++i) texts.push_back(wholePath(pieces, i));
  // Compares every pair in both directions, so equal paths must get equal places and every other
  // pair must be ordered as its texts are.
  for (size_t a = 0; a < pieces.size(); ++a)
    for (size_t b = 0; b < pieces.size(); ++b)
      ASSERT_EQ(sign(int64_t(ranks[a]) - int64_t(ranks[b])), sign(jet::compareText(texts[a], texts[b])))
          << texts[a].toStdString() << " against " << texts[b].toStdString();
}

}  // namespace

// In the "begins another" case the tail "a" has no slash, so its child "c/" makes "/m/ac/", which
// must sort among the paths under "/m/ab/". In the last case "/m/a/b/" comes from two pieces and
// "/m/a/" from two more, and each pair must share a place.
TEST(PathRanks, PlacesFollowTheWholePathsWhereverTheirTailsMeet) {
  using P = PathPiece;
  constexpr size_t W = PathPiece::kWhole;
  struct Case {
    const char* name;
    std::vector<PathPiece> pieces;
  } cases[] = {
      {"none", {}},
      {"a volume's root and its folders, their ids in no order",
       {P{W, "/mnt/"}, P{0, "zeta/"}, P{0, "Äpfel/"}, P{0, "apfel/"}, P{2, "b/"}, P{2, "A/"}, P{3, "x/"}}},
      {"folders equal but for case: their folders interleave",
       {P{W, "/m/"}, P{0, "Foto/"}, P{0, "foto/"}, P{1, "b/"}, P{2, "a/"}, P{2, "c/"}, P{0, "Fotos/"}}},
      {"folders equal but for accents: base letters first, accents only break ties",
       {P{W, "/m/"}, P{0, "ä/"}, P{0, "a/"}, P{1, "a/"}, P{2, "y/"}, P{1, "z/"}, P{2, "a/"}}},
      {"ß and ss share their base letters", {P{W, "/m/"}, P{0, "ß/"}, P{0, "ss/"}, P{1, "b/"}, P{2, "a/"}}},
      {"a name that begins another at the base letters",
       {P{W, "/m/"}, P{0, "a"}, P{0, "ab/"}, P{1, "c/"}, P{1, "b/"}, P{2, "a/"}}},
      {"two volumes, one path beginning the other", {P{W, "/m/"}, P{W, "/m/x/"}, P{0, "x/"}, P{1, "a/"}, P{0, "y/"}}},
      {"equal whole paths from different pieces", {P{W, "/m/"}, P{0, "a/b/"}, P{0, "a/"}, P{2, "b/"}, P{W, "/m/a/"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectTextOrder(c.pieces, PathRanks(c.pieces));
  }
}

TEST(PathRanks, RandomTreesOfLookalikeNames) {
  const QStringList tails = {"a/", "A/", "ä/", "Ä/", "ab/", "a b/", "b/", "ß/", "ss/", "SS/", "s/",  "z/",   "a",
                             "ä",  "é/", "e/", "É/", "1/",  "10/",  "Ω/", "ω/", "я/",  "Я/",  "中/", "a-b/", "a_b/"};
  const QStringList tops = {"/m/", "/M/", "/m/a/", "/n/", ""};
  // A fixed seed makes each of the 300 rounds repeat exactly. A piece other than the first takes
  // only a parent of lower index, so no round has a loop, and an empty top gives paths that start
  // straight with a tail.
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    const size_t n = 1 + rng() % 60;
    std::vector<PathPiece> pieces;
    for (size_t i = 0; i < n; ++i) {
      if (i == 0 || rng() % 8 == 0)
        pieces.push_back({PathPiece::kWhole, tops[rng() % tops.size()]});
      else
        pieces.push_back({rng() % i, tails[rng() % tails.size()]});
    }
    SCOPED_TRACE(round);
    expectTextOrder(pieces, PathRanks(pieces));
  }
}

TEST(PathRanks, PiecesOnALoopComeLastAndEachHasItsPlace) {
  // Pieces 2 and 3 are each other's parent and 4 hangs below 2, so none of them has a whole path.
  // They are expected after the last real piece, with 2 and 3 still on places of their own.
  std::vector<PathPiece> pieces = {{PathPiece::kWhole, "/m/"}, {0, "a/"}, {3, "x/"}, {2, "y/"}, {2, "z/"}};
  const std::vector<uint32_t> ranks = PathRanks(pieces);
  EXPECT_LT(ranks[0], ranks[1]);
  for (size_t loop : {2, 3, 4}) EXPECT_GT(ranks[loop], ranks[1]);
  EXPECT_NE(ranks[2], ranks[3]);
}

// A chain of a hundred thousand pieces is placed without making its paths: a path of each would
// take room of the square of the depth.
TEST(PathRanks, ADeepChainIsPlacedInTheOrderOfItsLevels) {
  constexpr size_t kDepth = 100000;
  std::vector<PathPiece> pieces{{PathPiece::kWhole, "/media/kette/"}};
  // Tails alternate between "Ordner/" and "ordner/", so neighbouring levels differ only in case.
  // Each path begins the next one, so the places must rise level by level.
  for (size_t i = 1; i < kDepth; ++i) pieces.push_back({i - 1, QString(i % 2 ? "Ordner/" : "ordner/")});
  const std::vector<uint32_t> ranks = PathRanks(pieces);
  for (size_t i = 1; i < kDepth; ++i) ASSERT_LT(ranks[i - 1], ranks[i]) << i;
}
