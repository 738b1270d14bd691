#include "catalogue/import/pImport.h"

#include "catalogue/commands/mdlCommand_categories.h"
#include "catalogue/commands/mdlCommand_open.h"
#include "catalogue/commands/mdlCommand_other.h"
#include "catalogue/startup/mdlGlobals.h"
#include "catalogue/tables/TableFolders.h"
#include "catalogue/walker/FolderTree.h"
#include "catalogue/walker/PathLimits.h"
#include "foundation/MessageNumbers.h"
#include "foundation/cuAppError.h"
#include "foundation/mdlQZLib51_drives.h"
#include "foundation/mdlQZLib51_text.h"
#include "platform/jet/Database.h"
#include "platform/jet/TransactionScope.h"
#include "platform/jet/Workspace.h"
#include "platform/ui/BusyScope.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/MousePointer.h"

#include <optional>

namespace {

const QString kClass = QStringLiteral("pImport");

// Lets go of the source catalogue; a failure to close no longer matters to anyone.
void closeQuietly(cuDAODatabase& source) {
  try {
    source.setDBPath(QString());
  } catch (const rt::RaisedError&) {
  }
}

}  // namespace

pImport::pImport(pImportOwner& owner) : owner_(owner), clock_([] { return QDateTime::currentDateTime(); }) {
  source_.setReadOnly(true);
}

pImport::~pImport() = default;

jet::Database& pImport::sourceDB() const {
  if (!source_.DB()) throw rt::RaisedError(rt::kErrNoObject, QString(), gErr->MsgLoad(kMsgSourceNotOpen));
  return *source_.DB();
}

void pImport::ShowStatus(const QString& text) {
  try {
    if (gfrmMain) gfrmMain->pubStatus(text);
  } catch (...) {
  }
}

bool pImport::Import(int32_t& lCatCount, int32_t& lVolCount, int32_t& lLocCount) {
  lCatCount = lVolCount = lLocCount = 0;
  std::shared_ptr<jet::Workspace> ws;
  std::optional<jet::TransactionScope> sourceRead;
  std::optional<jet::TransactionScope> transaction;
  std::optional<ui::HourglassScope> hourglass;
  bool result = false;
  try {
    if (!gDB || !gDB->WS() || !gDB->DB()) throw NoCatalogueError();
    SourcePath = GetImportDB();
    if (!SourcePath.isEmpty() && OpenSource(SourcePath)) {
      // Before the user chooses; and again below, as the copy reads the source.
      CheckFolderDepth(FolderLinks(sourceDB()));
      std::vector<int32_t> categories, volumes;
      const bool confirmed = owner_.SelectFromSource(source_.DB(), SourcePath, categories, volumes);
      if (confirmed && !(categories.empty() && volumes.empty())) {
        hourglass.emplace();
        // The copy pumps messages so the screen stays drawn; nothing else may run meanwhile,
        // and the copy itself cannot be cancelled.
        ui::BusyScope busy;
        ws = gDB->WS();
        // Folder and file rows go from the source to the catalogue by statements of the
        // catalogue's connection, which reads the source as an attached file.
        copy_.emplace(
            gDB->DB(), sourceDB(), SourcePath,
            ImportCopy::Progress{[](const QString& name) { ShowStatus(gErr->MsgLoad(kMsgImportingCategory, name)); },
                                 [](const QString& name) { ShowStatus(gErr->MsgLoad(kMsgImportingVolume, name)); }});
        transaction.emplace(*ws);
        // One read transaction over the source: every row comes from the same state of it. The
        // attached file is read in the catalogue's transaction; each of the two holds the source
        // from its start on, so no writer can change it in between.
        sourceRead.emplace(*source_.WS());
        // The first read of the copy: what it checks is what is copied, however the source
        // was changed while the user chose.
        CheckFolderDepth(copy_->SourceFolderLinks());
        copy_->Begin({NewKey(kKeyCID), NewKey(kKeyPID), NewKey(kKeyVID), NewKey(kKeyFID), NewKey(kKeyLID)});
        const int32_t top =
            copy_->AddCategory(QStringLiteral("Import ") + clock_().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
        for (const int32_t cid : categories) ImportCategory(cid, top);
        for (const int32_t vid : volumes) copy_->CopyVolume(vid, top);
        copy_->Finish();
        transaction->Commit();
        lCatCount = copy_->CategoriesCopied();
        lVolCount = copy_->VolumesCopied();
        lLocCount = copy_->LocationsAdded();
        result = true;
      }
    }
  } catch (...) {
    // The box waits for the user: roll back and let go of the source first, so nobody else
    // who shares the catalogue or the source waits as long as it stays open.
    const rt::RaisedError error = rt::currentError();
    transaction.reset();
    copy_.reset();
    sourceRead.reset();
    closeQuietly(source_);
    gErr->ErrMsg(error, kClass, QStringLiteral("Import"));
    lCatCount = lVolCount = lLocCount = 0;
    result = false;
  }
  // Clean-up on every path; errors no longer matter here.
  copy_.reset();
  sourceRead.reset();
  ShowStatus(QString());
  hourglass.reset();
  return result;
}

QString pImport::GetImportDB() {
  try {
    const QString initialDir = gOptions ? gOptions->InitDir() : QString();
    const QString path = owner_.ChooseSourceFile(initialDir, gErr->MsgLoad(kMsgSelectDatabase), CatalogueFileFilter());
    if (path.isEmpty()) return QString();
    ui::pumpMessages();
    ui::pumpMessages();
    // The same file under any spelling or through a link is the open catalogue.
    if (cuDAODatabase::SameFile(path, gDB->DBPath())) {
      gErr->MsgShow(kMsgAlreadyOpen, ui::kInformation, path);
      return QString();
    }
    if (gOptions) gOptions->setLastDir(GetFolderPart(path, true, true));
    return path;
  } catch (...) {
    gErr->ErrReRaise(kClass, QStringLiteral("GetImportDB"));
  }
}

bool pImport::OpenSource(const QString& path) {
  try {
    // Shared and read-only: others may keep using the source, and nothing here can change it.
    source_.setDBPathForInit(path);
    int32_t shared = 0;
    bool ok = false;
    source_.Init(SystemDBPath(), kCatalogueUser, kCataloguePassword, shared, ok);
    if (!ok) gErr->ErrRaise(-kMsgInitFailed);
    if (!VersionCheck(source_.DB(), false)) {
      source_.setDBPath(QString());
      return false;
    }
    return true;
  } catch (...) {
    const rt::RaisedError error = rt::currentError();
    closeQuietly(source_);
    ShowOpenError(path, error);
    return false;
  }
}

void pImport::CheckFolderDepth(const std::vector<FolderLink>& links) {
  try {
    if (DeepestFolderChain(links, pathlimits::kMaxFolderDepth) > pathlimits::kMaxFolderDepth)
      gErr->ErrRaise(-kMsgFoldersTooDeep, QString(), QString(), QString(), SourcePath, pathlimits::kMaxFolderDepth);
  } catch (...) {
    gErr->ErrReRaise(kClass, QStringLiteral("CheckFolderDepth"));
  }
}

void pImport::ImportCategory(int32_t CID, int32_t TopCID) {
  try {
    std::vector<CatItem> list;
    fCatArraySub(CID, list, &sourceDB());
    list.push_back({CID, QString()});
    copy_->CopyCategories(std::move(list), TopCID);
  } catch (...) {
    gErr->ErrReRaise(kClass, QStringLiteral("ImportCategory"));
  }
}
