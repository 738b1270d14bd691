// The read's walk and listing threads and the folders they hold open: listing ahead, folders
// that change or go while read, mounts inside the volume, deep chains and few descriptors.
#include "catalogue/reader/pReader.h"
#include "catalogue/tables/TableFolders.h"
#include "catalogue/walker/FolderTree.h"
#include "catalogue/walker/PathLimits.h"
#include "foundation/MessageNumbers.h"
#include "foundation/cuAppError.h"
#include "platform/jet/JetError.h"
#include "platform/jet/Recordset.h"
#include "tests/catalogue/reader/ReaderFixture.h"
#include "tests/support/OddTrees.h"
#include "tests/support/ReaderTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/ThreadStartFailure.h"
#include "tests/support/WalkerTestSupport.h"

#include <QDir>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace readertest {
namespace {

using testenv::makeOddTree;
using testenv::writeText;

// A line per folder: its path, counts, totals and file names.
template <typename Folders>
QStringList summary(const Folders& folders) {
  QStringList lines;
  for (auto it = folders.begin(); it != folders.end(); ++it) {
    const ExpectedFolder& f = [](const auto& v) -> const ExpectedFolder& {
      if constexpr (requires { v.values; })
        return v.values;
      else
        return v;
    }(*it);
    lines << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                 .arg(it.key())
                 .arg(f.files)
                 .arg(f.size)
                 .arg(f.totalFiles)
                 .arg(f.totalDirs)
                 .arg(f.totalSize)
                 .arg(f.allFiles.keys().join(QLatin1Char(',')));
  }
  return lines;
}

// A file system mounted below the root is recorded as a folder, but nothing of it is read.
TEST_F(ReaderTest, NestedMountIsRecordedButNotRead) {
  const QByteArray root = makeOddTree(dir);
  const QByteArray mnt = root + "mnt";
  walktest::makeDir(mnt);
  cat.addVolume(kVid, QString::fromUtf8(root));
  const QString catPath = cat.path;
  cat.db->Close();
  const int code = walktest::inChild([&] {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", mnt.constData(), "tmpfs", 0, nullptr) != 0)
      return walktest::kSkipCode;
    walktest::makeDir(mnt + "/drin");
    walktest::writeFile(mnt + "/datei", 5);
    auto db = cat.ws->OpenDatabase(catPath, false);
    BoxRecorder boxes;
    pReader r(cat.ws, db, pReaderSettings{});
    if (!r.Read(kVid)) return 10;
    const auto stored = readertest::storedFolders(*db, kVid);
    if (!stored.contains(QStringLiteral("mnt"))) return 11;
    if (stored.contains(QStringLiteral("mnt/drin"))) return 12;
    if (!stored[QStringLiteral("mnt")].values.allFiles.isEmpty()) return 13;
    if (boxes.boxes().shown.size() != 1 || boxes.boxes().shown[0].style != ui::kInformation) return 14;
    return 0;
  });
  if (code == walktest::kSkipCode) GTEST_SKIP() << "no private mount namespace";
  EXPECT_EQ(code, 0);
}

// Every row of the read's two tables, keys included, as text.
QStringList rowsOfBothTables(jet::Database& db) {
  QStringList rows;
  for (const char* sql : {"SELECT * FROM tblPATHS ORDER BY PID", "SELECT * FROM tblFILES ORDER BY FID"}) {
    auto rs = db.OpenRecordset(QString::fromLatin1(sql), jet::RecordsetType::Snapshot);
    for (; !rs->IsEOF(); rs->MoveNext()) {
      QStringList values;
      for (int i = 0; i < rs->FieldCount(); ++i) {
        const rt::Variant v = rs->Fields(i).Value();
        values << (v.isNull() ? QStringLiteral("<Null>") : v.toText());
      }
      rows << values.join(QLatin1Char('|'));
    }
  }
  return rows;
}

// The same odd tree read with folders listed ahead on threads and without: the same rows,
// keys and boxes, and a cancel anywhere leaves nothing either way. In a child, where it can
// be, as an ordinary user (a folder it cannot list) with another file system mounted inside.
TEST_F(ReaderTest, ListingAheadOnThreadsStoresWhatOneThreadStores) {
  const QString base = testenv::freshTempDir();
  chmod(base.toUtf8().constData(), 0777);
  const QByteArray root = makeOddTree(base);
  // Wide and deep enough that the threads run ahead of the walk.
  for (int a = 0; a < 6; ++a) {
    const QByteArray wide = root + "wide " + QByteArray::number(a);
    walktest::makeDir(wide);
    for (int b = 0; b < 5; ++b) {
      const QByteArray d = wide + "/tief \xc3\xa4" + QByteArray::number(b);
      walktest::makeDir(d);
      for (int f = 0; f < 7; ++f) walktest::writeFile(d + "/f" + QByteArray::number(f), f * 10);
    }
  }
  walktest::makeDir(root + "geheim");
  walktest::writeFile(root + "geheim/x", 3);
  chmod((root + "geheim").constData(), 0700);
  const QByteArray mnt = root + "mnt";
  walktest::makeDir(mnt);

  const auto body = [&] {
    // Each part where the system allows it; the comparison holds either way.
    if (unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        mount("tmpfs", mnt.constData(), "tmpfs", 0, nullptr) == 0) {
      walktest::makeDir(mnt + "/drin");
      walktest::writeFile(mnt + "/datei", 5);
    }
    walktest::dropPrivileges();
    struct Outcome {
      QStringList rows;
      QStringList boxes;
    };
    int reads = 0;
    const auto read = [&](int threads, const QString& cancelPrefix, int cancelAfter, Outcome& out) {
      const QString d = base + QStringLiteral("/Katalog ") + QString::number(++reads);
      QDir().mkpath(d);
      Catalogue c;
      c.create(d, true);
      c.addVolume(kVid, QString::fromUtf8(root));
      BoxRecorder boxes;
      RecordingOwner watcher;
      pReaderSettings s;
      s.ListThreads = threads;
      s.StatusInterval = 0;  // cancels at the n-th text of a kind
      s.AutoMemoCol = {QStringLiteral("readme"), QStringLiteral("liesmich.txt")};
      pReader r(c.ws, c.db, s, &watcher);
      if (cancelAfter > 0) cancelAt(watcher, r, cancelPrefix, cancelAfter);
      const bool ok = r.Read(kVid);
      out.rows = rowsOfBothTables(*c.db);
      for (const auto& b : boxes.boxes().shown) out.boxes << b.text;
      return ok && c.ws->TransactionDepth() == 0;
    };
    Outcome one, ahead;
    if (!read(0, QString(), 0, one)) return 10;
    if (!read(3, QString(), 0, ahead)) return 11;
    if (one.rows.size() < 250) return 12;
    if (ahead.rows != one.rows) return 13;
    if (ahead.boxes != one.boxes) return 14;
    const struct {
      const char* prefix;
      int n;
    } cancels[] = {{"Ordner werden eingelesen ...\r\n", 1},
                   {"Ordner werden eingelesen ...\r\n", 20},
                   {"Ordner speichern:", 1},
                   {"Ordner speichern:", 25},
                   {"Dateien speichern:", 10}};
    for (const int threads : {0, 3})
      for (const auto& c : cancels) {
        Outcome out;
        if (read(threads, QString::fromUtf8(c.prefix), c.n, out)) return 20;
        if (out.rows.size() != 0) return 21;  // the template holds no folder or file row
        if (out.boxes.size() != 1 || !out.boxes[0].endsWith(QStringLiteral("Abbruch durch Benutzer."))) return 22;
      }
    return 0;
  };
  const int code = walktest::inChild(body);
  EXPECT_EQ(code, 0);
}

// A folder swapped for a link while the volume is read: nothing the link leads to is stored.
// Swapped before it is opened, it is stored as the folder it was listed as and named among
// the folders that could not be read; swapped once listed, its memo file is still read from
// the folder listed, not from where its path leads by then.
TEST_F(ReaderTest, AFolderSwappedForALinkWhileReadStoresNothingBeyondTheVolume) {
  struct Case {
    const char* name;
    bool beforeOpen;
    QStringList files;  // stored, by their folder's path below the root
    const char* memo;
    bool named;
  };
  const Case cases[] = {
      {"swapped before it is opened", true, {"/f0"}, nullptr, true},
      {"swapped once listed", false, {"/f0", "sub/deep/d1", "sub/info.txt"}, "drinnen", false},
  };
  int32_t vid = 10;  // a volume of its own for each read
  for (const Case& c : cases) {
    for (const int threads : {0, 3}) {
      ++vid;
      SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
      const QByteArray base = (testenv::freshTempDir() + QStringLiteral("/Medium")).toUtf8();
      const QByteArray vol = base + "/vol/", out = base + "/out/";
      for (const QByteArray& d : {base, vol, vol + "sub", vol + "sub/deep", out, out + "deep"}) walktest::makeDir(d);
      walktest::writeFile(vol + "f0", 1);
      walktest::writeFile(vol + "sub/deep/d1", 1);
      writeText(vol + "sub/info.txt", "drinnen");
      writeText(out + "info.txt", "draussen");
      walktest::writeFile(out + "secret", 1);
      walktest::writeFile(out + "deep/secret", 1);
      cat.addVolume(vid, QString::fromUtf8(vol));
      auto source = std::make_unique<walktest::ChangingSource>();
      bool swapped = false;
      const auto swap = [&](const QByteArray& path) {
        if (swapped || path != vol + "sub/") return;
        swapped = true;
        walktest::swapForLink(path, out);
      };
      if (c.beforeOpen)
        source->beforeOpen = swap;
      else
        source->afterListing = swap;
      pReaderSettings s;
      s.ListThreads = threads;
      s.StatusInterval = 0;  // cancels at the n-th text of a kind
      s.AutoMemoCol = {QStringLiteral("info.txt")};
      rec.boxes().shown.clear();
      ASSERT_TRUE(reader(s, std::move(source))->Read(vid));
      EXPECT_TRUE(swapped);
      const auto stored = readertest::storedFolders(*cat.db, vid);
      EXPECT_EQ(stored.keys(), QStringList({"", "sub", "sub/deep"}).mid(0, c.beforeOpen ? 2 : 3));
      QStringList files;
      for (auto it = stored.begin(); it != stored.end(); ++it)
        for (const QString& f : it->values.allFiles.keys()) files << it.key() + "/" + f;
      files.sort();
      EXPECT_EQ(files, c.files);
      if (c.memo)
        EXPECT_EQ(stored["sub"].memo.toText(), QString::fromUtf8(c.memo));
      else
        EXPECT_TRUE(stored["sub"].memo.isNull());
      ASSERT_EQ(rec.boxes().shown.size(), 1);
      EXPECT_EQ(rec.boxes().shown[0].text.contains(QString::fromUtf8(vol + "sub/")), c.named)
          << rec.boxes().shown[0].text.toStdString();
    }
  }
}

// The folders a read opens are closed when it ends, test reads and memo files included, while
// the reader stays for the next read.
TEST_F(ReaderTest, AReadLeavesNoFolderOfTheVolumeOpen) {
  const QByteArray root = (dir + QStringLiteral("/Medium/")).toUtf8();
  walktest::makeDir(root);
  QByteArray d = root;
  for (int i = 0; i < 5; ++i) {
    d += "d/";
    walktest::makeDir(d);
    writeText(d + "info.txt", "memo");
  }
  cat.addVolume(kVid, QString::fromUtf8(root));
  for (const int threads : {0, 3}) {
    SCOPED_TRACE(threads);
    pReaderSettings s;
    s.ListThreads = threads;
    s.AutoMemoCol = {QStringLiteral("info.txt")};
    auto r = reader(s);
    r->setFileRead(true);
    const auto open = [] {
      return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator());
    };
    const auto before = open();
    ASSERT_TRUE(r->Read(kVid));
    EXPECT_EQ(open(), before);
    cat.db->Execute(QStringLiteral("DELETE FROM tblFILES WHERE PathID > 40"));
    cat.db->Execute(QStringLiteral("DELETE FROM tblPATHS WHERE VolumeID = 7"));
  }
}

