/*
 * Opens a catalogue into the global gDB, decides whether it may be used, and hands out new primary
 * keys. DBOpen stores the path, lets gDB's Init open it, then runs VersionCheck. On any failure it
 * shows ShowOpenError and leaves gDB without a path. VersionCheck reads the first version record,
 * compares its version with kCatalogueVersion, checks the stamp and may write a GUID. NewKey maps
 * a key kind through TableInfo to a table and key field.
 */
#include "catalogue/commands/mdlCommand_open.h"

#include "catalogue/startup/mdlGlobals.h"
#include "catalogue/tables/TableRows.h"
#include "catalogue/tables/TableVersion.h"
#include "foundation/MessageNumbers.h"
#include "foundation/cuAppError.h"
#include "foundation/mdlQZLib51_text.h"
#include "platform/runtime/App.h"
#include "platform/ui/MessageBox.h"

#include <limits>

namespace {
const QString kSource = QStringLiteral("mdlCommand");
const QString kCrLf = QStringLiteral("\r\n");

[[noreturn]] void raiseRuntime(int32_t number) { throw rt::standardError(number, rt::App::exeName()); }

}  // namespace

QString CatalogueStamp() { return XorScramble(QStringLiteral("RZKerbolith"), QStringLiteral("KOV1987")); }

bool DBOpen(const QString& Path, int32_t Exclusive) {
  try {
    if (!gDB) gErr->ErrRaise(-kMsgInitFailed);
    // Only close and keep the path: Init opens it once, in the mode asked for. Opening it here
    // in the previous mode would refuse a shared open after an exclusive session.
    gDB->setDBPathForInit(Path);
    bool ok = false;
    // Init reports success through ok rather than by raising, so a false ok is turned into
    // kMsgInitFailed here.
    gDB->Init(SystemDBPath(), kCatalogueUser, kCataloguePassword, Exclusive, ok, !gOptions || gOptions->Exclusive());
    if (!ok) gErr->ErrRaise(-kMsgInitFailed);
    if (!VersionCheck(gDB->DB())) {
      // A refused version, including the user's No, leaves no catalogue path behind and returns
      // false without the open error box.
      gDB->setDBPath(QString());
      return false;
    }
    return true;
  } catch (...) {
    ShowOpenError(Path, rt::currentError());
    // Clearing the path may fail in turn; that failure is swallowed so the function still returns
    // false.
    try {
      if (gDB) gDB->setDBPath(QString());
    } catch (...) {
    }
    return false;
  }
}

void ShowOpenError(const QString& path, const rt::RaisedError& error) {
  try {
    const QString text = gErr->MsgLoad(kMsgOpenFailed, path, rt::Null) + kCrLf + kCrLf +
                         gErr->MsgLoad(kMsgOpenFailedDetail, QString::number(error.number), error.description);
    gErr->MsgShow(0, ui::kCritical, rt::Null, rt::Null, text);
  } catch (...) {
  }
}

bool VersionCheck(const std::shared_ptr<jet::Database>& db, bool writeGuid) {
  try {
    if (!db) raiseRuntime(rt::kErrNoObject);
    const std::optional<VersionRecord> record = FirstVersionRecord(*db);
    if (!record) gErr->ErrRaise(-kMsgVersionTableEmpty);
    // A catalogue from elsewhere may hold anything here: a part that is no 32-bit integer makes
    // the versions not comparable, rather than wrapping into an accepted number.
    const auto part = [](const rt::Variant& v) {
      // Each part must be stored as a Long within the int32 range; otherwise 4294967296 would wrap
      // to 0 when cast.
      if (v.type() != rt::Variant::Type::Long || v.toLong() < std::numeric_limits<int32_t>::min() ||
          v.toLong() > std::numeric_limits<int32_t>::max())
        gErr->ErrRaise(-kMsgVersionCompare);
      return static_cast<int32_t>(v.toLong());
    };
    const int32_t major = part(record->Major);
    const int32_t minor = part(record->Minor);
    const int32_t revision = part(record->Revision);
    const QString version = FormatVersionString(major, minor, revision, false);
    const QString expectedActual = gErr->MsgLoad(kMsgExpectedActual, kCatalogueVersion, version);
    // 0 means equal. 1 asks the kMsgHigherVersion question, and only the answer No returns false.
    // 2 raises kMsgWrongVersion with both versions. Any other result raises kMsgVersionCompare.
    switch (CompareVersionStrings(kCatalogueVersion, version)) {
      case 0:
        break;
      case 1:
        if (gErr->MsgShow(kMsgHigherVersion, ui::kYesNo + ui::kExclamation + ui::kDefaultButton2, db->Name(),
                          expectedActual) == ui::kAnswerNo) {
          return false;
        }
        break;
      case 2:
        gErr->ErrRaise(-kMsgWrongVersion, QString(), QString(), QString(), db->Name(), expectedActual);
        break;
      default:
        gErr->ErrRaise(-kMsgVersionCompare);
    }
    const QString stamp = record->Type.isNull() ? QString() : record->Type.toText();
    // The stamp is compared without regard to case, and a Null Type counts as the empty text.
    if (stamp.compare(CatalogueStamp(), Qt::CaseInsensitive) != 0) gErr->ErrRaise(-kMsgIncompatible);
    // A GUID is written only when writeGuid is set and the stored one is Null or empty, so an
    // existing GUID is never replaced.
    if (writeGuid && (record->GUID.isNull() || record->GUID.toText().isEmpty())) VersionGuidWrite(*db, NewGuidString());
    return true;
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("VersionCheck"));
  }
}

void TableInfo(int32_t kind, QString& tableName, QString& keyField, bool bracketed) {
  static const struct {
    const char* table;
    const char* key;
  } kTables[] = {{"tblCATEGORIES", "CID"}, {"tblPATHS", "PID"},     {"tblVOLUMES", "VID"},
                 {"tblFILES", "FID"},      {"tblLOCATIONS", "LID"}, {"tblICONS", "IID"}};
  tableName.clear();
  keyField.clear();
  // Kinds outside 0 to 5 leave both outputs empty, which NewKey turns into an invalid-argument
  // error.
  if (kind < 0 || kind >= static_cast<int32_t>(std::size(kTables))) return;
  tableName = QString::fromLatin1(kTables[kind].table);
  keyField = QString::fromLatin1(kTables[kind].key);
  if (bracketed) {
    tableName = EncloseIn(tableName, QStringLiteral("[]"));
    keyField = EncloseIn(keyField, QStringLiteral("[]"));
  }
}

int32_t NewKey(int32_t kind) {
  try {
    // Without an open catalogue the error is raised here. The database overload is called outside
    // this try block, so its errors carry its own ReRaise.
    if (!gDB || !gDB->DB()) throw NoCatalogueError(rt::App::exeName());
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("NewKey"));
  }
  return NewKey(*gDB->DB(), kind);
}

int32_t NewKey(jet::Database& db, int32_t kind) {
  try {
    QString t, k;
    TableInfo(kind, t, k, true);
    if (t.isEmpty()) raiseRuntime(rt::kErrInvalidArgument);
    const rt::Variant largest = LargestKey(db, t, k);
    if (largest.isNull()) return 1;
    // The sum is taken in 64 bits. A largest key of 41 gives 42, while 2147483647 gives
    // 2147483648, which exceeds int32 and raises overflow instead of wrapping.
    const int64_t next = largest.toLong() + 1;
    if (next > std::numeric_limits<int32_t>::max()) raiseRuntime(rt::kErrOverflow);
    return static_cast<int32_t>(next);
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("NewKey"));
  }
}
