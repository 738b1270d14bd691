// The file and folder search below the window: the term rules, and the rows the search finds
// with its comparison inside the query, sliced and merged, against the plain way of reading
// every row of the whole query in order and comparing each name in the program.

#include "catalogue/search/pFinder.h"
#include "catalogue/tables/FolderPaths.h"
#include "foundation/MessageNumbers.h"
#include "foundation/cuAppError.h"
#include "platform/jet/JetSqlText.h"
#include "platform/jet/Recordset.h"
#include "tests/support/FindFixture.h"
#include "tests/support/TestCatalogue.h"
#include "tests/support/ThreadStartFailure.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <limits>
#include <optional>
#include <ostream>
#include <tuple>

namespace {

struct Row {
  int32_t id, vid, pid;
  QString name;
  bool operator==(const Row& o) const { return std::tie(id, vid, pid, name) == std::tie(o.id, o.vid, o.pid, o.name); }
};

void PrintTo(const Row& r, std::ostream* os) {
  *os << "{" << r.id << ", " << r.vid << ", " << r.pid << ", " << r.name.toStdString() << "}";
}

// A folder's part of a path as the search gives it, its text held.
FolderPaths::Part partOf(pFinder& finder, int32_t PID) {
  const pFinder::PathPart part = finder.FolderPart(PID);
  return {part.parent, QString::fromUtf8(part.tail.data(), static_cast<qsizetype>(part.tail.size()))};
}

class FindSearchTest : public FindFixture {
 protected:
  // The plain way: every row of the catalogue (or the volume) in the list's order, each name
  // compared in the program; a Null name never matches. Ties of the order are broken by id.
  std::vector<Row> reference(FindKind kind, const QString& term, bool whole, int32_t vid) {
    QString sql;
    if (kind == FindKind::Files) {
      sql = gErr->MsgLoad(504);
      sql.replace(QStringLiteral("#FILTER#"), vid ? QStringLiteral(" WHERE [VID]=%1").arg(vid) : QString());
      sql.replace(QStringLiteral("[Path];"), QStringLiteral("[Path], FID;"));
    } else {
      sql = gErr->MsgLoad(515);
      if (vid)
        sql.replace(QStringLiteral("#FILTER#"), QStringLiteral(" HAVING [VID]=%1").arg(vid));
      else
        sql.replace(QStringLiteral("#FILTER# AND"), QStringLiteral("HAVING"));
      sql.replace(QStringLiteral("[Path];"), QStringLiteral("[Path], PID;"));
    }
    std::optional<jet::LikePattern> pattern;
    if (!whole) pattern.emplace(QStringLiteral("*") + term + QStringLiteral("*"));
    std::vector<Row> rows;
    auto rs = db().OpenRecordset(sql, jet::RecordsetType::ForwardOnly);
    const QString field = kind == FindKind::Files ? QStringLiteral("Filename") : QStringLiteral("Path");
    while (!rs->IsEOF()) {
      const rt::Variant value = rs->Fields(field).Value();
      const bool match =
          !value.isNull() && (whole ? jet::compareText(value.toText(), term) == 0 : pattern->matches(value.toText()));
      if (match)
        rows.push_back(
            {rs->Fields(kind == FindKind::Files ? QStringLiteral("FID") : QStringLiteral("PID")).Value().toInt(),
             rs->Fields(QStringLiteral("VID")).Value().toInt(), rs->Fields(QStringLiteral("PID")).Value().toInt(),
             value.toText()});
      rs->MoveNext();
    }
    return rows;
  }

  // The search read on this connection alone, and by three reading threads where it has slices
  // enough for them: both find the same rows.
  std::vector<Row> searched(FindKind kind, const QString& term, bool whole, int32_t vid, int slice) {
    std::vector<Row> byThreads;
    for (int readers : {0, 3}) {
      pFinder finder(db(), kind, term, whole, vid, slice, readers);
      while (finder.Scan()) {
      }
      std::vector<Row> rows;
      FindHit hit;
      while (finder.NextHit(hit)) rows.push_back({hit.ID, hit.VID, hit.PID, hit.Name});
      EXPECT_EQ(finder.HitCount(), static_cast<int64_t>(rows.size()));
      if (readers > 0) readingThreads_ = finder.ReadingThreads();
      if (readers == 0) {
        byThreads = std::move(rows);
      } else {
        EXPECT_EQ(rows, byThreads) << "read by threads";
      }
    }
    return byThreads;
  }
  int readingThreads_ = 0;  // of the last search by threads

  // Folders 7000 on of two volumes in chains 40 apart (deep chains down from each volume's top
  // folders), a top folder of no volume (6990), one whose parent is missing (6991) and a loop
  // of parents (6992, 6993).
  void chainedFolders(int count) {
    for (int i = 0; i < count; ++i)
      folder(7000 + i, i % 2 ? 2 : 1, QStringLiteral("Ebene %1 ёж").arg(i % 37),
             i >= 40 ? rt::Variant(7000 + i - 40) : rt::Variant(i % 2 ? 10 : 20));
    folder(6990, 42, QStringLiteral("ganz oben"), rt::Null);
    folder(6991, 2, QStringLiteral("waise"), 999);
    folder(6992, 2, QStringLiteral("kreis a"), 6993);
    folder(6993, 2, QStringLiteral("kreis b"), 6992);
  }

  // Hits enough for the merge thread among 44,000 files in those folders, seven in eight of them
  // "Москва"; the first four in the folders of no volume, of a missing parent and of the loop
  // where asked.
  void moskauFiles(int folders, bool intoBrokenChains) {
    for (int i = 0; i < 44000; ++i) {
      const int pid = intoBrokenChains && i < 4 ? 6990 + i : 7000 + (i * 7) % folders;
      file(300000 + i, pid, (i % 8 ? QStringLiteral("Москва %1.txt") : QStringLiteral("anders %1.txt")).arg(i % 53));
    }
  }

