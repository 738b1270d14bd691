// A read that is cancelled or fails: the boxes it shows, and no row of it left behind.
#include "catalogue/reader/pReader.h"
#include "platform/jet/JetError.h"
#include "tests/catalogue/reader/ReaderFixture.h"
#include "tests/support/FailingVfs.h"
#include "tests/support/OddTrees.h"
#include "tests/support/ReaderTestSupport.h"
#include "tests/support/StatFailure.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WalkerTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace readertest {
namespace {

using testenv::makeOddTree;

TEST_F(ReaderTest, CancelDuringTheWalkOrTheWritesLeavesNoRowOfTheRead) {
  const QByteArray root = makeOddTree(dir);
  cat.addVolume(kVid, QString::fromUtf8(root));
  const struct {
    const char* prefix;
    int n;
  } cases[] = {{"Ordner werden eingelesen ...\r\n", 2}, {"Ordner speichern:", 3}, {"Dateien speichern:", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefix);
    rec.boxes().shown.clear();
    auto r = reader();
    cancelAt(owner, *r, QString::fromUtf8(c.prefix), c.n);
    EXPECT_FALSE(r->Read(kVid));
    EXPECT_EQ(rowsOfVolume(), 0);
    EXPECT_EQ(cat.ws->TransactionDepth(), 0);
    ASSERT_EQ(rec.boxes().shown.size(), 1u);
    EXPECT_TRUE(rec.boxes().shown[0].text.endsWith(QStringLiteral("Abbruch durch Benutzer.")));
    EXPECT_TRUE(rec.boxes().shown[0].text.contains(QStringLiteral("pReader: Read")));
    expectOtherVolumeKept();
  }
}

// A cancel that comes while the first status text is shown, before the walk, stops the walk.
TEST_F(ReaderTest, CancelBeforeTheWalkIsNotForgottenByIt) {
  const QByteArray root = makeOddTree(dir);
  cat.addVolume(kVid, QString::fromUtf8(root));
  auto r = reader();
  cancelAt(owner, *r, QStringLiteral("Ordner werden eingelesen ..."), 1);
  EXPECT_FALSE(r->Read(kVid));
  for (const QString& t : owner.texts) EXPECT_FALSE(t.contains(QString::fromUtf8(root) + "sub/")) << t.toStdString();
  EXPECT_EQ(rowsOfVolume(), 0);
  ASSERT_EQ(rec.boxes().shown.size(), 1u);
  EXPECT_TRUE(rec.boxes().shown[0].text.endsWith(QStringLiteral("Abbruch durch Benutzer.")));
}

TEST_F(ReaderTest, MissingVolumeRowIsReported) {
  EXPECT_FALSE(reader()->Read(99));
  ASSERT_EQ(rec.boxes().shown.size(), 1u);
  EXPECT_TRUE(rec.boxes().shown[0].text.contains(
      QStringLiteral("Das Volume mit der ID 99 wurde nicht in der Volumes-Tabelle gefunden.")));
}

TEST_F(ReaderTest, EmptyVolumePathIsAnErrorNotADoneRead) {
  cat.addVolume(kVid, QString());
  EXPECT_FALSE(reader()->Read(kVid));
  ASSERT_EQ(rec.boxes().shown.size(), 1u);
  EXPECT_EQ(rec.boxes().shown[0].style & ui::kCritical, ui::kCritical);
}

// A scripted tree for the failure cases: the walker and the file listing see the same folders.
std::unique_ptr<walktest::FakeDirSource> fakeTree(const QByteArray& badName) {
  auto src = std::make_unique<walktest::FakeDirSource>();
  src->folders["/v/"].entries = {walktest::file("a", 1), walktest::file(badName, 2), walktest::file("c", 3),
                                 walktest::folder("d")};
  src->folders["/v/d/"].entries = {walktest::file("e", 4)};
  return src;
}

TEST_F(ReaderTest, FailedFileRowAsksAndSkipsOrRollsBack) {
  cat.addVolume(kVid, QStringLiteral("/v/"));
  const QByteArray tooLong(300, 'x');  // longer than the Filename field allows
  for (const int answer : {ui::kAnswerYes, ui::kAnswerNo}) {
    SCOPED_TRACE(answer);
    cat.db->Execute(QStringLiteral("DELETE FROM tblPATHS WHERE VolumeID = 7"));
    rec.boxes().shown.clear();
    rec.boxes().script(answer);
    auto r = reader({}, fakeTree(tooLong), fakeTree(tooLong));
    const bool ok = r->Read(kVid);
    ASSERT_GE(rec.boxes().shown.size(), 1u);
    const ui::MessageBoxRequest& q = rec.boxes().shown[0];
    EXPECT_EQ(q.style, ui::kYesNo + ui::kCritical + ui::kDefaultButton2);
    EXPECT_TRUE(q.text.startsWith(QStringLiteral("Beim Lesen der Datei '/v/") + QString::fromUtf8(tooLong)));
    if (answer == ui::kAnswerYes) {
      EXPECT_TRUE(ok);
      // The skipped file's key went to the next file.
      EXPECT_EQ(cat.count(QStringLiteral("SELECT Count(*) FROM tblFILES WHERE PathID > 40")), 3);
      EXPECT_EQ(cat.count(QStringLiteral("SELECT FID FROM tblFILES WHERE Filename = 'c'")), 92);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(rowsOfVolume(), 0);
      EXPECT_TRUE(rec.boxes().shown.back().text.endsWith(QStringLiteral("Abbruch durch Benutzer.")));
    }
    expectOtherVolumeKept();
  }
}

// A folder name longer than the Path field ends the read with the field's error, and nothing
// of the read stays.
TEST_F(ReaderTest, FolderNameTooLongForItsFieldFailsTheRead) {
  const QByteArray tooLong(300, 'x');
  auto tree = [&] {
    auto src = std::make_unique<walktest::FakeDirSource>();
    src->folders["/v/"].entries = {walktest::file("a", 1), walktest::folder(tooLong)};
    src->folders["/v/" + tooLong + "/"].entries = {walktest::file("b", 2)};
    return src;
  };
  cat.addVolume(kVid, QStringLiteral("/v/"));
  EXPECT_FALSE(reader({}, tree(), tree())->Read(kVid));
  ASSERT_EQ(rec.boxes().shown.size(), 1u);
  EXPECT_TRUE(rec.boxes().shown[0].text.contains(jet::errorText(jet::err::kValueTooLarge)))
      << rec.boxes().shown[0].text.toStdString();
  EXPECT_EQ(rowsOfVolume(), 0);
  expectOtherVolumeKept();
}

// A disk that fills up during the read ends it at once with the disk-full error: no question
// about skipping each file, no word of a cancel, nothing of the read left. The catalogue is
// limited to its pages, or (in a child, where it can be) lies on a small file system of its own
// that really fills up.
TEST_F(ReaderTest, AFullDiskEndsTheReadAtOnceWithItsError) {
  cat.addVolume(kVid, QStringLiteral("/v/"));
  const auto manyFiles = [] {
    auto src = std::make_unique<walktest::FakeDirSource>();
    for (int f = 0; f < 2; ++f) {
      const QByteArray name = "ordner" + QByteArray::number(f);
      src->folders["/v/"].entries.push_back(walktest::folder(name));
      for (int i = 0; i < 3000; ++i)
        src->folders["/v/" + name + "/"].entries.push_back(
            walktest::file("eine Datei mit einem recht langen Namen " + QByteArray::number(i), i));
    }
    return src;
  };
  // 0 when the read ended as it should, else what went wrong.
  const auto readOnFullDisk = [&](Catalogue& c, BoxRecorder& boxes) -> int {
    const auto pragma = [&](const QString& text) {
      auto q = c.db->OpenNativeQuery(QStringLiteral("PRAGMA ") + text);
      return q->Next() ? q->Long(0) : -1;
    };
    // Pages go to the file early, as they would in a long read.
    pragma(QStringLiteral("cache_size = 8"));
    pReaderSettings settings;
    settings.wait = [](int32_t) {};
    pReader r(c.ws, c.db, settings, &owner, manyFiles(), manyFiles());
    if (r.Read(kVid)) return 20;
    if (boxes.boxes().shown.size() != 1) return 21;
    const QString text = boxes.boxes().shown[0].text;
    if (!text.contains(jet::errorText(jet::err::kDiskFull)) &&
        !text.contains(jet::errorText(jet::err::kTransactionLost)))
      return 22;
    if (text.contains(QStringLiteral("Abbruch")) || text.contains(QStringLiteral("übergangen"))) return 23;
    if (c.ws->TransactionDepth() != 0) return 24;
    if (c.count(QStringLiteral("SELECT Count(*) FROM tblPATHS WHERE VolumeID = 7")) != 0) return 25;
    return 0;
  };

  {
    SCOPED_TRACE("the catalogue may not grow");
    auto q = cat.db->OpenNativeQuery(QStringLiteral("PRAGMA page_count"));
    ASSERT_TRUE(q->Next());
    const int64_t pages = q->Long(0);
    q.reset();
    cat.db->OpenNativeQuery(QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 2))->Next();
    const int code = readOnFullDisk(cat, rec);
    QStringList shown;
    for (const auto& b : rec.boxes().shown) shown << b.text;
    EXPECT_EQ(code, 0) << shown.join(QStringLiteral("\n---\n")).toStdString();
    expectOtherVolumeKept();
  }
  {
    SCOPED_TRACE("the file system fills up");
    const QString mnt = dir + QStringLiteral("/klein");
    ASSERT_TRUE(QDir().mkpath(mnt));
    const QString source = cat.path;
    cat.db->Close();
    const int code = walktest::inChild([&] {
      const QByteArray size = "size=" + QByteArray::number(QFileInfo(source).size() + 96 * 1024);
      if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount("tmpfs", QFile::encodeName(mnt).constData(), "tmpfs", 0, size.constData()) != 0)
        return walktest::kSkipCode;
      Catalogue small;
      small.path = mnt + QStringLiteral("/Katalog.qvk");
      if (!QFile::copy(source, small.path)) return 10;
      small.ws = cat.ws;
      small.db = cat.ws->OpenDatabase(small.path, false);
      BoxRecorder boxes;
      return readOnFullDisk(small, boxes);
    });
    if (code == walktest::kSkipCode) GTEST_SKIP() << "no private mount namespace";
    EXPECT_EQ(code, 0);
  }
}

