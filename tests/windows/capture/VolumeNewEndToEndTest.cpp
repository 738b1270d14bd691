// A user's way through the program: a new catalogue, a category, and a volume read from a
// real folder tree with odd names, all from the tree's context menus, through the real main
// window, the category picker and the wizard; then the same folder a second time, a read
// cancelled, and the main window closed during a read.
#include "catalogue/info/pInfoColl.h"
#include "catalogue/startup/mdlGlobals.h"
#include "catalogue/widgets/Tree.h"
#include "catalogue/widgets/TreeNode.h"
#include "catalogue/widgets/TreeView.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmMainPanes.h"
#include "platform/ui/widgets/ItemKeys.h"
#include "tests/support/CatalogueChecks.h"
#include "tests/support/ContextMenus.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ModalScript.h"
#include "tests/support/ModalWindows.h"
#include "tests/support/OddTrees.h"
#include "tests/support/ReaderTestSupport.h"
#include "tests/support/Screenshots.h"
#include "tests/support/SeamSwap.h"
#include "windows/capture/frmEditor.h"
#include "windows/capture/frmProperties.h"
#include "windows/capture/frmVolumeNew.h"
#include "windows/maintenance/frmCatNew.h"
#include "windows/maintenance/frmCatPicker.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>

namespace {

using testenv::oddMedium;

class VolumeNewEndToEndTest : public MainWindowFixture {
 protected:
  void TearDown() override {
    menus::closePopups();
    MainWindowFixture::TearDown();
    chooserSwap.reset();
  }
  // Starts the program and makes a new catalogue with "Neue Datenbank anlegen".
  void startWithNewCatalogue(const QString& name = QStringLiteral("neu.qvk")) {
    startExposed();
    auto ch = std::make_unique<ScriptedChooser>();
    chooser = ch.get();
    chooserSwap.reset();
    chooserSwap.emplace(ui::setFileChooser, std::move(ch));
    chooser->answers = {dir + QLatin1Char('/') + name};
    window->findChild<QAction*>(QStringLiteral("mMainFile_New"))->trigger();
    ASSERT_EQ(gDB->DBPath(), dir + QLatin1Char('/') + name);
  }
  Tree* tree() const { return window->Tree1; }
  QString selectedKey() const { return ui::itemKey(tree()->SelectedItem()); }
  int64_t count(const QString& sql) const {
    auto rs = gDB->DB()->OpenRecordset(sql, jet::RecordsetType::Snapshot);
    return rs->Fields(0).Value().toLong();
  }
  // The folder nodes below a volume's root node by their paths below the root ("" for the root
  // itself); the walk makes each folder's subfolder nodes before it reads them.
  QMap<QString, QTreeWidgetItem*> folderNodes(const QString& volumeKey) const {
    QMap<QString, QTreeWidgetItem*> out;
    QTreeWidgetItem* volume = tree()->TV()->node(volumeKey);
    if (!volume || volume->childCount() != 1) return out;
    std::function<void(QTreeWidgetItem*, const QString&)> walk = [&](QTreeWidgetItem* n, const QString& rel) {
      out.insert(rel, n);
      tree()->LoadFolderChildren(n);
      for (int i = 0; i < n->childCount(); ++i)
        walk(n->child(i), rel.isEmpty() ? n->child(i)->text(0) : rel + QLatin1Char('/') + n->child(i)->text(0));
    };
    walk(volume->child(0), QString());
    return out;
  }
  QStringList fileListNames() const {
    QStringList out;
    QTreeWidget* list = window->picFolder->LVFiles;
    for (int i = 0; i < list->topLevelItemCount(); ++i) out << list->topLevelItem(i)->text(0);
    out.sort();
    return out;
  }
  // Answers the picker with OK and the wizard as a user does: a name, every file, Speichern.
  static void pickAndRead(ModalScript& script, const QString& name,
                          const std::function<void(frmVolumeNew&)>& before = {}) {
    script.then(QStringLiteral("frmCatPicker"), [](QWidget* w) { static_cast<frmCatPicker*>(w)->cmdNext()->click(); });
    script.then(QStringLiteral("frmVolumeNew"), [name, before](QWidget* w) {
      auto* v = static_cast<frmVolumeNew*>(w);
      v->VolumeName()->setText(name);
      QTest::mouseClick(v->cmdNext(), Qt::LeftButton);
      QTest::mouseClick(v->cmdNext(), Qt::LeftButton);
      QTest::mouseClick(v->cmdNext(), Qt::LeftButton);
      v->chkOnReadSkipHidden()->setChecked(false);
      v->chkOnReadSkipSystem()->setChecked(false);
      if (before) before(*v);
      QTest::mouseClick(v->cmdNext(), Qt::LeftButton);
      // A read that did not end the wizard leaves it open: the user gives up.
      if (v->isVisible()) QTest::mouseClick(v->cmdCancel(), Qt::LeftButton);
    });
  }
  // Runs act once, as soon as the wizard reads.
  static void duringTheRead(frmVolumeNew& v, std::function<void()> act) {
    auto* poll = new QTimer(&v);
    QObject::connect(poll, &QTimer::timeout, &v, [&v, poll, act = std::move(act)] {
      if (!v.Reading()) return;
      poll->stop();
      act();
    });
    poll->start(1);
  }
  // "Neue Kategorie" from the menu of the empty tree or of the selected node's.
  void newCategory(const QString& name, QMenu* menu) {
    ModalScript script;
    script.then(QStringLiteral("frmCatNew"), [name](QWidget* w) {
      auto* d = static_cast<frmCatNew*>(w);
      QTest::keyClicks(d->CatName(), name);
      QTest::mouseClick(d->cmdOK(), Qt::LeftButton);
    });
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menus::choose(menu, menu->objectName() + QStringLiteral("_NewCat")));
  }

