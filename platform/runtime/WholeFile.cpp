/*
 * Reads a whole regular file into a WholeFile after fstat has classified the descriptor. The path
 * overload only opens the file and hands the descriptor to the second overload, which does all
 * checking and reading.
 */
#include "platform/runtime/WholeFile.h"

#include "platform/runtime/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace rt {

WholeFile readWholeFile(const QByteArray& nativePath, qint64 maxBytes) {
  const UniqueFd fd(::open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  return readWholeFile(fd, maxBytes);
}

WholeFile readWholeFile(const UniqueFd& fd, qint64 maxBytes) {
  WholeFile file;
  // errno is captured at once, before another call can change it, and any bytes already read are
  // dropped.
  const auto failed = [&file] {
    file.outcome = WholeFile::Outcome::Failed;
    file.error = errno;
    file.bytes.clear();
    return file;
  };
  if (!fd.valid()) return failed();
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return failed();
  if (S_ISDIR(st.st_mode)) {
    file.outcome = WholeFile::Outcome::Directory;
    return file;
  }
  if (!S_ISREG(st.st_mode)) {
    file.outcome = WholeFile::Outcome::NotRegular;
    return file;
  }
  // TooLarge is set before the size check, so both this early return and the growth check during
  // reading leave it as the outcome.
  file.outcome = WholeFile::Outcome::TooLarge;
  if (st.st_size > maxBytes) return file;
  // st_size only sizes the reservation; a /proc file reports 0 and is still read to its end.
  file.bytes.reserve(static_cast<qsizetype>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buf, sizeof buf);
    if (got < 0) {
      if (errno == EINTR) continue;
      return failed();
    }
    if (got == 0) break;
    // With maxBytes 10 and 8 bytes already read, a read of 4 more gives 4 > 2, and the result is
    // TooLarge with no bytes.
    if (got > maxBytes - file.bytes.size()) {
      file.bytes.clear();
      return file;  // it grew while being read
    }
    file.bytes.append(buf, got);
  }
  file.outcome = WholeFile::Outcome::Read;
  return file;
}

}  // namespace rt
