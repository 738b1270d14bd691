#pragma once

// The one way a failed system call (an errno value) becomes a runtime error number, and a raised
// error with a German text naming the path.

#include "platform/runtime/RaisedError.h"

#include <QByteArray>
#include <QString>

#include <functional>

struct stat;

namespace rt {

// What the failed call was doing: entering a folder (the drive checks) and opening a file to
// read it report some failures under other numbers than other uses of a file do.
enum class SystemCall { FileAccess, EnterFolder, OpenFile };

// 0 for errnum 0. Using a file: 76 path not found, 70 permission denied, 61 disk full, 57 device
// I/O error, 7 out of memory, 67 too many files, 75 any other path/file access error.
// Entering a folder: 76 path not found, 75 access denied, 71 no medium, 68 device not
// available, and for an errno none of these stands for 51 (an internal error), which the
// drive checks report as unknown.
// Opening a file: 53 file not found, 76 path not found (ENOTDIR: a folder on the way is none or
// missing), 70 permission denied, 52 bad file name (too long), 55 file already open (busy), 57
// device I/O error, 71 disk not ready, 68 device unavailable, 67 too many files open, 75 any
// other path/file access error (also a folder, EISDIR, and a loop of links).
int32_t errorNumberOf(int errnum, SystemCall call = SystemCall::FileAccess);

// The error of a failed use of path: errorNumberOf with a text of its own and ": path" after it.
// Opening a file words the text as the runtime words its number. The source is `source`.
RaisedError fileSystemError(int errnum, const QString& path, SystemCall call = SystemCall::FileAccess,
                            const QString& source = QString());

// The same without the path, for a message that names the path itself.
RaisedError systemError(int errnum, SystemCall call = SystemCall::FileAccess);

// Whether a failed call's errno says that the path's file system cannot be reached (a share
// whose connection or server went away, a device that fails), not that the file is missing:
// ENOTCONN, EIO, ESTALE, EHOSTDOWN, ETIMEDOUT and the network's own.
bool isUnreachable(int errnum);

// stat (lstat without followLinks) of the bytes native into *st (may be null): 0, else the
// errno. The checks that tell a missing catalogue from one that cannot be reached ask here.
int statPath(const QByteArray& native, struct stat* st = nullptr, bool followLinks = true);
// For tests: fail stands in for the file system where it returns an errno (0: ask the system).
// An empty function ends it.
void setStatFailure(std::function<int(const QByteArray& native)> fail);

}  // namespace rt
