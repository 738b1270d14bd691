/*
 * Builds and converts the runtime's RaisedError: the constructor stores the fields, what() formats
 * them on demand, and a table pairs error numbers with German standard texts. standardError looks
 * a number up in that table and adds a detail. currentError turns whatever exception is in flight
 * into a RaisedError, and reRaiseWithSource builds on it to throw the error again with a new
 * source.
 */
#include "platform/runtime/RaisedError.h"

#include <new>
#include <utility>

namespace rt {

RaisedError::RaisedError(int32_t number_, QString source_, QString description_, QString helpFile_,
                         int32_t helpContext_, int32_t line_)
    : number(number_),
      source(std::move(source_)),
      description(std::move(description_)),
      helpFile(std::move(helpFile_)),
      helpContext(helpContext_),
      line(line_) {}

const char* RaisedError::what() const noexcept {
  try {
    // Formats into the mutable member, so the returned pointer stays valid until the next call or
    // the error's end; e.g. 53, "Open", "Datei nicht gefunden" gives "53 [Open] Datei nicht
    // gefunden".
    what_ = QStringLiteral("%1 [%2] %3").arg(number).arg(source, description).toStdString();
  } catch (...) {
    // what() is noexcept, so a failure while formatting falls back to a fixed literal instead of
    // throwing.
    return "RaisedError";
  }
  return what_.c_str();
}

namespace {
struct NumberText {
  int32_t number;
  const char* text;  // UTF-8
};
// standardText searches this table linearly; a number absent here gets an empty text.
constexpr NumberText kStandardTexts[] = {
    {kErrInvalidArgument, "Ungültiger Prozeduraufruf oder ungültiges Argument"},
    {kErrOverflow, "Überlauf"},
    {kErrOutOfMemory, "Nicht genügend Speicher"},
    {kErrSubscriptOutOfRange, "Index außerhalb des gültigen Bereichs"},
    {kErrDivisionByZero, "Division durch Null"},
    {kErrTypeMismatch, "Typen unverträglich"},
    {kErrInternal, "Interner Fehler"},
    {kErrBadFileName, "Dateiname oder -nummer falsch"},
    {kErrFileNotFound, "Datei nicht gefunden"},
    {kErrFileAlreadyOpen, "Datei bereits geöffnet"},
    {kErrDeviceIO, "Ein-/Ausgabefehler des Geräts"},
    {kErrDiskFull, "Datenträger voll"},
    {kErrTooManyFiles, "Zu viele Dateien geöffnet"},
    {kErrDeviceUnavailable, "Gerät nicht verfügbar"},
    {kErrPermissionDenied, "Zugriff verweigert"},
    {kErrDiskNotReady, "Datenträger nicht bereit"},
    {kErrPathFileAccess, "Fehler beim Zugriff auf Pfad/Datei"},
    {kErrPathNotFound, "Pfad nicht gefunden"},
    {kErrNoObject, "Objektvariable oder With-Blockvariable nicht festgelegt"},
    {kErrInvalidPattern, "Ungültige Musterzeichenfolge"},
    {kErrInvalidUseOfNull, "Unzulässige Verwendung von Null"},
    {kErrResourceNotFound, "Ressource mit der Kennung '%1' nicht gefunden"},
    {kErrNoSuchProperty, "Objekt unterstützt diese Eigenschaft oder Methode nicht"},
    {kErrKeyInUse, "Dieser Schlüssel ist bereits einem Element dieser Auflistung zugeordnet"},
    {kErrInvalidPicture, "Ungültiges Bild"},
    {kErrElementNotFound, "Element nicht gefunden"},
};
}  // namespace

QString standardText(int32_t number) {
  for (const NumberText& t : kStandardTexts)
    if (t.number == number) return QString::fromUtf8(t.text);
  return QString();
}

QString ambiguousNameText(const QString& name, const QString& folder) {
  return QStringLiteral(
             "Der Name '%1' steht im Ordner '%2' in zwei Schreibweisen (UTF-8 und Windows-1252). Es lässt sich nicht "
             "entscheiden, welcher der beiden Einträge gemeint ist")
      .arg(name, folder);
}

RaisedError standardError(int32_t number, QString source, const QString& detail) {
  QString text = standardText(number);
  // Only the 326 text holds "%1"; e.g. 53 with detail "a.txt" gives "Datei nicht gefunden: a.txt",
  // and an empty detail leaves the text bare.
  if (text.contains(QLatin1String("%1")))
    text = text.arg(detail);
  else if (!detail.isEmpty())
    text += QStringLiteral(": ") + detail;
  return RaisedError(number, std::move(source), text);
}

void reRaiseWithSource(const std::function<QString(const QString& caught)>& source, const QString& description) {
  RaisedError e = currentError();
  // The callable receives the caught source; its result replaces it.
  e.source = source(e.source);
  if (!description.isEmpty()) e.description = description;
  throw e;
}

RaisedError currentError() {
  std::exception_ptr ex = std::current_exception();
  if (!ex) return RaisedError();
  try {
    // Rethrowing is how the stored exception's type is inspected; RaisedError is caught before
    // std::exception, its base, since the first matching handler wins.
    std::rethrow_exception(ex);
  } catch (const RaisedError& e) {
    return e;
  } catch (const std::bad_alloc&) {
    return standardError(kErrOutOfMemory);
  } catch (const std::exception& e) {
    return standardError(kErrInternal, QString(), QString::fromLocal8Bit(e.what()));
  } catch (...) {
    return standardError(kErrInternal);
  }
}

}  // namespace rt
