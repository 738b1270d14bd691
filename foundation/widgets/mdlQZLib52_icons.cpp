/*
 * Finds the small picture for a file extension. GetFileIcon reads the extension's type and its
 * "DefaultIcon" location from the class root, splits off a trailing ",index", and passes file and
 * index to ExtractFileIcon. ExtractFileIcon chooses between the stock source, an image file on
 * disk decoded through PictureFileImage and scaled to 16 pixels, and a theme icon name with the
 * MIME type's generic icon as its fallback. When nothing is located or the extraction gives an
 * empty pixmap, GetFileIcon points iconFile at the stock source and returns the stock document
 * icon. ".exe" skips the class root and goes straight to the stock program icon.
 */
#include "foundation/widgets/mdlQZLib52_icons.h"

#include "foundation/mdlQZLib51_registry.h"
#include "foundation/widgets/mdlQZLib51_pictures.h"
#include "platform/runtime/RaisedError.h"
#include "platform/runtime/WholeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QMimeDatabase>
#include <QPainter>
#include <QPolygon>

namespace {

constexpr int kSmallIcon = 16;
constexpr int kStockDocument = 0;
constexpr int kStockProgram = 2;

// Keeps the aspect ratio inside 16x16, so a 32x16 image becomes 16x8. A null image gives a null
// pixmap, which callers treat as "no icon".
QPixmap small(const QImage& image) {
  if (image.isNull()) return QPixmap();
  return QPixmap::fromImage(image.scaled(kSmallIcon, kSmallIcon, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

QPixmap themeIcon(const QString& name) {
  if (name.isEmpty() || !QIcon::hasThemeIcon(name)) return QPixmap();
  return QIcon::fromTheme(name).pixmap(kSmallIcon, kSmallIcon);
}

// Drawn when the theme has no icon either, so the fallback can never fail.
QPixmap drawnDocument() {
  QImage img(kSmallIcon, kSmallIcon, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  const QPolygon page({QPoint(2, 0), QPoint(10, 0), QPoint(14, 4), QPoint(14, 15), QPoint(2, 15)});
  p.setPen(QColor(96, 96, 96));
  p.setBrush(Qt::white);
  p.drawPolygon(page);
  p.drawPolyline(QPolygon({QPoint(10, 0), QPoint(10, 4), QPoint(14, 4)}));
  p.setPen(QColor(160, 160, 160));
  for (int y = 7; y <= 12; y += 2) p.drawLine(4, y, 11, y);
  p.end();
  return QPixmap::fromImage(img);
}

QPixmap drawnProgram() {
  QImage img(kSmallIcon, kSmallIcon, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setPen(QColor(64, 64, 64));
  p.setBrush(Qt::white);
  p.drawRect(0, 2, 15, 12);
  p.fillRect(1, 3, 14, 3, QColor(0, 0, 160));
  p.end();
  return QPixmap::fromImage(img);
}

// Only indices 0 and 2 have pictures. Any other index gives an empty pixmap, which GetFileIcon
// replaces with the document icon.
QPixmap stockIcon(int index) {
  if (index == kStockDocument) {
    QPixmap pm = themeIcon(QStringLiteral("text-x-generic"));
    return pm.isNull() ? drawnDocument() : pm;
  }
  if (index == kStockProgram) {
    QPixmap pm = themeIcon(QStringLiteral("application-x-executable"));
    return pm.isNull() ? drawnProgram() : pm;
  }
  return QPixmap();
}

QPixmap imageFileIcon(const QString& file, int index) {
  // A negative index names a resource, which image files do not carry.
  if (index < 0) return QPixmap();
  // The read is capped at kMaxIconFileBytes. Any outcome but Read (too large, missing, unreadable)
  // yields no icon rather than an error.
  const rt::WholeFile whole = rt::readWholeFile(QFile::encodeName(file), kMaxIconFileBytes);
  if (whole.outcome != rt::WholeFile::Outcome::Read) return QPixmap();
  try {
    return small(PictureFileImage(whole.bytes, index));
  } catch (const rt::RaisedError& e) {
    // A file that is no picture has no icon; the caller falls back to the stock one.
    if (!isPictureError(e)) throw;
    return QPixmap();
  }
}

}  // namespace

QPixmap ExtractFileIcon(const QString& iconFile, int index, const QString& fileType) {
  if (iconFile.isEmpty()) return QPixmap();
  if (iconFile == kStockIconFile) return stockIcon(index);
  // An existing file always wins, even when its name could also be a theme icon name.
  if (QFileInfo(iconFile).isFile()) return imageFileIcon(iconFile, index);
  // Theme names carry neither an index nor a path, so "folder,1" after splitting (index 1) gives
  // no icon.
  if (index != 0 || iconFile.contains(QLatin1Char('/'))) return QPixmap();
  QPixmap pm = themeIcon(iconFile);
  // The MIME fallback is tried only when a type name was found and the name itself is not in the
  // theme.
  if (pm.isNull() && !fileType.isEmpty()) {
    const QMimeType type = QMimeDatabase().mimeTypeForName(fileType);
    if (type.isValid()) pm = themeIcon(type.genericIconName());
  }
  return pm;
}

QPixmap GetFileIcon(QString extension, QString& iconFile, QString& fileType) {
  if (!extension.startsWith(QLatin1Char('.'))) extension.prepend(QLatin1Char('.'));
  int index = kStockDocument;
  bool located = false;
  if (extension.compare(QStringLiteral(".exe"), Qt::CaseInsensitive) == 0) {
    iconFile = kStockIconFile;
    index = kStockProgram;
    located = true;
  } else {
    // An extension unknown to the class root leaves fileType empty and located false, so the stock
    // document icon follows.
    fileType = RegGetString(registry::HKEY_CLASSES_ROOT, extension, QString(), QString());
    if (!fileType.isEmpty()) {
      iconFile =
          RegGetString(registry::HKEY_CLASSES_ROOT, fileType + QStringLiteral("\\DefaultIcon"), QString(), QString());
      if (!iconFile.isEmpty()) {
        // The class root of this desktop names theme icons without an index; a location with
        // one is "file,index".
        const qsizetype comma = iconFile.lastIndexOf(QLatin1Char(','));
        // lastIndexOf splits at the final comma only: "a,b.ico,3" gives file "a,b.ico" and index
        // 3, while "x.ico,abc" fails toInt and falls back to index 0.
        if (comma >= 0) {
          bool ok = false;
          index = iconFile.mid(comma + 1).trimmed().toInt(&ok);
          if (!ok) index = 0;
          iconFile = iconFile.left(comma).trimmed();
        } else {
          iconFile = iconFile.trimmed();
        }
        located = true;
      }
    }
  }
  if (located) {
    QPixmap pm = ExtractFileIcon(iconFile, index, fileType);
    if (!pm.isNull()) return pm;
  }
  // iconFile is reset here so the caller always sees where the returned picture came from;
  // fileType keeps whatever the class root gave.
  iconFile = kStockIconFile;
  return stockIcon(kStockDocument);
}
