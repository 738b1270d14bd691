// The main window's catalogue tools, driven through the real window on real catalogue files:
// each menu item in both states, the listing texts, the database facts, the locations, the help
// of the maintenance windows, the options, the statistics update and the about window.
#include "foundation/widgets/HelpWindow.h"
#include "foundation/widgets/ProgramIcon.h"
#include "platform/ui/widgets/FontChooser.h"
#include "tests/mainwindow/ToolsFixture.h"
#include "tests/support/HelpWindowInput.h"
#include "tests/support/ScriptedFontChooser.h"
#include "tests/support/SeamSwap.h"
#include "windows/capture/frmProperties.h"
#include "windows/maintenance/frmLocList.h"
#include "windows/maintenance/frmOptions.h"
#include "windows/maintenance/frmSplash.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// --- The menu items in both states ---

TEST_F(MainToolsTest, EachToolItemIsOfferedAsItsStateAllows) {
  const QString path = filledCatalogue();
  startExposed();
  struct Case {
    const char* item;
    bool closed, open;
  };
  const std::vector<Case> cases = {
      {"mMainEdit_Locations", false, true}, {"mMainExtras_DBInfo", false, true}, {"mMainExtras_Compress", false, true},
      {"mMainExtras_Options", true, true},  {"mMainFile_DBImport", false, true}, {"mMainHelp_About", true, true},
  };
  for (bool opened : {false, true}) {
    if (opened) open(path);
    for (const Case& c : cases)
      EXPECT_EQ(item(c.item)->isEnabled(), opened ? c.open : c.closed) << c.item << " open " << opened;
  }
  // The statistics update is never offered.
  EXPECT_FALSE(item("mMainExtras_DBUpdate")->isVisible());
}

// The windows of the items that need no catalogue, in both states; the catalogue stays as it was.
TEST_F(MainToolsTest, OptionsAndAboutOpenTheirWindowsWithOrWithoutACatalogue) {
  const QString path = filledCatalogue();
  startExposed();
  for (bool opened : {false, true}) {
    SCOPED_TRACE(opened);
    if (opened) open(path);
    QWidget* owner = nullptr;
    QString title, web, mail;
    {
      ModalScript script;
      script.then("frmOptions", [&](QWidget* w) {
        owner = w->parentWidget();
        w->close();
      });
      item("mMainExtras_Options")->trigger();
    }
    EXPECT_EQ(owner, window);
    {
      ModalScript script;
      script.then("frmSplash", [&](QWidget* w) {
        auto* s = static_cast<frmSplash*>(w);
        owner = s->parentWidget();
        title = s->windowTitle();
        web = s->lblWeb->text();
        mail = s->lblMail->text();
        QTest::mouseClick(s->cmdOK, Qt::LeftButton);
      });
      item("mMainHelp_About")->trigger();
    }
    EXPECT_EQ(owner, window);
    EXPECT_EQ(title, "Über ...");
    EXPECT_EQ(web, "www.tolvarent.de");
    EXPECT_EQ(mail, "support@tolvarent.de");
    EXPECT_EQ(gDB->DBPath(), opened ? path : QString());
    EXPECT_TRUE(boxes->shown.empty()) << boxTexts().toStdString();
  }
}

// The program's icon, installed as the program does at start-up, is every window frame's: the
// main window's and the about window's, whose picture shows it too. It is drawn at each size
// the window system may ask for.
TEST_F(MainToolsTest, EveryWindowAndTheAboutPictureShowTheProgramsIcon) {
  struct IconReset {
    ~IconReset() { QApplication::setWindowIcon(QIcon()); }
  } reset;
  InstallProgramIcon();
  const QIcon icon = QApplication::windowIcon();
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(icon.availableSizes(),
            (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}}));
  for (const QSize& size : icon.availableSizes()) {
    const QImage image = icon.pixmap(size).toImage();
    // Drawn, not blank: the middle of the picture is opaque.
    EXPECT_EQ(qAlpha(image.pixel(size.width() / 2, size.height() / 2)), 255) << size.width();
  }
  startExposed();
  EXPECT_EQ(window->windowIcon().cacheKey(), icon.cacheKey());
  QPixmap picture;
  qint64 aboutIcon = 0;
  {
    ModalScript script;
    script.then("frmSplash", [&](QWidget* w) {
      auto* s = static_cast<frmSplash*>(w);
      picture = s->picIcon->pixmap();
      aboutIcon = s->windowIcon().cacheKey();
      s->close();
    });
    item("mMainHelp_About")->trigger();
  }
  EXPECT_FALSE(picture.isNull());
  EXPECT_EQ(picture.size(), QSize(32, 32));
  EXPECT_EQ(aboutIcon, icon.cacheKey());
}

