/*
 * Structural edits of the open catalogue: creating a category, deleting a volume, and deleting a
 * category with everything below it, while keeping a pInfoColl cache in step. Category deletion is
 * split into steps. DeleteCatContent gathers the sub-categories and volumes, DeleteCatQuestion and
 * DeleteCatNeedsConfirmation shape the question, and DeleteCatConfirmed checks the answer.
 * DeleteCatRecords then deletes everything inside one transaction. Cache entries of deleted rows
 * and of their ancestors are removed, and the folder cache is cleared.
 */
#include "catalogue/commands/mdlCommand_structure.h"

#include "catalogue/commands/mdlCommand_open.h"
#include "catalogue/info/pInfoColl.h"
#include "catalogue/startup/mdlGlobals.h"
#include "catalogue/tables/TableCategories.h"
#include "catalogue/tables/TableRows.h"
#include "foundation/MessageNumbers.h"
#include "foundation/cuAppError.h"
#include "foundation/mdlQZLib51_records.h"
#include "foundation/mdlQZLib51_text.h"
#include "platform/jet/JetError.h"
#include "platform/jet/TransactionScope.h"
#include "platform/jet/Workspace.h"
#include "platform/ui/BusyScope.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessagePump.h"

namespace {

const QString kSource = QStringLiteral("mdlCommand");
const QString kCategories = QStringLiteral("tblCATEGORIES");
const QString kVolumes = QStringLiteral("tblVOLUMES");

// Deletes the rows whose key field equals key, then lets the user interface process pending
// messages twice before the next deletion.
void executeDelete(jet::Database& db, const QString& table, const QString& keyField, int32_t key) {
  RowsDeleteByKey(db, table, keyField, key);
  ui::pumpMessages();
  ui::pumpMessages();
}

}  // namespace

rt::Variant NewCatParent(const std::optional<int32_t>& selectedCID, const rt::Variant& selectedParentCID, bool asSub) {
  // No selection gives Null, the top level. asSub files the new category below the selection;
  // otherwise it goes under the selection's parent, where Null or empty means the top level.
  // Example: selection 7 with parent 3 gives 7 as a sub-category and 3 as a sibling.
  if (!selectedCID) return rt::Null;
  if (asSub) return rt::Variant(*selectedCID);
  if (selectedParentCID.isNull() || selectedParentCID.isEmpty()) return rt::Null;
  return rt::Variant(selectedParentCID.toInt());
}

int32_t NewCatSave(const QString& CatName, const QString& CatDescription, const rt::Variant& Parent) {
  try {
    const int32_t cid = NewKey(kKeyCID);
    CategoryAdd(CommandDB(), cid, CatName, CatDescription, Parent);
    return cid;
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("NewCatSave"));
  }
}

bool CatPickNeeded(int32_t CatID) {
  try {
    // A nonzero CatID needs a pick without reading the catalogue; only CatID 0 counts the
    // categories.
    return CatID != 0 || TableRowCount(CommandDB(), kCategories) > 0;
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("CatPickNeeded"));
  }
}

bool DeleteVolumeRecord(int32_t VID, int32_t categoryCID, pInfoColl* cache) {
  try {
    jet::Database& db = CommandDB();
    // Before the deletion: the chain of categories is read from the catalogue.
    std::vector<CatItem> ancestors;
    // The ancestors are read only when a non-empty category cache is present, because they serve
    // only to drop its entries.
    if (categoryCID > 0 && cache && cache->Count(pInfoColl::Category) > 0) fCatArrayParent(categoryCID, ancestors, &db);
    // A VID that is not found returns false and leaves the cache untouched.
    if (!DeleteRecordBySeek(db, kVolumes, VID, QStringLiteral("PrimaryKey"))) return false;
    if (cache) {
      if (cache->Count(pInfoColl::Volume) > 0) cache->Remove(VID, pInfoColl::Volume);
      cache->Clear(pInfoColl::Folder);
      if (categoryCID > 0 && cache->Count(pInfoColl::Category) > 0) {
        cache->Remove(categoryCID, pInfoColl::Category);
        for (const CatItem& item : ancestors) cache->Remove(item.CID, pInfoColl::Category);
      }
    }
    return true;
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("DeleteVolumeRecord"));
  }
}