// The walk runs ahead on a thread of its own and waits while its hand-over is full: a read
// that ends early there (a cancel, a full catalogue) stops it, lets go of every folder and
// stores nothing.
TEST_F(ReaderTest, AReadEndedEarlyStopsTheWalkRunningAheadOfIt) {
  const QByteArray root = (dir + QStringLiteral("/Medium/")).toUtf8();
  walktest::makeDir(root);
  for (int a = 0; a < 40; ++a) {
    const QByteArray d = root + "ordner " + QByteArray::number(a);
    walktest::makeDir(d);
    for (int b = 0; b < 40; ++b) {
      walktest::makeDir(d + "/" + QByteArray::number(b));
      walktest::writeFile(d + "/" + QByteArray::number(b) + "/datei", b);
    }
  }
  cat.addVolume(kVid, QString::fromUtf8(root));
  const auto open = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator());
  };
  enum class End { Cancel, FullCatalogue };
  for (const End end : {End::Cancel, End::FullCatalogue}) {
    SCOPED_TRACE(end == End::Cancel ? "cancel" : "full catalogue");
    rec.boxes().shown.clear();
    pReaderSettings s;
    s.ListThreads = 3;
    auto r = reader(s);
    if (end == End::Cancel) {
      cancelAt(owner, *r, QStringLiteral("Dateien speichern:"), 2);
    } else {
      owner.onStatus = nullptr;
      auto q = cat.db->OpenNativeQuery(QStringLiteral("PRAGMA page_count"));
      ASSERT_TRUE(q->Next());
      const int64_t pages = q->Long(0);
      q.reset();
      cat.db->OpenNativeQuery(QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 4))->Next();
    }
    const auto before = open();
    EXPECT_FALSE(r->Read(kVid));
    EXPECT_EQ(open(), before);
    EXPECT_EQ(rowsOfVolume(), 0);
    EXPECT_EQ(cat.ws->TransactionDepth(), 0);
    ASSERT_EQ(rec.boxes().shown.size(), 1u);
    if (end == End::Cancel)
      EXPECT_TRUE(rec.boxes().shown[0].text.endsWith(QStringLiteral("Abbruch durch Benutzer.")));
    else
      EXPECT_TRUE(rec.boxes().shown[0].text.contains(jet::errorText(jet::err::kDiskFull)))
          << rec.boxes().shown[0].text.toStdString();
    owner.onStatus = nullptr;
    cat.db->OpenNativeQuery(QStringLiteral("PRAGMA max_page_count = 1073741823"))->Next();
  }
  expectOtherVolumeKept();
}

