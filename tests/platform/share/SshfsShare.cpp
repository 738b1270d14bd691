#include "tests/platform/share/SshfsShare.h"

#include "platform/volumes/MountTable.h"
#include "tests/support/TestEnvironment.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>

namespace sharetest {

namespace {

// Generous: CI runs the suite in parallel on a loaded machine.
constexpr int kWaitMs = 60000;

QString tool(const QString& name) {
  return QStandardPaths::findExecutable(
      name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/sbin"), QStringLiteral("/bin")});
}

QString unmountTool() {
  const QString three = tool(QStringLiteral("fusermount3"));
  return three.isEmpty() ? tool(QStringLiteral("fusermount")) : three;
}

// Polls `done` until it holds or the limit passes.
bool waitFor(const std::function<bool()>& done) {
  QDeadlineTimer deadline(kWaitMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QThread::msleep(20);
  }
  return true;
}

bool mounted(const QString& mountPoint) {
  const volumes::MountTable mounts = volumes::MountTable::fromFile();
  const volumes::MountEntry* e = mounts.at(mountPoint);
  return e && e->fsType.startsWith(QLatin1String("fuse."));
}

// The share's processes end with the test's: a test that crashes leaves no server or mount
// behind (sshfs unmounts on SIGTERM).
std::unique_ptr<QProcess> ownProcess() {
  auto p = std::make_unique<QProcess>();
  p->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
  return p;
}

// A port nobody listens on now; sshd may still lose it to someone else (start retries).
int freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

bool accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// Starts the process and waits until `ready` holds while it runs; false with what it said on
// its error output when it ends first.
bool startUntil(QProcess& process, const QString& program, const QStringList& args, const std::function<bool()>& ready,
                QString* error) {
  process.start(program, args);
  if (!process.waitForStarted(kWaitMs)) {
    *error = program + QStringLiteral(" did not start: ") + process.errorString();
    return false;
  }
  if (waitFor([&] { return process.state() != QProcess::Running || ready(); }) && process.state() == QProcess::Running)
    return true;
  *error = program + QStringLiteral(" did not get ready: ") + QString::fromLocal8Bit(process.readAllStandardError());
  return false;
}

bool run(const QString& program, const QStringList& args, QString* error) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(kWaitMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    *error = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAllStandardError());
    return false;
  }
  return true;
}

QString userName() {
  const passwd* pw = ::getpwuid(::geteuid());
  return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
}

}  // namespace

QString SshfsShare::unavailableReason() {
  const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fd < 0) return QStringLiteral("/dev/fuse cannot be opened: FUSE is not available here");
  ::close(fd);
  for (const char* name : {"sshd", "sshfs", "ssh-keygen"})
    if (tool(QLatin1String(name)).isEmpty()) return QStringLiteral("%1 is not installed").arg(QLatin1String(name));
  if (unmountTool().isEmpty()) return QStringLiteral("neither fusermount3 nor fusermount is installed");
  return QString();
}

bool SshfsShare::start(QString* error) {
  root_ = testenv::freshTempDir();
  for (const QString& sub : {exportDir(), clientA(), clientB(), clientC()}) {
    if (!QDir().mkpath(sub)) {
      *error = QStringLiteral("cannot make ") + sub;
      return false;
    }
  }
  const QString keygen = tool(QStringLiteral("ssh-keygen"));
  for (const char* key : {"host_key", "user_key"}) {
    if (!run(keygen,
             {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"), QString(),
              QStringLiteral("-f"), root_ + QLatin1Char('/') + QLatin1String(key)},
             error))
      return false;
  }
  if (!QFile::copy(root_ + QStringLiteral("/user_key.pub"), root_ + QStringLiteral("/authorized_keys"))) {
    *error = QStringLiteral("cannot write authorized_keys");
    return false;
  }
  return startServer(error) && mount(clientA(), mountA_, error) && mount(clientB(), mountB_, error);
}

bool SshfsShare::startServer(QString* error) {
  // The privilege separation folder that the package's service would make at its start; the
  // server refuses to run as root without it. It stays: other servers may need it.
  if (::geteuid() == 0 && !QFileInfo::exists(QStringLiteral("/run/sshd"))) ::mkdir("/run/sshd", 0755);
  QFile hostKey(root_ + QStringLiteral("/host_key.pub"));
  if (!hostKey.open(QIODevice::ReadOnly)) {
    *error = QStringLiteral("cannot read the host key");
    return false;
  }
  const QByteArray hostKeyLine = hostKey.readAll().trimmed();
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = freePort();
    const QString config = root_ + QStringLiteral("/sshd_config");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      *error = QStringLiteral("cannot write ") + config;
      return false;
    }
    file.write(QStringLiteral("ListenAddress 127.0.0.1\n"
                              "Port %1\n"
                              "HostKey %2/host_key\n"
                              "PidFile none\n"
                              "AuthorizedKeysFile %2/authorized_keys\n"
                              "AllowUsers %3\n"
                              "PasswordAuthentication no\n"
                              "KbdInteractiveAuthentication no\n"
                              "PubkeyAuthentication yes\n"
                              "PermitRootLogin prohibit-password\n"
                              "StrictModes no\n"
                              "UsePAM no\n"
                              "Subsystem sftp internal-sftp\n"
                              "LogLevel ERROR\n")
                   .arg(port_)
                   .arg(root_, userName())
                   .toUtf8());
    file.close();
    QFile known(root_ + QStringLiteral("/known_hosts"));
    if (!known.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      *error = QStringLiteral("cannot write known_hosts");
      return false;
    }
    known.write(QStringLiteral("[127.0.0.1]:%1 ").arg(port_).toUtf8() + hostKeyLine + '\n');
    known.close();
    sshd_ = ownProcess();
    // The server re-executes itself and must be started by its absolute path.
    if (startUntil(
            *sshd_, tool(QStringLiteral("sshd")),
            {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"), config}, [&] { return accepts(port_); },
            error)) {
      sshdPid_ = sshd_->processId();
      return true;
    }
    sshd_->kill();
    sshd_->waitForFinished(kWaitMs);
    sshd_.reset();
  }
  return false;
}

