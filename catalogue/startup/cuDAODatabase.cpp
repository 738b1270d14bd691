/*
 * Owns one engine workspace and the catalogue database opened in it. Init sets the engine's system
 * database and lock option, replaces any earlier workspace and opens the stored path. After Init,
 * setDBPath switches files inside that workspace; before Init it only stores the path. CloseDB and
 * CloseWorkspace swallow every error so the handles are always dropped. Failures in Init and
 * setDBPath clear db_ and are re-raised through err_ with the routine's name.
 */
#include "catalogue/startup/cuDAODatabase.h"

#include "foundation/MessageNumbers.h"
#include "platform/jet/Engine.h"
#include "platform/runtime/TextCodec.h"

#include <QFileInfo>

#include <sys/stat.h>

namespace {
const QString kSource = QStringLiteral("cuDAODatabase");
constexpr int kOptionMaxLocksPerFile = 62;
constexpr int32_t kErrSystemDb = rt::kObjectErrorBase + 1;

QString fileIdentity(const QString& path) {
  const QString canonical = rt::canonicalPath(path);
  // Used when canonicalPath gives empty text, so two spellings of such a path still compare by
  // their absolute form.
  return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}
}  // namespace

cuDAODatabase::cuDAODatabase() = default;

cuDAODatabase::~cuDAODatabase() { CloseWorkspace(); }

bool cuDAODatabase::SameFile(const QString& a, const QString& b) {
  // Two empty paths are equal and an empty path equals no other, so no stat is made for them.
  if (a.isEmpty() || b.isEmpty()) return a.isEmpty() && b.isEmpty();
  // Hard links name one file under paths that no spelling makes equal.
  struct stat sa {
  }, sb{};
  if (::stat(rt::findNativePath(a).bytes.constData(), &sa) == 0 &&
      ::stat(rt::findNativePath(b).bytes.constData(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  // Reached when either stat fails.
  return fileIdentity(a) == fileIdentity(b);
}

QString cuDAODatabase::DBPath() const { return db_ ? dbPath_ : QString(); }

void cuDAODatabase::setDBPath(const QString& path) {
  try {
    if (db_) {
      // Returning here leaves the open database and its record sets untouched.
      if (!path.isEmpty() && SameFile(path, db_->Name())) return;
      CloseDB();
    }
    dbPath_ = path;
    if (!path.isEmpty() && initialised_ && ws_) db_ = ws_->OpenDatabase(path, exclusive_, readOnly_);
  } catch (...) {
    // Cleared before re-raising, so DBPath reads empty after a failed open.
    db_.reset();
    err_.ErrReRaise(kSource, QStringLiteral("DBPath (Let)"));
  }
}

void cuDAODatabase::setDBPathForInit(const QString& path) {
  CloseDB();
  dbPath_ = path;
}

void cuDAODatabase::Init(const QString& SystemDB, const QString& UserName, const QString& Password, int32_t& exclusive,
                         bool& Ok, bool exclusiveOption) {
  Ok = false;
  try {
    jet::Engine& engine = jet::Engine::DBEngine();
    if (!SystemDB.isEmpty()) {
      engine.SetSystemDB(SystemDB);
      const QString taken = engine.SystemDB();
      // The path the engine reports is compared, since setting it is not taken as proof.
      if (!SameFile(taken, SystemDB))
        throw rt::RaisedError(kErrSystemDb, QStringLiteral("cuDAODatabase: Init"),
                              gErr->MsgLoad(kMsgSystemDbNotChanged, taken, SystemDB));
    }
    CloseWorkspace();
    if (maxLocksPerFile_ > 0) engine.SetOption(kOptionMaxLocksPerFile, rt::Variant(maxLocksPerFile_));
    ws_ = engine.CreateWorkspace(wsName_, UserName, Password);
    initialised_ = true;
    if (!dbPath_.isEmpty()) {
      // For example, -2 with exclusiveOption false becomes 0 and opens shared, while 5 stays 5 and
      // opens exclusive. Without a path, exclusive is neither read nor changed.
      if (exclusive == -2) exclusive = exclusiveOption ? -1 : 0;
      exclusive_ = exclusive != 0;
      db_ = ws_->OpenDatabase(dbPath_, exclusive_, readOnly_);
    }
    Ok = true;
  } catch (...) {
    db_.reset();
    err_.ErrReRaise(kSource, QStringLiteral("Init"));
  }
}

// Errors while closing are of no use to anyone: the file is let go either way.
void cuDAODatabase::CloseDB() {
  if (!db_) return;
  try {
    // A copy: closing a record set removes it from the database's list.
    const auto recordsets = db_->Recordsets();
    for (const auto& rs : recordsets) {
      try {
        rs->Close();
      } catch (...) {
      }
    }
    db_->Close();
  } catch (...) {
  }
  // Reset even when closing threw.
  db_.reset();
}

void cuDAODatabase::CloseWorkspace() {
  if (!initialised_ || !ws_) return;
  CloseDB();
  try {
    // Rolls back a transaction still open and closes every database left in the workspace.
    ws_->Close();
  } catch (...) {
  }
  ws_.reset();
}