  // Rows with ids of the engine's whole width, which the program's own routines refuse.
  void native(const char* sql, const std::vector<rt::Variant>& params) {
    db().OpenNativeQuery(QString::fromUtf8(sql), params)->Run();
  }
  void wideFile(int64_t fid, int64_t pid, const QString& name) {
    native("INSERT INTO tblFILES (FID, PathID, Filename, DateTime, Filesize) VALUES (?1, ?2, ?3, 37653.5, 1)",
           {rt::Variant(static_cast<long long>(fid)), rt::Variant(static_cast<long long>(pid)), name});
  }
  // A search with at most so many slices: one that never ends fails instead of hanging.
  struct Bounded {
    bool ended = false;
    int readingThreads = 0;
    std::vector<Row> rows;
    rt::RaisedError error;
  };
  Bounded boundedSearch(const QString& term, int readers, int slice = 512) {
    Bounded out;
    out.error = testenv::raised([&] {
      pFinder finder(db(), FindKind::Files, term, false, 0, slice, readers);
      for (int i = 0; i < 2000 && !out.ended; ++i) out.ended = !finder.Scan();
      out.readingThreads = finder.ReadingThreads();
      if (!out.ended) return;
      FindHit hit;
      while (finder.NextHit(hit)) out.rows.push_back({hit.ID, hit.VID, hit.PID, hit.Name});
    });
    return out;
  }
};

TEST(FindTerm, FollowsTheTermRules) {
  using V = FindTerm::Verdict;
  struct {
    const char* input;
    V verdict;
    FindKind kind;
    const char* text;
  } cases[] = {
      {"", V::Empty, FindKind::Files, ""},
      {"\\", V::Ignore, FindKind::Files, ""},
      {"foto", V::Search, FindKind::Files, "foto"},
      {" foto ", V::Search, FindKind::Files, " foto "},  // not trimmed
      {"\\fotos\\", V::Search, FindKind::Folders, "fotos"},
      {"\\fotos", V::Search, FindKind::Folders, "fotos"},
      {"fotos\\", V::Search, FindKind::Folders, "fotos"},
      {"\\\\", V::Search, FindKind::Folders, ""},
      {"a\\b", V::Invalid, FindKind::Folders, ""},
      {"\\a\\b\\", V::Invalid, FindKind::Folders, ""},
      {"\\\\\\", V::Invalid, FindKind::Folders, ""},
      // "/" as "\\", and the two mixed.
      {"/", V::Ignore, FindKind::Files, ""},
      {"/fotos/", V::Search, FindKind::Folders, "fotos"},
      {"/fotos", V::Search, FindKind::Folders, "fotos"},
      {"fotos/", V::Search, FindKind::Folders, "fotos"},
      {"\\fotos/", V::Search, FindKind::Folders, "fotos"},
      {"//", V::Search, FindKind::Folders, ""},
      {"a/b", V::Invalid, FindKind::Folders, ""},
      {"/usr/bash/", V::Invalid, FindKind::Folders, ""},
  };
  for (const auto& c : cases) {
    const FindTerm t = ParseFindTerm(QString::fromUtf8(c.input));
    EXPECT_EQ(t.verdict, c.verdict) << c.input;
    if (t.verdict != V::Search) continue;
    EXPECT_EQ(t.kind, c.kind) << c.input;
    EXPECT_EQ(t.text, QString::fromUtf8(c.text)) << c.input;
  }
}

TEST_F(FindSearchTest, FindsTheRowsOfThePlainWayInItsOrder) {
  struct Case {
    FindKind kind;
    const char* term;
    bool whole;
  };
  const Case cases[] = {
      {FindKind::Files, "a", false},          {FindKind::Files, "A", false},     {FindKind::Files, "ä", false},
      {FindKind::Files, "Ä.TXT", true},       {FindKind::Files, "a.txt", true},  {FindKind::Files, "txt", false},
      {FindKind::Files, "#", false},          {FindKind::Files, "[#]", false},   {FindKind::Files, "Track #", false},
      {FindKind::Files, "Track [#]1", false}, {FindKind::Files, "?", false},     {FindKind::Files, "t?.", false},
      {FindKind::Files, "*", false},          {FindKind::Files, "*", true},      {FindKind::Files, "%", false},
      {FindKind::Files, "_", false},          {FindKind::Files, "'", false},     {FindKind::Files, "O'B", false},
      {FindKind::Files, "\"", false},         {FindKind::Files, "[1]", false},   {FindKind::Files, "[[]1]", false},
      {FindKind::Files, "[!a-z].txt", false}, {FindKind::Files, "[a-c]", false}, {FindKind::Files, "[", true},
      {FindKind::Files, "[.txt", true},       {FindKind::Files, "ss", false},    {FindKind::Files, "ß", false},
      {FindKind::Files, "strasse.txt", true}, {FindKind::Files, "zebra", true},  {FindKind::Files, "", false},
      {FindKind::Files, "nichts", false},     {FindKind::Files, "a.tx", true},   {FindKind::Folders, "fotos", false},
      {FindKind::Folders, "FOTOS", true},     {FindKind::Folders, "foto", true}, {FindKind::Folders, "", false},
      {FindKind::Folders, "", true},          {FindKind::Folders, "ü", false},   {FindKind::Folders, "ä", false},
      {FindKind::Folders, "[[]", false},      {FindKind::Folders, "#", false},   {FindKind::Folders, "r", false},
  };
  for (const Case& c : cases) {
    for (int32_t vid : {0, 1, 2, 42, 7}) {
      const QString term = QString::fromUtf8(c.term);
      const std::vector<Row> expected = reference(c.kind, term, c.whole, vid);
      // Slices of one row, a few rows and the whole table all merge into the same list.
      for (int slice : {1, 3, 0})
        EXPECT_EQ(searched(c.kind, term, c.whole, vid, slice), expected)
            << (c.kind == FindKind::Files ? "files " : "folders ") << c.term << (c.whole ? " (whole)" : "")
            << " volume " << vid << " slice " << slice;
    }
  }
}

TEST_F(FindSearchTest, TheCasesFindWhatTheLikeRulesSay) {
  // A few outcomes spelled out, so that reference and search cannot agree on a wrong answer.
  auto names = [&](FindKind kind, const char* term, bool whole, int32_t vid = 0) {
    QStringList out;
    for (const Row& r : searched(kind, QString::fromUtf8(term), whole, vid, 2)) out << r.name;
    return out.join(QLatin1Char('|'));
  };
  // Equal names by volume name, then by volume path and folder name.
  EXPECT_EQ(names(FindKind::Files, "a.txt", true), "a.txt|A.TXT|a.TXT|A.txt");
  // Names equal but for case, in the same folder, come by id.
  EXPECT_EQ(names(FindKind::Files, "#", false),
            "50% off.txt|bild 1.jpg|BILD 1.JPG|Bild 1.jpg|bild 2.jpg|file[1].txt|Track #1.mp3|Track #1.mp3|"
            "Track 12.mp3");
  EXPECT_EQ(names(FindKind::Files, "Track #", false), "Track 12.mp3");
  EXPECT_EQ(names(FindKind::Files, "Track [#]1", false), "Track #1.mp3|Track #1.mp3");
  EXPECT_EQ(names(FindKind::Files, "%", false), "50% off.txt");
  EXPECT_EQ(names(FindKind::Files, "_", false), "under_score.txt");
  EXPECT_EQ(names(FindKind::Files, "ä", false), "Ä.txt|äpfel.doc|ärger.log");
  EXPECT_EQ(names(FindKind::Files, "ZEBRA", true), "zebra|Zebra");
  EXPECT_EQ(names(FindKind::Files, "zebr", true), "");
  EXPECT_EQ(names(FindKind::Files, "[", true), "");
  EXPECT_EQ(names(FindKind::Files, "[.TXT", true), "[.txt");
  // One volume: only its files; a volume without folders has none.
  EXPECT_EQ(names(FindKind::Files, "a.txt", true, 1), "a.txt|A.TXT");
  EXPECT_EQ(names(FindKind::Files, "", false, 42), "");
  // Folders: never a root folder, "" in contains mode is every named folder, whole none.
  EXPECT_EQ(names(FindKind::Folders, "", false), "Ärger|fotos|2020|Fotos|Müller|Track [1]");
  EXPECT_EQ(names(FindKind::Folders, "", true), "");
  EXPECT_EQ(names(FindKind::Folders, "FOTOS", true), "fotos|Fotos");
  EXPECT_EQ(names(FindKind::Folders, "fotos", true, 2), "Fotos");
}

TEST_F(FindSearchTest, TellsWhetherTheRangeHasAnythingToCompare) {
  struct {
    FindKind kind;
    int32_t vid;
    bool any;
  } cases[] = {{FindKind::Files, 0, true},    {FindKind::Files, 1, true},   {FindKind::Files, 42, false},
               {FindKind::Files, 7, false},   {FindKind::Folders, 0, true}, {FindKind::Folders, 2, true},
               {FindKind::Folders, 42, false}};
  for (const auto& c : cases) {
    pFinder finder(db(), c.kind, QStringLiteral("nichts"), false, c.vid);
    EXPECT_EQ(finder.AnyRows(), c.any) << int(c.kind) << " " << c.vid;
  }
  // A volume of only its root folder has files to compare but no folder.
  volume(5, QStringLiteral("Leer"), QStringLiteral("/leer/"));
  folder(50, 5, rt::Null, rt::Null);
  file(5000, 50, QStringLiteral("x"));
  EXPECT_TRUE(pFinder(db(), FindKind::Files, QStringLiteral("x"), true, 5).AnyRows());
  EXPECT_FALSE(pFinder(db(), FindKind::Folders, QStringLiteral("x"), false, 5).AnyRows());
}

TEST_F(FindSearchTest, ABracketWithoutItsEndIsTheMatchersErrorBeforeAnyRowIsRead) {
  for (const char* term : {"[", "a[b", "[!", "x]["}) {
    const rt::RaisedError e =
        testenv::raised([&] { pFinder(db(), FindKind::Files, QString::fromUtf8(term), false, 0); });
    EXPECT_EQ(e.number, 93) << term;
    EXPECT_TRUE(e.description.startsWith(QStringLiteral("Ungültige Musterzeichenfolge")))
        << e.description.toStdString();
    EXPECT_FALSE(e.description.contains(QStringLiteral("SQL"), Qt::CaseInsensitive)) << e.description.toStdString();
  }
  // As a whole name it is only a character.
  EXPECT_EQ(testenv::raised([&] { pFinder(db(), FindKind::Files, QStringLiteral("["), true, 0); }).number, 0);
}

TEST_F(FindSearchTest, IdsWithGapsAndLargeValuesAreSlicedWithoutMissingRows) {
  // Slices follow the rows, not the id range: sparse and huge ids lose nothing.
  file(2000000000, 22, QStringLiteral("fern.txt"));
  file(1500000, 22, QStringLiteral("fern2.txt"));
  for (int slice : {1, 2, 1000}) {
    const std::vector<Row> rows = searched(FindKind::Files, QStringLiteral("fern"), false, 0, slice);
    ASSERT_EQ(rows.size(), 2u) << slice;
    EXPECT_EQ(rows[0].id, 2000000000);
    EXPECT_EQ(rows[1].id, 1500000);
    // The reading threads skip the gaps rather than reading slice after empty slice.
    EXPECT_EQ(readingThreads_, 3) << slice;
  }
}

TEST_F(FindSearchTest, LongSlicesComeInTheOrderOfThePlainWay) {
  // Enough long names in one slice to fill several blocks of a sorted slice.
  gDB->WS()->BeginTrans();
  for (int i = 0; i < 2500; ++i)
    file(20000 - i, i % 2 ? 22 : 13,
         QStringLiteral("lang_%1_").arg((i * 7919) % 2500, 4, 10, QLatin1Char('0')) +
             QString(200, QChar(i % 3 ? u'x' : u'ä')));
  gDB->WS()->CommitTrans();
  for (int slice : {0, 1000000})
    EXPECT_EQ(searched(FindKind::Files, QStringLiteral("lang_"), false, 0, slice),
              reference(FindKind::Files, QStringLiteral("lang_"), false, 0))
        << slice;
}

TEST_F(FindSearchTest, ALargeSearchSortedAndMergedOnThreadsComesInThePlainOrder) {
  // Enough hits in enough folders for the threads to sort and merge: few distinct names, most
  // longer than a sort head and alike in it, each in many folders of both volumes, so that
  // ties go to the folders' places, which the threads work out as they need them.
  gDB->WS()->BeginTrans();
  constexpr int kFolders = 700;
  for (int i = 0; i < kFolders; ++i) {
    const bool music = i % 3 != 0;
    const QString name =
        QStringLiteral("%1 %2").arg(i % 4 ? QStringLiteral("Ordner") : QStringLiteral("ördner")).arg(i % 97);
    // Chains of folders, each below one of its own volume.
    folder(5000 + i, music ? 2 : 1, name, i >= 21 ? rt::Variant(5000 + i - 21) : rt::Variant(music ? 10 : 20));
  }
  const QString stems[] = {QStringLiteral("gemeinsamer langer anfang "), QStringLiteral("Gemeinsamer Langer Anfang "),
                           QStringLiteral("gemeinsamer langer änfang "), QStringLiteral("kurz ")};
  constexpr int kFiles = 40000;
  for (int i = 0; i < kFiles; ++i) {
    // Ids spread over the folders, so that the first slice already needs hundreds of them.
    const int pid = 5000 + (i * 13) % kFolders;
    file(100000 + kFiles - i, pid, stems[i % 4] + QString::number((i / 4) % 61) + QStringLiteral(".txt"));
  }
  gDB->WS()->CommitTrans();
  const std::vector<Row> everything = reference(FindKind::Files, QStringLiteral("*"), false, 0);
  ASSERT_GT(everything.size(), 40000u);
  for (int slice : {0, 4096})
    EXPECT_EQ(searched(FindKind::Files, QStringLiteral("*"), false, 0, slice), everything) << slice;
  EXPECT_EQ(readingThreads_, 3);
  EXPECT_EQ(searched(FindKind::Files, QStringLiteral("anfang"), false, 2, 4096),
            reference(FindKind::Files, QStringLiteral("anfang"), false, 2));
  EXPECT_EQ(readingThreads_, 3);
}

TEST_F(FindSearchTest, ASearchInsideAWriteReadsWhatTheWriteHasWritten) {
  // Other connections would not see rows not yet committed: the search reads alone then.
  gDB->WS()->BeginTrans();
  for (int i = 0; i < 5000; ++i) file(100000 + i, 22, QStringLiteral("alt %1.txt").arg(i));
  gDB->WS()->CommitTrans();
  gDB->WS()->BeginTrans();
  for (int i = 0; i < 5000; ++i) file(200000 + i, 13, QStringLiteral("neu %1.txt").arg(i));
  file(150000, 22, QStringLiteral("neu mitten.txt"));
  const std::vector<Row> rows = searched(FindKind::Files, QStringLiteral("neu"), false, 0, 512);
  EXPECT_EQ(readingThreads_, 0);
  gDB->WS()->Rollback();
  EXPECT_EQ(rows.size(), 5001u);
  // Once written, threads read them too.
  EXPECT_EQ(searched(FindKind::Files, QStringLiteral("alt"), false, 0, 512).size(), 5000u);
  EXPECT_EQ(readingThreads_, 3);
}

TEST_F(FindSearchTest, AWriterWaitingForTheFileLeavesTheSearchToReadAlone) {
  gDB->WS()->BeginTrans();
  for (int i = 0; i < 5000; ++i) file(100000 + i, 22, QStringLiteral("alt %1.txt").arg(i));
  gDB->WS()->CommitTrans();
  pFinder finder(db(), FindKind::Files, QStringLiteral("alt"), false, 0, 512, 3);
  // Another connection has written and waits to commit while the search holds its read: no
  // new reader may start reading the file then.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(other, "BEGIN; INSERT INTO tblLOCATIONS (lID, LocName) VALUES (99, 'x')", nullptr, nullptr, nullptr),
      SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_BUSY);
  while (finder.Scan()) {
  }
  EXPECT_EQ(finder.ReadingThreads(), 0);
  EXPECT_EQ(finder.HitCount(), 5000);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
}