// A chain deeper than a catalogue holds (tar and rsync make them) is read down to the bound and
// no further, with threads listing ahead or without: the catalogue the read makes has no chain
// deeper than the import takes and the tree shows, and the box names the first folder not read.
TEST_F(ReaderTest, AChainTooDeepIsReadDownToTheBoundAndTheRestNamed) {
  constexpr int kMost = pathlimits::kMaxFolderDepth;
  cat.addVolume(kVid, QStringLiteral("/"));
  for (const int threads : {0, 3}) {
    SCOPED_TRACE(threads);
    auto walk = std::make_unique<walktest::FakeDirSource>();
    walk->listedOnThreads = threads > 0;
    QByteArray path = "/";
    for (int i = 0; i < kMost + 50; ++i) {
      walk->folders[path].entries = {walktest::folder("d"), walktest::file("f", 1)};
      path += "d/";
    }
    cat.db->Execute(QStringLiteral("DELETE FROM tblFILES WHERE PathID > 40"));
    cat.db->Execute(QStringLiteral("DELETE FROM tblPATHS WHERE VolumeID = 7"));
    rec.boxes().shown.clear();
    pReaderSettings s;
    s.ListThreads = threads;
    ASSERT_TRUE(reader(s, std::move(walk))->Read(kVid));
    EXPECT_EQ(cat.count(QStringLiteral("SELECT Count(*) FROM tblPATHS WHERE VolumeID = 7")), kMost);
    EXPECT_EQ(cat.count(QStringLiteral("SELECT Count(*) FROM tblFILES WHERE PathID > 40")), kMost);
    EXPECT_EQ(DeepestFolderChain(FolderLinks(*cat.db), kMost), kMost);
    ASSERT_EQ(rec.boxes().shown.size(), 1u);
    EXPECT_EQ(rec.boxes().shown[0].text,
              gErr->MsgLoad(kMsgReadDone) +
                  QStringLiteral("\r\n\r\n1 Ordner konnte(n) nicht gelesen werden und fehlt/fehlen im Katalog ganz "
                                 "oder teilweise:\r\n/") +
                  QString::fromLatin1(QByteArray("d/").repeated(kMost)));
  }
}

