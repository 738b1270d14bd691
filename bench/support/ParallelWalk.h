#pragma once

// The walk a reader cannot beat: every folder listed on several threads with getdents64,
// every entry stat'ed relative to its folder's descriptor (statx, links not followed), each
// folder opened relative to its parent's descriptor, as fast walkers do. Nothing is kept but
// counts. The benchmarks print it beside their own figures as the walk's limit.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace benchwalk {

struct WalkCount {
  int64_t folders = 0, entries = 0, bytes = 0;
  double seconds = 0;
};

namespace detail {

struct Fd {
  int fd;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

struct Item {
  std::shared_ptr<Fd> parent;  // none for the root
  std::string name;            // below the parent, or the root's path
};

struct LinuxDirent64 {
  uint64_t d_ino;
  int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

}  // namespace detail

// Walks root on threads threads (taking from a shared stack, deepest first, so that few
// folders wait with their descriptors open).
inline WalkCount parallelWalk(const std::string& root, int threads) {
  using namespace detail;
  std::mutex mutex;
  std::condition_variable wake;
  std::vector<Item> stack{Item{nullptr, root}};
  int busy = 0;
  std::atomic<int64_t> folders{0}, entries{0}, bytes{0};
  const auto t0 = std::chrono::steady_clock::now();
  const auto work = [&] {
    alignas(8) char buffer[32768];
    std::vector<Item> found;
    for (;;) {
      Item item;
      {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [&] { return !stack.empty() || busy == 0; });
        if (stack.empty()) return;
        item = std::move(stack.back());
        stack.pop_back();
        ++busy;
      }
      const int at = item.parent ? item.parent->fd : AT_FDCWD;
      auto fd = std::make_shared<Fd>(openat(at, item.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      item.parent.reset();
      int64_t n = 0, b = 0;
      if (fd->fd >= 0) {
        folders.fetch_add(1, std::memory_order_relaxed);
        for (;;) {
          const long got = syscall(SYS_getdents64, fd->fd, buffer, sizeof buffer);
          if (got <= 0) break;
          for (long off = 0; off < got;) {
            const auto* d = reinterpret_cast<const LinuxDirent64*>(buffer + off);
            off += d->d_reclen;
            const char* name = d->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            struct statx st;
            if (statx(fd->fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_SIZE | STATX_MTIME,
                      &st) != 0)
              continue;
            ++n;
            if (S_ISDIR(st.stx_mode))
              found.push_back(Item{fd, name});
            else
              b += static_cast<int64_t>(st.stx_size);
          }
        }
      }
      entries.fetch_add(n, std::memory_order_relaxed);
      bytes.fetch_add(b, std::memory_order_relaxed);
      fd.reset();  // the sub-folders hold it while they wait
      std::lock_guard<std::mutex> lock(mutex);
      for (Item& f : found) stack.push_back(std::move(f));
      found.clear();
      --busy;
      wake.notify_all();
    }
  };
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; ++i) pool.emplace_back(work);
  for (std::thread& t : pool) t.join();
  WalkCount c;
  c.folders = folders;
  c.entries = entries;
  c.bytes = bytes;
  c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return c;
}

// The best of rounds walks.
inline WalkCount bestParallelWalk(const std::string& root, int threads, int rounds = 1) {
  WalkCount best;
  best.seconds = 1e9;
  for (int i = 0; i < rounds; ++i) {
    const WalkCount c = parallelWalk(root, threads);
    if (c.seconds < best.seconds) best = c;
  }
  return best;
}

}  // namespace benchwalk