TEST_F(FindSearchTest, FewHitsInATreeOfManyFoldersComeWithTheirFoldersAndPaths) {
  // Hundreds of hits' folders in one slice, but few of all folders: the search reads those and
  // the chains above them. Among them deep chains, a volume's top folder, one whose parent is
  // missing and a loop of parents.
  gDB->WS()->BeginTrans();
  constexpr int kFolders = 4000;
  chainedFolders(kFolders);
  constexpr int kFiles = 12000;
  for (int i = 0; i < kFiles; ++i) {
    const bool hit = i % 20 == 0;
    // Each hit in a folder of its own.
    const int pid = i < 4 ? 6990 + i : 7000 + ((hit ? i / 20 : i) * 7) % kFolders;
    file(200000 + i, pid,
         (hit || i < 4 ? QStringLiteral("Москва %1.txt") : QStringLiteral("anders %1.txt")).arg(i % 53));
  }
  gDB->WS()->CommitTrans();
  // "*" reads every folder of the range at once, the chains above them among them.
  for (const QString& term : {QStringLiteral("москва"), QStringLiteral("*")})
    for (int32_t vid : {0, 2}) {
      const std::vector<Row> expected = reference(FindKind::Files, term, false, vid);
      ASSERT_GT(expected.size(), vid ? 290u : 590u);
      pFinder finder(db(), FindKind::Files, term, false, vid, 12000);
      while (finder.Scan()) {
      }
      std::vector<Row> rows;
      FindHit hit;
      while (finder.NextHit(hit)) {
        rows.push_back({hit.ID, hit.VID, hit.PID, hit.Name});
        QString joined;
        int steps = 0;
        for (int32_t at = hit.PID; at != 0 && steps < 1000; ++steps) {
          const FolderPaths::Part part = partOf(finder, at);
          joined.prepend(part.tail);
          at = part.parent;
        }
        ASSERT_EQ(joined, FolderPaths(db()).Of(hit.PID)) << hit.PID << " " << term.toStdString();
      }
      EXPECT_EQ(rows, expected) << vid << " " << term.toStdString();
      // After the last hit the search has let its own rows go: the parts come from the catalogue.
      EXPECT_FALSE(finder.NextHit(hit));
      for (const Row& r : {rows.front(), rows.back()}) {
        QString joined;
        for (int32_t at = r.pid, steps = 0; at != 0 && steps < 1000; ++steps) {
          const FolderPaths::Part part = partOf(finder, at);
          joined.prepend(part.tail);
          at = part.parent;
        }
        EXPECT_EQ(joined, FolderPaths(db()).Of(r.pid)) << r.pid;
      }
    }
}

