/*
 * Turns the engine's error numbers into German texts and throws them as rt::RaisedError, whose
 * source is "DAO." followed by the object's name. raiseSqlite maps a failed SQLite call to one of
 * these numbers in a fixed order. It first checks whether the message is text that our SQL
 * functions recorded through functionError on this thread for that connection. It then checks the
 * exact extended codes and the primary code, and otherwise uses the general engine failure with a
 * detail built from the code. fileUnreachable and raiseFileFailure use the system errno to tell a
 * share that went away from other failures. The lock texts describe a mark's holder or why sharing
 * is refused.
 */
#include "platform/jet/JetError.h"

#include "platform/runtime/SystemError.h"

#include <sqlite3.h>

#include <cerrno>

namespace jet {

namespace {

// A fixed sentence per known number. Every other number falls to the general phrase, and that
// includes err::kEngineFailure, which has no case of its own.
QString baseText(int number) {
  switch (number) {
    case err::kNoIndex:
      return QStringLiteral("Für diese Suche ist kein Index festgelegt.");
    case err::kUpdateWithoutEdit:
      return QStringLiteral("Aktualisieren ohne vorheriges Bearbeiten oder Hinzufügen.");
    case err::kNoCurrentRecord:
      return QStringLiteral("Kein aktueller Datensatz.");
    case err::kDuplicateKey:
      return QStringLiteral("Der Wert ist im Schlüssel oder eindeutigen Index bereits vorhanden.");
    case err::kFileNotFound:
      return QStringLiteral("Die Datei wurde nicht gefunden.");
    case err::kDiskFull:
      return QStringLiteral("Auf dem Datenträger ist nicht genügend Speicherplatz frei.");
    case err::kReadOnly:
      return QStringLiteral("Die Datenbank oder das Objekt ist schreibgeschützt.");
    case err::kWorkgroupFile:
      return QStringLiteral("Die Arbeitsgruppen-Informationsdatei fehlt, ist nicht lesbar oder beschädigt.");
    case err::kWrongLogin:
      return QStringLiteral("Unbekannter Benutzer oder falsches Kennwort.");
    case err::kNoTransaction:
      return QStringLiteral("Es ist keine Transaktion aktiv.");
    case err::kTransactionLost:
      return QStringLiteral(
          "Die Transaktion wurde vom Datenbankmodul abgebrochen (Datenträger voll oder Schreibfehler); "
          "ihre Änderungen sind verworfen.");
    case err::kUnreachable:
      return QStringLiteral(
          "Das Laufwerk oder die Freigabe der Datei ist nicht erreichbar (Verbindung getrennt oder Server nicht "
          "verfügbar).");
    case err::kFileInUse:
      return QStringLiteral("Die Datei wird bereits verwendet.");
    case err::kDamaged:
      return QStringLiteral("Die Datenbank ist beschädigt.");
    case err::kCannotOpen:
      return QStringLiteral("Die Datei kann nicht zum Schreiben geöffnet werden (schreibgeschützt oder gesperrt).");
    case err::kUnknownColumn:
      return QStringLiteral("Unbekanntes Feld im SQL-Text.");
    case err::kSyntax:
      return QStringLiteral("Syntaxfehler im SQL-Text oder Suchkriterium.");
    case err::kUnknownTable:
      return QStringLiteral("Die Tabelle oder Abfrage wurde nicht gefunden.");
    case err::kValueTooLarge:
      return QStringLiteral("Der Wert ist zu groß für das Feld.");
    case err::kRecordDeleted:
      return QStringLiteral("Der Datensatz wurde gelöscht.");
    case err::kWriteConflict:
      return QStringLiteral(
          "Ein anderer Benutzer hat den Datensatz geändert, seit er hier bearbeitet wird; die Änderung wurde "
          "nicht gespeichert.");
    case err::kRelatedRecordRequired:
      return QStringLiteral("Ein zugehöriger Datensatz fehlt.");
    case err::kTargetExists:
      return QStringLiteral("Die Zieldatei ist bereits vorhanden.");
    case err::kNotSupported:
      return QStringLiteral("Der Vorgang wird für diese Art von Datensatzgruppe nicht unterstützt.");
    case err::kNotInCollection:
      return QStringLiteral("Das Element ist in dieser Auflistung nicht vorhanden.");
    case err::kRequiredField:
      return QStringLiteral("Ein Pflichtfeld enthält keinen Wert.");
    case err::kNotADatabase:
      return QStringLiteral("Die Datei ist keine Datenbank oder hat ein unbekanntes Format.");
    case err::kExclusiveByOther:
      return QStringLiteral("Die Datei wird von einem anderen Benutzer verwendet.");
    case err::kCopyDamaged:
      return QStringLiteral("Die verdichtete Kopie ist unvollständig oder fehlerhaft; sie wurde verworfen.");
    case err::kObjectInvalid:
      return QStringLiteral("Das Objekt ist nicht mehr gültig (geschlossen).");
    case err::kTypeConversion:
      return QStringLiteral("Der Wert passt nicht zum Datentyp des Feldes.");
    default:
      return QStringLiteral("Fehler im Datenbankmodul.");
  }
}

}  // namespace

// The detail is added in parentheses only when it is not empty. For example, kFileNotFound with
// "/x/a.db" gives "Die Datei wurde nicht gefunden. (/x/a.db)".
QString errorText(int number, const QString& detail) {
  const QString text = baseText(number);
  return detail.isEmpty() ? text : text + QStringLiteral(" (") + detail + QStringLiteral(")");
}

// Always throws. The switches in raiseSqlite rely on this and have no break after their raise
// calls.
void raise(int number, const QString& object, const QString& detail) {
  throw rt::RaisedError(number, QStringLiteral("DAO.") + object, errorText(number, detail));
}

// The order matters. An unreachable errno replaces `number` with kUnreachable. ENOLCK and ELOOP
// keep `number` but replace its base text with a description of their own. Any other errno gives
// the base text of `number` with the path as detail.
void raiseFileFailure(int number, int errnum, const QString& object, const QString& path) {
  if (rt::isUnreachable(errnum)) raise(err::kUnreachable, object, path);
  if (errnum == ENOLCK)
    // Neither read-only nor held by anyone: the file system offers no locks (NFS without its
    // lock service), and without them several openers would damage the file.
    throw rt::RaisedError(number, QStringLiteral("DAO.") + object,
                          QStringLiteral("Die Datei kann nicht gesperrt werden: das Dateisystem bietet keine "
                                         "Dateisperren an (bei NFS fehlt der Sperrdienst). (") +
                              path + QLatin1Char(')'));
  if (errnum == ELOOP)
    // Found neither missing nor present: the links on the way never end at a file.
    throw rt::RaisedError(number, QStringLiteral("DAO.") + object,
                          QStringLiteral("Die Datei ist nicht erreichbar: Die symbolischen Verknüpfungen auf dem Weg "
                                         "zu ihr führen im Kreis oder sind zu viele. (") +
                              path + QLatin1Char(')'));
  raise(number, object, path);
}

// The description is the whole text: no base sentence is put in front of it.
void raiseDescribed(int number, const QString& object, const QString& description) {
  throw rt::RaisedError(number, QStringLiteral("DAO.") + object, description);
}

// `kind` only shapes the text when `host` is empty, meaning the mark names no holder that can be
// shown. With a host, the text names the computer, the process and, if known, the time.
QString lockFileText(int number, const QString& path, const QString& lockPath, LockFileKind kind, const QString& host,
                     qint64 pid, const QString& made) {
  QString what;
  switch (kind) {
    case LockFileKind::Mark:
      break;
    case LockFileKind::Unknown:
      what = QStringLiteral("die Sperrdatei ist leer, unvollständig oder von unbekannter Art");
      break;
    case LockFileKind::Folder:
      what = QStringLiteral("an der Stelle der Sperrdatei steht ein Ordner");
      break;
    case LockFileKind::Special:
      what = QStringLiteral("an der Stelle der Sperrdatei steht keine gewöhnliche Datei");
      break;
    case LockFileKind::Link:
      what = QStringLiteral("an der Stelle der Sperrdatei steht eine Verknüpfung");
      break;
    case LockFileKind::Unreadable:
      what = QStringLiteral("die Sperrdatei kann nicht gelesen werden");
      break;
  }
  // Without a host, the reason comes from `kind`, and the user is told the file can go once no
  // other computer uses the database.
  if (host.isEmpty())
    return errorText(number, path) +
           QStringLiteral(
               ". Wer sie hält, ist nicht zu erkennen: %1. Sperrdatei: '%2'. Sobald die Datenbank auf "
               "keinem anderen Computer mehr verwendet wird, kann die Sperrdatei gelöscht werden.")
               .arg(what, lockPath);
  const QString since = made.isEmpty() ? QString() : QStringLiteral(" seit %1").arg(made);
  // Example: host "pc1", pid 42 and an empty `made` give the base text followed by " (p; exklusiv
  // geöffnet auf dem Computer 'pc1' von Prozess 42)", then the Sperrdatei sentence.
  return errorText(number, QStringLiteral("%1; exklusiv geöffnet auf dem Computer '%2' von Prozess %3%4")
                               .arg(path, host)
                               .arg(pid)
                               .arg(since)) +
         QStringLiteral(
             ". Sperrdatei: '%1'. Sobald die Datenbank auf dem Computer '%2' nicht mehr verwendet wird, "
             "kann die Sperrdatei gelöscht werden.")
             .arg(lockPath, host);
}

// %1 takes the path and %2 the file system type reported by localLockingType.
QString sharingRefusedText(const QString& path, const QString& fsType) {
  return QStringLiteral(
             "Die Datei '%1' liegt auf einem Dateisystem (%2), dessen Sperren womöglich nicht zwischen den Computern "
             "wirken. Damit nicht zwei Computer zugleich in die Datenbank schreiben und sie beschädigen, kann sie "
             "dort nur exklusiv geöffnet werden.")
      .arg(path, fsType);
}

// Only CheckFails gets the first text; every other CopyFault gets the one about missing records.
QString copyFaultText(CopyFault fault) {
  return fault == CopyFault::CheckFails ? QStringLiteral("die Prüfung der Datei findet Fehler")
                                        : QStringLiteral("ihre Tabellen enthalten nicht alle Datensätze");
}

// The multi-argument arg fills the placeholders by their number, not by where they stand. %1 gets
// the path, %2 the type and %3 the errno's description, even though %3 comes first in the text.
QString markFailedText(const QString& path, const QString& fsType, int errnum) {
  return QStringLiteral(
             "Die Sperrdatei neben '%1' kann nicht angelegt werden (%3). Auf diesem Dateisystem (%2) hält nur "
             "sie die anderen Computer von der Datenbank fern; sie wird daher nicht geöffnet.")
      .arg(path, fsType, rt::systemError(errnum).description);
}

namespace {

// The failure text our SQL functions gave last on this thread, and on which connection:
// SQLite hands it back as its message.
struct FunctionFailure {
  // Which connection the text was given for. Without it, a byte-equal message from another
  // connection could be taken as ours.
  sqlite3* db = nullptr;
  // Kept as UTF-8, because it is compared byte for byte with sqlite3_errmsg.
  QByteArray text;
};
// One record per thread, overwritten by each functionError call. Only the latest failure can be
// recognised.
thread_local FunctionFailure lastFunctionFailure;

// The part of SQLite's text after `prefix`: a table, column or function name, or a token.
QString named(const QString& message, qsizetype prefixLength) {
  // Drops the prefix, trims the rest and strips one pair of enclosing double quotes. For example,
  // "no such table: \"tblX\"" with length 14 gives tblX.
  QString name = message.mid(prefixLength).trimmed();
  if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
    name = name.mid(1, name.size() - 2);
  return name;
}

// German words for SQLite's texts on SQL the engine refused: a known beginning keeps the name
// that follows it (%1), any other text becomes one general phrase.
QString sqlErrorDetail(const QString& message) {
  struct Known {
    const char* english;
    const char* german;
  };
  // Checked in order, and the first matching beginning wins. Matching is case-sensitive.
  static const Known kKnown[] = {
      {"no such function:", "unbekannte Funktion: %1"},
      {"wrong number of arguments to function ", "falsche Anzahl von Argumenten für die Funktion %1"},
      {"ambiguous column name:", "mehrdeutiger Feldname: %1"},
      {"unrecognized token:", "unbekanntes Zeichen: %1"},
      {"misuse of aggregate function ", "Aggregatfunktion an unzulässiger Stelle: %1"},
      {"misuse of aggregate:", "Aggregatfunktion an unzulässiger Stelle: %1"},
      {"too many SQL variables", "zu viele Parameter"},
      {"Expression tree is too large", "Ausdruck zu tief verschachtelt"},
      {"parser stack overflow", "SQL-Text zu tief verschachtelt"},
      {"too many terms in compound SELECT", "zu viele verbundene Abfragen"},
      {"LIKE or GLOB pattern too complex", "Suchmuster zu komplex"},
      {"sub-select returns", "Unterabfrage mit falscher Anzahl von Feldern"},
      {"no such savepoint", "unbekannter Sicherungspunkt"},
      {"cannot start a transaction within a transaction", "Transaktion bereits aktiv"},
      {"cannot commit - no transaction is active", "keine Transaktion aktiv"},
  };
  for (const Known& k : kKnown) {
    const QLatin1String english(k.english);
    if (!message.startsWith(english)) continue;
    const QString german = QString::fromUtf8(k.german);
    // Entries without %1 ignore the rest of the message. For example, "no such function: foo"
    // gives "unbekannte Funktion: foo". The trim removes the trailing space left when nothing
    // follows the prefix.
    return german.contains(QLatin1String("%1")) ? german.arg(named(message, english.size())).trimmed() : german;
  }
  return QStringLiteral("unzulässiger SQL-Text oder unzulässige Anweisung");
}

// What went wrong, by SQLite's result code, for the failures that keep the general number.
QString engineFailureDetail(int rc, const QString& message) {
  QString what;
  // The low byte is the primary code of an extended one. SQLITE_CONSTRAINT_CHECK (275) lands in
  // SQLITE_CONSTRAINT, and the full 275 is still appended as ", Code 275".
  switch (rc & 0xff) {
    case SQLITE_ERROR:
      what = sqlErrorDetail(message);
      break;
    case SQLITE_INTERNAL:
    case SQLITE_MISUSE:
      what = QStringLiteral("interner Fehler des Datenbankmoduls");
      break;
    case SQLITE_PERM:
    case SQLITE_AUTH:
      what = QStringLiteral("Zugriff verweigert");
      break;
    case SQLITE_ABORT:
      what = QStringLiteral("Vorgang abgebrochen");
      break;
    case SQLITE_NOMEM:
      what = QStringLiteral("zu wenig Arbeitsspeicher");
      break;
    case SQLITE_INTERRUPT:
      what = QStringLiteral("Vorgang unterbrochen");
      break;
    case SQLITE_PROTOCOL:
      what = QStringLiteral("die Sperre der Datei ist gestört");
      break;
    case SQLITE_SCHEMA:
      what = QStringLiteral("der Aufbau der Datenbank hat sich geändert");
      break;
    case SQLITE_CONSTRAINT:
      what = QStringLiteral("eine Gültigkeitsregel der Tabelle ist verletzt");
      break;
    case SQLITE_MISMATCH:
      what = QStringLiteral("der Wert passt nicht zum Datentyp");
      break;
    case SQLITE_RANGE:
      what = QStringLiteral("Parameternummer außerhalb des Bereichs");
      break;
    case SQLITE_NOLFS:
      what = QStringLiteral("die Datei ist zu groß für das Dateisystem");
      break;
    default:
      what = QStringLiteral("unerwarteter Fehler");
      break;
  }
  return what + QStringLiteral(", Code ") + QString::number(rc);
}

// What an I/O failure of SQLite did, by its extended code.
QString ioFailureDetail(int extended) {
  // Matches exact extended codes. A bare SQLITE_IOERR, which is what a null connection yields,
  // falls to the general text.
  switch (extended) {
    case SQLITE_IOERR_READ:
    case SQLITE_IOERR_SHORT_READ:
      return QStringLiteral("Lesefehler in der Datei");
    case SQLITE_IOERR_WRITE:
      return QStringLiteral("Schreibfehler in der Datei");
    case SQLITE_IOERR_FSYNC:
    case SQLITE_IOERR_DIR_FSYNC:
      return QStringLiteral("die Datei konnte nicht dauerhaft auf den Datenträger geschrieben werden");
    case SQLITE_IOERR_TRUNCATE:
      return QStringLiteral("die Datei konnte nicht gekürzt werden");
    case SQLITE_IOERR_FSTAT:
    case SQLITE_IOERR_ACCESS:
      return QStringLiteral("auf die Datei oder ihren Ordner kann nicht zugegriffen werden");
    case SQLITE_IOERR_UNLOCK:
    case SQLITE_IOERR_RDLOCK:
    case SQLITE_IOERR_LOCK:
    case SQLITE_IOERR_CHECKRESERVEDLOCK:
      return QStringLiteral("die Datei kann nicht gesperrt oder freigegeben werden");
    case SQLITE_IOERR_DELETE:
    case SQLITE_IOERR_DELETE_NOENT:
      return QStringLiteral("die Journaldatei neben der Datei kann nicht gelöscht werden");
    case SQLITE_IOERR_CLOSE:
    case SQLITE_IOERR_DIR_CLOSE:
      return QStringLiteral("die Datei kann nicht geschlossen werden");
    case SQLITE_IOERR_SHMOPEN:
    case SQLITE_IOERR_SHMSIZE:
    case SQLITE_IOERR_SHMLOCK:
    case SQLITE_IOERR_SHMMAP:
      return QStringLiteral("der gemeinsame Speicher der Datei ist gestört");
    case SQLITE_IOERR_SEEK:
      return QStringLiteral("eine Stelle in der Datei ist nicht erreichbar");
    case SQLITE_IOERR_NOMEM:
      return QStringLiteral("zu wenig Arbeitsspeicher");
    default:
      return QStringLiteral("Lese- oder Schreibfehler auf dem Datenträger");
  }
}

}  // namespace

// Records the connection and the UTF-8 text before handing SQLite that same buffer with its byte
// length. raiseSqlite later recognises the message by comparing it with this record.
void functionError(sqlite3_context* ctx, const QString& text) {
  lastFunctionFailure = {sqlite3_context_db_handle(ctx), text.toUtf8()};
  sqlite3_result_error(ctx, lastFunctionFailure.text.constData(), static_cast<int>(lastFunctionFailure.text.size()));
}

// Returns false for a null connection, and false when the errno does not mean unreachable. Any
// unreachable errno other than EIO returns true.
bool fileUnreachable(sqlite3* db) {
  if (!db) return false;
  const int sys = sqlite3_system_errno(db);
  if (!rt::isUnreachable(sys)) return false;
  if (sys != EIO) return true;
  // EIO is what a share answers to the requests it had on the way when its server went away, and
  // what a failing disk answers: the file tells them apart. A share that went away was
  // unmounted or answers no more; a failing disk still shows the file.
  const char* name = sqlite3_db_filename(db, "main");
  // No file name, as for an in-memory database, means the path cannot be checked, so EIO counts as
  // a disk failure.
  if (!name || !*name) return false;
  const int e = rt::statPath(QByteArray(name));
  // True only if the file is now missing or its stat also fails as unreachable. A file that is
  // still there points to a failing disk.
  return e == ENOENT || rt::isUnreachable(e);
}

void raiseSqlite(sqlite3* db, int rc, const QString& object) {
  // Without a connection, only SQLite's generic text for `rc` is used, and `rc` itself stands in
  // as the extended code.
  const QByteArray raw = db ? QByteArray(sqlite3_errmsg(db)) : QByteArray(sqlite3_errstr(rc));
  const int extended = db ? sqlite3_extended_errcode(db) : rc;
  // A text of our own functions is German already.
  if (db && lastFunctionFailure.db == db && raw == lastFunctionFailure.text)
    raise(err::kEngineFailure, object, QString::fromUtf8(raw));
  const QString message = QString::fromUtf8(raw);
  // "UNIQUE constraint failed: tblX.Col": the columns.
  const qsizetype failed = message.indexOf(QLatin1String("failed: "));
  const QString columns = failed >= 0 ? message.mid(failed + 8).trimmed() : QString();
  // Exact extended codes come first, because their primary code alone would lose the distinction.
  // Codes not listed here go on to the primary switch.
  switch (extended) {
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_ROWID:
      raise(err::kDuplicateKey, object, columns);
    case SQLITE_CONSTRAINT_NOTNULL:
      raise(err::kRequiredField, object, columns);
    case SQLITE_CONSTRAINT_FOREIGNKEY:
      raise(err::kRelatedRecordRequired, object);
    case SQLITE_CONSTRAINT_TRIGGER:
      // The text a trigger of the file's own schema gives, not one of the store's.
      raise(err::kEngineFailure, object, message);
    case SQLITE_READONLY_ROLLBACK:
      // A hot journal that this connection may not roll back.
      raise(err::kCannotOpen, object,
            QStringLiteral("ein abgebrochener Schreibvorgang muss erst zurückgenommen werden; bitte die Datei "
                           "einmal mit Schreibrecht auf sie und ihren Ordner öffnen"));
    default:
      break;
  }
  // By primary code. Every case here raises except SQLITE_ERROR with an unrecognised text, which
  // falls through to the general failure below.
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      raise(err::kFileInUse, object);
    case SQLITE_READONLY:
      raise(err::kReadOnly, object);
    case SQLITE_NOTADB:
      raise(err::kNotADatabase, object);
    case SQLITE_CORRUPT:
      raise(err::kDamaged, object);
    case SQLITE_CANTOPEN: {
      // Unreachable is tested before file-descriptor exhaustion and before the plain cannot-open
      // text.
      if (fileUnreachable(db)) raise(err::kUnreachable, object);
      // Neither read-only nor locked: the process or the system may open no more files (its
      // journal, a temporary file).
      const int sys = db ? sqlite3_system_errno(db) : 0;
      if (sys == EMFILE || sys == ENFILE)
        raiseDescribed(err::kCannotOpen, object,
                       QStringLiteral("Die Datei kann nicht geöffnet werden: Es sind zu viele Dateien geöffnet."));
      raise(err::kCannotOpen, object);
    }
    case SQLITE_IOERR:
      // The system's errno tells a share that went away from a failing disk.
      if (fileUnreachable(db)) raise(err::kUnreachable, object, ioFailureDetail(extended));
      raise(err::kEngineFailure, object, ioFailureDetail(extended));
    case SQLITE_TOOBIG:
      raise(err::kValueTooLarge, object);
    case SQLITE_FULL:
      raise(err::kDiskFull, object);
    case SQLITE_ERROR:
      // 14 and 15 are the lengths of the two prefixes. For example, "no such column: Nme" raises
      // kUnknownColumn with "Nme".
      if (message.startsWith(QLatin1String("no such table:"))) raise(err::kUnknownTable, object, named(message, 14));
      if (message.startsWith(QLatin1String("no such column:"))) raise(err::kUnknownColumn, object, named(message, 15));
      // 6 is the length of `near "`. For `near "FORM": syntax error`, end is 10, and mid(6, 4)
      // gives the detail `bei "FORM"`. An empty token makes end 6, so the message falls to the
      // plain syntax error below.
      if (message.startsWith(QLatin1String("near \""))) {
        const qsizetype end = message.indexOf(QLatin1String("\": syntax error"));
        if (end > 6) raise(err::kSyntax, object, QStringLiteral("bei \"%1\"").arg(message.mid(6, end - 6)));
      }
      if (message.contains(QLatin1String("syntax error"))) raise(err::kSyntax, object);
      if (message.startsWith(QLatin1String("incomplete input")))
        raise(err::kSyntax, object, QStringLiteral("der SQL-Text ist unvollständig"));
      break;
    default:
      break;
  }
  // Reached by every code that was not raised above. engineFailureDetail receives the extended
  // code, so SQLITE_ERROR texts go through the known-phrase table.
  raise(err::kEngineFailure, object, engineFailureDetail(extended, message));
}

}  // namespace jet
