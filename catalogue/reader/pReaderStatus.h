#pragma once

// The status text a read shows for each folder, throttled: a status line is repainted a few
// dozen times a second at most, the latest folder's; the texts of the folders between would
// cost more than their rows, and nobody could read them. One left over is shown before the read
// pauses, asks or ends.

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class pReaderStatus {
 public:
  enum class Kind { Reading, SavingFolder, SavingFiles };

  explicit pReaderStatus(std::function<void(const QString&)> show) : show_(std::move(show)) {}
  // A read starts: texts of a folder are shown at most once in interval ms (0: every one).
  void start(int32_t interval);
  // The folder's status text when it is time for one, else kept as the one left over.
  void folder(Kind kind, const QByteArray& rawPath);
  void showLeftOver();

 private:
  std::function<void(const QString&)> show_;
  int32_t interval_ = 0;
  // Texts of the status shown for each folder, before its path.
  QString readingFolders_, savingFolders_;
  QString savingFiles_;           // with the placeholder for the path
  QElapsedTimer shown_;           // since a folder's status text was last shown
  std::optional<Kind> leftOver_;  // of the folder at leftOverPath_
  QByteArray leftOverPath_;
};