// The catalogue's share goes away during the read (its files fail with what a dead mount
// gives): the read ends at once saying the share cannot be reached, with no question about
// skipping each file, and nothing of it is left.
TEST_F(ReaderTest, ACatalogueWhoseShareGoesAwayEndsTheReadAtOnceSayingSo) {
  cat.addVolume(kVid, QStringLiteral("/v/"));
  const auto files = [] {
    auto src = std::make_unique<walktest::FakeDirSource>();
    for (int f = 0; f < 2; ++f) {
      const QByteArray name = "ordner" + QByteArray::number(f);
      src->folders["/v/"].entries.push_back(walktest::folder(name));
      for (int i = 0; i < 3000; ++i)
        src->folders["/v/" + name + "/"].entries.push_back(
            walktest::file("eine Datei mit einem recht langen Namen " + QByteArray::number(i), i));
    }
    return src;
  };
  {
    testenv::FailingVfs vfs;
    cat.db->Close();
    cat.db = cat.ws->OpenDatabase(cat.path, false);
    // Pages go to the file early, as they would in a long read.
    cat.db->OpenNativeQuery(QStringLiteral("PRAGMA cache_size = 64"))->Next();
    pReaderSettings settings;
    settings.ReadingBreakFiles = 100;
    settings.ReadingBreakDuration = 1;
    // Gone at the first pause.
    settings.wait = [&](int32_t) { vfs.cutOff(ENOTCONN); };
    pReader r(cat.ws, cat.db, settings, &owner, files(), files());
    EXPECT_FALSE(r.Read(kVid));
    vfs.cutOff(0);
    cat.db->Close();
  }
  cat.db = cat.ws->OpenDatabase(cat.path, false);
  ASSERT_EQ(rec.boxes().shown.size(), 1u) << rec.boxes().shown[1].text.toStdString();
  const QString text = rec.boxes().shown[0].text;
  EXPECT_TRUE(text.contains(jet::errorText(jet::err::kUnreachable))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("übergangen"))) << text.toStdString();
  EXPECT_EQ(cat.ws->TransactionDepth(), 0);
  EXPECT_EQ(cat.count(QStringLiteral("SELECT Count(*) FROM tblPATHS WHERE VolumeID = 7")), 0);
  expectOtherVolumeKept();
}

