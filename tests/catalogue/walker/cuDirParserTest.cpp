/*
 * Walks folder trees with cuDirParser and checks what they leave, both on a real temporary tree
 * (RealTree) holding odd names, links, a FIFO, a 200-level chain and mounts, and on a scripted
 * FakeDirSource (ScriptedWalk) where order, attributes and failures are set exactly. Each walk is
 * set up with setRoot and the skip, size, order and thread switches; Run() then fills Folders()
 * and Errors() and calls the NewFile, Folder, Listed and Canceled callbacks. expectCounts and
 * expectWalkOrder check per-folder counts and the one-based, parents-first numbering. record()
 * turns a whole walk into strings, so depth-first, collection-order and threaded walks can be
 * compared. The last tests drive cuDirParserFolders' keys and indices directly.
 */
#include "catalogue/walker/PathLimits.h"
#include "catalogue/walker/cuDirParser.h"
#include "platform/runtime/TextCodec.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/ThreadStartFailure.h"
#include "tests/support/WalkerTestSupport.h"

#include <QDir>

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <span>

using namespace walktest;

namespace {

// Expected counts for one folder, in field order for positional braces: its own files, sub-folders
// and bytes, then the files, folders and bytes of its whole subtree, where the file and byte
// totals include its own and the folder total excludes itself.
struct Counts {
  int32_t files, subDirs;
  int64_t size;
  int32_t totalFiles, totalDirs;
  int64_t totalSize;
};

// SCOPED_TRACE tags each failed comparison with the folder's path, since one test checks many
// folders this way.
void expectCounts(const cuDirParserFolder& f, const Counts& c) {
  SCOPED_TRACE(f.FullPath().toStdString());
  EXPECT_EQ(f.Files(), c.files);
  EXPECT_EQ(f.SubDirs(), c.subDirs);
  EXPECT_EQ(f.Size(), c.size);
  EXPECT_EQ(f.TotalFiles(), c.totalFiles);
  EXPECT_EQ(f.TotalDirs(), c.totalDirs);
  EXPECT_EQ(f.TotalSize(), c.totalSize);
}

// Every parent comes before its children and Index is the position.
void expectWalkOrder(const cuDirParserFolders& folders) {
  // Incremented before the check, so the first folder must have Index 1: indices are one-based
  // positions.
  int32_t pos = 0;
  for (const cuDirParserFolder& f : folders) {
    ++pos;
    EXPECT_EQ(f.Index(), pos);
    // The first folder is the root; Parent 0 means it has none.
    if (pos == 1) {
      EXPECT_EQ(f.Parent(), 0);
      continue;
    }
    // ASSERT leaves the function on a bad parent before Item is asked for an index that may not
    // exist.
    ASSERT_GE(f.Parent(), 1);
    // A parent index below pos means the parent came earlier, so parents always precede their
    // children.
    ASSERT_LT(f.Parent(), pos);
    const cuDirParserFolder& p = folders.Item(f.Parent());
    // Raw paths grow by bytes: parent "/R/" plus raw name "A" plus '/' must give "/R/A/".
    EXPECT_EQ(f.RawPath(), p.RawPath() + f.RawName() + '/');
  }
}

// A real tree with the names and kinds of entries a volume holds.
class RealTree : public ::testing::Test {
 protected:
  void SetUp() override {
    // The root has no trailing slash, so the walker must add one itself.
    root = QDir(testenv::freshTempDir()).absolutePath().toUtf8() + "/vol";
    makeDir(root);
    const QByteArray r = root + "/";
    // README and readme differ only in case; both count among the 14 files, so no case folding may
    // merge them.
    writeFile(r + "README", 1);
    writeFile(r + "readme", 2);
    // A link to the folder "a b": it counts as a file of 3 bytes and is not followed, so x.txt is
    // seen only once.
    ASSERT_EQ(symlink("a b", (r + "linkdir").constData()), 0);
    ASSERT_EQ(symlink("nowhere", (r + "dangling").constData()), 0);
    // The FIFO is reported as a file of size 0.
    ASSERT_EQ(mkfifo((r + "fifo").constData(), 0644), 0);
    makeDir(r + "a b");
    writeFile(r + "a b/x.txt", 10);
    // A hidden file: it counts here unless setSkipHidden drops it, which lowers "a b" to 1 file of
    // 10 bytes.
    writeFile(r + "a b/.h", 1);
    makeDir(r +
            "\xc3\x9c"
            "mlaut");
    writeFile(r + "\xc3\x9c"
                  "mlaut/\xc3\xa4.dat",
              100);
    makeDir(r + ".hidden");
    writeFile(r + ".hidden/.dot", 5);
    writeFile(r + ".hidden/f", 7);
    // A folder name, and at 552 a file name, that are not valid UTF-8; the walk must keep their
    // bytes to open them.
    makeDir(r + "bad\xff\xfe");
    writeFile(r + "bad\xff\xfe/n\xe9", 3);
    // Left empty; the mount tests mount something on it.
    makeDir(r + "empty");
    // Foto and foto live side by side, so folder keys must match case exactly.
    makeDir(r + "Foto");
    writeFile(r + "Foto/a", 4);
    makeDir(r + "foto");
    writeFile(r + "foto/b", 6);
    // A chain of kDepth folders named d below deep, with one 11-byte file at the bottom, for deep
    // recursion and totals carried up many levels.
    QByteArray deep = r + "deep";
    makeDir(deep);
    for (int i = 1; i <= kDepth; ++i) {
      deep += "/d";
      makeDir(deep);
    }
    writeFile(deep + "/leaf.bin", 11);
    deepest = deep + "/";
  }

  // The temporary folder's own clean-up cannot remove names that are not valid UTF-8.
  void TearDown() override { std::filesystem::remove_all(std::filesystem::path(root.toStdString())); }

  // Find takes the full raw path with a trailing slash; throwing on a miss turns a missing folder
  // into a test error rather than a null dereference.
  const cuDirParserFolder& at(const cuDirParser& p, const QByteArray& rel) {
    const cuDirParserFolder* f = p.Folders().Find(root + "/" + rel);
    if (!f) throw std::runtime_error("no folder " + rel.toStdString());
    return *f;
  }

