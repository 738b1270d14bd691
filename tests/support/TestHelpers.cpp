/*
 * Implements the shared test helpers. They capture a RaisedError, if any, optionally under a
 * lowered file-size limit, and measure heap use. BoxRecorder swaps a recording presenter into the
 * message-box seam. Other helpers create files and folders by text or by raw byte path, and run
 * code in a forked child that may drop to an unprivileged user.
 */
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count (its header is not installed with every compiler).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <algorithm>
#include <csignal>
#include <stdexcept>
#include <string>

namespace testenv {

rt::RaisedError raised(const std::function<void()>& body) {
  try {
    body();
  } catch (const rt::RaisedError& e) {
    return e;
  }
  // Other exception types pass through to the caller.
  return rt::RaisedError();
}

rt::RaisedError raisedUnderFileSizeLimit(int64_t bytes, const std::function<void()>& body) {
  rlimit old{};
  if (::getrlimit(RLIMIT_FSIZE, &old) != 0) {
    ADD_FAILURE() << "cannot read the file-size limit";
    return rt::RaisedError();
  }
  rlimit small = old;
  // Only the soft limit is lowered; the hard limit stays, so the old value can be set again.
  small.rlim_cur = static_cast<rlim_t>(bytes);
  // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the process.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  if (::setrlimit(RLIMIT_FSIZE, &small) != 0) {
    std::signal(SIGXFSZ, oldHandler);
    ADD_FAILURE() << "cannot set the file-size limit";
    return rt::RaisedError();
  }
  // Restores the limit and handler on return, and also while another exception type unwinds out of
  // body.
  struct Restore {
    rlimit limit;
    void (*handler)(int);
    ~Restore() {
      ::setrlimit(RLIMIT_FSIZE, &limit);
      std::signal(SIGXFSZ, handler);
    }
  } restore{old, oldHandler};
  return raised(body);
}

size_t allocatedBytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  // The glibc counters of bytes in use.
  const struct mallinfo2 info = mallinfo2();
  // Small blocks from the arenas, large ones mapped one by one.
  return info.uordblks + info.hblkhd;
#endif
}

BoxRecorder::BoxRecorder() : BoxRecorder(std::make_unique<ui::RecordingPresenter>()) {}

BoxRecorder::BoxRecorder(std::unique_ptr<ui::RecordingPresenter> recorder)
    : recorder_(recorder.get()), swap_(ui::setPresenter, std::move(recorder)) {}

BoxRecorder::~BoxRecorder() = default;

QByteArray contentOf(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
  return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  // On failure, the assertion returns from this function without writing.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(bytes);
}

void writeFile(const QByteArray& path, int64_t size) {
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path.toStdString());
  // A 64 KiB chunk of a to z repeated. A size of 70000 writes 65536 bytes, then 4464.
  std::string chunk(65536, '\0');
  for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>('a' + i % 26);
  int64_t left = size;
  while (left > 0) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(chunk.size())));
    // A short write ends the loop without throwing, so the file may be shorter than size.
    if (::write(fd, chunk.data(), n) != static_cast<ssize_t>(n)) break;
    left -= static_cast<int64_t>(n);
  }
  ::close(fd);
}

void makeDir(const QByteArray& path) {
  if (::mkdir(path.constData(), 0755) != 0) throw std::runtime_error("cannot create " + path.toStdString());
}

void writeText(const QByteArray& path, const QByteArray& text) {
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path.toStdString();
  EXPECT_EQ(::write(fd, text.constData(), static_cast<size_t>(text.size())), text.size());
  ::close(fd);
}

mode_t modeOf(const QString& path) {
  struct stat st {};
  EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  // Keeps the permission bits plus setuid, setgid and sticky.
  return st.st_mode & 07777;
}

int inChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    int code = 1;
    try {
      code = body();
    } catch (...) {
      code = 2;
    }
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // 3 covers a child killed by a signal, including one that raised SIGKILL.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
}

// Supplementary groups and gid go first, because after setuid the process may no longer change
// them.
bool dropPrivileges() { return setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0; }

}  // namespace testenv