TEST_F(ReaderTest, FailedTestReadAsksWhetherToCancel) {
  cat.addVolume(kVid, QStringLiteral("/v/"));  // the fake files do not exist: every test read fails
  for (const int answer : {ui::kAnswerNo, ui::kAnswerYes}) {
    SCOPED_TRACE(answer);
    cat.db->Execute(QStringLiteral("DELETE FROM tblPATHS WHERE VolumeID = 7"));
    rec.boxes().shown.clear();
    rec.boxes().answers.assign(4, answer);
    auto r = reader({}, fakeTree("b"), fakeTree("b"));
    r->setFileRead(true);
    const bool ok = r->Read(kVid);
    const ui::MessageBoxRequest& q = rec.boxes().shown[0];
    EXPECT_EQ(q.style, ui::kYesNo + ui::kCritical);
    EXPECT_TRUE(q.text.startsWith(QStringLiteral("Fehler beim Lesen der Datei '/v/a':\r\nFehler Nr. ")));
    EXPECT_TRUE(q.text.endsWith(QStringLiteral("Soll das Einlesen abgebrochen werden?")));
    if (answer == ui::kAnswerNo) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(rec.boxes().shown.size(), 5u);  // four questions, then "done"
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(rowsOfVolume(), 0);
      EXPECT_EQ(rec.boxes().shown.size(), 2u);
    }
  }
}

