// Takes the lock file of the catalogue named as the argument as an exclusive opener does, says
// "held" (or "error <number>: <text>") on its output, and holds it until its input ends.

#include "platform/jet/FileLock.h"
#include "platform/jet/JetError.h"
#include "platform/runtime/RaisedError.h"

#include <QCoreApplication>
#include <QFile>

#include <unistd.h>

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: share_lock_holder <catalogue>\n");
    return 64;
  }
  const QString path = QFile::decodeName(argv[1]);
  std::unique_ptr<jet::detail::LockMark> mark;
  try {
    mark = jet::detail::LockMark::take(QByteArray(argv[1]), path, jet::err::kFileInUse, QStringLiteral("Holder"));
  } catch (const rt::RaisedError& e) {
    std::printf("error %d: %s\n", e.number, e.description.toUtf8().constData());
    std::fflush(stdout);
    return 1;
  }
  std::printf(mark ? "held\n" : "unmarked\n");
  std::fflush(stdout);
  char byte = 0;
  while (::read(STDIN_FILENO, &byte, 1) > 0) {
  }
  return 0;
}
