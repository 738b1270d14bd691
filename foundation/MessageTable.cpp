/*
 * Looks up message texts by number in a table built once, on first use, from the embedded
 * MessageTableData.inc, and fills their ## markers.
 */
#include "foundation/MessageTable.h"

#include "platform/runtime/App.h"
#include "platform/runtime/RaisedError.h"

#include <QHash>
#include <QStringList>

namespace {

const QHash<int32_t, QString>& table() {
  static const QHash<int32_t, QString> t = [] {
    QHash<int32_t, QString> h;
    const QString text = QString::fromUtf8(
#include "MessageTableData.inc"
    );
    for (const QString& line : text.split(QLatin1Char('\n'))) {
      // Lines that are skipped: empty lines, '#' lines, lines with no tab after the number, and
      // lines whose number is not an integer. A duplicate id keeps the last text.
      if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
      const qsizetype tab = line.indexOf(QLatin1Char('\t'));
      if (tab <= 0) continue;
      bool ok = false;
      const int32_t id = line.left(tab).toInt(&ok);
      if (ok) h.insert(id, line.mid(tab + 1));
    }
    return h;
  }();
  return t;
}

}  // namespace

bool HasResString(int32_t id) { return table().contains(id); }

QString FillPlaceholders(QString text, std::initializer_list<std::optional<QString>> values) {
  const QString marker = QStringLiteral("##");
  qsizetype from = 0;
  for (const std::optional<QString>& value : values) {
    const qsizetype at = text.indexOf(marker, from);
    // Values left over once the markers run out are ignored.
    if (at < 0) break;
    if (value) {
      text.replace(at, marker.size(), *value);
      // The search resumes after the inserted value, so a ## inside a value is never filled.
      // Example: "##/##" with {"a##", "b"} gives "a##/b".
      from = at + value->size();
    } else {
      // A nullopt leaves its marker in the text.
      from = at + marker.size();
    }
  }
  return text;
}

QString LoadResString(int32_t id) {
  const auto it = table().constFind(id);
  if (it == table().constEnd())
    throw rt::standardError(rt::kErrResourceNotFound, rt::App::exeName(), QString::number(id));
  return *it;
}
