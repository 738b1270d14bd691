// The reader's rows: a tree stored row for row with its keys, parents and totals, as the walk
// goes, file times, large folders, the status texts and the pause.
#include "catalogue/reader/pReader.h"
#include "platform/jet/Recordset.h"
#include "tests/catalogue/reader/ReaderFixture.h"
#include "tests/support/OddTrees.h"
#include "tests/support/ReaderTestSupport.h"
#include "tests/support/WalkerTestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

namespace readertest {
namespace {

using testenv::makeOddTree;

// Every folder row and every file row against a plain walk of the same tree.
void expectRowsMatchTree(jet::Database& db, const QByteArray& root, bool skipHidden, const QStringList& noEnter = {}) {
  const auto expected = readertest::referenceWalk(root, skipHidden, noEnter);
  const auto stored = readertest::storedFolders(db, kVid);
  ASSERT_EQ(stored.keys(), expected.keys());
  for (auto it = expected.begin(); it != expected.end(); ++it) {
    SCOPED_TRACE(it.key().toStdString());
    const auto& s = stored[it.key()].values;
    EXPECT_EQ(s.files, it->files);
    EXPECT_EQ(s.size, it->size);
    EXPECT_EQ(s.totalFiles, it->totalFiles);
    EXPECT_EQ(s.totalDirs, it->totalDirs);
    EXPECT_EQ(s.totalSize, it->totalSize);
    ASSERT_EQ(s.allFiles.keys(), it->allFiles.keys());
    for (auto f = it->allFiles.begin(); f != it->allFiles.end(); ++f) {
      EXPECT_EQ(s.allFiles[f.key()].size, f->size) << f.key().toStdString();
      EXPECT_EQ(s.allFiles[f.key()].mtime, f->mtime) << f.key().toStdString();
    }
  }
}

TEST_F(ReaderTest, OddTreeIsStoredRowForRowWithKeysParentsAndMemos) {
  const QByteArray root = makeOddTree(dir);
  cat.addVolume(kVid, QString::fromUtf8(root));
  pReaderSettings s;
  s.AutoMemoCol = {QStringLiteral("readme"), QStringLiteral("liesmich.txt")};
  auto r = reader(s);
  r->setSkipHidden(false);
  ASSERT_TRUE(r->Read(kVid));

  expectRowsMatchTree(*cat.db, root, false);
  const auto stored = readertest::storedFolders(*cat.db, kVid);
  // Keys follow the largest stored ones; the root has neither Path nor Parent.
  EXPECT_EQ(stored[QString()].pid, 41);
  EXPECT_TRUE(stored[QString()].parent.isNull());
  for (const auto& f : stored)
    if (f.pid != 41) {
      EXPECT_LT(f.parent.toInt(), f.pid);
    }
  EXPECT_EQ(stored[QStringLiteral("sub/deep")].parent.toInt(), stored[QStringLiteral("sub")].pid);
  EXPECT_EQ(cat.count(QStringLiteral("SELECT Min(FID) FROM tblFILES WHERE PathID > 40")), 91);
  // Names that are no UTF-8 are read as Windows-1252: readable, and two names never become one.
  const auto& rootFiles = stored[QString()].values.allFiles;
  EXPECT_TRUE(stored.contains(QString::fromUtf8("Über")));
  EXPECT_TRUE(stored.contains(QString::fromUtf8("Ordner mit Ã„ÿ")));
  EXPECT_TRUE(rootFiles.contains(QString::fromUtf8("badÿþ.bin")));
  EXPECT_EQ(rootFiles[QString::fromUtf8("xÿ")].size, 2);
  EXPECT_EQ(rootFiles[QString::fromUtf8("xþ")].size, 3);
  EXPECT_EQ(cat.count(QStringLiteral("SELECT Count(*) FROM tblFILES WHERE PathID = %1").arg(stored[QString()].pid)),
            rootFiles.size());
  // So is a memo file that is no UTF-8.
  EXPECT_EQ(stored[QString::fromUtf8("Über")].memo.toText(), QString::fromUtf8("Grüße aus Köln"));
  // Memos: exact spelling preferred, else any case.
  EXPECT_EQ(stored[QString()].memo.toText(), QStringLiteral("lower"));
  EXPECT_EQ(stored[QStringLiteral("sub")].memo.toText(), QStringLiteral("mixed case"));
  EXPECT_TRUE(stored[QStringLiteral("empty")].memo.isNull());
  // The link to a folder is a file row, not a walked folder.
  EXPECT_TRUE(stored[QString()].values.allFiles.contains(QStringLiteral("link-to-sub")));

  ASSERT_EQ(rec.boxes().shown.size(), 1u);
  EXPECT_EQ(rec.boxes().shown[0].text, QStringLiteral("Das Einlesen ist abgeschlossen."));
  EXPECT_EQ(rec.boxes().shown[0].style, ui::kInformation);
  EXPECT_TRUE(owner.texts.contains(QStringLiteral("Ordner werden eingelesen ...")));
  EXPECT_TRUE(owner.texts.contains(QStringLiteral("Ordner speichern:\r\n") + QString::fromUtf8(root)));
  EXPECT_TRUE(owner.texts.contains(QStringLiteral("Dateien speichern:\r\n") + QString::fromUtf8(root) +
                                   QStringLiteral("sub/")));
  EXPECT_EQ(owner.texts.last(), QString());
  EXPECT_EQ(cat.ws->TransactionDepth(), 0);
  expectOtherVolumeKept();
}

TEST_F(ReaderTest, SkipHiddenKeepsHiddenFileRowsButNotTheirCountsNorHiddenFolders) {
  const QByteArray root = makeOddTree(dir);
  cat.addVolume(kVid, QString::fromUtf8(root));
  auto r = reader();
  r->setSkipHidden(true);
  ASSERT_TRUE(r->Read(kVid));
  expectRowsMatchTree(*cat.db, root, true);
  const auto stored = readertest::storedFolders(*cat.db, kVid);
  EXPECT_FALSE(stored.contains(QStringLiteral(".hiddendir")));
  // A hidden file has its row with its real size (not -1).
  EXPECT_EQ(stored[QString()].values.allFiles[QStringLiteral(".hidden")].size, 7);
}

TEST_F(ReaderTest, TestReadsGoThroughEveryFileWithoutOpeningTheFifo) {
  const QByteArray root = makeOddTree(dir);
  cat.addVolume(kVid, QString::fromUtf8(root));
  for (const bool complete : {false, true}) {
    cat.db->Execute(QStringLiteral("DELETE FROM tblPATHS WHERE VolumeID = 7"));
    owner.texts.clear();
    auto r = reader();
    r->setFileRead(true);
    r->setFileReadComplete(complete);
    ASSERT_TRUE(r->Read(kVid));  // a FIFO opened for reading would block here
    expectRowsMatchTree(*cat.db, root, false);
    // Files of more than one block report their progress: the first block only, or all of it.
    const QString deep =
        QStringLiteral("Lese Datei:\r\n") + QString::fromUtf8(root) + QStringLiteral("sub/deep/x.dat ... ");
    EXPECT_TRUE(owner.texts.contains(deep + QStringLiteral("33%")));
    EXPECT_EQ(owner.texts.contains(deep + QStringLiteral("67%")), complete);
    EXPECT_EQ(owner.texts.contains(deep + QStringLiteral("100%")), complete);
    // A name that is no UTF-8 is opened by its bytes.
    EXPECT_TRUE(owner.texts.contains(QStringLiteral("Lese Datei:\r\n") + QString::fromUtf8(root) +
                                     QString::fromUtf8("badÿþ.bin ... 100%")));
    EXPECT_EQ(rec.boxes().shown.size(), 1u) << rec.boxes().shown.front().text.toStdString();
    rec.boxes().shown.clear();
  }
}

TEST_F(ReaderTest, EmptyRootGetsOneRowWithoutPathOrParent) {
  const QByteArray root = (dir + QStringLiteral("/leer/")).toUtf8();
  walktest::makeDir(root);
  cat.addVolume(kVid, QString::fromUtf8(root));
  ASSERT_TRUE(reader()->Read(kVid));
  const auto stored = readertest::storedFolders(*cat.db, kVid);
  ASSERT_EQ(stored.size(), 1);
  EXPECT_TRUE(stored[QString()].parent.isNull());
  EXPECT_EQ(stored[QString()].values.totalFiles, 0);
  EXPECT_EQ(rec.boxes().shown.back().text, QStringLiteral("Das Einlesen ist abgeschlossen."));
}

// A scripted source that looks into the catalogue whenever a folder is opened.
class WatchedSource final : public dirsrc::DirSource {
 public:
  WatchedSource(std::unique_ptr<walktest::FakeDirSource> inner, std::function<void(const QByteArray&)> onOpen)
      : inner_(std::move(inner)), onOpen_(std::move(onOpen)) {}
  std::unique_ptr<dirsrc::DirListing> open(const QByteArray& path, bool fileFacts) override {
    onOpen_(path);
    return inner_->open(path, fileFacts);
  }

