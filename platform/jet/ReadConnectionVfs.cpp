#include "platform/jet/ReadConnectionVfs.h"

#include <sqlite3.h>

#include <cstring>
#include <mutex>

namespace jet::detail {

namespace {

// A read connection begins its reads only while its database's own connection holds one. That
// one looked for a journal to roll back and for a log as its read began, and while it reads no
// writer can change the file: what the read connection would find there it must not act on.
// On a network share each look-up is a round trip to the server, twice per connection and
// search.
sqlite3_vfs* base = nullptr;
sqlite3_vfs layer;

bool endsWith(const char* name, const char* tail) {
  const size_t n = std::strlen(name), t = std::strlen(tail);
  return n >= t && std::memcmp(name + n - t, tail, t) == 0;
}

int access(sqlite3_vfs*, const char* name, int flags, int* result) {
  if (flags == SQLITE_ACCESS_EXISTS && (endsWith(name, "-journal") || endsWith(name, "-wal"))) {
    *result = 0;
    return SQLITE_OK;
  }
  return base->xAccess(base, name, flags, result);
}

}  // namespace

const char* readConnectionVfs() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The system's own layer by its name, not the default: a layer put in front of it for a while
    // (a test's) must not be kept here after it is gone.
    base = sqlite3_vfs_find("unix");
    if (!base) return;
    layer = *base;
    layer.zName = "zuvrax-read";
    layer.pNext = nullptr;
    layer.xAccess = access;
    if (sqlite3_vfs_register(&layer, 0) != SQLITE_OK) base = nullptr;
  });
  return base ? layer.zName : nullptr;
}

}  // namespace jet::detail
