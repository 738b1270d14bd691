#include "catalogue/info/pLister.h"

#include "catalogue/startup/mdlGlobals.h"
#include "catalogue/tables/TableFiles.h"
#include "foundation/mdlQZLib51_text.h"
#include "platform/runtime/RaisedError.h"

#include <QLocale>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kSeparator = QStringLiteral("/");

}  // namespace

QString pLister::tvwGetData(const ListerTree& tv, std::unique_ptr<ListerNode>& startNode, bool skipSiblings,
                            int16_t indent, bool recursive) {
  if (!startNode) startNode = tv.FirstNode();
  if (!startNode) return QString();
  QString listing;
  ListNode(*startNode, listing, 0, indent, skipSiblings, recursive);
  return listing;
}

void pLister::AppendBlock(const ListerNode& node, QString& listing, int level, int16_t indent) {
  const QString margin(level * indent, QLatin1Char(' '));
  // The folder joined to the path separator; a root shown by its absolute path has it already.
  const QString name = node.Text();
  const QString heading = margin + (name.startsWith(kSeparator) ? name : kSeparator + name);
  if (listing.isEmpty()) {
    listing = heading;
  } else {
    listing += kCrLf + kCrLf + heading;
  }
  // The tag is the record id the tree stored; a tag that is no folder's id lists no files.
  bool ok = false;
  const int pathId = node.Tag().trimmed().toInt(&ok);
  const QString fileMargin = margin + QString(indent, QLatin1Char(' '));
  const QLocale locale;
  QString lines;
  if (ok) {
    ForEachFileOfFolder(CommandDB(), pathId, [&](const FileRecord& file) {
      // The table gives the size as a number; only the date can be Null.
      const rt::Variant& date = file.DateTime;
      if (date.isNull()) throw rt::standardError(rt::kErrInvalidUseOfNull, QStringLiteral("pLister"));
      QString line = fileMargin + file.Filename + QStringLiteral(", ") +
                     date.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) + QStringLiteral(", ") +
                     locale.toString(file.Filesize, 'f', 0) + QStringLiteral(" Bytes (") +
                     FormatBytesShort(file.Filesize) + QStringLiteral(")");
      AppendWithSeparator(lines, line, kCrLf, false);
    });
  }
  if (!lines.isEmpty()) listing += kCrLf + lines;
}

void pLister::ListNode(const ListerNode& node, QString& listing, int level, int16_t indent, bool skipSiblings,
                       bool recursive) {
  AppendBlock(node, listing, level, indent);
  if (!recursive) return;
  // Depth first in tree order with a stack of its own: a node's children come before its next
  // sibling, and neither deep nor wide branches deepen the call stack.
  struct Pending {
    std::unique_ptr<ListerNode> node;
    int level;
  };
  std::vector<Pending> pending;
  auto push = [&pending](std::unique_ptr<ListerNode> n, int lv) {
    if (n) pending.push_back({std::move(n), lv});
  };
  if (!skipSiblings) push(node.Next(), level);
  if (node.Children() > 0) push(node.Child(), level + 1);
  while (!pending.empty()) {
    Pending p = std::move(pending.back());
    pending.pop_back();
    AppendBlock(*p.node, listing, p.level, indent);
    push(p.node->Next(), p.level);
    if (p.node->Children() > 0) push(p.node->Child(), p.level + 1);
  }
}