// Any failure, not only the program's own errors, ends in the box with everything rolled back.
TEST_F(ReaderTest, OutOfMemoryWhileWritingRollsBack) {
  struct Exhausted final : dirsrc::DirSource {
    struct Listing final : dirsrc::DirListing {
      bool next(dirsrc::DirEntry&) override { throw std::bad_alloc(); }
    };
    std::unique_ptr<dirsrc::DirListing> open(const QByteArray&, bool) override { return std::make_unique<Listing>(); }
  };
  cat.addVolume(kVid, QStringLiteral("/v/"));
  std::unique_ptr<pReader> r = reader({}, fakeTree("b"), std::make_unique<Exhausted>());
  bool ok = true;
  EXPECT_NO_THROW(ok = r->Read(kVid));
  EXPECT_FALSE(ok);
  EXPECT_EQ(cat.ws->TransactionDepth(), 0);
  EXPECT_EQ(rowsOfVolume(), 0);
  ASSERT_EQ(rec.boxes().shown.size(), 1u);
  EXPECT_TRUE(rec.boxes().shown[0].text.contains(QStringLiteral("Nicht genügend Speicher")));
  EXPECT_EQ(owner.texts.last(), QString());
  expectOtherVolumeKept();
}

// Folder keys that run out part-way: the read ends with the overflow and stores nothing,
// whether its folders' rows go in one by one or several at once.
TEST_F(ReaderTest, FolderKeysRunningOutEndTheReadWithTheOverflow) {
  const QByteArray root = (dir + QStringLiteral("/Medium/")).toUtf8();
  walktest::makeDir(root);
  for (int i = 0; i < 20; ++i) {
    walktest::makeDir(root + "ordner " + QByteArray::number(i));
    walktest::writeFile(root + "ordner " + QByteArray::number(i) + "/datei", i);
  }
  cat.addVolume(kVid, QString::fromUtf8(root));
  // Room for the root and a few folders below it, not for all 21.
  cat.db->Execute(
      QStringLiteral("INSERT INTO tblPATHS (PID, VolumeID, Files, Size, TotalDirs, TotalFiles, "
                     "TotalSize) VALUES (2147483640, 1, 0, 0, 0, 0, 0)"));
  for (const int threads : {0, 3}) {
    SCOPED_TRACE(threads);
    pReaderSettings s;
    s.ListThreads = threads;
    rec.boxes().shown.clear();
    EXPECT_FALSE(reader(s)->Read(kVid));
    EXPECT_EQ(rowsOfVolume(), 0);
    ASSERT_EQ(rec.boxes().shown.size(), 1u);
    EXPECT_TRUE(rec.boxes().shown[0].text.contains(rt::standardText(rt::kErrOverflow)))
        << rec.boxes().shown[0].text.toStdString();
    EXPECT_EQ(cat.ws->TransactionDepth(), 0);
  }
  cat.db->Execute(QStringLiteral("DELETE FROM tblPATHS WHERE PID = 2147483640"));
  expectOtherVolumeKept();
}

