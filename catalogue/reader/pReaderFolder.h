#pragma once

// A folder of a read as the walk hands it to the writing: its row, where it lies, and the
// error of a memo file that could not be read (raised when the folder is written).

#include "catalogue/tables/VolumeRowWriter.h"
#include "platform/runtime/RaisedError.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <optional>

struct pReaderFolder : VolumeFolderRow {
  QByteArray rawPath;  // with trailing "/"
  size_t rows = 0;     // the folder's file rows, when handed across threads
  std::optional<rt::RaisedError> memoError;
  QByteArray memoFile;  // the memo file read, for its error
  QString fullPath() const;
};
