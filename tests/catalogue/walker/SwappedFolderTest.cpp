#include "catalogue/walker/cuDirParser.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WalkerTestSupport.h"

#include <QDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <span>
#include <string>

using namespace walktest;

namespace {

// A volume, and beside it a tree of the same shape that is no part of it: a walk that follows
// a link in a folder's place finds "secret" files there.
class SwappedFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    base = QDir(testenv::freshTempDir()).absolutePath().toUtf8();
    vol = base + "/vol/";
    out = base + "/out/";
    for (const QByteArray& d : {vol, vol + "a", vol + "b", vol + "b/inner", vol + "c", vol + "c/d"}) makeDir(d);
    for (const QByteArray& f :
         {vol + "f0", vol + "a/a1", vol + "b/b1", vol + "b/inner/i1", vol + "c/c1", vol + "c/d/d1"})
      writeFile(f, 1);
    for (const QByteArray& d : {out, out + "a", out + "b", out + "b/x", out + "c", out + "c/d", out + "c/d/y"}) {
      makeDir(d);
      writeFile(d + "/secret", 1);
    }
  }
  void TearDown() override { dirsrc::PosixDirSource::setDescriptorBudget(-1); }

  struct Walk {
    std::set<std::string> folders;  // below vol
    std::set<std::string> files;
    QStringList errors;
  };

  enum class Mode { DepthFirst, Collection, CollectionOnThreads };

  Walk walk(Mode mode, std::unique_ptr<ChangingSource> source) {
    cuDirParser p(std::move(source));
    p.setRoot(QString::fromUtf8(vol));
    p.setCollectionOrder(mode != Mode::DepthFirst);
    p.setListThreads(mode == Mode::CollectionOnThreads ? 3 : 0);
    Walk w;
    p.NewFile = [&](const QString&, const QString&, const QString&, int64_t, int32_t, const QByteArray& raw) {
      w.files.insert(raw.mid(vol.size()).toStdString());
    };
    p.Run();
    for (const cuDirParserFolder& f : p.Folders()) w.folders.insert(f.RawPath().mid(vol.size()).toStdString());
    w.errors = p.Errors();
    return w;
  }

  QByteArray base, vol, out;
};