// With few descriptors left to open (ulimit -n 24), the walk keeps room for the catalogue's own
// files (its journal) and a file being test-read, and for its threads only what is left: a wide
// tree and a deep chain are read whole, with and without test reads and threads.
TEST_F(ReaderTest, FewDescriptorsStillReadTheWholeTree) {
  const QByteArray root = (dir + QStringLiteral("/Medium/")).toUtf8();
  walktest::makeDir(root);
  for (int a = 0; a < 300; ++a) {
    const QByteArray d = root + "breit " + QByteArray::number(a);
    walktest::makeDir(d);
    walktest::makeDir(d + "/unten");
    walktest::writeFile(d + "/unten/datei", a);
  }
  QByteArray chain = root + "tief";
  walktest::makeDir(chain);
  for (int i = 0; i < 300; ++i) {
    chain += "/d";
    walktest::makeDir(chain);
    walktest::writeFile(chain + "/datei", i);
  }
  cat.addVolume(kVid, QString::fromUtf8(root));
  constexpr int64_t kFolders = 1 + 600 + 1 + 300;
  for (const int threads : {0, 3}) {
    for (const bool fileRead : {false, true}) {
      SCOPED_TRACE(std::to_string(threads) + (fileRead ? " threads, test reads" : " threads"));
      const int code = testenv::inChild([&] {
        const rlimit few{24, 24};
        if (setrlimit(RLIMIT_NOFILE, &few) != 0) return walktest::kSkipCode;
        cat.db->Execute(QStringLiteral("DELETE FROM tblFILES WHERE PathID > 40"));
        cat.db->Execute(QStringLiteral("DELETE FROM tblPATHS WHERE VolumeID = 7"));
        pReaderSettings s;
        s.ListThreads = threads;
        auto r = reader(s);
        r->setFileRead(fileRead);
        const bool ok = r->Read(kVid);
        for (const ui::MessageBoxRequest& box : rec.boxes().shown) std::fprintf(stderr, "%s\n", qPrintable(box.text));
        if (!ok) return 10;
        if (rec.boxes().shown.size() != 1 || rec.boxes().shown[0].text != gErr->MsgLoad(kMsgReadDone)) return 11;
        if (cat.count(QStringLiteral("SELECT Count(*) FROM tblPATHS WHERE VolumeID = 7")) != kFolders) return 12;
        return 0;
      });
      if (code == walktest::kSkipCode) GTEST_SKIP() << "the descriptor limit cannot be lowered";
      EXPECT_EQ(code, 0);
    }
  }
}

