// The main window's listings, folding of the whole tree and catalogue tools, driven through the
// real window on real catalogue files: each menu item in both states, the listing texts, expand
// and collapse all (with Esc), the database facts, the compaction (also refused and failing),
// the import through its windows, the locations, the options and the about window.
#include "catalogue/startup/mdlGlobals.h"
#include "catalogue/widgets/Tree.h"
#include "catalogue/widgets/TreeNode.h"
#include "catalogue/widgets/frmImport.h"
#include "catalogue/widgets/mdlCommand_otherw.h"
#include "catalogue/widgets/mdlGlobals_main.h"
#include "foundation/cuAppError.h"
#include "foundation/mdlQZLib51_text.h"
#include "foundation/widgets/HelpWindow.h"
#include "foundation/widgets/ProgramIcon.h"
#include "foundation/widgets/cuRecentFiles.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmMainPanes.h"
#include "platform/jet/Recordset.h"
#include "platform/runtime/Variant.h"
#include "platform/ui/BusyScope.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/widgets/FontChooser.h"
#include "platform/ui/widgets/ItemKeys.h"
#include "tests/support/CatalogueChecks.h"
#include "tests/support/HelpWindowInput.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ModalScript.h"
#include "tests/support/Screenshots.h"
#include "tests/support/ScriptedFontChooser.h"
#include "tests/support/SeamSwap.h"
#include "tests/support/TestCatalogue.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"
#include "tests/support/TestRows.h"
#include "windows/capture/frmEditor.h"
#include "windows/capture/frmProperties.h"
#include "windows/maintenance/frmLocList.h"
#include "windows/maintenance/frmOptions.h"
#include "windows/maintenance/frmSplash.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// Rows beyond what TestRows writes: files, locations, volumes filed at one.
class ToolsWriter {
 public:
  explicit ToolsWriter(const QString& path) : ws_(testenv::catalogueWorkspace(engine_)) {
    db_ = ws_->OpenDatabase(path, false);
  }
  ~ToolsWriter() { ws_->Close(); }
  void exec(const QString& sql, const std::vector<rt::Variant>& params = {}) { db_->Execute(sql, 0, params); }
  void begin() { ws_->BeginTrans(); }
  void commit() { ws_->CommitTrans(); }
  void file(int fid, int pid, const QString& name, double date, double size) {
    exec(QStringLiteral("INSERT INTO tblFILES (FID, PathID, Filename, DateTime, Filesize) VALUES (?, ?, ?, ?, ?)"),
         {fid, pid, name, date, size});
  }
  void location(int lid, const QString& name) {
    exec(QStringLiteral("INSERT INTO tblLOCATIONS (lID, LocName) VALUES (?, ?)"), {lid, name});
  }

 private:
  jet::Engine engine_;
  std::shared_ptr<jet::Workspace> ws_;
  std::shared_ptr<jet::Database> db_;
};

class MainToolsTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    chooser = installScriptedChooser();
  }

  // Musik (1) holds "Bach" (VID 1: root 10 with two files, Kantaten 11 with one, below it
  // Arien 12 with one); "Leer" (VID 2) has no folders; "Alpha" (VID 3) lies at the top with a
  // root folder. Two locations, Bach filed at "Regal".
  QString filledCatalogue(const QString& name = QStringLiteral("archiv.qvk")) {
    const QString path = dir + "/" + name;
    EXPECT_TRUE(testenv::copyTemplate(path));
    {
      TestRows c(path);
      c.category(1, "Musik");
      c.volume(1, "Bach", 1);
      c.volume(2, "Leer", 1);
      c.volume(3, "Alpha");
      c.folder(10, 1, rt::Null, rt::Null);
      c.folder(11, 1, "Kantaten", 10);
      c.folder(12, 1, "Arien", 11);
      c.folder(20, 3, rt::Null, rt::Null);
    }
    ToolsWriter t(path);
    t.file(1, 10, "zwei.txt", 40000.5, 2048);
    t.file(2, 10, "eins.txt", 40001.25, 100);
    t.file(3, 11, "bwv140.mp3", 40002.0, 3145728);
    t.file(4, 12, "aria.flac", 40003.0, 5);
    t.location(1, "Regal");
    t.location(2, "Keller");
    t.exec("UPDATE tblVOLUMES SET LocID = 1 WHERE VID = 1");
    return path;
  }

  void open(const QString& path) {
    gfrmMain->pubDBOpen(path);
    ASSERT_EQ(gDB->DBPath(), path) << boxTexts().toStdString();
  }
  Tree* tree() const { return window->Tree1; }
  QTreeWidgetItem* node(const QString& key) const { return tree()->TV()->node(key); }
  QAction* item(const char* name) const { return window->findChild<QAction*>(name); }
  QString selectedKey() const { return ui::itemKey(tree()->SelectedItem()); }
  // Selects the node and waits for the tree's deferred click to show its pane.
  void select(const QString& key) {
    ASSERT_TRUE(tree()->SelectItem(key, true));
    const QString text = node(key)->text(0);
    const QString id = QString::number(ui::itemTag(node(key)).toInt());
    std::function<bool()> shown;
    switch (Tree::NodeTypeOfKey(key)) {
      case Tree::kNodeCategory:
        shown = [&] { return window->picCategory->isVisible() && window->picCategory->CatName->text() == text; };
        break;
      case Tree::kNodeVolume:
        shown = [&] { return window->picVolume->isVisible() && window->picVolume->VID->text() == id; };
        break;
      default:
        shown = [&] { return window->picFolder->isVisible(); };
    }
    ASSERT_TRUE(QTest::qWaitFor(shown, 5000)) << key.toStdString();
  }
  QString boxTexts() const {
    QStringList t;
    for (const auto& b : boxes->shown) t << b.text;
    return t.join(" | ");
  }

  // Every row of every table of the open catalogue, table by table.
  QStringList dumpAll() const {
    QStringList out;
    for (const char* table :
         {"tblCATEGORIES", "tblLOCATIONS", "tblVOLUMES", "tblPATHS", "tblFILES", "tblICONS", "tblVERSION"}) {
      auto rs = gDB->DB()->OpenRecordset(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(table),
                                         jet::RecordsetType::ForwardOnly);
      for (; !rs->IsEOF(); rs->MoveNext()) {
        QStringList row{QString::fromLatin1(table)};
        for (int i = 0; i < rs->FieldCount(); ++i) {
          const rt::Variant v = rs->Fields(i).Value();
          row << (v.isNull() ? QStringLiteral("<null>") : v.toText());
        }
        out << row.join('|');
      }
      rs->Close();
    }
    return out;
  }

  // Runs the command and hands the text window it opens (caption, text) back.
  std::pair<QString, QString> listing(const std::function<void()>& command) {
    std::pair<QString, QString> shown;
    {
      ModalScript script;
      script.then("frmEditor", [&](QWidget* w) {
        auto* e = static_cast<frmEditor*>(w);
        // Lines end in CR LF; the box may show them either way.
        shown = {e->windowTitle(), e->RichTextBox1()->toPlainText().remove('\r')};
        e->close();
      });
      command();
    }
    return shown;
  }

  ScriptedChooser* chooser = nullptr;
};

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

// --- Expand and collapse all ---

class MainFoldTest : public MainToolsTest {
 protected:
  // Three categories (the third inside the second) and 22 volumes spread over them and the top
  // level, each with a root folder and a folder below it: 25 category and volume nodes.
  QString foldCatalogue() {
    const QString path = dir + "/falten.qvk";
    EXPECT_TRUE(testenv::copyTemplate(path));
    TestRows c(path);
    c.category(1, "Filme");
    c.category(2, "Musik");
    c.category(3, "Klassik", 2);
    int pid = 100;
    for (int v = 1; v <= 22; ++v) {
      c.volume(v, QStringLiteral("Platte %1").arg(v, 2, 10, QLatin1Char('0')),
               v % 4 == 0 ? rt::Null : rt::Variant(1 + v % 3));
      c.folder(++pid, v, rt::Null, rt::Null);
      c.folder(pid + 1, v, "Unterordner", pid);
      ++pid;
    }
    return path;
  }
  std::vector<QTreeWidgetItem*> categoriesAndVolumes() const {
    std::vector<QTreeWidgetItem*> out;
    for (QTreeWidgetItem* n : tree()->NodesInAddOrder())
      if (Tree::NodeType(n) == Tree::kNodeCategory || Tree::NodeType(n) == Tree::kNodeVolume) out.push_back(n);
    return out;
  }
  static bool loaded(const QTreeWidgetItem* volume) {
    return volume->childCount() > 0 && Tree::NodeType(volume->child(0)) == Tree::kNodeFolder;
  }
};