TEST_F(FindSearchTest, ManyHitsMergedOnAThreadComeWithThePartsOfTheirPathsHoweverTheyAreAskedFor) {
  // Hits enough for the merge thread in a tree whose folders are all read beside the reading
  // threads, among them deep chains, a top folder of no volume, one whose parent is missing and a
  // loop of parents. The parts are asked for as the window asks (the folders it does not have
  // yet, parent after folder), for every folder of each path, for some hits only, or after
  // another folder's.
  gDB->WS()->BeginTrans();
  constexpr int kFolders = 3000;
  chainedFolders(kFolders);
  moskauFiles(kFolders, true);
  gDB->WS()->CommitTrans();
  const std::vector<Row> expected = reference(FindKind::Files, QStringLiteral("москва"), false, 0);
  ASSERT_GT(expected.size(), 33000u);
  QHash<int32_t, QString> paths;
  for (const Row& r : expected)
    if (!paths.contains(r.pid)) paths.insert(r.pid, FolderPaths(db()).Of(r.pid));
  enum class Asked { NotYetKnown, Whole, SomeHits, AnotherFirst };
  for (const Asked asked : {Asked::NotYetKnown, Asked::Whole, Asked::SomeHits, Asked::AnotherFirst}) {
    pFinder finder(db(), FindKind::Files, QStringLiteral("москва"), false, 0, 2048, 3);
    while (finder.Scan()) {
    }
    EXPECT_EQ(finder.ReadingThreads(), 3);
    std::vector<Row> rows;
    QHash<int32_t, FolderPaths::Part> known;
    FindHit hit;
    while (finder.NextHit(hit)) {
      // The folder of the hit before, known already, asked for first.
      if (asked == Asked::AnotherFirst && !rows.empty() && known.contains(rows.back().pid)) {
        const FolderPaths::Part part = partOf(finder, rows.back().pid);
        ASSERT_EQ(part.tail, known.value(rows.back().pid).tail) << rows.back().pid;
        ASSERT_EQ(part.parent, known.value(rows.back().pid).parent) << rows.back().pid;
      }
      rows.push_back({hit.ID, hit.VID, hit.PID, hit.Name});
      if (asked == Asked::SomeHits && rows.size() % 3 == 0) continue;
      for (int32_t at = hit.PID, steps = 0; at != 0 && steps < 1000; ++steps) {
        if (asked != Asked::Whole && known.contains(at)) break;
        const FolderPaths::Part part = partOf(finder, at);
        known.insert(at, part);
        at = part.parent;
      }
      QString joined;
      for (int32_t at = hit.PID, steps = 0; at != 0 && steps < 1000 && known.contains(at); ++steps) {
        joined.prepend(known.value(at).tail);
        at = known.value(at).parent;
      }
      ASSERT_EQ(joined, paths.value(hit.PID)) << hit.PID << " " << static_cast<int>(asked);
    }
    EXPECT_EQ(rows, expected) << static_cast<int>(asked);
  }
}

