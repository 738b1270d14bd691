/*
 * Tests GetFileIcon and ExtractFileIcon against a private icon theme. The fixture writes the theme
 * into a fresh temporary folder and points QIcon at it. Afterwards it restores the previous search
 * paths and theme name. GetFileIcon maps an extension to a MIME type and icon name and returns a
 * 16x16 pixmap, falling back to the generic document icon. ExtractFileIcon is fed both theme icon
 * names and hand-built .ico files, so each test knows which colour an index must show, read at the
 * centre pixel.
 */
#include "foundation/widgets/mdlQZLib51_pictures.h"
#include "foundation/widgets/mdlQZLib52_icons.h"
#include "tests/support/HostilePictures.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// Single-colour images let each icon be told apart by one pixel.
QImage filled(QColor c) {
  QImage img(16, 16, QImage::Format_ARGB32);
  img.fill(c);
  return img;
}

QColor centre(const QPixmap& pm) { return pm.toImage().pixelColor(8, 8); }

// An icon file of several 16x16 32-bit images, one colour each.
void writeIco(const QString& path, const std::vector<QColor>& colours) {
  QByteArray out;
  QDataStream s(&out, QIODevice::WriteOnly);
  s.setByteOrder(QDataStream::LittleEndian);
  // Each image is a 40-byte bitmap header, 16x16 BGRA pixels and a 1-bit mask of 16 rows padded to
  // 4 bytes: 40 + 1024 + 64 = 1128 bytes.
  const quint32 imageSize = 40 + 16 * 16 * 4 + 16 * 4;
  // Icon directory header: reserved 0, type 1 for icons, then the image count.
  s << quint16(0) << quint16(1) << quint16(colours.size());
  for (size_t i = 0; i < colours.size(); ++i) {
    // Each 16-byte entry gives width, height, palette, reserved, planes, bit depth, size and
    // offset. Images follow the 6-byte header and all entries, so with four colours the first
    // image starts at 6 + 64 = 70.
    s << quint8(16) << quint8(16) << quint8(0) << quint8(0) << quint16(1) << quint16(32) << imageSize
      << quint32(6 + 16 * colours.size() + i * imageSize);
  }
  for (const QColor& c : colours) {
    // The height of 32 is twice the image height, because an icon bitmap's height counts the mask
    // as well.
    s << quint32(40) << qint32(16) << qint32(32) << quint16(1) << quint16(32) << quint32(0) << quint32(0) << qint32(0)
      << qint32(0) << quint32(0) << quint32(0);
    // Alpha 255 makes every pixel opaque, and the all-zero mask below hides none of them.
    for (int p = 0; p < 256; ++p) s << quint8(c.blue()) << quint8(c.green()) << quint8(c.red()) << quint8(255);
    for (int r = 0; r < 16; ++r) s << quint32(0);
  }
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(out);
}

// A private icon theme with a plain-text icon (red), the generic document icon (green) and the
// program icon (blue).
class GetFileIconTest : public ::testing::Test {
 protected:
  // The theme has a single fixed 16-pixel MimeTypes folder, so lookups can only find the three
  // files saved here.
  void SetUp() override {
    root = testenv::freshTempDir();
    const QString dir = root + "/zxtest/16x16/mimetypes";
    ASSERT_TRUE(QDir().mkpath(dir));
    QFile index(root + "/zxtest/index.theme");
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write(
        "[Icon Theme]\nName=zxtest\nDirectories=16x16/mimetypes\n\n"
        "[16x16/mimetypes]\nSize=16\nContext=MimeTypes\nType=Fixed\n");
    index.close();
    filled(Qt::red).save(dir + "/text-plain.png");
    filled(Qt::green).save(dir + "/text-x-generic.png");
    filled(Qt::blue).save(dir + "/application-x-executable.png");
    // QIcon's theme settings are global, so they are saved before the change for TearDown to put
    // back.
    savedPaths = QIcon::themeSearchPaths();
    savedTheme = QIcon::themeName();
    QIcon::setThemeSearchPaths({root});
    QIcon::setThemeName("zxtest");
  }
  void TearDown() override {
    QIcon::setThemeSearchPaths(savedPaths);
    QIcon::setThemeName(savedTheme);
  }

  QString root;
  QStringList savedPaths;
  QString savedTheme;
};

TEST_F(GetFileIconTest, RegisteredTypeWithOrWithoutPointGivesTheTypesIcon) {
  // With or without a leading point and in upper case, the extension resolves to text/plain and
  // its red icon.
  for (const char* ext : {"txt", ".txt", ".TXT"}) {
    QString file, type;
    const QPixmap pm = GetFileIcon(ext, file, type);
    EXPECT_EQ(centre(pm), QColor(Qt::red)) << ext;
    EXPECT_EQ(type, "text/plain") << ext;
    EXPECT_EQ(file, "text-plain") << ext;
  }
}

TEST_F(GetFileIconTest, ExeGivesTheProgramIconAndLeavesTheTypeAlone) {
  QString file, type = "unverändert";
  // For an executable, the program icon is taken and the type output is left untouched, as the
  // preset value shows.
  const QPixmap pm = GetFileIcon(".EXE", file, type);
  EXPECT_EQ(centre(pm), QColor(Qt::blue));
  EXPECT_EQ(file, kStockIconFile);
  EXPECT_EQ(type, "unverändert");
}

