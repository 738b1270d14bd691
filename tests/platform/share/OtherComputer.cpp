/*
 * Runs share_lock_holder under unshare, in UTS, mount and PID namespaces of its own. For the
 * other-computer kind it also gets its own host name and its own machine and boot ids. start
 * creates the process and waits for it to print "held". The destructor closes the holder's input
 * and waits for it to end, falling back to kill. kill ends the process at once and drops it.
 */
#include "tests/platform/share/OtherComputer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QUuid>

#include <sys/prctl.h>

#include <csignal>

namespace sharetest {

namespace {

// Limit for every wait on unshare or the holder: 60 s.
constexpr int kWaitMs = 60000;

QString unshareTool() {
  // unshare is looked for only in /usr/bin and /bin.
  return QStandardPaths::findExecutable(QStringLiteral("unshare"),
                                        {QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
}

// The holder program is expected beside the test executable.
QString holderProgram() { return QCoreApplication::applicationDirPath() + QStringLiteral("/share_lock_holder"); }

// unshare's options for a PID namespace of its own with its own /proc (so that the holder sees
// its own processes there, as a container does), ended with the test.
QStringList namespaceOptions() {
  // --pid needs --fork, so that the holder runs as a child in the new PID namespace. --kill-child
  // makes the holder die if unshare does.
  return {QStringLiteral("--uts"),  QStringLiteral("--mount"),      QStringLiteral("--pid"),
          QStringLiteral("--fork"), QStringLiteral("--mount-proc"), QStringLiteral("--kill-child")};
}

}  // namespace

QString OtherHolder::unavailableReason() {
  if (unshareTool().isEmpty()) return QStringLiteral("unshare is not installed");
  if (!QFile::exists(QStringLiteral("/etc/machine-id"))) return QStringLiteral("/etc/machine-id is missing here");
  // A probe runs true in the same namespaces. Any timeout, crash or nonzero exit makes the reason
  // unshare's own error output.
  QProcess probe;
  probe.start(unshareTool(), namespaceOptions() << QStringLiteral("true"));
  if (!probe.waitForFinished(kWaitMs) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
    return QStringLiteral("namespaces may not be made here (unshare: %1)")
        .arg(QString::fromLocal8Bit(probe.readAllStandardError()).trimmed());
  return QString();
}

bool OtherHolder::start(Kind kind, const QString& catalogue, const QString& host, QString* said) {
  QStringList args = namespaceOptions();
  if (kind == Kind::OtherComputer) {
    // Ids of its own, laid over the system's files inside its mount namespace only.
    const QString machine = ids_.filePath(QStringLiteral("machine-id"));
    const QString boot = ids_.filePath(QStringLiteral("boot_id"));
    QFile m(machine), b(boot);
    if (!m.open(QIODevice::WriteOnly) || !b.open(QIODevice::WriteOnly)) {
      *said = QStringLiteral("cannot write the other computer's ids");
      return false;
    }
    // Id128 gives 32 hex digits with no braces or hyphens. The boot id is written in the
    // hyphenated form.
    m.write(QUuid::createUuid().toByteArray(QUuid::Id128) + '\n');
    b.write(QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + '\n');
    m.close();
    b.close();
    // The values are passed as positional arguments $1 to $5, with "sh" as $0, so none of them is
    // quoted inside the script. exec replaces the shell with the holder, so the holder reads this
    // process's input pipe directly.
    args << QStringLiteral("sh") << QStringLiteral("-c")
         << QStringLiteral(
                "hostname \"$1\" && mount --bind \"$2\" /etc/machine-id && "
                "mount --bind \"$3\" /proc/sys/kernel/random/boot_id && exec \"$4\" \"$5\"")
         << QStringLiteral("sh") << host << machine << boot << holderProgram() << catalogue;
  } else {
    args << holderProgram() << catalogue;
  }
  process_ = std::make_unique<QProcess>();
  // The child gets SIGKILL if its parent dies, so a crashed test leaves no holder behind.
  process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
  process_->start(unshareTool(), args);
  process_->waitForStarted(kWaitMs);
  QDeadlineTimer deadline(kWaitMs);
  // Polls in 100 ms steps until a whole line is ready, the process ends, or the deadline passes.
  while (!process_->canReadLine() && process_->state() == QProcess::Running && !deadline.hasExpired())
    process_->waitForReadyRead(100);
  const QString line = QString::fromUtf8(process_->readLine()).trimmed();
  // Any other first line goes into said with the standard error output, including an empty line
  // when the holder ended or timed out.
  if (line == QLatin1String("held")) return true;
  *said = line + QLatin1Char(' ') + QString::fromLocal8Bit(process_->readAllStandardError());
  return false;
}

void OtherHolder::kill() {
  // Does nothing if start was never called or kill already ran.
  if (!process_) return;
  process_->kill();
  process_->waitForFinished(kWaitMs);
  process_.reset();
}

OtherHolder::~OtherHolder() {
  if (!process_) return;
  // Ending the holder's input is its signal to let go of the lock file.
  process_->closeWriteChannel();
  if (!process_->waitForFinished(kWaitMs)) kill();
}

}  // namespace sharetest