  // Depth of the deep chain; the folder count 1 + 8 + kDepth follows from it.
  static constexpr int kDepth = 200;
  QByteArray root;
  QByteArray deepest;
};

}  // namespace

TEST_F(RealTree, EveryFolderAndTotal) {
  cuDirParser p;
  QList<QByteArray> filePaths;
  QList<int64_t> fileSizes;
  int folderEvents = 0;
  // raw is the file's full path in bytes: decoded, it must equal the folder path plus the name.
  p.NewFile = [&](const QString& folderPath, const QString& shortName, const QString& name, int64_t size, int32_t,
                  const QByteArray& raw) {
    EXPECT_EQ(shortName, name);
    EXPECT_EQ(rt::decodeFileName(raw), folderPath + name);
    filePaths << raw;
    fileSizes << size;
  };
  // Fires for each folder but the root, with index pointing at the folder just added to Folders().
  p.Folder = [&](const QString& full, const QString& listed, const QString& name, int32_t index) {
    ++folderEvents;
    EXPECT_EQ(p.Folders().Item(index).FullPath(), full);
    EXPECT_EQ(listed + name + "/", full);
  };
  p.setRoot(QString::fromUtf8(root));  // no trailing "/"
  p.Run();

  EXPECT_TRUE(p.Errors().isEmpty()) << p.Errors().join("\n").toStdString();
  const cuDirParserFolders& f = p.Folders();
  // The root, its 8 sub-folders and the kDepth folders of the deep chain: 209 in all.
  ASSERT_EQ(f.Count(), 1 + 8 + kDepth);
  // The root gets no Folder event, hence one fewer than Count().
  EXPECT_EQ(folderEvents, f.Count() - 1);
  EXPECT_EQ(f.Item(1).FullPath(), QString::fromUtf8(root) + "/");
  EXPECT_EQ(f.Item(1).Name(), "");
  expectWalkOrder(f);

  // The links (3 and 7 bytes: the length of their targets) and the FIFO count as files.
  expectCounts(f.Item(1), {5, 8, 13, 14, 8 + kDepth, 160});
  // "a b" holds x.txt (10) and .h (1). The root's 160 above is every folder's own bytes summed: 13
  // + 11 + 100 + 12 + 3 + 4 + 6 + 11.
  expectCounts(at(p, "a b/"), {2, 0, 11, 2, 0, 11});
  expectCounts(at(p, "\xc3\x9cmlaut/"), {1, 0, 100, 1, 0, 100});
  expectCounts(at(p, ".hidden/"), {2, 0, 12, 2, 0, 12});
  expectCounts(at(p, "empty/"), {0, 0, 0, 0, 0, 0});
  expectCounts(at(p, "Foto/"), {1, 0, 4, 1, 0, 4});
  expectCounts(at(p, "foto/"), {1, 0, 6, 1, 0, 6});
  // deep has no files of its own; its TotalDirs counts the kDepth folders below it, and the leaf's
  // 11 bytes reach it through every level.
  expectCounts(at(p, "deep/"), {0, 1, 0, 1, kDepth, 11});
  expectCounts(*f.Find(deepest), {1, 0, 11, 1, 0, 11});

  // Bytes that are no UTF-8: Windows-1252 in the text, the exact bytes kept for opening.
  const cuDirParserFolder& bad = at(p, "bad\xff\xfe/");
  expectCounts(bad, {1, 0, 3, 1, 0, 3});
  EXPECT_EQ(bad.Name(), QString::fromUtf8("badÿþ"));
  EXPECT_EQ(bad.FullPath(), QString::fromUtf8(root) + QString::fromUtf8("/badÿþ/"));
  // Looking up by the decoded FullPath returns the very object found by the raw bytes.
  EXPECT_EQ(&f.Item(bad.FullPath()), &bad);
  EXPECT_TRUE(filePaths.contains(root + "/bad\xff\xfe/n\xe9"));
  // access() on the kept raw bytes shows they name the file on disk.
  EXPECT_EQ(access((root + "/bad\xff\xfe/n\xe9").constData(), R_OK), 0);

  // 5 in the root, 2 in "a b", 2 in .hidden and one in each of the five other folders with a file:
  // 14.
  EXPECT_EQ(filePaths.size(), 14);
  EXPECT_EQ(fileSizes[filePaths.indexOf(root + "/fifo")], 0);
  EXPECT_EQ(fileSizes[filePaths.indexOf(root + "/linkdir")], 3);
  EXPECT_TRUE(filePaths.contains(root + "/README"));
  EXPECT_TRUE(filePaths.contains(root + "/readme"));
  // The link to a folder is not followed: "a b"'s file is seen once.
  EXPECT_EQ(filePaths.count(root + "/a b/x.txt"), 1);
}

TEST_F(RealTree, ARootStoredFromAWindows1252NameIsFoundByItsBytes) {
  cuDirParser p;
  // decodeFileName yields the text a catalogue keeps; setRoot must map it back to the original
  // bytes, as RawPath below shows.
  p.setRoot(rt::decodeFileName(root + "/bad\xff\xfe"));  // as the catalogue keeps it: "badÿþ"
  p.Run();
  EXPECT_TRUE(p.Errors().isEmpty()) << p.Errors().join("\n").toStdString();
  ASSERT_EQ(p.Folders().Count(), 1);
  EXPECT_EQ(p.Folders().Item(1).RawPath(), root + "/bad\xff\xfe/");
  expectCounts(p.Folders().Item(1), {1, 0, 3, 1, 0, 3});
}

TEST_F(RealTree, SkipHiddenDropsHiddenFilesAndWholeHiddenFolders) {
  cuDirParser p;
  int events = 0;
  p.NewFile = [&](const QString&, const QString&, const QString& name, int64_t, int32_t attrs, const QByteArray&) {
    ++events;
    EXPECT_FALSE(name.startsWith('.'));
    // With hidden skipping on, no reported file carries the hidden attribute and none starts with
    // a dot.
    EXPECT_EQ(attrs & dirsrc::kAttrHidden, 0);
  };
  p.setSkipHidden(true);
  p.setRoot(QString::fromUtf8(root) + "/");
  p.Run();
  EXPECT_EQ(p.Folders().Find(root + "/.hidden/"), nullptr);
  // From the root's totals, .hidden goes (one sub-folder, 2 files, 12 bytes) and so does .h in "a
  // b" (1 byte): 14 - 3 = 11 files and 160 - 13 = 147 bytes.
  expectCounts(p.Folders().Item(1), {5, 7, 13, 11, 7 + kDepth, 147});
  expectCounts(at(p, "a b/"), {1, 0, 10, 1, 0, 10});
  EXPECT_EQ(events, 11);
}

