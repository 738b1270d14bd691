// The command routines of the widget layer: the lists they fill, the clipboard, the form font,
// the web and help commands and the properties window.
#include "catalogue/commands/mdlCommand_other.h"
#include "catalogue/widgets/mdlCommand_categoriesw.h"
#include "catalogue/widgets/mdlCommand_otherw.h"
#include "foundation/cuAppError.h"
#include "platform/registry/HiveFile.h"
#include "platform/runtime/App.h"
#include "platform/ui/ShellOpen.h"
#include "tests/support/CommandsFixture.h"
#include "windows/capture/frmProperties.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontDatabase>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Flattens a combo into "text=data" strings so a whole fill is checked in one expectation; id 5
// under A and B reads "A > B=5".
QStringList entries(const QComboBox& combo) {
  QStringList r;
  for (int i = 0; i < combo.count(); ++i) r << combo.itemText(i) + "=" + combo.itemData(i).toString();
  return r;
}

// Neither id has an icon before the saves, so both loads start empty; after saving, the centre
// pixel of the 16x16 image must come back red.
TEST_F(CategoryTest, IconsSavedAndLoaded) {
  EXPECT_FALSE(fCatIconLoad(1).has_value());
  EXPECT_FALSE(fCatIconLoad(4711).has_value());
  QImage img(16, 16, QImage::Format_ARGB32);
  img.fill(Qt::red);
  fCatIconSave(1, Picture::fromImage(img));
  fCatIconSave(4711, Picture::fromImage(img));
  const auto loaded = fCatIconLoad(1, gDB->DB().get());
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->image().pixelColor(8, 8), QColor(Qt::red));
}

// The combo already holds an item, and the expectations show the fill replaces it, puts the none
// entry with data 0 first and selects it.
TEST_F(CategoryTest, ComboShowsPathsAndLeavesOutExclusions) {
  QComboBox combo;
  combo.addItem("alt");
  fCatFillCombo(&combo, std::nullopt);
  EXPECT_EQ(entries(combo), QStringList({"(Keine)=0", "A=1", "A > B=5", "C=2", "A > D=3", "A > B > E=7"}));
  EXPECT_EQ(combo.currentIndex(), 0);
  // Only the two listed ids drop out: 7, which sits under 5, stays in the list.
  fCatFillCombo(&combo, std::vector<int32_t>{5, 2});
  EXPECT_EQ(entries(combo), QStringList({"(Keine)=0", "A=1", "A > D=3", "A > B > E=7"}));
  exec("DELETE FROM tblCATEGORIES");
  // With the table emptied, the fill still leaves the none entry.
  fCatFillCombo(&combo, std::nullopt);
  EXPECT_EQ(entries(combo), QStringList({"(Keine)=0"}));
}

// Name order ignores letter case, so "büro" falls between "Archiv" and "Keller".
TEST_F(OtherCommandsTest, LocationCombo) {
  QComboBox combo;
  fLocFillCombo(&combo);
  EXPECT_EQ(entries(combo), QStringList({"(Keiner)=0"}));
  exec("INSERT INTO tblLOCATIONS (lID, LocName) VALUES (4, 'Keller'), (5, 'büro'), (6, 'Archiv')");
  fLocFillCombo(&combo);
  EXPECT_EQ(entries(combo), QStringList({"(Keiner)=0", "Archiv=6", "büro=5", "Keller=4"}));
  EXPECT_EQ(combo.currentIndex(), 0);
}

// Copying only the current row with no row current leaves the clipboard as it was; copying all
// gives "name: value" rows joined by CRLF, and a row with an empty value gives its name alone.
TEST(CommandTexts, ClipboardRows) {
  QTreeWidget lv;
  lv.setColumnCount(2);
  new QTreeWidgetItem(&lv, {"Größe", "12 KB"});
  new QTreeWidgetItem(&lv, {"----------", ""});
  new QTreeWidgetItem(&lv, {"Pfad", "/a/"});
  QGuiApplication::clipboard()->setText("vorher");
  ListViewToClipboard(&lv, true);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "vorher");
  ListViewToClipboard(&lv, false);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "Größe: 12 KB\r\n----------\r\nPfad: /a/");
  lv.setCurrentItem(lv.topLevelItem(2));
  ListViewToClipboard(&lv, true);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "Pfad: /a/");
}

// The expected family depends on the installed fonts; the child's bold survives, so only the
// family is replaced.
TEST(CommandTexts, FormFontOnEveryControl) {
  QWidget w;
  auto* lv = new QTreeWidget(&w);
  QFont bold = lv->font();
  bold.setBold(true);
  lv->setFont(bold);
  SetFormFont(&w);
  const QString want = QFontDatabase::families().contains("Tahoma", Qt::CaseInsensitive) ? "Tahoma" : "MS Sans Serif";
  EXPECT_EQ(FormFontName(), want);
  EXPECT_EQ(w.font().family(), want);
  EXPECT_EQ(lv->font().family(), want);
  EXPECT_TRUE(lv->font().bold());
}

