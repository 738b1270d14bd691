#pragma once

// Lock marks as others leave them beside a catalogue (see platform/jet/FileLock.h), for tests
// of how an opener judges them.

#include <QByteArray>
#include <QList>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testenv {

// A pid no process has: a child's, once it has ended and been reaped.
inline qint64 deadPid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

// The mark with the value of one of its lines ("host", "pid" ...) replaced.
inline QByteArray withMarkValue(QByteArray mark, const QByteArray& key, const QByteArray& value) {
  const qsizetype at = mark.indexOf('\n' + key + '=') + 1;
  const qsizetype end = mark.indexOf('\n', at);
  return mark.replace(at, end - at, key + '=' + value);
}

// The mark without its line for `key`, as an earlier version wrote it without that line.
inline QByteArray withoutMarkLine(QByteArray mark, const QByteArray& key) {
  const qsizetype at = mark.indexOf('\n' + key + '=') + 1;
  if (at <= 0) return mark;
  return mark.remove(at, mark.indexOf('\n', at) + 1 - at);
}

// What names the holder in a mark: all but when it was made and its nonce, which differ between
// two marks of one process.
inline QByteArray markHolder(const QByteArray& mark) { return withoutMarkLine(withoutMarkLine(mark, "time"), "nonce"); }

}  // namespace testenv