TEST_F(RealTree, WithoutFolderSizesOnlySubDirsAreCounted) {
  cuDirParser p;
  int files = 0;
  p.NewFile = [&](auto&&...) { ++files; };
  // With folder sizes off, NewFile never fires and only SubDirs is filled; files, bytes and even
  // TotalDirs stay 0.
  p.setCalcFolderSize(false);
  p.setRoot(QString::fromUtf8(root));
  p.Run();
  EXPECT_EQ(files, 0);
  ASSERT_EQ(p.Folders().Count(), 1 + 8 + kDepth);
  expectCounts(p.Folders().Item(1), {0, 8, 0, 0, 0, 0});
  expectCounts(at(p, "deep/"), {0, 1, 0, 0, 0, 0});
}

TEST_F(RealTree, CancelMidwayStopsReportingAndKeepsTheFlag) {
  cuDirParser p;
  int files = 0, canceled = 0;
  p.NewFile = [&](auto&&...) {
    EXPECT_EQ(canceled, 0) << "no file after the cancel";
    // Cancels from inside the third NewFile; the check above fails if any file is reported after
    // that.
    if (++files == 3) p.Cancel();
  };
  p.Canceled = [&] { ++canceled; };
  p.setRoot(QString::fromUtf8(root));
  p.Run();
  EXPECT_EQ(files, 3);
  // Canceled may fire more than once, so only at least once is checked; a cancel adds no error.
  EXPECT_GE(canceled, 1);
  EXPECT_TRUE(p.isCanceled());
  EXPECT_TRUE(p.Errors().isEmpty());
  // The totals are incomplete: the start folder is short of the whole tree.
  EXPECT_LT(p.Folders().Item(1).TotalFiles(), 14);

  // A new run clears the flag and walks everything.
  p.Canceled = nullptr;
  // Callbacks may be null: this Run reports nothing and still fills Folders().
  p.NewFile = nullptr;
  p.Run();
  EXPECT_FALSE(p.isCanceled());
  // The complete total shows the cancelled state was not carried into this run.
  EXPECT_EQ(p.Folders().Item(1).TotalFiles(), 14);
}

TEST_F(RealTree, UnreadableFolderIsReportedAndTheWalkGoesOn) {
  // Mode 0700 leaves "a b" open to its owner only, so a walk by another user cannot list it.
  const QByteArray locked = root + "/a b";
  ASSERT_EQ(chmod(locked.constData(), 0700), 0);
  // The temporary folders above the tree must let "nobody" pass.
  for (QByteArray up = root; up.count('/') > 1; up = up.left(up.lastIndexOf('/'))) chmod(up.constData(), 0755);
  chmod(locked.constData(), 0700);
  // Each failed check in the lambda returns its own code, so a nonzero result shows which one
  // failed; kSkipCode means privileges could not be dropped.
  const int code = inChild([&] {
    if (!dropPrivileges()) return kSkipCode;
    cuDirParser p;
    p.setRoot(QString::fromUtf8(root));
    p.Run();
    // The locked folder is still among Folders(): its parent lists it, and only its own listing
    // fails.
    const cuDirParserFolder& f = *p.Folders().Find(locked + "/");
    if (p.Errors().size() != 1) return 10;
    // The error names the path with the trailing slash the walker adds.
    if (!p.Errors()[0].contains("Ungültiger Pfad: " + QString::fromUtf8(locked) + "/")) return 11;
    if (!p.Errors()[0].contains("StartPath: " + QString::fromUtf8(locked) + "/, CurrentFile/Folder: ")) return 12;
    if (f.Files() != 0 || f.TotalFiles() != 0) return 13;
    // Everything else was walked: 14 files less the two in the locked folder.
    if (p.Folders().Item(1).TotalFiles() != 12) return 14;
    return 0;
  });
  if (code == kSkipCode) GTEST_SKIP() << "cannot drop privileges";
  EXPECT_EQ(code, 0);
}

TEST_F(RealTree, MountPointBelowTheRootIsRecordedButNotEntered) {
  const QByteArray mnt = root + "/empty";
  const int code = inChild([&] {
    // A private mount namespace, with / made recursively private, keeps the tmpfs mount out of the
    // rest of the system; any refusal skips the test.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", mnt.constData(), "tmpfs", 0, nullptr) != 0)
      return kSkipCode;
    // 1000 bytes inside the mount: the root's total of 160 below shows they were not counted.
    writeFile(mnt + "/inside", 1000);
    cuDirParser p;
    p.setRoot(QString::fromUtf8(root));
    p.Run();
    const cuDirParserFolder* f = p.Folders().Find(mnt + "/");
    if (!f || f->Entered()) return 10;
    if (f->Files() != 0 || p.Folders().Item(1).TotalSize() != 160) return 11;
    // SubDirs stays 8 because the mount point still counts as a sub-folder.
    if (p.Folders().Item(1).SubDirs() != 8) return 12;
    return p.Errors().isEmpty() ? 0 : 13;
  });
  if (code == kSkipCode) GTEST_SKIP() << "no private mount namespace";
  EXPECT_EQ(code, 0);
}

// A bind mount shares the device number of the file system around it: it is still a mount.
TEST_F(RealTree, BindMountOfTheSameFileSystemIsNotEntered) {
  const QByteArray mnt = root + "/empty";
  const int code = inChild([&] {
    // "a b" is bind-mounted onto empty, on the same file system as the tree.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount((root + "/a b").constData(), mnt.constData(), nullptr, MS_BIND, nullptr) != 0)
      return kSkipCode;
    cuDirParser p;
    p.setRoot(QString::fromUtf8(root));
    p.Run();
    const cuDirParserFolder* f = p.Folders().Find(mnt + "/");
    if (!f || f->Entered()) return 10;
    // 14 files means the two in "a b" are counted once, not again through the bind mount.
    if (f->Files() != 0 || p.Folders().Item(1).TotalFiles() != 14) return 11;
    return p.Errors().isEmpty() ? 0 : 12;
  });
  if (code == kSkipCode) GTEST_SKIP() << "no private mount namespace";
  EXPECT_EQ(code, 0);
}

