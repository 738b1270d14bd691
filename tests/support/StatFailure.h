#pragma once

// Stands in for the file system where the checks ask whether a path can be reached, for as
// long as it lives: fail returns the errno for a path's bytes, 0 to ask the system.

#include "platform/runtime/SystemError.h"

#include <QByteArray>

#include <functional>
#include <utility>

namespace testenv {

struct StatFailure {
  explicit StatFailure(std::function<int(const QByteArray&)> fail) { rt::setStatFailure(std::move(fail)); }
  ~StatFailure() { rt::setStatFailure({}); }
  StatFailure(const StatFailure&) = delete;
  StatFailure& operator=(const StatFailure&) = delete;
};

}  // namespace testenv