TEST_F(FindSearchTest, FoldersReadInChunksBesideTheReadingThreadsComeWholeWhereverTheirIdsLie) {
  // Hits enough that every folder is read beside the reading threads, in chunks of ids that
  // they take too. Ids near either end of 32 bits leave most chunks empty; a folder beyond them
  // that no hit is in is refused, not cut to another folder's id.
  gDB->WS()->BeginTrans();
  constexpr int kFolders = 3000;
  chainedFolders(kFolders);
  moskauFiles(kFolders, false);
  gDB->WS()->CommitTrans();
  constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min(), kInt32Max = std::numeric_limits<int32_t>::max();
  struct Case {
    const char* name;
    std::vector<int64_t> withHit;  // folders with a hit in each
    int64_t alone;                 // a folder without a hit, 0 for none
  };
  const Case cases[] = {
      {"ids in a run", {}, 0},
      {"ids far apart", {kInt32Min + 1, kInt32Max}, kInt32Max - 1},
      {"an id beyond 32 bits", {}, std::numeric_limits<int64_t>::max()},
      {"an id below 32 bits", {kInt32Max}, std::numeric_limits<int64_t>::min()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    native("DELETE FROM tblFILES WHERE FID >= 900000", {});
    native("DELETE FROM tblPATHS WHERE Path = 'am rand'", {});
    int64_t fid = 900000;
    for (int64_t pid : c.withHit) {
      native(
          "INSERT INTO tblPATHS (PID, VolumeID, Path, Parent, Files, Size, TotalDirs, TotalFiles, TotalSize) "
          "VALUES (?1, 2, 'am rand', 10, 0, 0, 0, 0, 0)",
          {rt::Variant(static_cast<long long>(pid))});
      wideFile(fid++, pid, QStringLiteral("Москва am rand.txt"));
    }
    if (c.alone != 0)
      native(
          "INSERT INTO tblPATHS (PID, VolumeID, Path, Parent, Files, Size, TotalDirs, TotalFiles, TotalSize) "
          "VALUES (?1, 2, 'am rand', 10, 0, 0, 0, 0, 0)",
          {rt::Variant(static_cast<long long>(c.alone))});
    const bool refused = c.alone < kInt32Min || c.alone > kInt32Max;
    const std::vector<Row> expected = reference(FindKind::Files, QStringLiteral("москва"), false, 0);
    std::vector<Row> rows;
    size_t folderThreads = 0;
    const rt::RaisedError e = testenv::raised([&] {
      pFinder finder(db(), FindKind::Files, QStringLiteral("москва"), false, 0, 2048, 3);
      while (finder.Scan()) {
      }
      folderThreads = finder.FolderReadingThreads();
      // Every folder's path made beside the list, each as the folder's own parts give it.
      EXPECT_TRUE(finder.StartFolderParts());
      QHash<int32_t, FolderPaths::Part> parts;
      FindHit hit;
      while (finder.NextHit(hit)) {
        rows.push_back({hit.ID, hit.VID, hit.PID, hit.Name});
        EXPECT_TRUE(finder.AmongFolderParts(hit.PID)) << hit.PID;
        for (int32_t at = hit.PID, steps = 0; at != 0 && steps < 1000 && !parts.contains(at); ++steps) {
          const FolderPaths::Part part = partOf(finder, at);
          parts.insert(at, part);
          at = part.parent;
        }
      }
      const PathTails made = finder.TakeFolderParts();
      QHash<int32_t, const PathTails::Tail*> byId;
      for (const PathTails::Tail& t : made.tails) byId.insert(t.PID, &t);
      for (auto it = parts.cbegin(); it != parts.cend(); ++it) {
        const PathTails::Tail* t = byId.value(it.key());
        ASSERT_NE(t, nullptr) << it.key();
        EXPECT_EQ(t->parent, it.value().parent) << it.key();
        // A top folder's path begins with its volume's.
        QString top;
        if (it.value().parent == 0) {
          top = finder.Volume(FolderPaths(db()).VolumeOf(it.key()).toInt()).VolumePath;
          if (!top.endsWith(QLatin1Char('/'))) top += QLatin1Char('/');
        }
        EXPECT_EQ(QString::fromUtf8(made.text.data() + t->tailAt, static_cast<qsizetype>(t->tailSize)),
                  top + it.value().tail)
            << it.key();
      }
      for (const Row& r : rows) {
        QString joined;
        for (int32_t at = r.pid, steps = 0; at != 0 && steps < 1000 && parts.contains(at); ++steps) {
          joined.prepend(parts.value(at).tail);
          at = parts.value(at).parent;
        }
        ASSERT_EQ(joined, FolderPaths(db()).Of(r.pid)) << r.pid;
      }
    });
    if (refused) {
      EXPECT_EQ(e.description, gErr->MsgLoad(kMsgIdOutOfRange, path, QString::number(c.alone)));
      EXPECT_TRUE(rows.empty());
      continue;
    }
    EXPECT_EQ(e.number, 0) << e.description.toStdString();
    EXPECT_EQ(rows, expected);
    EXPECT_GE(folderThreads, 1u);
  }
  native("DELETE FROM tblPATHS WHERE Path = 'am rand'", {});
  // Few hits, or every name (whose list takes the folders as its hits come), ask folder by folder.
  for (const QString& term : {QStringLiteral("москва 7.txt"), QStringLiteral("*")}) {
    pFinder finder(db(), FindKind::Files, term, false, 0, 2048, 3);
    while (finder.Scan()) {
    }
    EXPECT_FALSE(finder.StartFolderParts()) << term.toStdString();
    EXPECT_TRUE(finder.TakeFolderParts().tails.empty()) << term.toStdString();
  }
}

TEST_F(FindSearchTest, ASearchLeftHalfWayEndsItsThreads) {
  gDB->WS()->BeginTrans();
  for (int i = 0; i < 300; ++i) folder(5000 + i, 2, QStringLiteral("o%1").arg(i), 10);
  for (int i = 0; i < 60000; ++i) file(100000 + i, 5000 + i % 300, QStringLiteral("n%1").arg(i % 1000));
  gDB->WS()->CommitTrans();
  // Left during the scan, while slices are read and sorted, and during the merge.
  for (int readers : {0, 3}) {
    pFinder finder(db(), FindKind::Files, QStringLiteral("*"), false, 0, 2048, readers);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(finder.Scan());
    EXPECT_EQ(finder.ReadingThreads(), readers);
  }
  for (int taken : {1, 9000}) {
    pFinder finder(db(), FindKind::Files, QStringLiteral("*"), false, 0, 2048, 3);
    while (finder.Scan()) {
    }
    FindHit hit;
    for (int i = 0; i < taken; ++i) ASSERT_TRUE(finder.NextHit(hit));
  }
  // The catalogue is free for the next search.
  EXPECT_EQ(searched(FindKind::Files, QStringLiteral("n999"), true, 0, 0).size(), 60u);
}

TEST_F(FindSearchTest, FolderPartsJoinToThePathsOfTheWalk) {
  // A chain, a cycle, a parent that is missing, a folder that is missing.
  folder(60, 2, QStringLiteral("kreis a"), 61);
  folder(61, 2, QStringLiteral("kreis b"), 60);
  folder(62, 2, QStringLiteral("waise"), 999);
  folder(63, 2, QStringLiteral("unter waise"), 62);
  folder(64, 2, QStringLiteral("unter kreis"), 60);
  for (int32_t pid : {10, 11, 12, 13, 14, 20, 21, 22, 60, 61, 62, 63, 64, 999}) {
    FolderPaths parts(db());
    QString joined;
    int steps = 0;
    for (int32_t at = pid; at != 0 && steps < 100; ++steps) {
      const FolderPaths::Part part = parts.PartOf(at);
      joined.prepend(part.tail);
      at = part.parent;
    }
    EXPECT_LT(steps, 100) << pid;
    EXPECT_EQ(joined, FolderPaths(db()).Of(pid)) << pid;
  }
}

TEST_F(FindSearchTest, IdsAtTheEdgeOfTheirTypeEndTheSearch) {
  // The last slice of the reading threads ends at the largest id there is: no slice starts
  // after it, whatever the id's width.
  constexpr int64_t kLargest = std::numeric_limits<int64_t>::max();
  gDB->WS()->BeginTrans();
  for (int i = 0; i < 5000; ++i) file(100000 + i, 22, QStringLiteral("alt %1.txt").arg(i));
  gDB->WS()->CommitTrans();
  for (const int64_t edge : {kLargest, kLargest - 1, kLargest - 511, kLargest - 512, kLargest - 513}) {
    SCOPED_TRACE(edge);
    native("DELETE FROM tblFILES WHERE FID > 1000000", {});
    wideFile(edge, 22, QStringLiteral("anders.txt"));
    wideFile(edge - 700, 22, QStringLiteral("auch anders.txt"));
    for (int readers : {0, 3}) {
      SCOPED_TRACE(readers);
      const Bounded b = boundedSearch(QStringLiteral("alt"), readers);
      EXPECT_EQ(b.error.number, 0) << b.error.description.toStdString();
      EXPECT_TRUE(b.ended);
      EXPECT_EQ(b.readingThreads, readers);
      EXPECT_EQ(b.rows.size(), 5000u);
      // A hit there is one the program cannot hold: refused, and the search ends too.
      const Bounded far = boundedSearch(QStringLiteral("anders"), readers);
      EXPECT_TRUE(far.error.description.contains(QString::number(edge - 700))) << far.error.description.toStdString();
      EXPECT_TRUE(far.rows.empty());
    }
  }
}

TEST_F(FindSearchTest, IdsOfEitherSignAreSearchedFromTheSmallest) {
  // The list shows the rows of ids 0 and below as any other; one far below that is no hit must
  // not keep the threads from the range.
  gDB->WS()->BeginTrans();
  for (int i = 0; i < 5000; ++i) file(100000 + i, 22, QStringLiteral("alt %1.txt").arg(i));
  gDB->WS()->CommitTrans();
  wideFile(0, 22, QStringLiteral("alt null.txt"));
  wideFile(-1, 13, QStringLiteral("alt minus.txt"));
  wideFile(std::numeric_limits<int32_t>::min(), 14, QStringLiteral("alt ganz unten.txt"));
  wideFile(std::numeric_limits<int64_t>::min(), 22, QStringLiteral("anders.txt"));
  const std::vector<Row> expected = reference(FindKind::Files, QStringLiteral("alt"), false, 0);
  ASSERT_EQ(expected.size(), 5003u);
  for (int slice : {512, 0}) {
    EXPECT_EQ(searched(FindKind::Files, QStringLiteral("alt"), false, 0, slice), expected) << slice;
    EXPECT_EQ(readingThreads_, 3) << slice;
  }
}

TEST_F(FindSearchTest, IdsBeyondThirtyTwoBitsAreRefusedNotCutToAnotherRow) {
  // Each cut to 32 bits would be the id of another row: file 7, folder 14, volume 2.
  constexpr int64_t kBeyond = int64_t(1) << 32;
  file(7, 22, QStringLiteral("datei_7.txt"));
  struct Case {
    const char* name;
    int64_t fid, pid, vid, parent;
    int64_t wide;  // the id the refusal names
  };
  const Case cases[] = {
      {"file", kBeyond + 7, 22, 0, 0, kBeyond + 7},         {"folder", 5000, kBeyond + 14, 2, 10, kBeyond + 14},
      {"volume", 5000, 900, kBeyond + 2, 0, kBeyond + 2},   {"parent", 5000, 900, 2, kBeyond + 10, kBeyond + 10},
      {"below", 5000, -kBeyond + 14, 2, 10, -kBeyond + 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    native("DELETE FROM tblFILES WHERE Filename = 'weit.txt'", {});
    native("DELETE FROM tblPATHS WHERE Path = 'weit'", {});
    native("DELETE FROM tblVOLUMES WHERE VolumeName = 'Weit'", {});
    if (c.vid != 0 && c.vid != 2)
      native(
          "INSERT INTO tblVOLUMES (VID, VolumeName, VolumePath, VolumeType, EditDate) VALUES (?1, 'Weit', '/w/', 3, 1)",
          {rt::Variant(static_cast<long long>(c.vid))});
    if (c.pid != 22)
      native(
          "INSERT INTO tblPATHS (PID, VolumeID, Path, Parent, Files, Size, TotalDirs, TotalFiles, TotalSize) "
          "VALUES (?1, ?2, 'weit', ?3, 0, 0, 0, 0, 0)",
          {rt::Variant(static_cast<long long>(c.pid)), rt::Variant(static_cast<long long>(c.vid)),
           c.parent ? rt::Variant(static_cast<long long>(c.parent)) : rt::Null});
    wideFile(c.fid, c.pid, QStringLiteral("weit.txt"));
    for (int readers : {0, 3}) {
      SCOPED_TRACE(readers);
      const Bounded b = boundedSearch(QStringLiteral("weit"), readers, 2);
      EXPECT_NE(b.error.number, 0);
      EXPECT_EQ(b.error.description, gErr->MsgLoad(kMsgIdOutOfRange, path, QString::number(c.wide)));
      EXPECT_TRUE(b.error.description.startsWith(QStringLiteral("Die Datenbank"))) << b.error.description.toStdString();
      EXPECT_TRUE(b.rows.empty());
    }
  }
  // Without them the search finds the file of 32 bits as before.
  native("DELETE FROM tblFILES WHERE Filename = 'weit.txt'", {});
  native("DELETE FROM tblPATHS WHERE Path = 'weit'", {});
  native("DELETE FROM tblVOLUMES WHERE VolumeName = 'Weit'", {});
  const std::vector<Row> rows = searched(FindKind::Files, QStringLiteral("datei_7"), false, 0, 2);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].id, 7);
}