TEST(DirParser, FileOfFiveGibibytesCountsWhole) {
  const QByteArray dir = QDir(testenv::freshTempDir()).absolutePath().toUtf8();
  const QByteArray big = dir + "/big";
  writeFile(big, 0);
  // 5 << 30 is 5368709120 bytes, past 32 bits; truncate makes the file sparse, so no space is
  // used.
  ASSERT_EQ(truncate(big.constData(), 5LL << 30), 0);  // sparse
  cuDirParser p;
  p.setRoot(QString::fromUtf8(dir));
  p.Run();
  EXPECT_EQ(p.Folders().Item(1).Size(), 5LL << 30);
  EXPECT_EQ(p.Folders().Item(1).TotalSize(), 5LL << 30);
}

// Walks over a scripted source, where order, attributes and failures are set exactly.
class ScriptedWalk : public ::testing::Test {
 protected:
  ScriptedWalk() {
    auto s = std::make_unique<FakeDirSource>();
    // The raw pointer is kept before ownership moves into the parser, so tests can script folders
    // and read what was opened.
    src = s.get();
    parser = std::make_unique<cuDirParser>(std::move(s));
  }
  // Replaces the scripted entries of the folder at path, written with a trailing slash.
  void add(const QByteArray& path, std::vector<dirsrc::DirEntry> entries) { src->folders[path].entries = entries; }
  FakeDirSource* src = nullptr;
  std::unique_ptr<cuDirParser> parser;
};

TEST_F(ScriptedWalk, ParentsComeBeforeChildren) {
  add("/R/", {folder("A"), file("r", 1), folder("B")});
  add("/R/A/", {folder("A1"), folder("A2")});
  add("/R/B/", {folder("B1")});
  add("/R/A/A1/", {folder("A1x")});
  add("/R/A/A2/", {});
  add("/R/A/A1/A1x/", {file("x", 2)});
  add("/R/B/B1/", {});
  QStringList events;
  parser->Folder = [&](const QString& full, const QString& listed, const QString& name, int32_t index) {
    events << QString("%1|%2|%3|%4").arg(full, listed, name).arg(index);
  };
  parser->setRoot("/R");
  parser->Run();
  QStringList order;
  QList<int32_t> parents;
  for (const cuDirParserFolder& f : parser->Folders()) {
    order << f.Name();
    parents << f.Parent();
  }
  // Indices follow listing, so siblings get consecutive numbers: A and B are 2 and 3, ahead of A's
  // children at 4 and 5.
  EXPECT_EQ(order, QStringList({"", "A", "B", "A1", "A2", "A1x", "B1"}));
  EXPECT_EQ(parents, QList<int32_t>({0, 1, 1, 2, 2, 4, 3}));
  EXPECT_EQ(events.first(), "/R/A/|/R/|A|2");
  EXPECT_EQ(events.last(), "/R/B/B1/|/R/B/|B1|7");
  // Opening still goes depth first: A1x is opened before A2, though A2 has the lower index.
  EXPECT_EQ(src->opened,
            QList<QByteArray>({"/R/", "/R/A/", "/R/A/A1/", "/R/A/A1/A1x/", "/R/A/A2/", "/R/B/", "/R/B/B1/"}));
  // Root: its file r (1 byte) plus x (2 bytes) deep below make 2 files and 3 bytes over 6 folders.
  expectCounts(parser->Folders().Item(1), {1, 2, 1, 2, 6, 3});
  expectCounts(parser->Folders().Item(2), {0, 2, 0, 1, 3, 2});
}

TEST_F(ScriptedWalk, SkipSwitches) {
  using dirsrc::kAttrHidden;
  using dirsrc::kAttrSystem;
  add("/R/", {file("h", 1, kAttrHidden), file("s", 10, kAttrSystem), file("hs", 100, kAttrHidden | kAttrSystem),
              file("n", 1000), folder("H", kAttrHidden), folder("S", kAttrSystem)});
  add("/R/H/", {file("x", 10000)});
  add("/R/S/", {file("y", 100000)});
  struct Case {
    bool skipHidden, skipSystem;
    int32_t files, dirs;
    int64_t totalSize;
  };
  // Worked totals: all four files and both folders give 1 + 10 + 100 + 1000 + 10000 + 100000 =
  // 111111; skipping hidden drops h, hs and H, leaving 10 + 1000 + 100000 = 101010.
  for (const Case& c : {Case{false, false, 4, 2, 111111}, Case{true, false, 2, 1, 101010},
                        Case{false, true, 2, 1, 11001}, Case{true, true, 1, 0, 1000}}) {
    SCOPED_TRACE(testing::Message() << "hidden " << c.skipHidden << " system " << c.skipSystem);
    int events = 0;
    // The same parser runs four times; Count() of 1 + dirs shows each Run starts afresh.
    parser->NewFile = [&](auto&&...) { ++events; };
    parser->setSkipHidden(c.skipHidden);
    parser->setSkipSystem(c.skipSystem);
    parser->setRoot("/R/");
    parser->Run();
    const cuDirParserFolder& r = parser->Folders().Item(1);
    EXPECT_EQ(r.Files(), c.files);
    EXPECT_EQ(r.SubDirs(), c.dirs);
    EXPECT_EQ(r.TotalSize(), c.totalSize);
    EXPECT_EQ(parser->Folders().Count(), 1 + c.dirs);
    EXPECT_EQ(events, r.TotalFiles());
  }
}

