// The result list sorted by its "Pfad" column: in the order of the whole paths, worked out
// without making every path's text, so that a deep chain of folders sorts in room linear in
// its depth.

#include "catalogue/walker/PathLimits.h"
#include "platform/jet/JetSqlText.h"
#include "tests/support/TestHelpers.h"
#include "windows/capture/FindResultModel.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fstream>
#include <string>

namespace {

// The address space the process holds now, in bytes.
rlim_t addressSpace() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmSize:", 0) == 0) return static_cast<rlim_t>(std::stoll(line.substr(7))) * 1024;
  return 0;
}

}  // namespace

TEST(FindResultPathSortTest, RowsSortByTheirWholePathsWhereverTheFoldersMeet) {
  FindResultModel model;
  model.setVolume(1, "Eins");
  // /m/ > Foto > b, /m/ > foto > a and c (foto and Foto are equal: their rows keep their order), /m/ > Fotos, /m/ > ä >
  // z, /m/ > a > y, and a folder whose parent the list does not have.
  model.setPath(10, 0, "/m/");
  model.setPath(11, 10, "Foto/");
  model.setPath(12, 10, "foto/");
  model.setPath(13, 11, "b/");
  model.setPath(14, 12, "a/");
  model.setPath(15, 12, "c/");
  model.setPath(16, 10, "Fotos/");
  model.setPath(17, 10, "ä/");
  model.setPath(18, 17, "z/");
  model.setPath(19, 10, "a/");
  model.setPath(20, 19, "y/");
  model.setPath(21, 99, "/n/x/");
  int32_t id = 1;
  for (int32_t pid : {21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10}) model.append(id++, 1, pid, "f");
  model.sortByColumn(2);
  QStringList paths;
  for (int r = 0; r < model.count(); ++r) paths << model.text(r, 2);
  EXPECT_EQ(paths, QStringList({"/m/", "/m/a/", "/m/ä/", "/m/a/y/", "/m/ä/z/", "/m/foto/", "/m/Foto/", "/m/foto/a/",
                                "/m/Foto/b/", "/m/foto/c/", "/m/Fotos/", "/n/x/"}));
  for (int r = 1; r < model.count(); ++r) EXPECT_LE(jet::compareText(paths[r - 1], paths[r]), 0) << r;
}

// Every folder of a chain as deep as a read can make, names of 100 letters, sorted by path: the
// texts of every folder's path would take 420 MB, the sort is given 128 MB more than the
// process holds. (Under AddressSanitizer the address space says nothing of the heap: there the
// order alone is checked.)
TEST(FindResultPathSortTest, ADeepChainSortsByPathInRoomLinearInItsDepth) {
  constexpr int kDepth = pathlimits::kMaxFolderDepth;
  const std::string name = std::string(100, 'n') + '/';
  FindResultModel model;
  model.setVolume(1, "Kette");
  model.setPath(1, 0, "/media/kette/");
  for (int32_t pid = 2; pid <= kDepth; ++pid) model.setPath(pid, pid - 1, name);
  for (int32_t pid = kDepth; pid >= 1; --pid) model.append(pid, 1, pid, "n");
  const int code = testenv::inChild([&] {
#if !defined(__SANITIZE_ADDRESS__)
    const rlimit limit{addressSpace() + (rlim_t{128} << 20), RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &limit) != 0) return testenv::kSkipCode;
#endif
    model.sortByColumn(2);
    for (int r = 0; r < model.count(); ++r)
      if (model.row(r).PID != r + 1) return 1;
    return 0;
  });
  EXPECT_EQ(code, 0) << "2: out of memory, 1: out of order";
}