 private:
  std::unique_ptr<walktest::FakeDirSource> inner_;
  std::function<void(const QByteArray&)> onOpen_;
};

// Each folder's rows go in as the walk takes its listing, not after the whole walk; the keys
// still follow the walker's collection, where B (found with A) comes before A's sub-folder.
TEST_F(ReaderTest, RowsGoInWhileTheWalkGoesWithTheKeysOfTheCollection) {
  auto src = std::make_unique<walktest::FakeDirSource>();
  src->folders["/v/"].entries = {walktest::folder("A"), walktest::file("r", 1), walktest::folder("B")};
  src->folders["/v/A/"].entries = {walktest::folder("A1"), walktest::file("a", 2)};
  src->folders["/v/A/A1/"].entries = {walktest::file("x", 3), walktest::file("x2", 4)};
  src->folders["/v/B/"].entries = {walktest::file("y", 5)};
  cat.addVolume(kVid, QStringLiteral("/v/"));
  QMap<QByteArray, int64_t> rowsAtOpen;
  auto watched = std::make_unique<WatchedSource>(std::move(src), [&](const QByteArray& path) {
    rowsAtOpen[path] = cat.count(QStringLiteral("SELECT Count(*) FROM tblFILES WHERE PathID > 40")) +
                       cat.count(QStringLiteral("SELECT Count(*) FROM tblPATHS WHERE VolumeID = 7"));
  });
  ASSERT_TRUE(reader({}, std::move(watched))->Read(kVid));
  // Folder and file rows of every folder before: /v/ (1 + 1), A (1 + 1), B (1 + 1).
  EXPECT_EQ(rowsAtOpen.value("/v/A/A1/"), 6);

  const auto fid = [&](const char* name) {
    return cat.count(QStringLiteral("SELECT FID FROM tblFILES WHERE Filename = '%1'").arg(QLatin1String(name)));
  };
  const int64_t first = fid("r");
  EXPECT_EQ(fid("a"), first + 1);
  EXPECT_EQ(fid("y"), first + 2);
  EXPECT_EQ(fid("x"), first + 3);
  EXPECT_EQ(fid("x2"), first + 4);
  const auto pid = [&](const char* sql) { return cat.count(QString::fromLatin1(sql)); };
  const int64_t root = pid("SELECT PID FROM tblPATHS WHERE VolumeID = 7 AND Path IS NULL");
  EXPECT_EQ(pid("SELECT PID FROM tblPATHS WHERE Path = 'A'"), root + 1);
  EXPECT_EQ(pid("SELECT PID FROM tblPATHS WHERE Path = 'B'"), root + 2);
  EXPECT_EQ(pid("SELECT PID FROM tblPATHS WHERE Path = 'A1'"), root + 3);
  EXPECT_EQ(pid("SELECT Parent FROM tblPATHS WHERE Path = 'A1'"), root + 1);
  // The totals of the folders above are complete.
  EXPECT_EQ(pid("SELECT TotalFiles FROM tblPATHS WHERE VolumeID = 7 AND Path IS NULL"), 5);
  EXPECT_EQ(pid("SELECT TotalDirs FROM tblPATHS WHERE Path = 'A'"), 1);
  EXPECT_EQ(pid("SELECT TotalSize FROM tblPATHS WHERE Path = 'A'"), 9);
}

// File times are stored in local time also right at a zone's changes of offset: those of
// summer time, and one that came in the middle of a quarter hour.
TEST_F(ReaderTest, FileTimesAreLocalAcrossChangesOfOffset) {
  const QByteArray oldTz = qgetenv("TZ");
  struct Restore {
    QByteArray tz;
    ~Restore() {
      if (tz.isNull())
        qunsetenv("TZ");
      else
        qputenv("TZ", tz);
      tzset();
    }
  } restore{oldTz};
  const struct {
    const char* zone;
    std::vector<int64_t> times;
  } cases[] = {
      // 2021-03-28 and 2021-10-31 01:00 UTC: summer time begins and ends; the quarters around.
      {"Europe/Berlin", {1616893199, 1616893200, 1635641999, 1635642000, 1635641100, 1635642899, 0, 1700000000}},
      // 1972-01-07 00:44:30 UTC: from -0:44:30 to UTC, inside the quarter from 00:30 to 00:45.
      {"Africa/Monrovia", {63592200, 63593069, 63593070, 63593071, 63593099}},
  };
  int folder = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    qputenv("TZ", c.zone);
    tzset();
    cat.db->Execute(QStringLiteral("DELETE FROM tblPATHS WHERE VolumeID = 7"));
    cat.db->Execute(QStringLiteral("DELETE FROM tblVOLUMES WHERE VID = 7"));
    const QByteArray root = (dir + QStringLiteral("/zeiten%1/").arg(++folder)).toUtf8();
    walktest::makeDir(root);
    for (size_t i = 0; i < c.times.size(); ++i) {
      const QByteArray path = root + "f" + QByteArray::number(static_cast<int>(i));
      walktest::writeFile(path, 1);
      const struct timespec ts[2] = {{c.times[i], 0}, {c.times[i], 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, path.constData(), ts, 0), 0);
    }
    cat.addVolume(kVid, QString::fromUtf8(root));
    ASSERT_TRUE(reader()->Read(kVid));
    for (size_t i = 0; i < c.times.size(); ++i) {
      SCOPED_TRACE(c.times[i]);
      const time_t t = static_cast<time_t>(c.times[i]);
      struct tm local;
      ASSERT_TRUE(localtime_r(&t, &local));
      const double expected = 25569.0 + static_cast<double>(c.times[i] + local.tm_gmtoff) / 86400.0;
      // The rows of the zone before went with their folders.
      auto rs = cat.db->OpenRecordset(QStringLiteral("SELECT DateTime FROM tblFILES WHERE Filename = 'f%1'").arg(i),
                                      jet::RecordsetType::Snapshot);
      ASSERT_FALSE(rs->IsEOF());
      EXPECT_EQ(rs->Fields(0).Value().toDouble(), expected);
    }
  }
}

// However many files a folder holds, their rows come in listing order with consecutive keys;
// a file whose row fails in the middle of a long folder is asked about and skipped, and its
// key goes to the next file. Alike when folders are listed ahead on threads and the rows of
// several folders go in together.
TEST_F(ReaderTest, FileRowsOfAnyCountKeepListingOrderAndKeys) {
  const QByteArray tooLong(300, 'x');
  const int counts[] = {1, 2, 31, 32, 33, 64, 70, 3, 4, 3, 5};
  cat.addVolume(kVid, QStringLiteral("/v/"));
  for (const int threads : {0, 3}) {
    SCOPED_TRACE(threads);
    cat.db->Execute(QStringLiteral("DELETE FROM tblPATHS WHERE VolumeID = 7"));
    auto tree = [&] {
      auto src = std::make_unique<walktest::FakeDirSource>();
      src->listedOnThreads = threads > 0;
      int k = 0;
      for (const int n : counts) {
        const QByteArray name = "n" + QByteArray::number(n) + "_" + QByteArray::number(++k);
        src->folders["/v/"].entries.push_back(walktest::folder(name));
        auto& entries = src->folders["/v/" + name + "/"].entries;
        for (int i = 0; i < n; ++i) entries.push_back(walktest::file(name + "f" + QByteArray::number(i), i));
        if (n == 70 || n == 4) entries.insert(entries.begin() + n / 2, walktest::file(tooLong, 1));
      }
      return src;
    };
    rec.boxes().shown.clear();
    rec.boxes().script(ui::kAnswerYes);
    rec.boxes().script(ui::kAnswerYes);
    pReaderSettings s;
    s.ListThreads = threads;
    ASSERT_TRUE(reader(s, tree(), tree())->Read(kVid));
    ASSERT_EQ(rec.boxes().shown.size(), 3u);  // the failed rows, then "done"
    EXPECT_TRUE(rec.boxes().shown[1].text.contains(QStringLiteral("/v/n4_")));

    QStringList expected;
    int folder = 0;
    for (const int n : counts) {
      ++folder;
      for (int i = 0; i < n; ++i) expected << QStringLiteral("n%1_%2f%3 %4").arg(n).arg(folder).arg(i).arg(i);
    }
    QStringList stored;
    int64_t previous = 0;
    auto rs = cat.db->OpenRecordset(QStringLiteral("SELECT FID, Filename, Filesize FROM tblFILES WHERE PathID > 40 "
                                                   "ORDER BY FID"),
                                    jet::RecordsetType::Snapshot);
    for (; !rs->IsEOF(); rs->MoveNext()) {
      const int64_t fid = rs->Fields(0).Value().toLong();
      if (previous != 0) {
        EXPECT_EQ(fid, previous + 1) << rs->Fields(1).Value().toText().toStdString();
      }
      previous = fid;
      stored << rs->Fields(1).Value().toText() + QStringLiteral(" ") + QString::number(rs->Fields(2).Value().toLong());
    }
    EXPECT_EQ(stored, expected);
    // Each file under its own folder.
    EXPECT_EQ(cat.count(QStringLiteral("SELECT Count(*) FROM tblFILES INNER JOIN tblPATHS ON tblFILES.PathID = "
                                       "tblPATHS.PID WHERE tblPATHS.VolumeID = 7 AND "
                                       "tblFILES.Filename NOT LIKE tblPATHS.Path & 'f*'")),
              0);
  }
}

TEST_F(ReaderTest, PauseComesOnceMoreFilesThanTheLimitWereWritten) {
  auto src = [] {
    auto s = std::make_unique<walktest::FakeDirSource>();
    s->folders["/v/"].entries = {walktest::folder("a"), walktest::folder("b"), walktest::folder("c")};
    for (const QByteArray f : {"/v/a/", "/v/b/", "/v/c/"})
      s->folders[f].entries = {walktest::file("1", 1), walktest::file("2", 1), walktest::file("3", 1)};
    return s;
  };
  cat.addVolume(kVid, QStringLiteral("/v/"));
  const struct {
    int duration, files;
    std::vector<int32_t> waits;
  } cases[] = {
      {50, 5, {50}},      // counters 0, 0, 3, 6: 6 > 5 before the last folder
      {50, 2, {50, 50}},  // 3 > 2 before b, reset, 3 > 2 again before c
      {50, 3, {50}},      // 3 is not more than 3; 6 before c is
      {50, 6, {}},        // never more than 6 before a folder
      {0, 0, {}},         // duration 0: never
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.files);
    cat.db->Execute(QStringLiteral("DELETE FROM tblPATHS WHERE VolumeID = 7"));
    waits.clear();
    owner.texts.clear();
    pReaderSettings s;
    s.ReadingBreakDuration = c.duration;
    s.ReadingBreakFiles = c.files;
    ASSERT_TRUE(reader(s, src(), src())->Read(kVid));
    EXPECT_EQ(waits, c.waits);
    EXPECT_EQ(owner.texts.contains(QStringLiteral("Pause (50 ms) ...")), !c.waits.empty());
  }
}