TEST_F(ScriptedWalk, FailuresGoIntoErrorsAndTheWalkGoesOn) {
  add("/R/", {folder("A"), folder("B"), folder("C"), file("f", 5)});
  src->folders["/R/A/"].failOpen = true;
  add("/R/B/", {folder("B1"), file("b", 7), file("c", 9)});
  src->folders["/R/B/"].failAfter = 2;  // an I/O error after "B1" and "b"
  add("/R/B/B1/", {file("never", 1)});
  add("/R/C/", {file("c", 3)});
  parser->setRoot("/R/");
  parser->Run();

  // Errors come in walk order: A's failed open, then B's broken listing.
  ASSERT_EQ(parser->Errors().size(), 2);
  EXPECT_TRUE(parser->Errors()[0].startsWith("Tolvarent Kerbolith <Fehler Nr. -2147221503>\r\n"));
  EXPECT_TRUE(parser->Errors()[0].contains("cuDirParser: GetSubDirs\r\n\r\nUngültiger Pfad: /R/A/"));
  EXPECT_TRUE(parser->Errors()[0].endsWith("\r\nStartPath: /R/A/, CurrentFile/Folder: "));
  EXPECT_TRUE(parser->Errors()[1].contains("Ein-/Ausgabefehler"));
  // The current entry is b, the last one read before the failure.
  EXPECT_TRUE(parser->Errors()[1].endsWith("\r\nStartPath: /R/B/, CurrentFile/Folder: b"));

  // B keeps its sub-folder found before the failure, with zero counts, and walks none of it.
  const cuDirParserFolders& f = parser->Folders();
  ASSERT_EQ(f.Count(), 5);
  // Item(3) is B: the file b and sub-folder B1 it read before the failure leave no counts.
  expectCounts(f.Item(3), {0, 0, 0, 0, 0, 0});
  // B1 is in Folders() but never opened, since its parent's listing failed.
  EXPECT_FALSE(src->opened.contains("/R/B/B1/"));
  expectCounts(f.Item(4), {1, 0, 3, 1, 0, 3});
  // Root: f (5) and C's c (3) make 2 files and 8 bytes; TotalDirs of 3 counts A, B and C but not
  // B1, though Count() is 5.
  expectCounts(f.Item(1), {1, 3, 5, 2, 3, 8});
}

TEST_F(ScriptedWalk, StartFolderThatCannotBeListed) {
  parser->setRoot("/gone");
  // /gone was never scripted, so its listing fails.
  parser->Run();
  ASSERT_EQ(parser->Folders().Count(), 1);
  // The root is still recorded, with zero counts.
  expectCounts(parser->Folders().Item(1), {0, 0, 0, 0, 0, 0});
  ASSERT_EQ(parser->Errors().size(), 1);
  EXPECT_TRUE(parser->Errors()[0].contains("Ungültiger Pfad: /gone/"));
}

TEST_F(ScriptedWalk, EmptyRootChangesNothing) {
  parser->setRoot("/gone");
  parser->Run();
  // An empty root leaves the previous walk's Folders() and Errors() untouched, and Root() reads
  // back empty.
  parser->setRoot("");
  parser->Run();
  EXPECT_EQ(parser->Folders().Count(), 1);
  EXPECT_EQ(parser->Errors().size(), 1);
  EXPECT_EQ(parser->Root(), "");
}

TEST_F(ScriptedWalk, CancelInFolderEventEndsThatListing) {
  add("/R/", {folder("A"), file("late", 1)});
  add("/R/A/", {file("a", 1)});
  int canceled = 0, files = 0;
  // Cancelling in A's Folder event ends the root's listing there: the later file "late" is never
  // reported and A is never opened.
  parser->Folder = [&](auto&&...) { parser->Cancel(); };
  parser->Canceled = [&] { ++canceled; };
  parser->NewFile = [&](auto&&...) { ++files; };
  parser->setRoot("/R/");
  parser->Run();
  EXPECT_EQ(files, 0);
  EXPECT_EQ(canceled, 1);
  EXPECT_FALSE(src->opened.contains("/R/A/"));
  // A was already added when its event fired, so it stays in Folders().
  EXPECT_EQ(parser->Folders().Count(), 2);
}

TEST_F(ScriptedWalk, MountPointFolderIsNotOpened) {
  dirsrc::DirEntry m = folder("mnt");
  // The mountPoint flag alone keeps the folder from being opened.
  m.mountPoint = true;
  add("/R/", {m, folder("d")});
  add("/R/d/", {file("x", 1)});
  parser->setRoot("/R/");
  parser->Run();
  ASSERT_EQ(parser->Folders().Count(), 3);
  EXPECT_FALSE(parser->Folders().Item(2).Entered());
  EXPECT_TRUE(parser->Folders().Item(3).Entered());
  EXPECT_FALSE(src->opened.contains("/R/mnt/"));
  EXPECT_TRUE(parser->Errors().isEmpty());
  // TotalDirs of 2 includes the unentered mount point; only d's x adds a file and a byte.
  expectCounts(parser->Folders().Item(1), {0, 2, 0, 1, 2, 1});
}

// What a walk leaves and says, to compare one walk with another.
struct WalkRecord {
  QStringList folders;  // path|parent|index|entered|files|subDirs|size|totalFiles|totalDirs|totalSize
  QStringList errors;
  QStringList events;  // Folder events
  QStringList listed;  // Listed: position|kept|file names
};

// Overwrites p's Folder and Listed callbacks with ones writing into r, runs, then turns Folders()
// and Errors() into strings, so two walks compare line by line.
WalkRecord record(cuDirParser& p) {
  WalkRecord r;
  p.Folder = [&r](const QString& full, const QString& listed, const QString& name, int32_t index) {
    r.events << QString("%1|%2|%3|%4").arg(full, listed, name).arg(index);
  };
  p.Listed = [&r](const cuDirParserFolder& f, std::span<const dirsrc::DirEntry> files, cuDirParser::Kept kept) {
    QStringList names;
    for (const dirsrc::DirEntry& e : files) names << rt::decodeFileName(e.name);
    // Kept goes in as its integer value, matching the none, complete and failed constants the
    // tests build.
    r.listed << QString("%1|%2|%3").arg(f.Index()).arg(static_cast<int>(kept)).arg(names.join(','));
  };
  p.Run();
  for (const cuDirParserFolder& f : p.Folders())
    r.folders << QString("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10")
                     .arg(f.FullPath())
                     .arg(f.Parent())
                     .arg(f.Index())
                     .arg(f.Entered())
                     .arg(f.Files())
                     .arg(f.SubDirs())
                     .arg(f.Size())
                     .arg(f.TotalFiles())
                     .arg(f.TotalDirs())
                     .arg(f.TotalSize());
  r.errors = p.Errors();
  return r;
}