// A folder listed as a folder and found as a link when it is opened is not entered: it is
// named among the folders that could not be read, and nothing the link leads to is walked,
// whether it leads out of the tree or back to its root; the root itself replaced by a link
// once it is open changes nothing, as the walk never goes back to it by its path; and a
// folder that gave its descriptor back and is opened again is refused once it is a link.
TEST_F(SwappedFolder, TheWalkNeverLeavesTheTreeItLists) {
  struct Case {
    const char* name;
    int budget;              // descriptors kept beyond those in use; -1: the usual
    const char* swapBefore;  // swapped just before this folder is opened
    const char* swapAfter;   // swapped once its listing ended
    const char* linkTo;      // "out", "vol" or "out/c"
    bool rootMoves;          // the root is moved and the link takes its place
    std::set<std::string> folders;
    std::set<std::string> files;
    const char* unread;   // the folder named in Errors
    bool moveIn = false;  // the folder at linkTo itself takes the place, not a link to it
  };
  const std::set<std::string> all{"", "a/", "b/", "b/inner/", "c/", "c/d/"};
  const std::set<std::string> allFiles{"f0", "a/a1", "b/b1", "b/inner/i1", "c/c1", "c/d/d1"};
  const Case cases[] = {
      {"sub-folder becomes a link out of the tree",
       -1,
       "b/",
       nullptr,
       "out",
       false,
       {"", "a/", "b/", "c/", "c/d/"},
       {"f0", "a/a1", "c/c1", "c/d/d1"},
       "b/"},
      {"sub-folder becomes a link to the root",
       -1,
       "b/",
       nullptr,
       "vol",
       false,
       {"", "a/", "b/", "c/", "c/d/"},
       {"f0", "a/a1", "c/c1", "c/d/d1"},
       "b/"},
      {"the root moves and a link out takes its place", -1, "a/", nullptr, "out", true, all, allFiles, nullptr},
      {"a listed folder kept open becomes a link", -1, nullptr, "c/", "out/c", false, all, allFiles, nullptr},
      {"a listed folder that gave its descriptor back becomes a link",
       0,
       nullptr,
       "c/",
       "out/c",
       false,
       all,
       {"f0", "a/a1", "b/b1", "b/inner/i1", "c/c1"},
       "c/d/"},
      // No link on the way: only its device and inode tell the folder from the one first opened.
      {"a listed folder that gave its descriptor back is replaced by a folder from elsewhere",
       0,
       nullptr,
       "c/",
       "out/c",
       false,
       all,
       {"f0", "a/a1", "b/b1", "b/inner/i1", "c/c1"},
       "c/d/",
       true},
  };
  for (const Case& c : cases) {
    for (const Mode mode : {Mode::DepthFirst, Mode::Collection, Mode::CollectionOnThreads}) {
      SCOPED_TRACE(std::string(c.name) + ", mode " + std::to_string(static_cast<int>(mode)));
      TearDown();
      std::filesystem::remove_all(base.toStdString());
      SetUp();
      dirsrc::PosixDirSource::setDescriptorBudget(c.budget);
      const QByteArray target = base + "/" + c.linkTo;
      auto source = std::make_unique<ChangingSource>();
      bool swapped = false;
      const auto swap = [&](const char* when, const QByteArray& path) {
        if (swapped || !when || path != vol + when) return;
        swapped = true;
        if (c.rootMoves)
          swapForLink(vol, target);
        else if (c.moveIn)
          swapForFolder(path, target);
        else
          swapForLink(path, target);
      };
      source->beforeOpen = [&](const QByteArray& path) { swap(c.swapBefore, path); };
      source->afterListing = [&](const QByteArray& path) { swap(c.swapAfter, path); };
      const Walk w = walk(mode, std::move(source));
      EXPECT_TRUE(swapped);
      EXPECT_EQ(w.folders, c.folders);
      EXPECT_EQ(w.files, c.files);
      if (c.unread) {
        ASSERT_EQ(w.errors.size(), 1) << w.errors.join('\n').toStdString();
        EXPECT_TRUE(w.errors[0].contains(QString::fromUtf8(vol + c.unread))) << w.errors[0].toStdString();
      } else {
        EXPECT_TRUE(w.errors.isEmpty()) << w.errors.join('\n').toStdString();
      }
    }
  }
}

// A folder listed again while the walk runs (the reader does so for one whose listing the walk
// did not keep) is opened name by name from the root: each folder on the way must be the one
// the walk found there, and one put in its place since is refused instead of listed.
TEST_F(SwappedFolder, AFolderListedAgainIsRefusedWhenAFolderOnItsWayWasReplaced) {
  for (const bool replace : {false, true}) {
    for (const Mode mode : {Mode::Collection, Mode::CollectionOnThreads}) {
      SCOPED_TRACE(std::string(replace ? "replaced" : "as walked") + ", mode " +
                   std::to_string(static_cast<int>(mode)));
      std::filesystem::remove_all(base.toStdString());
      SetUp();
      cuDirParser p(std::make_unique<ChangingSource>());
      p.setRoot(QString::fromUtf8(vol));
      p.setCollectionOrder(true);
      p.setListThreads(mode == Mode::CollectionOnThreads ? 3 : 0);
      std::set<std::string> listed;
      QString refused;
      int asked = 0;
      p.Listed = [&](const cuDirParserFolder& f, std::span<const dirsrc::DirEntry>, cuDirParser::Kept) {
        if (f.RawPath() != vol + "c/d/") return;
        ++asked;
        if (replace) swapForFolder(vol + "c/", out + "c");
        try {
          const std::unique_ptr<dirsrc::DirListing> again = p.ListAgain(f, true);
          dirsrc::DirEntry e;
          while (again->next(e)) listed.insert(e.name.toStdString());
        } catch (const rt::RaisedError& e) {
          refused = e.description;
        }
      };
      p.Run();
      EXPECT_EQ(asked, 1);
      if (replace) {
        EXPECT_TRUE(listed.empty());
        EXPECT_TRUE(refused.endsWith(QString::fromUtf8(vol + "c/"))) << refused.toStdString();
      } else {
        EXPECT_EQ(listed, std::set<std::string>{"d1"});
        EXPECT_TRUE(refused.isEmpty()) << refused.toStdString();
      }
    }
  }
}

