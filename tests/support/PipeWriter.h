#pragma once

// For tests of readers that must not wait on a FIFO in the place of a file: should the reader
// wait for a writer after all, writers are sent until it returns, so that the test fails
// instead of hanging.

#include "platform/runtime/UniqueFd.h"

#include <QFile>
#include <QString>

#include <fcntl.h>

#include <chrono>
#include <functional>
#include <future>

namespace testenv {

// Runs read on a thread of its own; true when it returned without a writer of the pipe.
inline bool returnsWithoutAWriter(const QString& pipe, const std::function<void()>& read) {
  std::future<void> reading = std::async(std::launch::async, read);
  if (reading.wait_for(std::chrono::seconds(20)) == std::future_status::ready) return true;
  while (reading.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
    // A writer that opens and closes gives a waiting reader its end of file.
    const rt::UniqueFd writer(::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  }
  reading.get();
  return false;
}

}  // namespace testenv