// Listing in collection order leaves the very collection, totals, errors and folder events of
// the depth-first walk, and hands every folder over once, in order, with all its non-folder
// entries: those before a failure when the listing failed, none when the walk did not list it.
TEST_F(ScriptedWalk, CollectionOrderCollectsWhatTheDepthFirstWalkCollects) {
  using dirsrc::kAttrHidden;
  dirsrc::DirEntry mnt = folder("mnt");
  mnt.mountPoint = true;
  // The root mixes files, a hidden file, a mount point, a hidden folder, a folder whose listing
  // fails part way (B) and one whose child fails to open (C1).
  add("/R/", {folder("A"), file("r", 1), file(".h", 2, kAttrHidden), folder("B"), mnt, folder("C"),
              folder(".H", kAttrHidden)});
  add("/R/A/", {folder("A1"), folder("A2"), file("a", 4)});
  add("/R/A/A1/", {folder("A1x"), file("p", 8)});
  add("/R/A/A1/A1x/", {file("q", 16), file("q2", 32)});
  add("/R/A/A2/", {});
  add("/R/B/", {folder("B1"), file("b", 64), file("c", 128)});
  src->folders["/R/B/"].failAfter = 2;  // after "B1" and "b"
  add("/R/B/B1/", {file("never", 1)});
  add("/R/C/", {folder("C1")});
  src->folders["/R/C/C1/"].failOpen = true;
  add("/R/.H/", {file("z", 256)});
  add("/R/mnt/", {file("inside", 512)});
  for (const bool skipHidden : {false, true}) {
    SCOPED_TRACE(skipHidden);
    parser->setSkipHidden(skipHidden);
    parser->setRoot("/R/");
    parser->setCollectionOrder(false);
    // Cleared before each walk so opened holds that walk alone.
    src->opened.clear();
    const WalkRecord depthFirst = record(*parser);
    parser->setCollectionOrder(true);
    src->opened.clear();
    const WalkRecord collection = record(*parser);
    EXPECT_EQ(collection.folders, depthFirst.folders);
    EXPECT_EQ(collection.errors, depthFirst.errors);
    EXPECT_EQ(collection.events, depthFirst.events);
    // Listed fires only in collection order.
    EXPECT_TRUE(depthFirst.listed.isEmpty());

    QStringList folderOrder;
    for (const cuDirParserFolder& f : parser->Folders()) folderOrder << f.FullPath();
    QList<QByteArray> opened;
    for (const cuDirParserFolder& f : parser->Folders())
      if (src->opened.contains(f.RawPath())) opened << f.RawPath();
    // Filtering opened by Folders() order and getting it back unchanged shows no folder was opened
    // twice and opening followed the indices.
    EXPECT_EQ(src->opened, opened);  // every listed folder opened once, in collection order
    QStringList expected;
    int pos = 0;
    // One-based position of a path in Folders() order; 0 if absent.
    const auto at = [&](const char* path) { return folderOrder.indexOf(QString::fromLatin1(path)) + 1; };
    const int none = static_cast<int>(cuDirParser::Kept::None);
    const int complete = static_cast<int>(cuDirParser::Kept::Complete);
    const int failed = static_cast<int>(cuDirParser::Kept::Failed);
    QMap<int, QString> byPos;
    // The hidden file .h is handed over even with skipHidden on; only the hidden folder .H leaves
    // the walk.
    byPos[at("/R/")] = QString("%1|r,.h").arg(complete);
    byPos[at("/R/A/")] = QString("%1|a").arg(complete);
    // B's listing failed after b, so it hands over b with Failed.
    byPos[at("/R/B/")] = QString("%1|b").arg(failed);
    byPos[at("/R/mnt/")] = QString("%1|").arg(none);
    byPos[at("/R/C/")] = QString("%1|").arg(complete);
    if (!skipHidden) byPos[at("/R/.H/")] = QString("%1|z").arg(complete);
    byPos[at("/R/A/A1/")] = QString("%1|p").arg(complete);
    byPos[at("/R/A/A2/")] = QString("%1|").arg(complete);
    byPos[at("/R/B/B1/")] = QString("%1|").arg(none);
    // C1's open failed: Failed, with no entries.
    byPos[at("/R/C/C1/")] = QString("%1|").arg(failed);
    byPos[at("/R/A/A1/A1x/")] = QString("%1|q,q2").arg(complete);
    // Every folder needs a position, and QMap iterates by key, so the loop checks that positions
    // run 1..Count() with none missing.
    ASSERT_EQ(byPos.size(), parser->Folders().Count());
    for (auto it = byPos.begin(); it != byPos.end(); ++it) {
      EXPECT_EQ(it.key(), ++pos);
      expected << QString("%1|%2").arg(it.key()).arg(it.value());
    }
    EXPECT_EQ(collection.listed, expected);
  }
}