void DeleteVolumeErrMsg(const QString& source, const QString& procedure) {
  // Reaching the engine's lock limit gets its own critical message; any other error takes the
  // usual error box.
  if (rt::currentError().number == jet::err::kTooManyLocks)
    gErr->MsgShow(kMsgVolumeDeleteLockLimit, ui::kCritical);
  else
    gErr->ErrMsg(source, procedure);
}

CatDeleteContent DeleteCatContent(int32_t CID) {
  try {
    CatDeleteContent content;
    fCatArraySub(CID, content.subCategories);
    fCatVolumeCount(CID, content.volumes);
    return content;
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("DeleteCatContent"));
  }
}

QString DeleteCatQuestion(const QString& CatName, bool hasChildNodes, const CatDeleteContent& content) {
  if (!hasChildNodes) return gErr->MsgLoad(kMsgCategoryDeleteAsk, CatName);
  const QString counts = gErr->MsgLoad(kMsgCategoryContent, static_cast<int32_t>(content.subCategories.size()),
                                       static_cast<int32_t>(content.volumes.size()));
  return gErr->MsgLoad(kMsgCategoryDeleteAllAsk, CatName, counts);
}

bool DeleteCatNeedsConfirmation(bool extendedWarnings, bool hasChildNodes, const CatDeleteContent& content) {
  // Asks only when extended warnings are on, the node shows children, and at least one
  // sub-category or volume exists.
  return extendedWarnings && hasChildNodes && content.subCategories.size() + content.volumes.size() > 0;
}

bool DeleteCatConfirmed(const QString& answer) {
  return !answer.isEmpty() && answer.compare(QStringLiteral("JA"), Qt::CaseInsensitive) == 0;
}

void DeleteCatRecords(int32_t CID, const CatDeleteContent& content, pInfoColl* cache) {
  try {
    jet::Database& db = CommandDB();
    const std::shared_ptr<jet::Workspace> ws = gDB->WS();
    std::vector<CatItem> ancestors;
    // The ancestor chain is read before the deletion, while CID still exists.
    fCatArrayParent(CID, ancestors, &db);
    {
      // The pumps below run inside the transaction: no other command may start meanwhile.
      ui::BusyScope busy;
      jet::TransactionScope transaction(*ws);
      // Volumes go first, then the sub-categories back to front. The depth-first list puts each
      // category before its descendants, so reversing it deletes every child before its parent,
      // and the category itself goes last.
      for (const int32_t vid : content.volumes) executeDelete(db, kVolumes, QStringLiteral("[VID]"), vid);
      for (auto it = content.subCategories.rbegin(); it != content.subCategories.rend(); ++it)
        executeDelete(db, kCategories, QStringLiteral("[CID]"), it->CID);
      executeDelete(db, kCategories, QStringLiteral("[CID]"), CID);
      // The cache entries are removed only after Commit, so a delete that raises leaves the cache
      // as it was.
      transaction.Commit();
    }
    if (cache) {
      if (cache->Count(pInfoColl::Category) > 0) {
        cache->Remove(CID, pInfoColl::Category);
        for (const CatItem& item : content.subCategories) cache->Remove(item.CID, pInfoColl::Category);
        for (const CatItem& item : ancestors) cache->Remove(item.CID, pInfoColl::Category);
      }
      if (cache->Count(pInfoColl::Volume) > 0)
        for (const int32_t vid : content.volumes) cache->Remove(vid, pInfoColl::Volume);
      cache->Clear(pInfoColl::Folder);
    }
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("DeleteCatRecords"));
  }
}