// --- Listings ---

TEST_F(MainToolsTest, ListingsOfAVolumeAndOfAFolderWithAndWithoutSubfolders) {
  const QString path = filledCatalogue();
  startExposed();
  open(path);
  const QString root = node("V1")->child(0)->text(0);  // the placeholder carries the root's text
  // Folders are joined with "/"; the root, an absolute path, has it already.
  ASSERT_TRUE(root.startsWith('/')) << root.toStdString();
  const QString bach = root +
                       " [Root]\n  eins.txt, 07.07.2009 06:00:00, 100 Bytes (0,1 KB)\n"
                       "  zwei.txt, 06.07.2009 12:00:00, 2.048 Bytes (2,0 KB)";
  const QString kantaten = "/Kantaten\n  bwv140.mp3, 08.07.2009 00:00:00, 3.145.728 Bytes (3,0 MB)";
  const QString arien = "/Arien\n  aria.flac, 09.07.2009 00:00:00, 5 Bytes (0,0 KB)";
  const auto indent = [](QString block, int by) {
    const QString margin(by, ' ');
    return margin + block.replace("\n", "\n" + margin);
  };
  struct Case {
    const char* name;
    QString key;
    bool subfolders;
    QString title, text;
  };
  const std::vector<Case> cases = {
      {"volume from the tree", "V1", true, "Ausgabe [Volume: Bach]",
       bach + "\n\n" + indent(kantaten, 2) + "\n\n" + indent(arien, 4)},
      {"folder from the tree", "V1|11", true, "Ausgabe [Ordner: Kantaten]", kantaten + "\n\n" + indent(arien, 2)},
      {"folder from the file list", "V1|11", false, "Ausgabe [Ordner: Kantaten]", kantaten},
      {"volume without folders", "V2", true, "Ausgabe [Volume: Leer]", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.key.contains('|')) node("V1")->setExpanded(true);
    select(c.key);
    const auto shown = listing([&] { window->CmdOutput(c.subfolders); });
    EXPECT_EQ(shown.first, c.title);
    EXPECT_EQ(shown.second, c.text);
  }
  EXPECT_TRUE(boxes->shown.empty()) << boxTexts().toStdString();
  // A category lists nothing and opens no window.
  select("C1");
  window->CmdOutput(true);
  settle();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(boxes->shown.empty()) << boxTexts().toStdString();
}

// --- Database facts ---

TEST_F(MainToolsTest, DatabaseFactsShowNineRowsAtOnce) {
  const QString path = filledCatalogue();
  {
    ToolsWriter t(path);
    t.exec("UPDATE tblVERSION SET GUID = '{12345678-ABCD-ABCD-ABCD-123456789012}'");
  }
  startExposed();
  open(path);
  QStringList rows;
  QString caption;
  RegisterPropertiesWindow();
  {
    ModalScript script;
    script.then("frmProperties", [&](QWidget* w) {
      caption = w->windowTitle();
      auto* lv = w->findChild<QTreeWidget*>("LV");
      for (int i = 0; i < lv->topLevelItemCount(); ++i)
        rows << lv->topLevelItem(i)->text(0) + "=" + lv->topLevelItem(i)->text(1);
      w->close();
    });
    item("mMainExtras_DBInfo")->trigger();
  }
  SetPropertiesWindowFactory(nullptr);
  const qint64 size = QFileInfo(path).size();
  EXPECT_EQ(caption, "Datenbank-Info");
  EXPECT_EQ(
      rows,
      (QStringList{"Datenbank=" + path, "Version=1.0.011", "GUID={12345678-ABCD-ABCD-ABCD-123456789012}",
                   "Größe=" + QLocale().toString(size) + " Bytes (" + FormatBytesShort(static_cast<double>(size)) + ")",
                   QString(20, '-') + "=" + QString(50, '-'), "Kategorien=1", "Volumes=3", "Ordner=4", "Dateien=4"}));
  EXPECT_TRUE(boxes->shown.empty()) << boxTexts().toStdString();
}

