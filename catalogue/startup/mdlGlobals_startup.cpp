/*
 * Builds the paths of the files beside the program from its folder and executable name, and picks
 * the catalogue named on the command line. CheckFiles and CDCollection re-raise any error under
 * the module name mdlGlobals with their own routine name.
 */
#include "catalogue/startup/mdlGlobals_startup.h"

#include "catalogue/startup/mdlGlobals.h"
#include "foundation/MessageNumbers.h"
#include "foundation/cuAppError.h"
#include "foundation/mdlQZLib51_drives.h"
#include "foundation/mdlQZLib51_text.h"
#include "platform/runtime/App.h"
#include "platform/volumes/VolumeSystem.h"

#include <QDir>

namespace {
const QString kModule = QStringLiteral("mdlGlobals");
}

// For example, a program cat in folder /opt/cat gives /opt/cat/cat.mdw.
QString SystemDBPath() { return AddTrailingChar(rt::App::path(), QStringLiteral("/")) + rt::App::exeName() + ".mdw"; }

QString TemplatePath() {
  return AddTrailingChar(rt::App::path(), QStringLiteral("/")) + rt::App::exeName() + QStringLiteral(".") +
         QStringLiteral("db");
}

QString GetCommandLineFile() { return GetCommandLineFile(rt::App::arguments()); }

QString GetCommandLineFile(const QStringList& arguments) {
  // The shell has split and unquoted the arguments already; splitting the joined line again
  // would break quoted paths.
  if (arguments.size() < 2) return QString();
  const QString candidate = arguments.at(1);
  // A bare name such as cat.db is rejected, while ./cat.db passes and is made absolute below.
  if (!candidate.contains(QLatin1Char('/'))) return QString();
  if (!FileExists(candidate)) return QString();
  // Made absolute by text: the current folder's name may be bytes that are not UTF-8.
  if (candidate.startsWith(QLatin1Char('/'))) return QDir::cleanPath(candidate);
  // For example, ./a.db with current folder /home/u gives /home/u/a.db after cleanPath.
  return QDir::cleanPath(rt::App::currentFolder() + QLatin1Char('/') + candidate);
}

void CheckFiles() {
  try {
    const QString path = SystemDBPath();
    if (!FileExists(path))
      gErr->ErrRaise(-kMsgRequiredFileMissing, QString(), QString(), QString(), path, gErr->AppName());
  } catch (...) {
    gErr->ErrReRaise(kModule, QStringLiteral("CheckFiles"));
  }
}

void CDCollection() {
  try {
    // Cleared first, so a repeated call does not list the drives twice.
    gCDDrives.clear();
    for (const volumes::OpticalDrive& d : volumes::VolumeSystem().opticalDrives())
      gCDDrives.append(d.root.isEmpty() ? d.device : d.root);
  } catch (...) {
    gErr->ErrReRaise(kModule, QStringLiteral("CDCollection"));
  }
}