TEST_F(FindSearchTest, AThreadThatCannotStartLeavesItsWorkToTheSearchsOwnThread) {
  gDB->WS()->BeginTrans();
  for (int i = 0; i < 300; ++i) folder(5000 + i, 2, QStringLiteral("o%1").arg(i), 10);
  for (int i = 0; i < 60000; ++i) file(100000 + i, 5000 + i % 300, QStringLiteral("n%1").arg(i % 1000));
  gDB->WS()->CommitTrans();
  const auto run = [&](int readers, int* threads) {
    std::vector<Row> rows;
    pFinder finder(db(), FindKind::Files, QStringLiteral("*"), false, 0, 2048, readers);
    while (finder.Scan()) {
    }
    FindHit hit;
    while (finder.NextHit(hit)) rows.push_back({hit.ID, hit.VID, hit.PID, hit.Name});
    if (threads) *threads = finder.ReadingThreads();
    return rows;
  };
  const std::vector<Row> alone = run(0, nullptr);
  ASSERT_EQ(alone.size(), 60026u);
  // The catalogue opened again: its reading threads start with its first search.
  const auto reopen = [&] {
    gDB = std::make_unique<cuDAODatabase>();
    return DBOpen(path, 0);
  };
  // The starts of such a search: three reading threads, two sorting, one merging.
  int starts = 0;
  {
    ASSERT_TRUE(reopen());
    testenv::ThreadStartFailure counting(-1);
    int threads = 0;
    EXPECT_EQ(run(3, &threads), alone);
    EXPECT_EQ(threads, 3);
    starts = counting.asked();
  }
  ASSERT_EQ(starts, 6);
  for (int first = 0; first < starts; ++first)
    for (bool later : {false, true}) {
      SCOPED_TRACE(std::to_string(first) + (later ? " and later" : ""));
      ASSERT_TRUE(reopen());
      testenv::ThreadStartFailure failing(first, later);
      int threads = -1;
      std::vector<Row> rows;
      const rt::RaisedError e = testenv::raised([&] { rows = run(3, &threads); });
      EXPECT_EQ(e.number, 0) << e.description.toStdString();
      EXPECT_EQ(rows, alone);
      EXPECT_GE(failing.failed(), 1);
      // The reading threads that started read, where there are two; else the search's own
      // connection reads alone.
      EXPECT_EQ(threads, first < 2 ? 0 : first == 2 ? 2 : 3);
    }
}

