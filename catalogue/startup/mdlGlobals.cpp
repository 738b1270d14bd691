/*
 * Defines the global objects, which stay empty until start-up creates them. It also defines the
 * lookups that raise error 91 with a loaded message when no catalogue is open, or when the main
 * window is asked to choose a folder.
 */
#include "catalogue/startup/mdlGlobals.h"

#include "foundation/MessageNumbers.h"
#include "platform/runtime/RaisedError.h"

std::unique_ptr<gRegOptions> gOptions;
std::unique_ptr<cuDAODatabase> gDB;
QStringList gCDDrives;
QString gLastReadPath;
std::unique_ptr<MainWindowServices> gfrmMain;

rt::RaisedError NoCatalogueError(const QString& source) {
  return rt::RaisedError(rt::kErrNoObject, source, gErr->MsgLoad(kMsgNoCatalogueOpen));
}

jet::Database& CommandDB(jet::Database* db) {
  if (db) return *db;
  if (gDB && gDB->DB()) return *gDB->DB();
  throw NoCatalogueError(QStringLiteral("mdlCommand"));
}

bool MainWindowServices::pubFolderSelect(int32_t, int32_t) {
  throw rt::RaisedError(rt::kErrNoObject, QStringLiteral("frmMain"), gErr->MsgLoad(kMsgMainWindowChoosesNoFolder));
}
