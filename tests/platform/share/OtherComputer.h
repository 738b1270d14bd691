#pragma once

// A holder of a catalogue's lock file that this computer cannot look into: share_lock_holder run
// through unshare in a PID namespace of its own (a sandboxed instance of this computer), or, as a
// second computer, with a host name, machine id and boot id of its own besides.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace sharetest {

class OtherHolder {
 public:
  enum class Kind { OwnPidNamespace, OtherComputer };
  // Empty when namespaces may be made here; else why not.
  static QString unavailableReason();

  OtherHolder() = default;
  // Lets go of the lock file (its input ends) and waits for the holder to end.
  ~OtherHolder();
  OtherHolder(const OtherHolder&) = delete;
  OtherHolder& operator=(const OtherHolder&) = delete;

  // Takes the lock file of `catalogue` in namespaces of `kind` (the other computer named
  // `host`); true once it holds it, else false with what it said in `said`.
  bool start(Kind kind, const QString& catalogue, const QString& host, QString* said);
  // Ends the holder at once, as a power cut would: its lock file stays.
  void kill();

 private:
  QTemporaryDir ids_;
  std::unique_ptr<QProcess> process_;
};

}  // namespace sharetest