// The threads of this process now.
int threadCount() {
  return static_cast<int>(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// The descriptors this process holds open on the file.
int openCount(const QString& file) {
  const QByteArray target = QFileInfo(file).canonicalFilePath().toUtf8();
  int n = 0;
  for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
    if (QFile::symLinkTarget(fd.absoluteFilePath()).toUtf8() == target) ++n;
  return n;
}

TEST_F(FindSearchTest, TheReadingConnectionsStayWhileTheCatalogueIsOpenAndTheThreadsEndWithTheSearch) {
  // A network share may drop what it cached of a file each time the file is opened: the reading
  // threads' connections stay from one search to the next and end with the catalogue. The
  // threads start with each search: kept asleep, they read slower.
  gDB->WS()->BeginTrans();
  for (int i = 0; i < 5000; ++i) file(100000 + i, 22, QStringLiteral("alt %1.txt").arg(i));
  gDB->WS()->CommitTrans();
  const int own = openCount(path);  // the catalogue's own connection and lock
  ASSERT_GT(own, 0);
  const int threads = threadCount();
  int starts[2] = {0, 0};
  for (int round = 0; round < 2; ++round) {
    testenv::ThreadStartFailure counting(-1);
    EXPECT_EQ(searched(FindKind::Files, QStringLiteral("alt"), false, 0, 512).size(), 5000u);
    EXPECT_EQ(readingThreads_, 3);
    starts[round] = counting.asked();
    EXPECT_EQ(openCount(path), own + 3) << round;
    EXPECT_EQ(threadCount(), threads) << round;
  }
  EXPECT_GE(starts[1], 3);
  EXPECT_EQ(starts[0], starts[1]);
  // More connections where a search wants more, and fewer used where it wants fewer.
  {
    pFinder finder(db(), FindKind::Files, QStringLiteral("alt"), false, 0, 512, 4);
    while (finder.Scan()) {
    }
    EXPECT_EQ(finder.ReadingThreads(), 4);
  }
  EXPECT_EQ(openCount(path), own + 4);
  {
    pFinder finder(db(), FindKind::Files, QStringLiteral("alt"), false, 0, 512, 2);
    while (finder.Scan()) {
    }
    EXPECT_EQ(finder.ReadingThreads(), 2);
    EXPECT_EQ(finder.HitCount(), 5000);
  }
  EXPECT_EQ(openCount(path), own + 4);
  gDB.reset();
  EXPECT_EQ(openCount(path), 0);
}

TEST_F(FindSearchTest, AfterAWriterCrashedMidwayTheReadingThreadsReadWhatWasCommitted) {
  // The reading connections leave looking for a journal to roll back to the search's own
  // connection, whose read begins first: a writer that died half-way leaves rows in the file
  // that only its journal takes out again.
  gDB->WS()->BeginTrans();
  for (int i = 0; i < 5000; ++i) file(100000 + i, 22, QStringLiteral("alt %1.txt").arg(i));
  gDB->WS()->CommitTrans();
  const std::vector<Row> committed = searched(FindKind::Files, QStringLiteral("alt"), false, 0, 512);
  ASSERT_EQ(committed.size(), 5000u);
  gDB.reset();
  ASSERT_TRUE(testenv::crashMidTransaction(
      path,
      [](int i) {
        return "INSERT INTO tblFILES (FID, PathID, Filename, DateTime, Filesize) VALUES (" +
               std::to_string(200000 + i) + ", 22, 'alt halb " + std::string(100, 'y') + "', 37653.5, 1)";
      },
      3000));
  gDB = std::make_unique<cuDAODatabase>();
  ASSERT_TRUE(DBOpen(path, 0));
  EXPECT_EQ(searched(FindKind::Files, QStringLiteral("alt"), false, 0, 512), committed);
  EXPECT_EQ(readingThreads_, 3);
}

TEST_F(FindSearchTest, OnAWriteAheadLogTheSearchReadsAloneWhatWasThereAsItBegan) {
  // A writer does not wait for the readers of a log: connections that began reading later
  // would see what it wrote meanwhile, and the search would list rows the list cannot show.
  {
    auto q = db().OpenNativeQuery(QStringLiteral("PRAGMA journal_mode = WAL"));
    ASSERT_TRUE(q->Next());
    ASSERT_EQ(q->Text(0), QStringLiteral("wal"));
  }
  gDB->WS()->BeginTrans();
  for (int i = 0; i < 5000; ++i) file(100000 + 2 * i, 22, QStringLiteral("alt %1.txt").arg(i));
  gDB->WS()->CommitTrans();
  pFinder finder(db(), FindKind::Files, QStringLiteral("alt"), false, 0, 512, 3);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(other,
                         "INSERT INTO tblFILES (FID, PathID, Filename, DateTime, Filesize) "
                         "VALUES (105001, 22, 'alt neu.txt', 37653.5, 1)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(other);
  while (finder.Scan()) {
  }
  EXPECT_EQ(finder.ReadingThreads(), 0);
  EXPECT_EQ(finder.HitCount(), 5000);
}

}  // namespace
