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
    what_ = QStringLiteral("%1 [%2] %3").arg(number).arg(source, description).toStdString();
  } catch (...) {
    return "RaisedError";
  }
  return what_.c_str();
}

QString standardText(int32_t number) {
  switch (number) {
    case kErrInvalidArgument:
      return QStringLiteral("Ungültiger Prozeduraufruf oder ungültiges Argument");
    case kErrOverflow:
      return QStringLiteral("Überlauf");
    case kErrOutOfMemory:
      return QStringLiteral("Nicht genügend Speicher");
    case kErrSubscriptOutOfRange:
      return QStringLiteral("Index außerhalb des gültigen Bereichs");
    case kErrDivisionByZero:
      return QStringLiteral("Division durch Null");
    case kErrTypeMismatch:
      return QStringLiteral("Typen unverträglich");
    case kErrInternal:
      return QStringLiteral("Interner Fehler");
    case kErrBadFileName:
      return QStringLiteral("Dateiname oder -nummer falsch");
    case kErrFileNotFound:
      return QStringLiteral("Datei nicht gefunden");
    case kErrFileAlreadyOpen:
      return QStringLiteral("Datei bereits geöffnet");
    case kErrDeviceIO:
      return QStringLiteral("Ein-/Ausgabefehler des Geräts");
    case kErrDiskFull:
      return QStringLiteral("Datenträger voll");
    case kErrTooManyFiles:
      return QStringLiteral("Zu viele Dateien geöffnet");
    case kErrDeviceUnavailable:
      return QStringLiteral("Gerät nicht verfügbar");
    case kErrPermissionDenied:
      return QStringLiteral("Zugriff verweigert");
    case kErrDiskNotReady:
      return QStringLiteral("Datenträger nicht bereit");
    case kErrPathFileAccess:
      return QStringLiteral("Fehler beim Zugriff auf Pfad/Datei");
    case kErrPathNotFound:
      return QStringLiteral("Pfad nicht gefunden");
    case kErrNoObject:
      return QStringLiteral("Objektvariable oder With-Blockvariable nicht festgelegt");
    case kErrInvalidPattern:
      return QStringLiteral("Ungültige Musterzeichenfolge");
    case kErrInvalidUseOfNull:
      return QStringLiteral("Unzulässige Verwendung von Null");
    case kErrResourceNotFound:
      return QStringLiteral("Ressource mit der Kennung '%1' nicht gefunden");
    case kErrNoSuchProperty:
      return QStringLiteral("Objekt unterstützt diese Eigenschaft oder Methode nicht");
    case kErrKeyInUse:
      return QStringLiteral("Dieser Schlüssel ist bereits einem Element dieser Auflistung zugeordnet");
    case kErrInvalidPicture:
      return QStringLiteral("Ungültiges Bild");
    case kErrElementNotFound:
      return QStringLiteral("Element nicht gefunden");
    default:
      return QString();
  }
}

RaisedError standardError(int32_t number, QString source, const QString& detail) {
  QString text = standardText(number);
  if (text.contains(QLatin1String("%1")))
    text = text.arg(detail);
  else if (!detail.isEmpty())
    text += QStringLiteral(": ") + detail;
  return RaisedError(number, std::move(source), text);
}

void reRaiseWithSource(const std::function<QString(const QString& caught)>& source, const QString& description) {
  RaisedError e = currentError();
  e.source = source(e.source);
  if (!description.isEmpty()) e.description = description;
  throw e;
}

RaisedError currentError() {
  std::exception_ptr ex = std::current_exception();
  if (!ex) return RaisedError();
  try {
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
