#include "catalogue/reader/pReaderStatus.h"

#include "foundation/MessageNumbers.h"
#include "foundation/MessageTable.h"
#include "foundation/cuAppError.h"
#include "platform/runtime/TextCodec.h"
#include "platform/ui/MessagePump.h"

#include <cstring>

namespace {
const QString kCrLf = QStringLiteral("\r\n");
}

void pReaderStatus::start(int32_t interval) {
  // Loaded once per read.
  readingFolders_ = gErr->MsgLoad(kMsgReadingFolders) + kCrLf;
  savingFolders_ = gErr->MsgLoad(kMsgSavingFolders) + kCrLf;
  savingFiles_ = gErr->MsgLoad(kMsgSavingFiles);
  interval_ = interval;
  shown_.invalidate();
  leftOver_.reset();
}

void pReaderStatus::folder(Kind kind, const QByteArray& rawPath) {
  if (interval_ > 0 && shown_.isValid() && shown_.elapsed() < interval_) {
    leftOver_ = kind;
    // Copied, not shared: a path shared with the walk's thread would often be freed here, and
    // each such free waits for the lock of that thread's heap.
    if (&rawPath != &leftOverPath_) {
      leftOverPath_.resize(rawPath.size());
      std::memcpy(leftOverPath_.data(), rawPath.constData(), static_cast<size_t>(rawPath.size()));
    }
    return;
  }
  leftOver_.reset();
  shown_.start();
  const QString path = rt::decodeFileName(rawPath);
  switch (kind) {
    case Kind::Reading:
      show_(readingFolders_ + path);
      break;
    case Kind::SavingFolder:
      show_(savingFolders_ + path);
      break;
    case Kind::SavingFiles:
      show_(FillPlaceholders(savingFiles_, {path}));
      break;
  }
}

void pReaderStatus::showLeftOver() {
  if (!leftOver_) return;
  const Kind kind = *leftOver_;
  shown_.invalidate();
  folder(kind, leftOverPath_);
  ui::pumpMessages();
}