// Swaps in a recording shell opener for each test, so calls are recorded instead of starting a
// program.
class ShellTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    auto rec = std::make_unique<ui::RecordingShellOpener>();
    opener = rec.get();
    ui::setShellOpener(std::move(rec));
  }
  void TearDown() override {
    ui::setShellOpener(nullptr);
    CommandsTest::TearDown();
  }
  ui::RecordingShellOpener* opener = nullptr;
};

TEST_F(ShellTest, GoWebOpensTheBuiltInAddress) {
  GoWeb(nullptr);
  ASSERT_EQ(opener->opened.size(), 1u);
  EXPECT_EQ(opener->opened[0].target, "http://www.tolvarent.de");
  EXPECT_TRUE(boxes->shown.empty());
  // A queued failure result makes the next open fail and show an error box; the first call showed
  // none.
  opener->results.push_back(ui::kShellNoAssociation);
  GoWeb(nullptr);
  ASSERT_EQ(boxes->shown.size(), 1u);
  EXPECT_EQ(boxes->shown[0].text,
            "WinExecute-Fehler Nr. 31.\r\nDie Datei 'http://www.tolvarent.de' kann nicht geöffnet werden.");
  EXPECT_EQ(boxes->shown[0].style, 48);
}

// The environment variable points the machine settings at a hive file holding a stored address,
// which then wins over the built-in one.
TEST_F(ShellTest, GoWebOpensTheMachinesStoredAddress) {
  const QString file = testenv::freshTempDir() + "/hklm.json";
  registry::HiveFile(file, true)
      .setValue({"Software", "Tolvarent", "Kerbolith", "2.0", "Options"}, "URLQZ",
                registry::Value::text("https://example.org/kat"));
  const QByteArray saved = qgetenv("ZUVRAX_HKLM_FILE");
  qputenv("ZUVRAX_HKLM_FILE", file.toUtf8());
  GoWeb(nullptr);
  // Restored right after the call so later tests see the earlier value.
  qputenv("ZUVRAX_HKLM_FILE", saved);
  ASSERT_EQ(opener->opened.size(), 1u);
  EXPECT_EQ(opener->opened[0].target, "https://example.org/kat");
}

// A context id the help file does not have must give a critical box naming both the id and the
// file.
TEST_F(ShellTest, HelpAtAMissingContextIsTold) {
  const QString saved = rt::App::helpFile();
  rt::App::setHelpFile(testenv::binDir() + "/zuvrax.chm");
  fHelpOpen(nullptr, 987654);
  ASSERT_EQ(boxes->shown.size(), 1u);
  // Only the low byte of the style is compared, so other bits set in it do not matter.
  EXPECT_EQ(boxes->shown[0].style & 0xFF, ui::kCritical);
  EXPECT_TRUE(boxes->shown[0].text.contains("987654"));
  EXPECT_TRUE(boxes->shown[0].text.contains("zuvrax.chm"));
  rt::App::setHelpFile(saved);
}

// OpenProperties blocks in a modal loop, so the checks are queued with a zero-delay timer and run
// inside it; accepting the dialog is what lets OpenProperties return.
TEST_F(ShellTest, PropertiesWindowShowsTheListModally) {
  RegisterPropertiesWindow();
  QString caption;
  QStringList rows;
  QTimer::singleShot(0, [&] {
    auto* dlg = qobject_cast<frmProperties*>(QApplication::activeModalWidget());
    ASSERT_TRUE(dlg);
    caption = dlg->windowTitle();
    for (int i = 0; i < dlg->LV()->topLevelItemCount(); ++i)
      rows << dlg->LV()->topLevelItem(i)->text(0) + "=" + dlg->LV()->topLevelItem(i)->text(1);
    // Copy-all writes the rows in the same "name: value" CRLF form that the clipboard test
    // expects.
    dlg->kCopy_All()->trigger();
    dlg->accept();
  });
  OpenProperties("Eigenschaften", {{"Datei", "a.txt"}, {"Größe", "1 KB"}}, nullptr);
  EXPECT_EQ(caption, "Eigenschaften");
  EXPECT_EQ(rows, QStringList({"Datei=a.txt", "Größe=1 KB"}));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "Datei: a.txt\r\nGröße: 1 KB");
  EXPECT_TRUE(boxes->shown.empty());
  // With the factory cleared, opening shows a critical box instead of a window.
  SetPropertiesWindowFactory(nullptr);
  OpenProperties("X", {}, nullptr);
  ASSERT_EQ(boxes->shown.size(), 1u);
  EXPECT_EQ(boxes->shown[0].style & 0xFF, ui::kCritical);
}

}  // namespace
