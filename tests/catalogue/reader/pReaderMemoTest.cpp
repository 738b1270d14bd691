// The memo files a read takes a folder's memo from, and those it cannot read.
#include "catalogue/reader/pReader.h"
#include "tests/catalogue/reader/ReaderFixture.h"
#include "tests/support/ReaderTestSupport.h"
#include "tests/support/WalkerTestSupport.h"

#include <gtest/gtest.h>

namespace readertest {
namespace {

using testenv::writeText;

TEST_F(ReaderTest, MemoRuleTakesTheFirstNonEmptyMatch) {
  const QByteArray root = (dir + QStringLiteral("/m/")).toUtf8();
  walktest::makeDir(root);
  writeText(root + "readme.txt", "");
  writeText(root + "LIESMICH.TXT", "Inhalt");
  writeText(root + "b.nfo", "zweites");
  writeText(root + "a.NFO", "");
  writeText(root + ".c.nfo", "versteckt");
  cat.addVolume(kVid, QString::fromUtf8(root));
  const struct {
    QStringList memo;
    bool skipHidden;
    const char* expected;
  } cases[] = {
      {{"readme.txt", "liesmich.txt"}, false, "Inhalt"},
      {{"*.nfo"}, true, nullptr},  // the first match (a.NFO) is empty: no memo
      {{"*.nfo", "readme.txt", "x*", "liesmich.txt"}, true, "Inhalt"},
      {{"*.nfo"}, false, "versteckt"},  // hidden files take part unless skipped
      {{"", "fehlt.txt"}, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.memo.join('|').toStdString());
    cat.db->Execute(QStringLiteral("DELETE FROM tblPATHS WHERE VolumeID = 7"));
    pReaderSettings s;
    s.AutoMemoCol = c.memo;
    auto r = reader(s);
    r->setSkipHidden(c.skipHidden);
    ASSERT_TRUE(r->Read(kVid));
    const rt::Variant memo = readertest::storedFolders(*cat.db, kVid)[QString()].memo;
    if (c.expected)
      EXPECT_EQ(memo.toText(), QString::fromUtf8(c.expected));
    else
      EXPECT_TRUE(memo.isNull());
  }
}

TEST_F(ReaderTest, UnreadableMemoFileFailsTheRead) {
  cat.addVolume(kVid, QStringLiteral("/v/"));
  auto src = [] {
    auto s = std::make_unique<walktest::FakeDirSource>();
    s->folders["/v/"].entries = {walktest::file("readme.txt", 10)};  // listed, but not on disk
    return s;
  };
  pReaderSettings s;
  s.AutoMemoCol = {QStringLiteral("readme.txt")};
  EXPECT_FALSE(reader(s, src(), src())->Read(kVid));
  EXPECT_EQ(rowsOfVolume(), 0);
  ASSERT_EQ(rec.boxes().shown.size(), 1u);
  EXPECT_TRUE(rec.boxes().shown[0].text.contains(QStringLiteral("Fehler beim Lesen der Datei '/v/readme.txt':")));
  EXPECT_TRUE(rec.boxes().shown[0].text.contains(QStringLiteral("Prüfen Sie bitte, ob das Medium lesbar")));
}

// The root's memo file, or that of a folder among siblings whose rows go in together: the read
// fails on it with or without threads listing ahead, and stores nothing.
TEST_F(ReaderTest, MemoFileTooLargeToReadFailsTheRead) {
  const struct {
    const char* name;
    const char* folder;  // below the root, holding the large memo file
  } cases[] = {{"the root's", ""}, {"a folder's among its siblings", "ordner 5/"}};
  walktest::makeDir((dir + QStringLiteral("/Medium")).toUtf8());
  int n = 0;
  for (const auto& c : cases) {
    const QByteArray root = (dir + QStringLiteral("/Medium/gross %1/").arg(++n)).toUtf8();
    walktest::makeDir(root);
    for (int i = 0; i < 10; ++i) {
      const QByteArray sibling = root + "ordner " + QByteArray::number(i) + "/";
      walktest::makeDir(sibling);
      writeText(sibling + "readme.txt", "kurz");
      walktest::writeFile(sibling + "datei", i);
    }
    const QByteArray memo = root + c.folder + "readme.txt";
    writeText(memo, "");
    ASSERT_EQ(truncate(memo.constData(), 64LL * 1024 * 1024 + 1), 0);  // sparse
    cat.addVolume(kVid, QString::fromUtf8(root));
    for (const int threads : {0, 3}) {
      SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
      pReaderSettings s;
      s.AutoMemoCol = {QStringLiteral("readme.txt")};
      s.ListThreads = threads;
      rec.boxes().shown.clear();
      EXPECT_FALSE(reader(s)->Read(kVid));
      EXPECT_EQ(rowsOfVolume(), 0);
      ASSERT_EQ(rec.boxes().shown.size(), 1u);
      const QString text = rec.boxes().shown[0].text;
      EXPECT_TRUE(text.contains(QStringLiteral("Fehler beim Lesen der Datei '") + QString::fromUtf8(memo) +
                                QStringLiteral("':")))
          << text.toStdString();
      EXPECT_TRUE(text.contains(QStringLiteral("zu groß"))) << text.toStdString();
    }
    cat.db->Execute(QStringLiteral("DELETE FROM tblVOLUMES WHERE VID = %1").arg(kVid));
  }
}

// The box of a memo file that cannot be read, whole: the error's text with one period.
TEST_F(ReaderTest, TheBoxOfAnUnreadableMemoFileEndsItsReasonWithOnePeriod) {
  cat.addVolume(kVid, QStringLiteral("/v/"));
  auto src = [] {
    auto s = std::make_unique<walktest::FakeDirSource>();
    s->folders["/v/"].entries = {walktest::file("readme.txt", 10)};  // listed, but not on disk
    return s;
  };
  pReaderSettings s;
  s.AutoMemoCol = {QStringLiteral("readme.txt")};
  EXPECT_FALSE(reader(s, src(), src())->Read(kVid));
  ASSERT_EQ(rec.boxes().shown.size(), 1u);
  EXPECT_EQ(rec.boxes().shown[0].text,
            QStringLiteral("pReader: SavePath | pReader: Read\r\n\r\nFehler beim Lesen der Datei '/v/readme.txt':\r\n"
                           "Fehler Nr. 76: Pfad nicht gefunden: /v/readme.txt.\r\nPrüfen Sie bitte, ob das Medium "
                           "lesbar und fehlerfrei ist."));
}

}  // namespace
}  // namespace readertest
