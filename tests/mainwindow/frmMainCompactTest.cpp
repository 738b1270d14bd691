// The main window's compaction of its catalogue: done, declined, refused and failing.
#include "tests/mainwindow/ToolsFixture.h"
#include "tests/support/CatalogueChecks.h"

#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QSplitter>

#include <gtest/gtest.h>

#include <optional>

namespace {

class MainCompactTest : public MainToolsTest {
 protected:
  // A catalogue with much room to give back: many rows written and deleted again.
  QString roomyCatalogue() {
    const QString path = filledCatalogue();
    ToolsWriter t(path);
    t.begin();
    const QString filler(250, 'x');
    for (int i = 0; i < 3000; ++i)
      t.exec("INSERT INTO tblCATEGORIES (CID, CatName, CatDescription) VALUES (?, ?, ?)", {1000 + i, "weg", filler});
    t.commit();
    t.exec("DELETE FROM tblCATEGORIES WHERE CID >= 1000");
    return path;
  }
};

TEST_F(MainCompactTest, CompactionReopensTheCatalogueWithItsRowsAndSaysHowMuchItGaveBack) {
  const QString path = roomyCatalogue();
  startExposed();
  open(path);
  const QStringList rowsBefore = dumpAll();
  const auto fileMenu = [this] {
    QStringList texts;
    for (QAction* a : window->findChild<QMenu*>("mMainFile")->actions()) texts << a->text();
    return texts;
  };
  const QStringList recentBefore = fileMenu();
  gOptions->setLastDB(dir + "/anderer.qvk");
  const qint64 before = QFileInfo(path).size();

  boxes->script(ui::kAnswerYes);
  item("mMainExtras_Compress")->trigger();
  const qint64 after = QFileInfo(path).size();
  ASSERT_LT(after, before);
  ASSERT_EQ(boxes->shown.size(), 2u) << boxTexts().toStdString();
  EXPECT_EQ(boxes->shown[0].text, "Soll die Datenbank '" + path + "' jetzt wirklich komprimiert werden?");
  EXPECT_EQ(boxes->shown[0].style, ui::kYesNo + ui::kQuestion + ui::kDefaultButton2);
  EXPECT_EQ(boxes->shown[1].text, "Die Datenbank '" + path +
                                      "' wurde erfolgreich komprimiert.\r\n"
                                      "Die Dateigröße wurde um " +
                                      FormatFileSize(static_cast<double>(before - after), 4, 1).toText() +
                                      " verkleinert.");
  EXPECT_EQ(boxes->shown[1].style, ui::kInformation);
  // Open again and shown, with every row; neither the recent list nor LastDB changed.
  EXPECT_EQ(gDB->DBPath(), path);
  EXPECT_TRUE(window->ElasticOne1->isVisible());
  EXPECT_NE(node("V1"), nullptr);
  EXPECT_EQ(dumpAll(), rowsBefore);
  EXPECT_EQ(gOptions->LastDB(), dir + "/anderer.qvk");
  EXPECT_EQ(fileMenu(), recentBefore);
  EXPECT_FALSE(QFileInfo::exists(dir + "/~db.tmp"));
  EXPECT_EQ(testenv::RawCatalogue(path).integrityCheck(), "ok");

  // Nothing left to give back: no word, but open again.
  boxes->shown.clear();
  boxes->script(ui::kAnswerYes);
  item("mMainExtras_Compress")->trigger();
  ASSERT_EQ(boxes->shown.size(), 1u) << boxTexts().toStdString();
  EXPECT_EQ(gDB->DBPath(), path);
  EXPECT_EQ(dumpAll(), rowsBefore);
}

// Declined, blocked by a leftover temporary file, or held by another program: the file stays
// as it was; only a compaction that was tried leaves the catalogue closed.
TEST_F(MainCompactTest, DeclinedOrFailedCompactionsLeaveTheFileAsItWas) {
  const QString path = roomyCatalogue();
  const QString temp = dir + "/~db.tmp";
  struct Case {
    const char* name;
    int answer;
    std::function<void()> before, after;
    QString failure;  // a part of message 121's text; "" when no compaction is tried
  };
  std::optional<testenv::CatalogueHolder> holder;
  const std::vector<Case> cases = {
      {"declined", ui::kAnswerNo, [] {}, [] {}, ""},
      {"leftover temporary file", ui::kAnswerYes, [&] { testenv::writeFile(temp, "alt"); },
       [&] {
         EXPECT_EQ(testenv::contentOf(temp), QByteArray("alt"));
         QFile::remove(temp);
       },
       "Die Temp-Datei '" + temp + "' existiert bereits."},
      {"held by another process", ui::kAnswerYes,
       [&] {
         if (item("mMainFile_DBClose")->isEnabled()) item("mMainFile_DBClose")->trigger();
         holder.emplace(path, false);
         ASSERT_TRUE(holder->holds());
       },
       [&] { holder.reset(); }, "Die Datei wird von einem anderen Benutzer verwendet."},
  };
  startExposed();
  // Shared, so that the other process and the window can hold the catalogue at once.
  gOptions->setExclusive(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Before the window opens the file: a child must not inherit the window's handle on it.
    c.before();
    open(path);
    const QStringList rows = dumpAll();
    const QByteArray bytes = testenv::contentOf(path);
    boxes->shown.clear();
    boxes->script(c.answer);
    item("mMainExtras_Compress")->trigger();
    c.after();
    EXPECT_EQ(testenv::contentOf(path), bytes);
    if (QString(c.failure).isEmpty()) {
      ASSERT_EQ(boxes->shown.size(), 1u) << boxTexts().toStdString();
      EXPECT_EQ(gDB->DBPath(), path);
      EXPECT_EQ(dumpAll(), rows);
    } else {
      ASSERT_EQ(boxes->shown.size(), 2u) << boxTexts().toStdString();
      EXPECT_TRUE(boxes->shown[1].text.startsWith("Beim Komprimieren der Datenbank '" + path +
                                                  "' ist ein Fehler aufgetreten:\r\n"))
          << boxes->shown[1].text.toStdString();
      EXPECT_TRUE(boxes->shown[1].text.contains(c.failure)) << boxes->shown[1].text.toStdString();
      EXPECT_EQ(boxes->shown[1].style, ui::kCritical);
      // Closed, and the window says so.
      EXPECT_EQ(gDB->DBPath(), QString());
      EXPECT_TRUE(window->lblNoDB->isVisible());
      EXPECT_FALSE(item("mMainExtras_Compress")->isEnabled());
    }
  }
}

}  // namespace
