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

 private:
  bool startServer(QString* error);
  bool mount(const QString& mountPoint, std::unique_ptr<QProcess>& process, QString* error);
  void unmount(const QString& mountPoint, std::unique_ptr<QProcess>& process);

  QString root_;
  int port_ = 0;
  std::unique_ptr<QProcess> sshd_;
  std::unique_ptr<QProcess> mountA_;
  std::unique_ptr<QProcess> mountB_;
};

}  // namespace sharetest
