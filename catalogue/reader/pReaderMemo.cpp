#include "catalogue/reader/pReaderMemo.h"

#include "foundation/mdlQZLib51_drives.h"
#include "platform/runtime/TextCodec.h"
#include "platform/runtime/UniqueFd.h"

#include <QFile>

#include <fnmatch.h>

namespace {

bool wantedForMemoSearch(const dirsrc::DirEntry& e, const pReaderMemoSearch& search) {
  if (e.kind != dirsrc::EntryKind::File) return false;  // never open links, FIFOs or devices
  if (search.skipHidden && (e.attributes & dirsrc::kAttrHidden)) return false;
  if (search.skipSystem && (e.attributes & dirsrc::kAttrSystem)) return false;
  return true;
}

}  // namespace

// Names match regardless of case; among several matches the exact spelling, else the first
// in name order, so the choice does not depend on the file system's listing order. A file that
// cannot be read ends the search.
void FindFolderMemo(pReaderFolder& folder, std::span<const dirsrc::DirEntry> entries, const pReaderMemoSearch& search,
                    const dirsrc::DirRef& in) {
  for (const QString& entry : search.names) {
    if (entry.isEmpty()) continue;
    const QByteArray pattern = QFile::encodeName(entry);
    const bool wildcard = entry.contains(QLatin1Char('*'));
    const dirsrc::DirEntry* best = nullptr;
    for (const dirsrc::DirEntry& e : entries) {
      if (wildcard ? !wantedForMemoSearch(e, search) : e.kind != dirsrc::EntryKind::File) continue;
      const bool match = wildcard ? fnmatch(pattern.constData(), e.name.constData(), FNM_CASEFOLD) == 0
                                  : rt::decodeFileName(e.name).compare(entry, Qt::CaseInsensitive) == 0;
      if (!match) continue;
      if (!wildcard && e.name == pattern) {
        best = &e;
        break;
      }
      if (!best || e.name < best->name) best = &e;
    }
    if (!best) continue;
    const QByteArray raw = folder.rawPath + best->name;
    QString text;
    try {
      // In the folder listed, not by a path that may lead elsewhere by now.
      if (in) {
        // Anything but a regular file reads as "", as it does by path.
        const rt::UniqueFd fd = in->openRegularFile(best->name);
        if (fd.valid()) text = ReadTextFileRaw(raw, fd);
      } else
        text = ReadTextFileRaw(raw);
    } catch (const rt::RaisedError& err) {
      folder.memoError = err;
      folder.memoFile = raw;
      return;
    }
    if (!text.isEmpty()) {
      folder.memo = text;
      return;
    }
  }
}
