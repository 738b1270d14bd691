#pragma once

// The memo of a folder being read: the first of the memo names (wildcards allowed) that
// names a non-empty file among the folder's entries.

#include "catalogue/reader/pReaderFolder.h"
#include "catalogue/walker/DirSource.h"

#include <QStringList>

#include <span>

struct pReaderMemoSearch {
  QStringList names;  // tried in order
  bool skipHidden = false;
  bool skipSystem = true;
};

// Sets folder's memo, or its memo error when the file found cannot be read. Files are opened
// in the folder in (the one the entries were listed in), or by path when in is empty.
void FindFolderMemo(pReaderFolder& folder, std::span<const dirsrc::DirEntry> entries, const pReaderMemoSearch& search,
                    const dirsrc::DirRef& in);
