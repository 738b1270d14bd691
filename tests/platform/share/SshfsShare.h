#pragma once

// A real network share for tests: an sshd of the test's own on 127.0.0.1 (its own config, host
// key, user key and port, all in a temporary folder) serves one folder, which sshfs mounts twice.
// The two mount points stand for two client computers of one export: the kernel keeps
// byte-range locks per FUSE mount, as it keeps them per computer on a real share.

#include <QProcess>
#include <QString>

#include <memory>

namespace sharetest {

class SshfsShare {
 public:
  // Empty when FUSE, sshd and sshfs are there to use; else why not.
  static QString unavailableReason();

  SshfsShare() = default;
  // Unmounts both mounts and ends the share's own processes.
  ~SshfsShare();
  SshfsShare(const SshfsShare&) = delete;
  SshfsShare& operator=(const SshfsShare&) = delete;

  // Starts the server and mounts the export twice; false with the reason in `error`.
  bool start(QString* error);

  // The exported folder as the server sees it, and the two clients' views of it.
  QString exportDir() const { return root_ + QStringLiteral("/export"); }
  QString clientA() const { return root_ + QStringLiteral("/client-a"); }
  QString clientB() const { return root_ + QStringLiteral("/client-b"); }
  // A third client mounted with sshfs options of its own ("subtype=…" changes the file system
  // type the system reports: "fuse.<subtype>"); false with the reason in `error`.
  QString clientC() const { return root_ + QStringLiteral("/client-c"); }
  bool mountClientC(const QStringList& options, QString* error);
  // The server goes away as a computer that is switched off: the server and every session it
  // serves are killed (its own processes, by their ids), and the clients find their connection gone.
  // May be called from any thread.
  void cutServer();
  // Waits until both clients' sshfs have noticed a cut server, ended and unmounted, leaving
  // their empty mount points; false when they did not within the limit.
  bool clientsLetGo() const;
  // Client A's sshfs ends at once, as a crashed client does: its mount stays and answers every
  // request that reaches it with ENOTCONN until it is unmounted.
  void killClientA();
  // The path of the exported file `name` on each side, as bytes.
  QByteArray onServer(const QString& name) const;

  // Stalls the share as a server that hangs does: its connections stop (SIGSTOP) and the
  // clients' requests wait. May be called from any thread; cutServer ends the stall.
  void stallServer();
  // Whether the client's mount point still holds the share.
  static bool holdsShare(const QString& mountPoint);

 private:
  bool startServer(QString* error);
  bool mount(const QString& mountPoint, std::unique_ptr<QProcess>& process, QString* error,
             const QStringList& options = {});
  void unmount(const QString& mountPoint, std::unique_ptr<QProcess>& process);

  QString root_;
  int port_ = 0;
  std::unique_ptr<QProcess> sshd_;
  qint64 sshdPid_ = 0;
  std::unique_ptr<QProcess> mountA_;
  std::unique_ptr<QProcess> mountB_;
  std::unique_ptr<QProcess> mountC_;
};

}  // namespace sharetest