// A chain deeper than a catalogue holds (tar and rsync make them) is read down to the bounds of
// levels and path bytes and no further, whichever way the walk goes: the first folder beyond is
// named among those that could not be read, once for it and its siblings; a sibling that still
// fits is read, and the folder at the bound keeps its files but counts only the sub-folders taken.
TEST_F(ScriptedWalk, ChainsBeyondACataloguesBoundsStopThere) {
  constexpr int kMost = pathlimits::kMaxFolderDepth;
  struct Case {
    const char* name;
    QByteArray root;
    QByteArray step;                   // the name of every folder of the chain
    int chain;                         // folders of the chain below the root
    std::vector<QByteArray> atBottom;  // sub-folders of the chain's last folder, each with one "e" below
    int folders;                       // taken
    std::vector<QByteArray> unread;    // named in Errors, in order
    std::vector<int> besides;          // further siblings not read, per error
    int bottomSubDirs;                 // counted in the deepest folder of the chain taken
  };
  // "d/" 2046 times: the chain of the third case, whose bottom folder's sub-folders fall on either
  // side of the byte bound.
  const QByteArray d2046 = QByteArray("d/").repeated(2046);
  // First case: Count() is kMost, the root and kMost - 1 chain folders, so the error names the
  // folder at "d/" repeated kMost. Second: each level adds 201 bytes, so /v/ plus 21 levels makes
  // 4224 bytes, past the 4095 the error text names. Third: a and bb fit and are taken, but their e
  // folders do not; bbb is refused, with cccc as one further sibling, so 2047 + 2 folders are
  // taken.
  const std::vector<Case> cases = {
      {"a chain of single letters", "/", "d", 2100, {}, kMost, {"/" + QByteArray("d/").repeated(kMost)}, {0}, 0},
      {"a chain of long names",
       "/v/",
       QByteArray(200, 'n'),
       30,
       {},
       21,
       {"/v/" + (QByteArray(200, 'n') + '/').repeated(21)},
       {0},
       0},
      {"siblings at the bound, one of them short enough",
       "/",
       "d",
       2046,
       {"a", "bbb", "bb", "cccc"},
       2047 + 2,
       {"/" + d2046 + "bbb/", "/" + d2046 + "a/e/", "/" + d2046 + "bb/e/"},
       {1, 0, 0},
       2},
  };
  // threads -1 means depth first, 0 collection order without threads, 3 collection order listed on
  // three threads.
  const std::vector<std::pair<const char*, int>> modes = {{"depth first", -1}, {"collection", 0}, {"threads", 3}};
  for (const Case& c : cases) {
    src->folders.clear();
    QByteArray path = c.root;
    for (int i = 0; i < c.chain; ++i) {
      // Each chain folder holds the next one and one file f, so every chain folder taken has
      // Files() of 1.
      add(path, {folder(c.step), file("f", 1)});
      path += c.step + '/';
    }
    std::vector<dirsrc::DirEntry> bottom{file("f", 1)};
    for (const QByteArray& name : c.atBottom) {
      bottom.push_back(folder(name));
      add(path + name + '/', {folder("e")});
      add(path + name + "/e/", {});
    }
    add(path, bottom);
    for (const auto& [mode, threads] : modes) {
      SCOPED_TRACE(std::string(c.name) + ", " + mode);
      src->listedOnThreads = threads > 0;
      parser->setCollectionOrder(threads >= 0);
      parser->setListThreads(std::max(threads, 0));
      parser->setRoot(QString::fromLatin1(c.root));
      parser->Run();
      const cuDirParserFolders& f = parser->Folders();
      EXPECT_EQ(f.Count(), c.folders);
      int deepest = 0;
      const cuDirParserFolder* last = nullptr;  // the deepest folder of the chain taken
      for (const cuDirParserFolder& folder : f) {
        deepest = std::max(deepest, folder.Level());
        EXPECT_LE(folder.RawPath().size(), pathlimits::kMaxPathBytes);
        // As parents precede children, the last match is the deepest chain folder taken; the root
        // stands in when no chain folder is taken.
        if (folder.Index() == 1 || folder.RawName() == c.step) last = &folder;
      }
      EXPECT_LE(deepest, kMost);
      ASSERT_NE(last, nullptr);
      EXPECT_EQ(last->Files(), 1);
      // Only sub-folders taken count: in the third case a and bb, not bbb and cccc.
      EXPECT_EQ(last->SubDirs(), c.bottomSubDirs);
      EXPECT_EQ(f.Item(1).TotalDirs(), c.folders - 1);
      const QStringList& errors = parser->Errors();
      ASSERT_EQ(errors.size(), static_cast<qsizetype>(c.unread.size()));
      for (size_t i = 0; i < c.unread.size(); ++i) {
        EXPECT_TRUE(errors[i].endsWith("\r\nStartPath: " + QString::fromLatin1(c.unread[i])))
            << errors[i].right(300).toStdString();
        EXPECT_TRUE(
            errors[i].contains(QStringLiteral("Ein Katalog nimmt Ordner bis zur Ebene 2048 und mit Pfaden "
                                              "bis 4095 Byte auf")));
        // The note on further siblings appears exactly when some were skipped.
        EXPECT_EQ(errors[i].contains(
                      QStringLiteral("Ebenso wurden %1 weitere Ordner daneben nicht eingelesen").arg(c.besides[i])),
                  c.besides[i] > 0);
      }
    }
  }
  src->folders.clear();
}

// The reader's failure inside Listed ends the walk and comes out as it was raised.
TEST_F(ScriptedWalk, WhatListedRaisesEndsTheWalkAsItIs) {
  add("/R/", {folder("A"), folder("B")});
  add("/R/A/", {file("a", 1)});
  add("/R/B/", {file("b", 1)});
  parser->setCollectionOrder(true);
  parser->setRoot("/R/");
  QList<int32_t> handed;
  parser->Listed = [&](const cuDirParserFolder& f, std::span<const dirsrc::DirEntry>, cuDirParser::Kept) {
    handed << f.Index();
    if (f.Index() == 2) throw rt::RaisedError(-130, QStringLiteral("pReader"), QStringLiteral("Abbruch"));
  };
  try {
    parser->Run();
    ADD_FAILURE() << "no error";
  } catch (const rt::RaisedError& e) {
    // The error leaves Run with its number, source and description unchanged.
    EXPECT_EQ(e.number, -130);
    EXPECT_EQ(e.source, QStringLiteral("pReader"));
    EXPECT_EQ(e.description, QStringLiteral("Abbruch"));
  }
  EXPECT_EQ(handed, QList<int32_t>({1, 2}));
  // B was never opened: in collection order, handing over A comes before opening B, and the throw
  // ended the walk.
  EXPECT_FALSE(src->opened.contains("/R/B/"));

  // The next walk is not taken for the caller's.
  parser->Listed = nullptr;
  src->folders["/R/B/"].failOpen = true;
  parser->Run();
  // The following Run reports B's failed open as an ordinary error instead of throwing.
  EXPECT_EQ(parser->Errors().size(), 1);
}

