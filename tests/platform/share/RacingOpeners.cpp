/*
 * Runs one race round by forking an opener process per catalogue path. Each opener blocks on a
 * shared start pipe until the parent writes one byte per opener, then tries to take the lock file.
 * It reports "number description" on its own report pipe and keeps any lock it got until the
 * parent closes the hold pipe. Outcomes come back in the order of the catalogues given, not the
 * order the openers finished. raceRounds picks the round count.
 */
#include "tests/platform/share/RacingOpeners.h"

#include "platform/jet/FileLock.h"
#include "platform/jet/JetError.h"

#include <QFile>

#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace sharetest {

namespace {

struct Pipe {
  // Both ends stay -1 if pipe() failed.
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    if (::pipe(fds) == 0) {
      read = fds[0];
      write = fds[1];
    }
  }
};

// Setting the fd to -1 makes a second close of the same fd do nothing.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The opener's side: waits for the start, tries, reports, holds until the round ends.
[[noreturn]] void openerBody(const QString& catalogue, int start, int report, int hold) {
  char byte = 0;
  // Each opener takes exactly one start byte. It exits with status 3 if the start pipe closes
  // first.
  if (::read(start, &byte, 1) != 1) ::_exit(3);
  QByteArray line;
  std::unique_ptr<jet::detail::LockMark> mark;
  try {
    mark = jet::detail::LockMark::take(QFile::encodeName(catalogue), catalogue, jet::err::kFileInUse,
                                       QStringLiteral("Test"));
    // No lock file made and nothing raised: nothing keeps the others out on a share.
    line = mark ? QByteArray("0 ") : QByteArray("-2 no lock file made");
  } catch (const rt::RaisedError& e) {
    line = QByteArray::number(e.number) + ' ' + e.description.toUtf8();
  }
  // Newlines in the description are replaced, so the parent reads exactly one line per opener.
  line.replace('\n', ' ');
  line += '\n';
  if (::write(report, line.constData(), static_cast<size_t>(line.size())) != line.size()) ::_exit(4);
  // read returns 0 only once every write end of the hold pipe is closed. The children closed
  // theirs at the fork, so the parent's close ends the wait.
  while (::read(hold, &byte, 1) > 0) {
  }
  mark.reset();
  ::_exit(0);
}

}  // namespace

QList<RaceOutcome> raceForLockFile(const QList<QString>& catalogues) {
  Pipe start, hold;
  std::vector<Pipe> reports(static_cast<size_t>(catalogues.size()));
  std::vector<pid_t> openers;
  for (qsizetype i = 0; i < catalogues.size(); ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(start.write);
      ::close(hold.write);
      for (Pipe& p : reports) ::close(p.read);
      // openerBody never returns, so the child never goes back into the fork loop.
      openerBody(catalogues[i], start.read, reports[static_cast<size_t>(i)].write, hold.read);
    }
    openers.push_back(pid);
    closeFd(reports[static_cast<size_t>(i)].write);
  }
  closeFd(start.read);
  closeFd(hold.read);
  // One byte per opener releases every opener at nearly the same moment.
  const QByteArray go(catalogues.size(), 'g');
  if (::write(start.write, go.constData(), static_cast<size_t>(go.size())) != go.size()) {
  }
  QList<RaceOutcome> outcomes;
  for (Pipe& p : reports) {
    QByteArray line;
    char c = 0;
    while (::read(p.read, &c, 1) == 1 && c != '\n') line += c;
    closeFd(p.read);
    const qsizetype space = line.indexOf(' ');
    RaceOutcome o;
    // "0 " gives 0 and "-2 no lock file made" gives -2. A line with no space, such as an empty one
    // from an opener that died, gives -1.
    o.number = space > 0 ? line.left(space).toInt() : -1;
    // When there is no space, space is -1 and mid(0) keeps the whole line.
    o.description = QString::fromUtf8(line.mid(space + 1));
    outcomes.append(o);
  }
  // The round ends: every winner lets go of what it took.
  closeFd(hold.write);
  closeFd(start.write);
  // Each opener is reaped only after the hold pipe's close has let it release its lock and exit.
  for (const pid_t pid : openers) ::waitpid(pid, nullptr, 0);
  return outcomes;
}

int raceRounds(int moderate) {
  bool ok = false;
  // ok is false if the variable is unset or not a number. Zero or a negative value also falls back
  // to moderate.
  const int asked = qEnvironmentVariableIntValue("ZX_LOCK_RACE_ROUNDS", &ok);
  return ok && asked > 0 ? asked : moderate;
}

}  // namespace sharetest