// With no descriptor kept beyond those in use, every folder is opened again through its
// parents when needed: the walk is the same, and no descriptor stays open after it.
TEST_F(SwappedFolder, ADescriptorGivenBackIsOpenedAgainThroughTheParents) {
  QByteArray deep = vol + "c/d";
  for (int i = 0; i < 40; ++i) {
    deep += "/n";
    makeDir(deep);
    writeFile(deep + "/f", 1);
  }
  const auto openDescriptors = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator());
  };
  const auto before = openDescriptors();
  const Walk usual = walk(Mode::CollectionOnThreads, std::make_unique<ChangingSource>());
  for (const Mode mode : {Mode::DepthFirst, Mode::Collection, Mode::CollectionOnThreads}) {
    SCOPED_TRACE(static_cast<int>(mode));
    dirsrc::PosixDirSource::setDescriptorBudget(0);
    const Walk w = walk(mode, std::make_unique<ChangingSource>());
    EXPECT_EQ(w.folders, usual.folders);
    EXPECT_EQ(w.files, usual.files);
    EXPECT_TRUE(w.errors.isEmpty());
  }
  EXPECT_EQ(usual.folders.size(), 46u);
  EXPECT_EQ(openDescriptors(), before);
}

}  // namespace

namespace {

int openDescriptors() {
  return static_cast<int>(
      std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
}

}  // namespace

// A wide tree whose folders all have sub-folders would have every folder's descriptor wait for
// its sub-folders: the folders keep no more open than the budget (and those being listed),
// whichever way the tree is walked, and the walk is the same as with descriptors to spare.
TEST(WalkDescriptors, StayWithinTheBudgetOnAWideTree) {
  const QByteArray root = QDir(testenv::freshTempDir()).absolutePath().toUtf8() + "/wide/";
  makeDir(root);
  for (int i = 0; i < 300; ++i) {
    const QByteArray d = root + QByteArray::number(i);
    makeDir(d);
    makeDir(d + "/sub");
    writeFile(d + "/sub/f", 1);
  }
  constexpr int kBudget = 8;
  const int before = openDescriptors();
  for (const int threads : {0, 3}) {
    for (const bool collection : {false, true}) {
      if (threads > 0 && !collection) continue;
      SCOPED_TRACE(std::to_string(threads) + (collection ? " collection" : " depth first"));
      dirsrc::PosixDirSource::setDescriptorBudget(kBudget);
      cuDirParser p;
      p.setRoot(QString::fromUtf8(root));
      p.setCollectionOrder(collection);
      p.setListThreads(threads);
      int most = 0;
      int files = 0;
      p.NewFile = [&](const QString&, const QString&, const QString&, int64_t, int32_t, const QByteArray&) {
        ++files;
        most = std::max(most, openDescriptors() - before);
      };
      p.Listed = [&](const cuDirParserFolder&, std::span<const dirsrc::DirEntry>, cuDirParser::Kept) {
        most = std::max(most, openDescriptors() - before);
      };
      p.Run();
      dirsrc::PosixDirSource::setDescriptorBudget(-1);
      EXPECT_TRUE(p.Errors().isEmpty());
      EXPECT_EQ(p.Folders().Count(), 601);
      EXPECT_EQ(files, 300);
      // The budget, the listings under way and the directory of /proc/self/fd itself.
      EXPECT_LE(most, kBudget + threads + 3);
    }
  }
  EXPECT_EQ(openDescriptors(), before);
}