// On the real file system, listed ahead on threads or not.
TEST_F(RealTree, CollectionOrderOnThreadsCollectsWhatTheDepthFirstWalkCollects) {
  cuDirParser plain;
  plain.setRoot(QString::fromUtf8(root));
  // A depth-first walk of the same tree is the reference for every collection walk below.
  const WalkRecord depthFirst = record(plain);
  for (const int threads : {0, 3}) {
    SCOPED_TRACE(threads);
    cuDirParser p;
    p.setRoot(QString::fromUtf8(root));
    p.setCollectionOrder(true);
    p.setListThreads(threads);
    const WalkRecord collection = record(p);
    EXPECT_EQ(collection.folders, depthFirst.folders);
    EXPECT_EQ(collection.errors, depthFirst.errors);
    EXPECT_EQ(collection.events, depthFirst.events);
    ASSERT_EQ(collection.listed.size(), p.Folders().Count());
    for (int i = 0; i < collection.listed.size(); ++i)
      EXPECT_TRUE(collection.listed[i].startsWith(
          QString("%1|%2|").arg(i + 1).arg(static_cast<int>(cuDirParser::Kept::Complete))))
          << collection.listed[i].toStdString();
    // The root's own non-folder entries, in whatever order the file system lists them.
    QStringList rootFiles = collection.listed[0].section('|', 2).split(',');
    rootFiles.sort();
    // The two links, the FIFO and both readmes: everything in the root except folders.
    EXPECT_EQ(rootFiles, QStringList({"README", "dangling", "fifo", "linkdir", "readme"}));
  }
}

// The system refusing a listing thread, the first or a later one: the walk lists with those
// that started, or alone, and collects the same.
TEST_F(RealTree, ListingThreadsRefusedPartWayCollectWhatAllThreadsCollect) {
  cuDirParser plain;
  plain.setRoot(QString::fromUtf8(root));
  const WalkRecord depthFirst = record(plain);
  for (const int refused : {0, 1, 2}) {
    SCOPED_TRACE(refused);
    const testenv::ThreadStartFailure failure(refused, true);
    cuDirParser p;
    p.setRoot(QString::fromUtf8(root));
    p.setCollectionOrder(true);
    p.setListThreads(3);
    const WalkRecord collection = record(p);
    // One refusal and refused + 1 starts asked for: once a start is refused, no further thread is
    // asked for.
    EXPECT_EQ(failure.asked(), refused + 1);
    EXPECT_EQ(failure.failed(), 1);
    // Whatever threads started, the result equals the depth-first walk.
    EXPECT_EQ(collection.folders, depthFirst.folders);
    EXPECT_EQ(collection.errors, depthFirst.errors);
    EXPECT_EQ(collection.events, depthFirst.events);
  }
}

TEST(DirParserFolders, KeysAreExactAndAFailedAddKeepsTheCounter) {
  cuDirParserFolders f;
  f.Add("/R/", "", "");
  f.Add("/R/Foto/", "/R/", "Foto");
  // foto differs from Foto only in case, so it is a new key.
  EXPECT_NO_THROW(f.Add("/R/foto/", "/R/", "foto"));
  EXPECT_THROW(f.Add("/R/foto/", "/R/", "foto"), rt::RaisedError);
  // /X/ was never added, so no child can go below it.
  EXPECT_THROW(f.Add("/X/y/", "/X/", "y"), rt::RaisedError);
  const cuDirParserFolder& next = f.Add("/R/x/", "/R/foto/", "x");
  // Both failed Adds left the counter alone: next gets 4, under /R/foto/ at 3.
  EXPECT_EQ(next.Index(), 4);
  EXPECT_EQ(next.Parent(), 3);
  EXPECT_EQ(f.Item("/R/Foto/").Index(), 2);
  // Lookups are exact: /R/FOTO/ is no key.
  EXPECT_THROW(f.Item("/R/FOTO/"), rt::RaisedError);
  EXPECT_THROW(f.Item(5), rt::RaisedError);
  f.Clear();
  EXPECT_EQ(f.Count(), 0);
  // Clear resets the numbering to 1.
  EXPECT_EQ(f.Add("/S/", "", "").Index(), 1);
}

// Sub-folders keep only their names: their paths, keys and texts come out as given, also after
// a folder above them was removed, and a name twice below one parent is a key in use.
TEST(DirParserFolders, SubFoldersByNameKeepTheirPathsAndKeys) {
  cuDirParserFolders f;
  const cuDirParserFolder& root = f.Add("/R/", "", "");
  // Adding by parent and name builds the path from the parent's raw path.
  const cuDirParserFolder& a = f.Add(root, "A");
  const cuDirParserFolder& bad = f.Add(a, "b\xe9");
  const cuDirParserFolder& deep = f.Add(bad, "\xc3\xa4");
  EXPECT_EQ(deep.RawPath(), QByteArray("/R/A/b\xe9/\xc3\xa4/"));
  EXPECT_EQ(deep.FullPath(), QString::fromUtf8("/R/A/bé/ä/"));
  EXPECT_EQ(deep.Name(), QString::fromUtf8("ä"));
  EXPECT_EQ(deep.RawName(), QByteArray("\xc3\xa4"));
  EXPECT_EQ(deep.Parent(), 3);
  EXPECT_EQ(f.Find("/R/A/b\xe9/\xc3\xa4/"), &deep);
  EXPECT_EQ(f.Find("/R/A/b\xe9/"), &bad);
  EXPECT_EQ(f.Find("/R/A/x/"), nullptr);
  EXPECT_EQ(&f.Item(QString::fromUtf8("/R/A/bé/")), &bad);
  EXPECT_THROW(f.Add(a, "b\xe9"), rt::RaisedError);
  // The same folder given by full path is also a key in use.
  EXPECT_THROW(f.Add("/R/A/", "/R/", "A"), rt::RaisedError);
  EXPECT_EQ(f.Count(), 4);
  // The two failed Adds took no index.
  EXPECT_EQ(f.Add(a, "c").Index(), 5);

  // Removes A alone: the later folders move down one index and keep their paths, though A is gone.
  f.Remove(2);
  ASSERT_EQ(f.Count(), 4);
  EXPECT_EQ(f.Item(3).RawPath(), QByteArray("/R/A/b\xe9/\xc3\xa4/"));
  EXPECT_EQ(f.Item(4).FullPath(), QStringLiteral("/R/A/c/"));
  EXPECT_EQ(f.Find("/R/A/c/"), &f.Item(4));
  // Removing by decoded path works too; deep moves to index 2.
  f.Remove(QString::fromUtf8("/R/A/bé/"));
  EXPECT_EQ(f.Item(2).FullPath(), QString::fromUtf8("/R/A/bé/ä/"));
}