  ScriptedChooser* chooser = nullptr;
  std::optional<SeamSwap<ui::FileChooser>> chooserSwap;
};

TEST_F(VolumeNewEndToEndTest, OddFolderTreeIsFoundInTheTreeAndTheCatalogue) {
  startWithNewCatalogue();
  // The new catalogue's tree is empty: its menu offers a new category.
  newCategory(QStringLiteral("Urlaub & Reisen"), menus::rightClickTree(tree()));
  ASSERT_EQ(selectedKey(), QStringLiteral("C1"));

  const QByteArray root = oddMedium(testenv::freshTempDir());
  chooser->answers = {QString::fromUtf8(root)};
  int32_t preselected = -1;
  {
    ModalScript script;
    script.then(QStringLiteral("frmCatPicker"), [&](QWidget* w) {
      auto* picker = static_cast<frmCatPicker*>(w);
      preselected = picker->SelectedCID();
      picker->cmdNext()->click();
    });
    script.then(QStringLiteral("frmVolumeNew"), [](QWidget* w) {
      auto* v = static_cast<frmVolumeNew*>(w);
      v->VolumeName()->setText(QStringLiteral("Strand 2003"));
      for (int i = 0; i < 3; ++i) QTest::mouseClick(v->cmdNext(), Qt::LeftButton);
      v->chkOnReadSkipHidden()->setChecked(false);
      v->chkOnReadSkipSystem()->setChecked(false);
      QTest::mouseClick(v->cmdNext(), Qt::LeftButton);
      if (v->isVisible()) QTest::mouseClick(v->cmdCancel(), Qt::LeftButton);
    });
    ASSERT_TRUE(menus::choose(menus::nodeMenu(tree(), "C1"), "kTV_Category_NewVolume"));
  }
  // The picker offered the category right-clicked.
  EXPECT_EQ(preselected, 1);
  ASSERT_FALSE(boxes->shown.empty());
  EXPECT_EQ(boxes->shown.back().text, QStringLiteral("Das Einlesen ist abgeschlossen."));
  // The new volume is selected in its category.
  ASSERT_EQ(selectedKey(), QStringLiteral("V1"));
  EXPECT_EQ(ui::itemKey(tree()->SelectedItem()->parent()), QStringLiteral("C1"));
  EXPECT_EQ(tree()->SelectedItem()->text(0), QStringLiteral("Strand 2003"));

  // Every folder and file is in the catalogue, as the file system lists them.
  const auto expected = readertest::referenceWalk(root, false);
  const auto stored = readertest::storedFolders(*gDB->DB(), 1);
  ASSERT_EQ(stored.keys(), expected.keys());
  for (auto it = expected.begin(); it != expected.end(); ++it) {
    SCOPED_TRACE(it.key().toStdString());
    EXPECT_EQ(stored[it.key()].values.allFiles.keys(), it->allFiles.keys());
    EXPECT_EQ(stored[it.key()].values.totalFiles, it->totalFiles);
    EXPECT_EQ(stored[it.key()].values.totalSize, it->totalSize);
  }
  EXPECT_EQ(expected.size(), 10);
  EXPECT_EQ(expected[QString()].allFiles.size(), 15);

  // Expanded, the volume shows every folder, and each folder's file list every file.
  tree()->SelectedItem()->setExpanded(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !folderNodes(QStringLiteral("V1")).isEmpty(); }, 5000));
  const QMap<QString, QTreeWidgetItem*> nodes = folderNodes(QStringLiteral("V1"));
  EXPECT_EQ(nodes.keys(), expected.keys());
  for (auto it = nodes.begin(); it != nodes.end(); ++it) {
    SCOPED_TRACE(it.key().toStdString());
    ASSERT_TRUE(menus::clickNode(tree(), ui::itemKey(it.value())));
    QStringList names = expected[it.key()].allFiles.keys();
    names.sort();
    EXPECT_EQ(fileListNames(), names);
  }

  const testenv::RawCatalogue file(gDB->DBPath());
  EXPECT_EQ(file.integrityCheck(), QStringLiteral("ok"));
  EXPECT_EQ(file.orphanRows(), 0);

  // The same folder again, from the volume's menu: the catalogued volume is shown and the user
  // asked; No reads nothing.
  boxes->shown.clear();
  chooser->answers = {QString::fromUtf8(root)};
  boxes->script(ui::kAnswerNo);
  {
    ModalScript script;
    script.then(QStringLiteral("frmCatPicker"), [&](QWidget* w) {
      auto* picker = static_cast<frmCatPicker*>(w);
      preselected = picker->SelectedCID();
      picker->cmdNext()->click();
    });
    ASSERT_TRUE(menus::choose(menus::nodeMenu(tree(), "V1"), "kTV_Volume_New"));
  }
  // The picker offered the volume's category.
  EXPECT_EQ(preselected, 1);
  ASSERT_EQ(boxes->shown.size(), 1u);
  EXPECT_TRUE(boxes->shown[0].text.startsWith(QStringLiteral("Es ist ein Konflikt aufgetreten:")));
  EXPECT_TRUE(boxes->shown[0].text.contains(QStringLiteral("('Strand 2003')")));
  EXPECT_EQ(selectedKey(), QStringLiteral("V1"));
  EXPECT_EQ(count(QStringLiteral("SELECT Count(*) FROM tblVOLUMES")), 1);
}