// --- Storage locations ---

TEST_F(MainToolsTest, TheLocationComboFollowsWhatTheLocationsWindowChanged) {
  const QString path = filledCatalogue();
  startExposed();
  open(path);
  QComboBox* combo = window->picVolume->VolumeLocID;
  const auto entries = [combo] {
    QStringList e;
    for (int i = 0; i < combo->count(); ++i) e << combo->itemText(i);
    return e;
  };
  struct Case {
    const char* name;
    QString deleted;  // the location deleted in the window; "" for none
    QStringList entries;
    QString shown;
  };
  const std::vector<Case> cases = {
      {"closed without changes", "", {"(Keiner)", "Keller", "Regal"}, "Regal"},
      {"another location deleted", "Keller", {"(Keiner)", "Regal"}, "Regal"},
      {"the shown location deleted", "Regal", {"(Keiner)"}, "(Keiner)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    select("V1");
    ASSERT_EQ(combo->currentText(), "Regal") << "before";
    // A row behind the window's back: only a refill shows it.
    gDB->DB()->Execute("INSERT INTO tblLOCATIONS (lID, LocName) VALUES (9, 'Hinterrücks')");
    QWidget* owner = nullptr;
    {
      ModalScript script;
      script.then("frmLocList", [&](QWidget* w) {
        auto* l = static_cast<frmLocList*>(w);
        owner = l->parentWidget();
        if (!c.deleted.isEmpty()) {
          for (int i = 0; i < l->LV->topLevelItemCount(); ++i)
            if (l->LV->topLevelItem(i)->text(0) == c.deleted) l->LV->setCurrentItem(l->LV->topLevelItem(i));
          boxes->script(ui::kAnswerYes);
          l->Delete();
        }
        l->close();
      });
      item("mMainEdit_Locations")->trigger();
    }
    EXPECT_EQ(owner, window);
    QStringList expected = c.entries;
    if (!c.deleted.isEmpty()) expected.insert(1, "Hinterrücks");
    EXPECT_EQ(entries(), expected);
    EXPECT_EQ(combo->currentText(), c.shown);
    gDB->DB()->Execute("DELETE FROM tblLOCATIONS WHERE lID = 9");
    // Each case starts with Bach filed at "Regal".
    if (c.deleted == "Regal") {
      gDB->DB()->Execute("INSERT INTO tblLOCATIONS (lID, LocName) VALUES (1, 'Regal')");
      gDB->DB()->Execute("UPDATE tblVOLUMES SET LocID = 1 WHERE VID = 1");
    }
    item("mMainView_Refresh")->trigger();
    // The first node's pane shows before the next case selects its own.
    select(selectedKey());
  }
}

// --- Help ---

// F1 in each maintenance window, opened through its menu item (a location's window from the
// locations window), shows the window's topic in a help window that takes typing and clicks
// while the window is still open and its command still runs; the help stays when it closes.
TEST_F(MainToolsTest, HelpFromEachMaintenanceWindowCanBeUsedWhileItIsOpen) {
  const QString path = filledCatalogue();
  startExposed();
  open(path);
  struct Case {
    const char* item;
    std::vector<QString> windows;  // the last one is asked for help
    QString topic;
  };
  const std::vector<Case> cases = {
      {"mMainExtras_Options", {"frmOptions"}, "/options.htm"},
      {"mMainEdit_Locations", {"frmLocList"}, "/loclist.htm"},
      {"mMainEdit_Locations", {"frmLocList", "frmLocEdit"}, "/locedit.htm"},
      {"mMainEdit_SystemIcons", {"frmSystemIcons"}, "/systemicons.htm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.windows.back().toStdString());
    bool asked = false;
    {
      ModalScript script;
      for (const QString& name : c.windows) {
        script.then(name, [&, name](QWidget* w) {
          if (name != c.windows.back()) {
            // The location's window opens from the list's Add and closes before the list does;
            // the help stays usable beside the list.
            static_cast<frmLocList*>(w)->CmdAdd();
            testenv::expectHelpUsable(HelpWindow::existing());
          } else {
            QTest::keyClick(w->windowHandle(), Qt::Key_F1);
            HelpWindow* help = HelpWindow::existing();
            ASSERT_NE(help, nullptr);
            EXPECT_EQ(help->currentTopic(), c.topic);
            testenv::expectHelpUsable(help);
            EXPECT_EQ(QApplication::activeModalWidget(), w);
            asked = true;
          }
          w->close();
        });
      }
      item(c.item)->trigger();
    }
    EXPECT_TRUE(asked);
    ASSERT_NE(HelpWindow::existing(), nullptr);
    EXPECT_TRUE(HelpWindow::existing()->isVisible());
    HelpWindow::existing()->close();
    settle();
  }
  EXPECT_TRUE(boxes->shown.empty()) << boxTexts().toStdString();
}

// --- Options ---

TEST_F(MainToolsTest, OptionsTakeEffectAtOnce) {
  const QString path = filledCatalogue();
  startExposed();
  open(path);
  node("V1")->setExpanded(true);
  select("V1|10");
  ASSERT_TRUE(window->picFolder->isVisible());
  QTreeWidget* files = window->picFolder->LVFiles;
  ASSERT_EQ(files->topLevelItemCount(), 2);
  const QTreeWidgetItem* rowBefore = files->topLevelItem(0);
  gOptions->setIconMode(0);

  auto fonts = std::make_unique<ScriptedFontChooser>();
  QFont chosen(window->Tree1->TV()->font().family());
  chosen.setPointSize(17);
  fonts->answer = chosen;
  {
    SeamSwap fontSwap(ui::setFontChooser, std::move(fonts));
    ModalScript script;
    script.then("frmOptions", [](QWidget* w) {
      auto* o = static_cast<frmOptions*>(w);
      o->btnFont_Click(0);
      o->cmbIconMode->setCurrentIndex(o->cmbIconMode->findData(1));
      o->close();
    });
    item("mMainExtras_Options")->trigger();
  }
  EXPECT_EQ(window->Tree1->TV()->font().pointSize(), 17);
  EXPECT_EQ(gOptions->IconMode(), 1);
  // The file list was filled again for the new icon mode.
  ASSERT_EQ(files->topLevelItemCount(), 2);
  EXPECT_NE(files->topLevelItem(0), rowBefore);
  EXPECT_TRUE(boxes->shown.empty()) << boxTexts().toStdString();
}

// --- Statistics update (its item is invisible; the command still works) ---

TEST_F(MainToolsTest, TheStatisticsUpdateRecomputesTheFolderTotals) {
  const QString path = filledCatalogue();
  startExposed();
  open(path);
  item("mMainExtras_DBUpdate")->trigger();
  ASSERT_EQ(boxes->shown.size(), 1u) << boxTexts().toStdString();
  EXPECT_EQ(boxes->shown[0].text, "Fertig.");
  auto rs = gDB->DB()->OpenRecordset("SELECT Files, TotalFiles, TotalDirs FROM tblPATHS WHERE PID = 10",
                                     jet::RecordsetType::Snapshot);
  EXPECT_EQ(rs->Fields(0).Value().toInt(), 2);
  EXPECT_EQ(rs->Fields(1).Value().toInt(), 4);
  EXPECT_EQ(rs->Fields(2).Value().toInt(), 2);
  rs->Close();
}

}  // namespace