// Folder status texts are made at most once per interval: with a long one, the first folder's
// text is shown, the latest one left over just before the pause and before the read ends.
TEST_F(ReaderTest, FolderStatusTextsAreThrottledAndTheLatestShownBeforePauseAndEnd) {
  auto src = std::make_unique<walktest::FakeDirSource>();
  src->folders["/v/"].entries = {walktest::folder("a"), walktest::folder("b"), walktest::folder("c")};
  for (const QByteArray f : {"/v/a/", "/v/b/", "/v/c/"})
    src->folders[f].entries = {walktest::file("1", 1), walktest::file("2", 1), walktest::file("3", 1)};
  cat.addVolume(kVid, QStringLiteral("/v/"));
  pReaderSettings s;
  s.StatusInterval = 3600 * 1000;
  s.ReadingBreakDuration = 50;
  s.ReadingBreakFiles = 5;  // a pause before c
  s.wait = [this](int32_t ms) { waits.push_back(ms); };
  pReader r(cat.ws, cat.db, s, &owner, std::move(src));
  ASSERT_TRUE(r.Read(kVid));
  ASSERT_EQ(waits, std::vector<int32_t>{50});
  const QStringList expected = {
      QStringLiteral("Ordner werden eingelesen ..."),
      QStringLiteral("Ordner speichern:\r\n/v/"),
      QStringLiteral("Dateien speichern:\r\n/v/b/"),
      QStringLiteral("Pause (50 ms) ..."),
      QStringLiteral("Dateien speichern:\r\n/v/c/"),
      QString(),
      QString(),
  };
  EXPECT_EQ(owner.texts, expected) << owner.texts.join(QStringLiteral(" | ")).toStdString();
}

}  // namespace
}  // namespace readertest
