/*
 * Catalogue commands that need no window: a catalogued file's property rows, the catalogue file
 * filter, classifying an extension, adding or removing a web prefix, and turning a property row
 * into text. fFileProperties reads the file together with its volume through FileWithVolume and
 * formats the size with sizeWithUnits.
 */
#include "catalogue/commands/mdlCommand_other.h"

#include "catalogue/commands/mdlCommand_categories.h"
#include "catalogue/tables/TableFiles.h"
#include "catalogue/tables/TableVolumes.h"
#include "foundation/MessageNumbers.h"
#include "foundation/MessageTable.h"
#include "foundation/cuAppError.h"
#include "foundation/mdlQZLib51_registry.h"
#include "foundation/mdlQZLib51_text.h"

#include <QLocale>

namespace {

const QString kSource = QStringLiteral("mdlCommand");
const QString kPrefix = QStringLiteral("http://");

// Gives the full byte count in the locale's format with no decimals, followed by FormatFileSize's
// text in parentheses.
QString sizeWithUnits(double bytes) {
  return QLocale().toString(bytes, 'f', 0) + QStringLiteral(" Bytes (") + FormatFileSize(bytes, 4, 1).toText() +
         QStringLiteral(")");
}

}  // namespace

int32_t fFileProperties(int32_t FID, std::vector<PropItem>& list) {
  try {
    const std::optional<FileWithVolumeRecord> file = FileWithVolume(CommandDB(), FID);
    if (!file) gErr->ErrRaise(-kMsgFileNotFound, QString(), QString(), QString(), FID);
    list = {
        {QStringLiteral("Datei"), file->Filename},
        {QStringLiteral("Größe"), sizeWithUnits(file->Filesize.toDouble())},
        {QStringLiteral("Letzte Änderung"), file->DateTime.toText()},
        {QStringLiteral("Volume"), file->VolumeName},
        {QStringLiteral("Pfad"), PathFullName(file->PID, file->VolumePath, false)},
        {QStringLiteral("Beschreibung"), file->Desc.isNull() ? QStringLiteral("-") : file->Desc.toText()},
    };
    // Returns the last index, not the count: six rows give 5.
    return static_cast<int32_t>(list.size()) - 1;
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("fFileProperties"));
  }
}

QString CatalogueFileFilter() {
  return LoadResString(kMsgProgramTitle) + QStringLiteral("-Datenbanken ") + QStringLiteral("(*.") +
         QStringLiteral("qvk") + QStringLiteral(")|*.") + QStringLiteral("qvk");
}

int ExtensionType(QString extension) {
  const QString lower = extension.toLower();
  for (const char* exe : {"bat", "exe", "pif", "com"})
    if (lower == QLatin1String(exe)) return 0;
  if (!extension.startsWith(QLatin1Char('.'))) extension.prepend(QLatin1Char('.'));
  // Otherwise the class root is asked for the default value of the key named by the extension with
  // a leading point; an empty answer gives 2.
  return RegGetString(registry::HKEY_CLASSES_ROOT, extension, QString(), QString()).isEmpty() ? 2 : 1;
}

QString MakeURL(const QString& text, bool add) {
  if (text.isEmpty()) return text;
  const bool prefixed = text.left(kPrefix.size()).compare(kPrefix, Qt::CaseInsensitive) == 0;
  if (add && !prefixed) return kPrefix + text;
  if (!add && prefixed) return text.mid(kPrefix.size());
  return text;
}

QString ListItemToText(const QString& name, const QString& value) {
  // A name whose first ten characters are minus signs marks a separator row, which gets no colon.
  if (name.left(10) == QString(10, QLatin1Char('-'))) return name + value;
  return name + QStringLiteral(": ") + value;
}