// The system refusing threads: the walk's own (the first a read starts), and with it or not
// the listing threads that the walk, then on the reader's thread, starts there. The read goes on
// with those that run, or walks alone, and stores what a read with all its threads stores.
TEST_F(ReaderTest, ThreadsTheSystemRefusesLeaveTheReadToThoseThatRun) {
  const QByteArray root = makeOddTree(dir);
  cat.addVolume(kVid, QString::fromUtf8(root));
  const auto expected = referenceWalk(root, false);
  struct Case {
    const char* name;
    int first;  // of the starts, the first refused; -1 none
    bool andLater;
    int failed;  // starts refused: none is tried past a refused one
  };
  const Case cases[] = {
      {"none refused", -1, false, 0},
      {"the walk's thread refused", 0, false, 1},
      {"every thread refused", 0, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pReaderSettings s;
    s.ListThreads = 3;
    {
      const testenv::ThreadStartFailure failure(c.first, c.andLater);
      ASSERT_TRUE(reader(s)->Read(kVid));
      EXPECT_EQ(failure.failed(), c.failed);
    }
    EXPECT_EQ(summary(storedFolders(*cat.db, kVid)), summary(expected));
    // The next round reads the volume anew.
    cat.db->Execute(QStringLiteral("DELETE FROM tblPATHS WHERE VolumeID = 7"));
  }
}

}  // namespace
}  // namespace readertest