bool SshfsShare::mount(const QString& mountPoint, std::unique_ptr<QProcess>& process, QString* error,
                       const QStringList& options) {
  process = ownProcess();
  // In the foreground, so that the test owns the process; no user or system ssh config counts.
  QStringList args = {QStringLiteral("-f"), QStringLiteral("-F"), QStringLiteral("/dev/null"), QStringLiteral("-o"),
                      QStringLiteral("IdentityFile=%1/user_key,UserKnownHostsFile=%1/known_hosts,"
                                     "StrictHostKeyChecking=yes,BatchMode=yes,port=%2")
                          .arg(root_)
                          .arg(port_)};
  for (const QString& option : options) args << QStringLiteral("-o") << option;
  args << userName() + QStringLiteral("@127.0.0.1:") + exportDir() << mountPoint;
  return startUntil(
      *process, tool(QStringLiteral("sshfs")), args, [&] { return mounted(mountPoint); }, error);
}

bool SshfsShare::mountClientC(const QStringList& options, QString* error) {
  return mount(clientC(), mountC_, error, options);
}

void SshfsShare::killClientA() {
  if (!mountA_) return;
  mountA_->kill();
  mountA_->waitForFinished(kWaitMs);
}

QByteArray SshfsShare::onServer(const QString& name) const {
  return QFile::encodeName(exportDir() + QLatin1Char('/') + name);
}

void SshfsShare::unmount(const QString& mountPoint, std::unique_ptr<QProcess>& process) {
  if (!process) return;
  if (mounted(mountPoint)) {
    QString ignored;
    // A file still open through the mount keeps it busy; then it goes as soon as it is free.
    if (!run(unmountTool(), {QStringLiteral("-u"), mountPoint}, &ignored))
      run(unmountTool(), {QStringLiteral("-u"), QStringLiteral("-z"), mountPoint}, &ignored);
  }
  // sshfs ends once its mount is gone; it is ended by its id otherwise.
  if (process->state() != QProcess::NotRunning && !process->waitForFinished(kWaitMs)) {
    process->kill();
    process->waitForFinished(kWaitMs);
  }
  process.reset();
}

namespace {

// The processes whose parent is pid, and theirs, found through /proc.
QList<qint64> descendantsOf(qint64 pid) {
  QList<qint64> found;
  QList<qint64> parents{pid};
  while (!parents.isEmpty()) {
    const qint64 parent = parents.takeFirst();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
      bool number = false;
      const qint64 child = entry.toLongLong(&number);
      if (!number) continue;
      QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
      if (!stat.open(QIODevice::ReadOnly)) continue;
      // "pid (name) state ppid ...": the name may hold blanks and parentheses.
      const QByteArray line = stat.readAll();
      const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
      if (rest.size() > 1 && rest[1].toLongLong() == parent) {
        found << child;
        parents << child;
      }
    }
  }
  return found;
}

}  // namespace

bool SshfsShare::holdsShare(const QString& mountPoint) { return mounted(mountPoint); }

void SshfsShare::cutServer() {
  if (sshdPid_ <= 0) return;
  // The connections first, then the server that would take new ones; the server's process is
  // reaped when the share ends.
  for (const qint64 pid : descendantsOf(sshdPid_)) ::kill(static_cast<pid_t>(pid), SIGKILL);
  ::kill(static_cast<pid_t>(sshdPid_), SIGKILL);
  sshdPid_ = 0;
}

bool SshfsShare::clientsLetGo() const {
  return waitFor([&] { return !mounted(clientA()) && !mounted(clientB()); });
}

void SshfsShare::stallServer() {
  if (sshdPid_ <= 0) return;
  for (const qint64 pid : descendantsOf(sshdPid_)) ::kill(static_cast<pid_t>(pid), SIGSTOP);
}

SshfsShare::~SshfsShare() {
  unmount(clientA(), mountA_);
  unmount(clientB(), mountB_);
  unmount(clientC(), mountC_);
  if (sshd_) {
    sshd_->terminate();
    if (!sshd_->waitForFinished(kWaitMs)) {
      sshd_->kill();
      sshd_->waitForFinished(kWaitMs);
    }
  }
}

}  // namespace sharetest