// Cancelling the read begun from the menu, with Esc or "Abbrechen", stops it without a
// question: no row of the volume stays and the tree is as it was.
TEST_F(VolumeNewEndToEndTest, CancelDuringAReadFromTheMenu) {
  startWithNewCatalogue();
  newCategory(QStringLiteral("Fotos"), menus::rightClickTree(tree()));
  for (const char* way : {"Esc", "Abbrechen"}) {
    SCOPED_TRACE(way);
    const QByteArray root = oddMedium(testenv::freshTempDir());
    const QString name = QString::fromLatin1(way);
    chooser->answers = {QString::fromUtf8(root)};
    boxes->shown.clear();
    {
      ModalScript script;
      pickAndRead(script, name, [&](frmVolumeNew& v) {
        duringTheRead(v, [&v, way] {
          if (QString::fromLatin1(way) == QStringLiteral("Esc"))
            QTest::keyClick(v.VolumeName(), Qt::Key_Escape);
          else
            QTest::mouseClick(v.cmdCancel(), Qt::LeftButton);
        });
      });
      ASSERT_TRUE(menus::choose(menus::nodeMenu(tree(), "C1"), "kTV_Category_NewVolume"));
    }
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_TRUE(boxes->shown[0].text.endsWith(QStringLiteral("Abbruch durch Benutzer.")));
    EXPECT_EQ(gDB->WS()->TransactionDepth(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT Count(*) FROM tblVOLUMES WHERE VolumeName = '%1'").arg(name)), 0);
    EXPECT_EQ(tree()->TV()->node("C1")->childCount(), 0);
  }
  EXPECT_EQ(count(QStringLiteral("SELECT Count(*) FROM tblVOLUMES")), 0);
  const testenv::RawCatalogue file(gDB->DBPath());
  EXPECT_EQ(file.orphanRows(), 0);
  EXPECT_EQ(file.count("SELECT Count(*) FROM tblPATHS WHERE VolumeID NOT IN (SELECT VID FROM tblVOLUMES)"), 0);
}

// During a read begun from the menu no other command starts, and closing the main window stops
// the read without a question. The window and what the read uses stay until the read is over;
// then the close the user asked for follows and the program ends, leaving a sound catalogue
// without the volume.
TEST_F(VolumeNewEndToEndTest, ClosingTheMainWindowDuringAReadStopsIt) {
  startWithNewCatalogue(QStringLiteral("lauf.qvk"));
  const QString path = gDB->DBPath();
  QToolButton* newButton = nullptr;
  for (QToolButton* b : window->findChildren<QToolButton*>())
    if (b->defaultAction() && b->defaultAction()->objectName() == QStringLiteral("TB_DBNew")) newButton = b;
  ASSERT_NE(newButton, nullptr);
  const QByteArray root = oddMedium(testenv::freshTempDir());
  boxes->shown.clear();
  chooser->requests.clear();
  chooser->answers = {QString::fromUtf8(root)};
  bool otherCommand = false;
  bool windowDuringTheRead = false;
  {
    ModalScript script;
    script.then(QStringLiteral("frmVolumeNew"), [&](QWidget* w) {
      auto* v = static_cast<frmVolumeNew*>(w);
      v->VolumeName()->setText(QStringLiteral("Lauf"));
      v->GotoPage(3);
      // Once the read runs: another command ("new catalogue"), then the main window's close.
      duringTheRead(*v, [&, v] {
        const size_t asked = chooser->requests.size();
        QTest::mouseClick(newButton, Qt::LeftButton);
        otherCommand = chooser->requests.size() != asked;
        window->close();
        windowDuringTheRead = gfrmMain && window->isVisible() && v->Reading();
      });
      QTest::mouseClick(v->cmdNext(), Qt::LeftButton);
      if (v->isVisible()) QTest::mouseClick(v->cmdCancel(), Qt::LeftButton);
    });
    // An empty catalogue: no picker, the volume goes to the top level.
    ASSERT_TRUE(menus::choose(menus::rightClickTree(tree()), "kTV_Volume_New"));
  }
  EXPECT_FALSE(otherCommand);
  EXPECT_TRUE(windowDuringTheRead);
  ASSERT_EQ(boxes->shown.size(), 1u);
  EXPECT_TRUE(boxes->shown[0].text.endsWith(QStringLiteral("Abbruch durch Benutzer.")))
      << boxes->shown[0].text.toStdString();
  // The close follows once the command is over.
  ASSERT_TRUE(QTest::qWaitFor(
      [] {
        settleEvents();
        return !gfrmMain;
      },
      5000));
  window = nullptr;
  const testenv::RawCatalogue file(path);
  EXPECT_EQ(file.count("SELECT Count(*) FROM tblVOLUMES"), 0);
  EXPECT_EQ(file.count("SELECT Count(*) FROM tblPATHS"), 0);
  EXPECT_EQ(file.orphanRows(), 0);
  EXPECT_EQ(file.integrityCheck(), QStringLiteral("ok"));
}

// Not a check: run with --gtest_also_run_disabled_tests under Xvfb (QT_QPA_PLATFORM=xcb) to
// write pictures (ZUVRAX_SHOT_DIR, default /tmp) of each context menu open over the main window
// with a read volume, the wizard reached from the menu, the memo editor and an Info window.
TEST_F(VolumeNewEndToEndTest, DISABLED_ScreenshotsOfTheContextMenus) {
  const auto shoot = [](const QString& name) { shootScreen(QStringLiteral("menus-") + name); };
  RegisterPropertiesWindow();
  startWithNewCatalogue();
  window->resize(1000, 680);
  menus::rightClickTree(tree());
  shoot("emptydb");
  newCategory(QStringLiteral("Urlaub & Reisen"), menus::openPopup());

  const QByteArray root = oddMedium(testenv::freshTempDir());
  chooser->answers = {QString::fromUtf8(root)};
  {
    ModalScript script;
    script.then(QStringLiteral("frmCatPicker"), [&](QWidget* w) {
      shoot("picker");
      static_cast<frmCatPicker*>(w)->cmdNext()->click();
    });
    script.then(QStringLiteral("frmVolumeNew"), [&](QWidget* w) {
      auto* v = static_cast<frmVolumeNew*>(w);
      v->VolumeName()->setText(QStringLiteral("Strand 2003"));
      shoot("wizard-first");
      for (int i = 0; i < 3; ++i) QTest::mouseClick(v->cmdNext(), Qt::LeftButton);
      shoot("wizard-last");
      QTest::mouseClick(v->cmdNext(), Qt::LeftButton);
      if (v->isVisible()) QTest::mouseClick(v->cmdCancel(), Qt::LeftButton);
    });
    QMenu* menu = menus::nodeMenu(tree(), "C1");
    shoot("category");
    ASSERT_TRUE(menus::choose(menu, "kTV_Category_NewVolume"));
  }
  menus::nodeMenu(tree(), "V1");
  shoot("volume");
  menus::closePopups();
  tree()->SelectedItem()->setExpanded(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !folderNodes(QStringLiteral("V1")).isEmpty(); }, 5000));
  const QString folder = ui::itemKey(folderNodes(QStringLiteral("V1")).value(QString()));
  menus::nodeMenu(tree(), folder);
  shoot("folder");
  QTreeWidget* files = window->picFolder->LVFiles;
  QMenu* fileMenu = menus::listMenu(files, files->topLevelItem(1));
  shoot("filelist");
  const QPoint sub = fileMenu->actionGeometry(window->findChild<QMenu*>("kLV_Folder_Folder")->menuAction()).center();
  QTest::mouseMove(fileMenu, sub);
  QTest::mouseClick(fileMenu, Qt::LeftButton, {}, sub);
  shoot("filelist-folder");
  menus::listMenu(window->picFolder->LVFolderInfo);
  shoot("info-list");
  menus::closePopups();

  boxes->script(ui::kAnswerNo);
  {
    ModalScript script;
    script.then(QStringLiteral("frmEditor"), [&](QWidget* w) {
      auto* e = static_cast<frmEditor*>(w);
      QApplication::setActiveWindow(e);
      e->RichTextBox1()->setFocus();
      typeText(e->RichTextBox1(), QStringLiteral("Strand bei Rimini, Grüße an alle"));
      e->RichTextBox1()->setTextCursor(e->RichTextBox1()->document()->find(QStringLiteral("Rimini")));
      QTest::keyClick(e->RichTextBox1(), Qt::Key_B, Qt::ControlModifier);
      shoot("memo-editor");
      e->close();
    });
    ASSERT_TRUE(menus::choose(menus::nodeMenu(tree(), folder), "kTV_Folder_Memo"));
  }
  bool shown = false;
  {
    ModalScript script;
    script.then(QStringLiteral("frmProperties"), [&](QWidget* w) {
      shoot("volume-info");
      shown = true;
      w->close();
    });
    ASSERT_TRUE(menus::choose(menus::nodeMenu(tree(), "V1"), "kTV_Volume_Properties"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown && !QApplication::activeModalWidget(); }, 5000));
  }
}

}  // namespace