TEST_F(MainFoldTest, ExpandAllOpensEveryCategoryAndVolumeAndReselects) {
  startExposed();
  open(foldCatalogue());
  select("V7");
  window->kTV_Category_Nodes_Open_Click();
  const auto nodes = categoriesAndVolumes();
  ASSERT_EQ(nodes.size(), 25u);
  for (QTreeWidgetItem* n : nodes) {
    SCOPED_TRACE(ui::itemKey(n).toStdString());
    EXPECT_TRUE(n->isExpanded());
    if (Tree::NodeType(n) == Tree::kNodeVolume) {
      ASSERT_TRUE(loaded(n));
      // The folders below the root stay closed.
      EXPECT_FALSE(n->child(0)->isExpanded());
    }
  }
  EXPECT_EQ(selectedKey(), "V7");
  EXPECT_TRUE(window->ElasticOne1->isVisible());
  EXPECT_TRUE(window->SBPanel1->text().isEmpty());
  EXPECT_FALSE(window->Cancel());
  EXPECT_TRUE(boxes->shown.empty()) << boxTexts().toStdString();
}

// Esc pressed while the first volume's folders load: the first pass stops at the tenth node,
// nothing is expanded by the second, and the node selected before is selected again.
TEST_F(MainFoldTest, EscWhileTheFirstVolumeLoadsStopsAtTheTenthNodeAndReselects) {
  startExposed();
  open(foldCatalogue());
  select("C2");
  const auto before = categoriesAndVolumes();
  ASSERT_EQ(before.size(), 25u);
  std::vector<bool> expandedBefore;
  for (QTreeWidgetItem* n : before) expandedBefore.push_back(n->isExpanded());
  int firstVolume = -1;
  for (size_t i = 0; i < before.size() && firstVolume < 0; ++i)
    if (Tree::NodeType(before[i]) == Tree::kNodeVolume) firstVolume = static_cast<int>(i);
  ASSERT_GE(firstVolume, 0);
  ASSERT_LT(firstVolume, 10);

  // What Esc is, as the program's start-up tells the busy scope.
  ui::setEscapeKeyTest([](const QEvent& e) {
    return (e.type() == QEvent::KeyPress || e.type() == QEvent::KeyRelease || e.type() == QEvent::ShortcutOverride) &&
           static_cast<const QKeyEvent&>(e).key() == Qt::Key_Escape;
  });
  bool sent = false;
  const auto conn = QObject::connect(tree(), &Tree::VolumeFill, [&](const QString&, bool done) {
    if (done || sent) return;
    sent = true;
    // Input waiting while the folders load; the load lets it through.
    QApplication::postEvent(tree()->TV(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  });
  window->kTV_Category_Nodes_Open_Click();
  QObject::disconnect(conn);
  ui::setEscapeKeyTest({});
  ASSERT_TRUE(sent);

  const auto nodes = categoriesAndVolumes();
  ASSERT_EQ(nodes.size(), 25u);
  for (size_t i = 0; i < nodes.size(); ++i) {
    SCOPED_TRACE(ui::itemKey(nodes[i]).toStdString());
    // Loading a volume scrolls to it, which opens its categories; the volumes themselves are
    // opened only by the second pass.
    if (Tree::NodeType(nodes[i]) == Tree::kNodeVolume) {
      EXPECT_EQ(nodes[i]->isExpanded(), expandedBefore[i]);
      EXPECT_EQ(loaded(nodes[i]), i < 10);
    }
  }
  EXPECT_EQ(selectedKey(), "C2");
  EXPECT_EQ(window->picCategory->isVisible(), true);
  EXPECT_TRUE(window->ElasticOne1->isVisible());
  EXPECT_FALSE(window->Cancel());
  EXPECT_TRUE(window->SBPanel1->text().isEmpty());
}

TEST_F(MainFoldTest, CollapseAllClosesEveryNodeAndEndsOnTheFirstRootNode) {
  startExposed();
  open(foldCatalogue());
  window->kTV_Category_Nodes_Open_Click();
  // Some folders open as well.
  for (const char* key : {"V1|101", "V5|109"}) {
    QTreeWidgetItem* n = node(QString::fromLatin1(key));
    ASSERT_NE(n, nullptr) << key;
    n->setExpanded(true);
  }
  select("V5|110");
  window->kTV_Category_Nodes_Close_Click();
  for (QTreeWidgetItem* n : tree()->NodesInAddOrder()) {
    SCOPED_TRACE(ui::itemKey(n).toStdString());
    EXPECT_FALSE(n->isExpanded());
    if (Tree::NodeType(n) == Tree::kNodeCategory) {
      EXPECT_EQ(Tree::NodeImage(n), "i12");
    }
    if (Tree::NodeType(n) == Tree::kNodeFolder && n->parent() && Tree::NodeType(n->parent()) == Tree::kNodeFolder) {
      EXPECT_EQ(Tree::NodeImage(n), "i10");
    }
  }
  EXPECT_EQ(selectedKey(), ui::itemKey(tree()->TV()->topLevelItem(0)));
  EXPECT_TRUE(window->ElasticOne1->isVisible());
  EXPECT_TRUE(window->SBPanel1->text().isEmpty());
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

// --- Compaction ---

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

// --- Import ---

class MainImportTest : public MainToolsTest {
 protected:
  // A source with one category holding a volume with a folder and a file, filed at a location.
  QString sourceCatalogue() {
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
    t.exec("UPDATE tblVOLUMES SET LocID = 1 WHERE VID = 1");
    return path;
  }
  static void tick(frmImport& w, const QString& key) {
    QTreeWidgetItem* n = w.Tree1->TV()->node(key);
    ASSERT_NE(n, nullptr) << key.toStdString();
    n->setCheckState(0, Qt::Checked);
  }
};

TEST_F(MainImportTest, CancelInTheSelectionWindowLeavesTheTargetAsItWas) {
  const QString source = sourceCatalogue();
  startExposed();
  open(filledCatalogue());
  const QStringList before = dumpAll();
  const QByteArray sourceBytes = testenv::contentOf(source);
  chooser->answers = {source};
  {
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
  EXPECT_EQ(boxes->shown[0].text, "Der Import war erfolgreich.\r\n1 Kategorien und 1 Volumes wurden importiert.");
  // The import category (2) holds the copy of "Fremd" (3) with the volume (4).
  ASSERT_NE(node("C2"), nullptr);
  EXPECT_TRUE(node("C2")->text(0).startsWith("Import "));
  ASSERT_NE(node("V4"), nullptr);
  EXPECT_EQ(node("V4")->text(0), "Fremdplatte");
  QStringList locations;
  for (int i = 0; i < window->picVolume->VolumeLocID->count(); ++i)
    locations << window->picVolume->VolumeLocID->itemText(i);
  EXPECT_EQ(locations, (QStringList{"(Keiner)", "Dachboden", "Keller", "Regal"}));
}

// Not a check: run with --gtest_also_run_disabled_tests (under Xvfb) to write pictures of the
// windows the tools open, for a person to look at (ZUVRAX_SHOT_DIR, default /tmp).
TEST_F(MainImportTest, DISABLED_Screenshots) {
  const auto shoot = [&](const char* name) {
    return [name](QWidget* w) {
      QTest::qWait(300);
      w->grab().save(shotPath("tools-" + QString::fromLatin1(name)));
      w->close();
    };
  };
  const QString source = sourceCatalogue();
  ASSERT_TRUE(startMainWindow(window, QSize(1000, 680)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  open(filledCatalogue());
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
         select("V1");
         window->CmdOutput(true);
       }},
      {"frmImport", "import", [this] { item("mMainFile_DBImport")->trigger(); }},
  };
  for (const Shot& shot : shotsToTake) {
    ModalScript script;
    script.then(shot.window, shoot(shot.name));
    shot.command();
  }
  SetPropertiesWindowFactory(nullptr);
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
