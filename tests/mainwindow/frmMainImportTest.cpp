// The import into the main window's catalogue through its windows.
#include "catalogue/widgets/frmImport.h"
#include "tests/mainwindow/ToolsFixture.h"
#include "tests/support/Screenshots.h"
#include "windows/capture/frmProperties.h"

#include <QComboBox>

#include <gtest/gtest.h>

namespace {

// Extends MainToolsTest with a source catalogue to import from and a helper that checks tree nodes
// in the import window.
class MainImportTest : public MainToolsTest {
 protected:
  // A source with one category holding a volume with a folder and a file, filed at a location.
  QString sourceCatalogue() {
    // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros cannot be used in a function
    // that returns a value.
    const QString path = dir + "/quelle.qvk";
    EXPECT_TRUE(testenv::copyTemplate(path));
    {
      TestRows c(path);
      c.category(1, "Fremd");
      c.volume(1, "Fremdplatte", 1);
      c.folder(1, 1, rt::Null, rt::Null);
    }
    ToolsWriter t(path);
    t.file(1, 1, "fremd.txt", 40000, 10);
    t.location(1, "Dachboden");
    // Files the volume at the new location "Dachboden", which the import must carry into the
    // target's location list.
    t.exec("UPDATE tblVOLUMES SET LocID = 1 WHERE VID = 1");
    return path;
  }
  static void tick(frmImport& w, const QString& key) {
    QTreeWidgetItem* n = w.Tree1->TV()->node(key);
    // A failing ASSERT leaves only tick; the calling test goes on and fails on its own checks.
    ASSERT_NE(n, nullptr) << key.toStdString();
    n->setCheckState(0, Qt::Checked);
  }
};

TEST_F(MainImportTest, CancelInTheSelectionWindowLeavesTheTargetAsItWas) {
  const QString source = sourceCatalogue();
  startExposed();
  open(filledCatalogue());
  // Snapshots of the target and of the source bytes, so the test can show that Cancel wrote to
  // neither.
  const QStringList before = dumpAll();
  const QByteArray sourceBytes = testenv::contentOf(source);
  // The queued answer is what the file dialog returns when the import asks for a source.
  chooser->answers = {source};
  {
    // The script acts on frmImport once it shows. Its scope ends before the checks, so the script
    // is finished by then.
    ModalScript script;
    script.then("frmImport", [](QWidget* w) {
      auto* i = static_cast<frmImport*>(w);
      tick(*i, "C1");
      QTest::mouseClick(i->cmdCancel, Qt::LeftButton);
    });
    item("mMainFile_DBImport")->trigger();
  }
  EXPECT_EQ(dumpAll(), before);
  EXPECT_EQ(testenv::contentOf(source), sourceBytes);
  EXPECT_TRUE(boxes->shown.empty()) << boxTexts().toStdString();
  // "C2" would be the category an import creates, as the next test shows.
  EXPECT_EQ(node("C2"), nullptr);
}

TEST_F(MainImportTest, AnImportRefillsTheTreeAndTheLocations) {
  const QString source = sourceCatalogue();
  startExposed();
  open(filledCatalogue());
  chooser->answers = {source};
  {
    ModalScript script;
    script.then("frmImport", [](QWidget* w) {
      auto* i = static_cast<frmImport*>(w);
      tick(*i, "C1");
      QTest::mouseClick(i->cmdOK, Qt::LeftButton);
    });
    item("mMainFile_DBImport")->trigger();
  }
  ASSERT_EQ(boxes->shown.size(), 1u) << boxTexts().toStdString();
  // The message joins its two lines with "\r\n".
  EXPECT_EQ(boxes->shown[0].text, "Der Import war erfolgreich.\r\n1 Kategorien und 1 Volumes wurden importiert.");
  // The import category (2) holds the copy of "Fremd" (3) with the volume (4).
  ASSERT_NE(node("C2"), nullptr);
  EXPECT_TRUE(node("C2")->text(0).startsWith("Import "));
  ASSERT_NE(node("V4"), nullptr);
  EXPECT_EQ(node("V4")->text(0), "Fremdplatte");
  QStringList locations;
  for (int i = 0; i < window->picVolume->VolumeLocID->count(); ++i)
    locations << window->picVolume->VolumeLocID->itemText(i);
  // "Dachboden" is merged in among the target's own "Keller" and "Regal", after the "(Keiner)"
  // entry.
  EXPECT_EQ(locations, (QStringList{"(Keiner)", "Dachboden", "Keller", "Regal"}));
}

// Not a check: run with --gtest_also_run_disabled_tests (under Xvfb) to write pictures of the
// windows the tools open, for a person to look at (ZUVRAX_SHOT_DIR, default /tmp).
TEST_F(MainImportTest, DISABLED_Screenshots) {
  const auto shoot = [&](const char* name) {
    // Each step waits 300 ms so the window can paint before it is grabbed, then closes it so the
    // modal command returns.
    return [name](QWidget* w) {
      QTest::qWait(300);
      w->grab().save(shotPath("tools-" + QString::fromLatin1(name)));
      w->close();
    };
  };
  const QString source = sourceCatalogue();
  // A fixed window size keeps the pictures comparable from run to run.
  ASSERT_TRUE(startMainWindow(window, QSize(1000, 680)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  open(filledCatalogue());
  // Needed for frmProperties to open; undone at the end of the test.
  RegisterPropertiesWindow();
  chooser->answers = {source};
  struct Shot {
    const char* window;
    const char* name;
    std::function<void()> command;
  };
  const std::vector<Shot> shotsToTake = {
      {"frmOptions", "options", [this] { item("mMainExtras_Options")->trigger(); }},
      {"frmLocList", "locations", [this] { item("mMainEdit_Locations")->trigger(); }},
      {"frmSplash", "about", [this] { item("mMainHelp_About")->trigger(); }},
      {"frmProperties", "dbinfo", [this] { item("mMainExtras_DBInfo")->trigger(); }},
      {"frmEditor", "listing",
       [this] {
         // The listing command needs a volume selected first.
         select("V1");
         window->CmdOutput(true);
       }},
      {"frmImport", "import", [this] { item("mMainFile_DBImport")->trigger(); }},
  };
  for (const Shot& shot : shotsToTake) {
    // A fresh script for each shot, so each window is matched by its own step.
    ModalScript script;
    script.then(shot.window, shoot(shot.name));
    shot.command();
  }
  SetPropertiesWindowFactory(nullptr);
}

}  // namespace
