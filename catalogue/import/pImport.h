#pragma once

// Copies categories and volumes, with all their folders, files and the storage locations they
// use, from another catalogue file (the source) into the open catalogue of gDB. Everything
// lands under new keys below one new top-level category "Import <date time>", in one
// transaction of gDB's workspace: the import lands whole or not at all. The source is opened
// shared and read-only and is never written.
//
// Keys: the first free key of each kind is taken once when the transaction begins and counted
// up in memory. Nothing else can write the catalogue while the transaction holds it, so these
// are the keys a fresh look-up per category or volume would give.

#include "catalogue/import/pImportOwner.h"
#include "catalogue/startup/cuDAODatabase.h"
#include "catalogue/tables/ImportCopy.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class pImport {
 public:
  explicit pImport(pImportOwner& owner);
  ~pImport();
  pImport(const pImport&) = delete;
  pImport& operator=(const pImport&) = delete;

  // The whole import: asks for the source, refuses the open catalogue, opens and checks the
  // source, lets the user tick, copies. True only when the copy was committed; the counts are
  // written then (categories and volumes copied, locations added), 0 otherwise. Errors are
  // shown here and end in a roll-back; refusals end without a word beyond their own message.
  bool Import(int32_t& lCatCount, int32_t& lVolCount, int32_t& lLocCount);

  // The clock that names the import category (the current time unless a test sets one).
  void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

 private:
  QString GetImportDB();
  bool OpenSource(const QString& path);
  // Refuses a source with a chain of folders deeper than a read can make (windows and searches
  // walk a folder's whole chain).
  void CheckFolderDepth(const std::vector<FolderLink>& links);
  // Copies the ticked category with every category below it.
  void ImportCategory(int32_t CID, int32_t TopCID);
  static void ShowStatus(const QString& text);

  jet::Database& sourceDB() const;

  pImportOwner& owner_;
  cuDAODatabase source_;
  std::function<QDateTime()> clock_;
  QString SourcePath;

  // The copy under way: made as the copy begins, gone once it ended either way.
  std::optional<ImportCopy> copy_;
};
