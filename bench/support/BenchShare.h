/*
 * Share::start builds everything in a fixed order: two ed25519 keys without passphrase, the user
 * key's public half as the only authorized key, an sshd config on a port picked just before, and a
 * known_hosts line for the host key. It then launches sshd and waits until its port accepts
 * connections, and only then launches sshfs and waits until /proc/self/mounts lists the client
 * folder. The object owns both processes, and the destructor unmounts and stops them. exportDir
 * and client name paths from construction on, but client shows the exported files only after start
 * returned true.
 */
#pragma once

// A network share for the benchmarks: an sshd of the bench's own on 127.0.0.1 (its own config,
// host key, user key and port, all in a temporary folder that only it writes and that goes with
// it) serves one folder, which sshfs mounts with its default options.

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace benchshare {

// Not copyable: it owns the temporary folder and both processes, and its destructor stops them.
class Share {
 public:
  Share() = default;
  // Also runs after a start that failed halfway; stop touches only the processes that were
  // created.
  ~Share() { stop(); }
  Share(const Share&) = delete;
  Share& operator=(const Share&) = delete;

  // Starts the server and mounts its folder; false with the reason in error.
  bool start(QString* error) {
    // dir_ is made in the constructor from the XXXXXX pattern; without it nothing else can be
    // written.
    if (!dir_.isValid()) return fail(error, QStringLiteral("no temporary folder"));
    // All three tools must be found before anything is generated or started.
    for (const char* name : {"sshd", "sshfs", "ssh-keygen"})
      if (tool(QLatin1String(name)).isEmpty()) return fail(error, QLatin1String(name) + QStringLiteral(" is missing"));
    if (!QDir().mkpath(exportDir()) || !QDir().mkpath(client())) return fail(error, QStringLiteral("mkdir"));
    // -N with an empty string gives keys without a passphrase, so neither sshd nor the batch-mode
    // login under sshfs asks for one.
    for (const char* key : {"host_key", "user_key"})
      if (!run(tool(QStringLiteral("ssh-keygen")),
               {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"), QString(),
                QStringLiteral("-f"), root() + QLatin1Char('/') + QLatin1String(key)}))
        return fail(error, QStringLiteral("ssh-keygen failed"));
    // This public key becomes the whole authorized_keys file, so only the matching private key
    // logs in.
    if (!QFile::copy(root() + QStringLiteral("/user_key.pub"), root() + QStringLiteral("/authorized_keys")))
      return fail(error, QStringLiteral("authorized_keys"));
    port_ = freePort();
    // AllowUsers admits only the user running the bench; the name is empty when getpwuid finds no
    // entry.
    const passwd* pw = ::getpwuid(::geteuid());
    const QString user = pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
    // %1 is the port and %2 the folder, used twice. StrictModes no lets sshd accept the key files
    // whatever the folder's modes, PidFile none keeps it from writing a pid file, and the
    // authentication lines leave a public key as the one way in.
    std::ofstream(qPrintable(root() + QStringLiteral("/sshd_config")))
        << qPrintable(QStringLiteral("ListenAddress 127.0.0.1\nPort %1\nHostKey %2/host_key\nPidFile none\n"
                                     "AuthorizedKeysFile %2/authorized_keys\nAllowUsers %3\n"
                                     "PasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                                     "PubkeyAuthentication yes\nPermitRootLogin prohibit-password\nStrictModes no\n"
                                     "UsePAM no\nSubsystem sftp internal-sftp\nLogLevel ERROR\n")
                          .arg(port_)
                          .arg(root(), user));
    // The [host]:port form is how ssh records a non-standard port, so StrictHostKeyChecking=yes
    // accepts this server's key.
    QFile hostKey(root() + QStringLiteral("/host_key.pub"));
    if (!hostKey.open(QIODevice::ReadOnly)) return fail(error, QStringLiteral("host key"));
    std::ofstream(qPrintable(root() + QStringLiteral("/known_hosts")))
        << "[127.0.0.1]:" << port_ << " " << hostKey.readAll().trimmed().constData() << "\n";
    // The privilege separation folder the package's service makes; sshd needs it as root.
    if (::geteuid() == 0) QDir().mkpath(QStringLiteral("/run/sshd"));
    // -D keeps sshd in the foreground as the owned child, and -e sends its log to stderr, which
    // becomes the error text on failure.
    sshd_ = ownProcess();
    if (!startUntil(
            *sshd_, tool(QStringLiteral("sshd")),
            {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"), root() + QStringLiteral("/sshd_config")},
            [&] { return accepts(port_); }))
      return fail(error,
                  QStringLiteral("sshd did not start: ") + QString::fromLocal8Bit(sshd_->readAllStandardError()));
    // -f keeps sshfs in the foreground as the owned child, -F /dev/null ignores the user's ssh
    // config, and BatchMode=yes turns any prompt into a failed login.
    sshfs_ = ownProcess();
    // Default options: only what the login needs.
    if (!startUntil(*sshfs_, tool(QStringLiteral("sshfs")),
                    {QStringLiteral("-f"), QStringLiteral("-F"), QStringLiteral("/dev/null"), QStringLiteral("-o"),
                     QStringLiteral("IdentityFile=%1/user_key,UserKnownHostsFile=%1/known_hosts,"
                                    "StrictHostKeyChecking=yes,BatchMode=yes,port=%2")
                         .arg(root())
                         .arg(port_),
                     user + QStringLiteral("@127.0.0.1:") + exportDir(), client()},
                    [&] { return mounted(); }))
      return fail(error,
                  QStringLiteral("sshfs did not mount: ") + QString::fromLocal8Bit(sshfs_->readAllStandardError()));
    return true;
  }

  // The served folder as the server writes it, and as the client sees it.
  QString exportDir() const { return root() + QStringLiteral("/export"); }
  QString client() const { return root() + QStringLiteral("/client"); }

 private:
  QString root() const { return dir_.path(); }
  // Stores the reason and returns false, so start can end with return fail(...).
  static bool fail(QString* error, const QString& why) {
    *error = why;
    return false;
  }
  // Searches only these four folders, not PATH; empty when none holds the program.
  static QString tool(const QString& name) {
    return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                                                 QStringLiteral("/sbin"), QStringLiteral("/bin")});
  }
  // True only after a normal exit with code 0 within 60 s; a crash, a timeout or a non-zero code
  // all count as failure.
  static bool run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  }
  // Ends with the bench, so that a bench that crashes leaves no server or mount.
  static std::unique_ptr<QProcess> ownProcess() {
    auto p = std::make_unique<QProcess>();
    // The modifier runs in the child after fork and before exec, so the death signal is set on
    // sshd or sshfs itself.
    p->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    return p;
  }
  // Polls ready() every 20 ms for up to 60 s; false when the process does not start, exits before
  // it is ready, or the deadline passes.
  static bool startUntil(QProcess& p, const QString& program, const QStringList& args,
                         const std::function<bool()>& ready) {
    p.start(program, args);
    if (!p.waitForStarted(60000)) return false;
    QDeadlineTimer deadline(60000);
    while (p.state() == QProcess::Running && !ready()) {
      if (deadline.hasExpired()) return false;
      QThread::msleep(20);
    }
    return p.state() == QProcess::Running;
  }
  // Binds port 0 on loopback so the kernel chooses a free port, reads the number back and closes
  // the socket; 0 when a step fails.
  static int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
      port = ntohs(addr.sin_port);
    if (fd >= 0) ::close(fd);
    return port;
  }
  static bool accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (fd >= 0) ::close(fd);
    return ok;
  }
  // Matches the client path as a mount point followed by the fuse.sshfs type; the spaces keep a
  // longer path that begins with client() from matching.
  bool mounted() const {
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    return mounts.open(QIODevice::ReadOnly) && mounts.readAll().contains(" " + client().toUtf8() + " fuse.sshfs ");
  }
  // The lazy unmount detaches even a busy mount, which ends the foreground sshfs; each process
  // gets 20 s before it is killed, sshfs before sshd.
  void stop() {
    if (sshfs_) {
      if (mounted()) run(tool(QStringLiteral("fusermount3")), {QStringLiteral("-u"), QStringLiteral("-z"), client()});
      if (!sshfs_->waitForFinished(20000)) sshfs_->kill();
      sshfs_->waitForFinished(20000);
    }
    if (sshd_) {
      sshd_->terminate();
      if (!sshd_->waitForFinished(20000)) sshd_->kill();
      sshd_->waitForFinished(20000);
    }
  }

  // Deleted with its contents when the object is destroyed, after the destructor body has run
  // stop().
  QTemporaryDir dir_{QDir::tempPath() + QStringLiteral("/zuvrax-bench-share-XXXXXX")};
  // 0 until start picks a port.
  int port_ = 0;
  // Null until start reaches that step, which is what stop tests.
  std::unique_ptr<QProcess> sshd_;
  std::unique_ptr<QProcess> sshfs_;
};

}  // namespace benchshare