// As "nobody": a folder of root's with mode 0700 cannot be listed.
TEST_F(ReaderTest, UnreadableFolderIsNamedInsteadOfReportingSuccess) {
  const QString base = testenv::freshTempDir();
  chmod(base.toUtf8().constData(), 0777);
  const QByteArray root = (base + QStringLiteral("/t/")).toUtf8();
  walktest::makeDir(root);
  walktest::writeFile(root + "ok.txt", 3);
  walktest::makeDir(root + "geheim");
  walktest::writeFile(root + "geheim/x", 3);
  chmod((root + "geheim").constData(), 0700);
  const int code = walktest::inChild([&] {
    if (!walktest::dropPrivileges()) return walktest::kSkipCode;
    Catalogue c;
    c.create(base, true);
    c.addVolume(kVid, QString::fromUtf8(root));
    BoxRecorder boxes;
    pReader r(c.ws, c.db, pReaderSettings{});
    if (!r.Read(kVid)) return 10;
    if (boxes.boxes().shown.size() != 1) return 11;
    const ui::MessageBoxRequest& b = boxes.boxes().shown[0];
    if (b.style != ui::kExclamation) return 12;
    if (!b.text.startsWith(QStringLiteral("Das Einlesen ist abgeschlossen."))) return 13;
    if (!b.text.contains(QString::fromUtf8(root) + QStringLiteral("geheim/"))) return 14;
    if (c.count(QStringLiteral("SELECT Count(*) FROM tblPATHS WHERE VolumeID = 7")) != 2) return 15;
    return 0;
  });
  if (code == walktest::kSkipCode) GTEST_SKIP() << "cannot drop privileges";
  EXPECT_EQ(code, 0);
}

// Folders missing because the volume's drive or share went away during the read: the part read
// is kept and the unread folders named as ever, and the box says that the volume itself can no
// longer be reached; while the root is there, nothing of the kind is said.
TEST_F(ReaderTest, AVolumeLostDuringTheReadIsSaidToBeUnreachable) {
  struct Case {
    const char* name;
    int rootErrno;  // what asking for the root gives once the read has failed a folder
  };
  const Case cases[] = {{"the root is still there", 0}, {"the share went away", ENOTCONN}, {"the disc is gone", EIO}};
  int32_t vid = 30;
  for (const Case& c : cases) {
    ++vid;
    SCOPED_TRACE(c.name);
    const QByteArray base = (testenv::freshTempDir() + QStringLiteral("/Medium")).toUtf8();
    const QByteArray vol = base + "/vol/";
    for (const QByteArray& d : {base, vol, vol + "sub", base + "/out"}) walktest::makeDir(d);
    walktest::writeFile(vol + "f0", 1);
    walktest::writeFile(vol + "sub/f1", 1);
    cat.addVolume(vid, QString::fromUtf8(vol));
    auto source = std::make_unique<walktest::ChangingSource>();
    bool cut = false;
    // The folder fails to open as it would on a share that went away; from then on the root
    // cannot be asked for either.
    source->beforeOpen = [&](const QByteArray& path) {
      if (cut || path != vol + "sub/") return;
      cut = true;
      walktest::swapForLink(path, base + "/out");
    };
    testenv::StatFailure lost(
        [&](const QByteArray& p) { return cut && p.startsWith(vol.chopped(1)) ? c.rootErrno : 0; });
    rec.boxes().shown.clear();
    ASSERT_TRUE(reader(pReaderSettings{}, std::move(source))->Read(vid));
    ASSERT_TRUE(cut);
    EXPECT_TRUE(readertest::storedFolders(*cat.db, vid).contains(QString()));
    ASSERT_EQ(rec.boxes().shown.size(), 1);
    const QString text = rec.boxes().shown[0].text;
    EXPECT_TRUE(text.contains(QString::fromUtf8(vol + "sub/"))) << text.toStdString();
    EXPECT_EQ(text.contains(QStringLiteral("ist nicht mehr erreichbar")), c.rootErrno != 0) << text.toStdString();
  }
}

}  // namespace
}  // namespace readertest