TEST_F(GetFileIconTest, UnknownExtensionGivesTheStandardDocumentIcon) {
  QString file, type;
  const QPixmap pm = GetFileIcon("zzq7w", file, type);
  EXPECT_EQ(centre(pm), QColor(Qt::green));
  EXPECT_EQ(file, kStockIconFile);
  EXPECT_TRUE(type.isEmpty());
}

TEST_F(GetFileIconTest, TypeWhoseIconTheThemeLacksTakesTheGenericOrTheDocumentIcon) {
  // text/x-csrc has its own icon name, absent here; its generic icon is the green one.
  QString file, type;
  // The C source type is found, but the theme lacks its icon, so the generic green icon is drawn.
  EXPECT_EQ(centre(GetFileIcon("c", file, type)), QColor(Qt::green));
  EXPECT_EQ(type, "text/x-csrc");
}

TEST_F(GetFileIconTest, WithoutAnyThemeIconTheFallbackIsStillAPicture) {
  // A theme name with no theme behind it leaves every lookup without a themed icon, yet each
  // result must still be a non-null 16x16 pixmap.
  QIcon::setThemeName("keines");
  for (const char* ext : {"txt", "exe", "zzq7w"}) {
    QString file, type;
    const QPixmap pm = GetFileIcon(ext, file, type);
    EXPECT_FALSE(pm.isNull()) << ext;
    EXPECT_EQ(pm.size(), QSize(16, 16)) << ext;
  }
}

TEST_F(GetFileIconTest, IconLocations) {
  const QString ico = root + "/vier.ico";
  writeIco(ico, {Qt::red, Qt::green, Qt::blue, Qt::yellow});
  // Index 3 of four images is the last one. Index 4 and -3 are out of range and give a null
  // pixmap, as do a literal '%1', a quoted path and a missing file. A theme icon name and the
  // stock icon file accept only index 0.
  EXPECT_EQ(centre(ExtractFileIcon(ico, 3)), QColor(Qt::yellow));
  EXPECT_EQ(centre(ExtractFileIcon(ico, 0)), QColor(Qt::red));
  EXPECT_TRUE(ExtractFileIcon(ico, 4).isNull());
  EXPECT_TRUE(ExtractFileIcon(ico, -3).isNull());
  EXPECT_TRUE(ExtractFileIcon("%1", 0).isNull());
  EXPECT_TRUE(ExtractFileIcon("\"" + ico + "\"", 0).isNull());
  EXPECT_TRUE(ExtractFileIcon(root + "/fehlt.ico", 0).isNull());
  EXPECT_TRUE(ExtractFileIcon("text-plain", 1).isNull());
  EXPECT_EQ(centre(ExtractFileIcon("text-plain", 0)), QColor(Qt::red));
  EXPECT_TRUE(ExtractFileIcon(kStockIconFile, 1).isNull());
}

// An icon file is read as the picture loader reads a picture file: by its content in the formats
// the loader knows, whatever its name says, and only up to a size no icon file reaches.
TEST_F(GetFileIconTest, IconFilesAreReadAsThePictureLoaderReadsThem) {
  writeIco(root + "/rot.ico", {Qt::red});
  const QByteArray ico = testenv::contentOf(root + "/rot.ico");
  QByteArray png;
  QBuffer buffer(&png);
  ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
  ASSERT_TRUE(filled(Qt::blue).save(&buffer, "PNG"));
  const struct {
    const char* name;
    QByteArray bytes;
    QColor shown;  // invalid: no icon
  } cases[] = {
      {"png.ico", png, Qt::blue},  // a PNG named as an icon file
      {"ico.png", ico, Qt::red},
      {"vektor.svg", testenv::svgPicture(), QColor()},
      {"vektor.ico", testenv::svgPicture(), QColor()},
      {"text.ico", "kein Bild", QColor()},
      {"leer.ico", QByteArray(), QColor()},
      {"viele.ico", testenv::iconWithEntries(65535), QColor()},
      {"bis-zur-grenze.ico", QByteArray(ico).leftJustified(kMaxIconFileBytes, '\0'), Qt::red},
      {"zu-gross.ico", QByteArray(ico).leftJustified(kMaxIconFileBytes + 1, '\0'), QColor()},
  };
  // Each case is written to a file and read at index 0, so the file's content decides the result,
  // not its extension. The last two cases place the size limit exactly at kMaxIconFileBytes by
  // zero-padding a valid icon.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = root + "/" + c.name;
    testenv::writeFile(file, c.bytes);
    const QPixmap pm = ExtractFileIcon(file, 0);
    if (c.shown.isValid()) {
      EXPECT_EQ(centre(pm), c.shown);
    } else {
      EXPECT_TRUE(pm.isNull());
    }
    // The picture loader takes the file or refuses it alike (it has no size limit of its own).
    if (c.bytes.size() <= kMaxIconFileBytes) {
      bool loads = false;
      try {
        loads = !PictureFromFileBytes(c.bytes).image().isNull();
      } catch (const rt::RaisedError& e) {
        // A raised refusal must carry number 481; either way, loads stays false.
        EXPECT_EQ(e.number, 481);
      }
      EXPECT_EQ(loads, c.shown.isValid());
    }
  }
}

}  // namespace
