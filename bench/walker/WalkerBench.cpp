// Times the directory walker alone on a generated tree, next to
// find ROOT -xdev -printf '%s %T@ %p\n' >/dev/null on the same tree (warm cache) and a
// parallel walk with a stat of every entry (bench/support/ParallelWalk.h, one thread per
// processor): the walk's limit.
//
//   bench_walker [--shape=bench|small|cjk|dense] ROOT [FILES [FOLDERS]]
//     (defaults: 1000000 files in 50000 folders; the small shape 800000 in 200000)
//
// The tree is generated in the benchmarks' own folder ROOT on the first run and reused after
// (bench/support/BenchTree.h); a ROOT of another's is walked as it is.

#include "bench/support/BenchArgs.h"
#include "bench/support/BenchTree.h"
#include "bench/support/ParallelWalk.h"
#include "catalogue/reader/pReader.h"
#include "catalogue/walker/cuDirParser.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace benchtree;

// threads > 0: in collection order, listed ahead on that many threads, as the reader walks.
double timeWalk(const std::string& root, long& filesSeen, int32_t& folders, int64_t& bytes, int threads = 0) {
  cuDirParser p;
  p.setListThreads(threads);
  p.setCollectionOrder(threads > 0);
  long n = 0;
  p.NewFile = [&](const QString&, const QString&, const QString&, int64_t, int32_t, const QByteArray&) { ++n; };
  p.setRoot(QString::fromStdString(root));
  const auto t0 = std::chrono::steady_clock::now();
  p.Run();
  const double s = seconds(t0);
  filesSeen = n;
  folders = p.Folders().Count();
  bytes = p.Folders().Item(1).TotalSize();
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto end =
          benchargs::check(argc, argv, "[--shape=bench|small|cjk|dense] ROOT [FILES [FOLDERS]]", {"--shape="}))
    return *end;
  QCoreApplication app(argc, argv);
  const std::optional<std::string> tree = preparedTree(argc, argv);
  if (!tree) return 2;
  const std::string& root = *tree;
  timeFind(root);  // warm the cache
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  double find = 1e9, walk = 1e9, ahead = 1e9;
  benchwalk::WalkCount limit;
  limit.seconds = 1e9;
  long seen = 0;
  int32_t count = 0;
  int64_t bytes = 0;
  for (int round = 0; round < 3; ++round) {
    find = std::min(find, timeFind(root));
    const benchwalk::WalkCount w = benchwalk::parallelWalk(root, cores);
    if (w.seconds < limit.seconds) limit = w;
    walk = std::min(walk, timeWalk(root, seen, count, bytes));
    ahead = std::min(ahead, timeWalk(root, seen, count, bytes, pReaderSettings{}.ListThreads));
  }
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("find:   %.3f s\n", find);
  std::printf("walker: %.3f s  (%ld files, %d folders, %lld bytes)  = %.2f x find\n", walk, seen, count,
              static_cast<long long>(bytes), walk / find);
  std::printf("walker as the reader walks (collection order, %d listing threads): %.3f s = %.2f x find\n",
              pReaderSettings{}.ListThreads, ahead, ahead / find);
  std::printf("parallel walk with stat: %.3f s (%d threads, %lld folders, %lld entries)  walker = %.2f x it\n",
              limit.seconds, cores, static_cast<long long>(limit.folders), static_cast<long long>(limit.entries),
              walk / limit.seconds);
  std::printf("peak memory: %ld MB\n", ru.ru_maxrss / 1024);
  return 0;
}
