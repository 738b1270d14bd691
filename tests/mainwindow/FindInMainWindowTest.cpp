// The search window over the real main window: opened from the Edit menu, a hit chosen with
// "&Auswählen" shows its folder in the tree and selects the file in the file list, and the tree
// reports node clicks at once while the search window is open.
//
// The disabled test writes pictures for a person to look at (ZUVRAX_SHOT_DIR, default /tmp):
//   xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb test_mainwindow
//     --gtest_also_run_disabled_tests --gtest_filter='FindInMainWindowTest.*Screenshot'

#include "catalogue/reader/pReader.h"
#include "catalogue/startup/mdlGlobals.h"
#include "catalogue/walker/PathLimits.h"
#include "catalogue/widgets/Tree.h"
#include "catalogue/widgets/TreeView.h"
#include "catalogue/widgets/mdlGlobals_main.h"
#include "foundation/cuAppError.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmMainPanes.h"
#include "platform/jet/Database.h"
#include "platform/jet/Engine.h"
#include "platform/jet/Recordset.h"
#include "platform/jet/Workspace.h"
#include "platform/registry/Registry.h"
#include "platform/ui/BusyScope.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/widgets/ItemKeys.h"
#include "tests/support/ModalScript.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TestCatalogue.h"
#include "tests/support/TestEnvironment.h"
#include "windows/capture/FindResultModel.h"
#include "windows/capture/frmEditor.h"
#include "windows/capture/frmFind.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Each test starts with the stored user settings cleared, message boxes recorded in boxes, and a
// fresh copy of the template catalogue filled by fill(). The main window is shown with that
// catalogue open. The helpers below act on whichever search window shown points at: one opened by
// openFind() or one handed over by a ModalScript step.
class FindInMainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears the stored user settings, so no value left by an earlier run changes the window or
    // the search.
    registry::deleteKey(registry::HKEY_CURRENT_USER, QStringLiteral("Software\\Tolvarent"));
    // Ownership of the presenter passes to ui::setPresenter, and boxes keeps only a raw pointer to
    // it. The tests read boxes->shown until TearDown installs a fresh presenter.
    auto rec = std::make_unique<ui::RecordingPresenter>();
    boxes = rec.get();
    ui::setPresenter(std::move(rec));
    catalogue = testenv::freshTempDir() + QStringLiteral("/suche.qvk");
    ASSERT_TRUE(testenv::copyTemplate(catalogue));
    // The catalogue is filled before Main runs, so the window opens a catalogue that already holds
    // all three volumes.
    fill();
    // The factory returns the window as a unique_ptr, which hands ownership to Main. window keeps
    // only a raw pointer to it.
    ASSERT_TRUE(Main([this] {
      auto w = std::make_unique<frmMain>();
      w->resize(1000, 680);
      w->show();
      window = w.get();
      return w;
    }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Opens the filled catalogue as the window's own open command would. The assertion checks that
    // gDB now points at that catalogue.
    window->pubDBOpen(catalogue);
    ASSERT_EQ(gDB->DBPath(), catalogue);
    // The reader's closing message of the fill is not the search's.
    boxes->shown.clear();
  }
  void TearDown() override {
    // The search window made by openFind is a child of the main window. It is reset first, before
    // its parent is closed and the deferred deletions run.
    find.reset();
    // gfrmMain may already be null when a test's commands closed the main window. In that case the
    // window is not touched.
    if (gfrmMain) window->close();
    QCoreApplication::processEvents();
    // Runs the deleteLater requests queued during the test, so their objects are gone before the
    // next test builds its window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A new presenter takes the place of the one boxes points at, so boxes recorded in this test
    // do not reach the next one.
    ui::setPresenter(std::make_unique<ui::RecordingPresenter>());
  }

  // Writes straight into the catalogue through its own engine. It adds category 1 and two volumes
  // with three folders each and twelve files per folder, which is 72 file rows. A third volume is
  // then read by pReader from a real folder tree of 10 files, giving 82 files in all.
  void fill() {
    jet::Engine engine;
    auto ws = testenv::catalogueWorkspace(engine);
    auto db = ws->OpenDatabase(catalogue, false);
    auto exec = [&](const char* sql, const std::vector<rt::Variant>& p) { db->Execute(QString::fromUtf8(sql), 0, p); };
    exec("INSERT INTO tblCATEGORIES (CID, CatName) VALUES (1, 'Sicherungen')", {});
    const char* volumes[][2] = {{"Fotos 2019", "/media/fotos/"}, {"Musiksammlung", "/mnt/musik/"}};
    // Both volumes get VolumeType 3 and category 1. Volume v gets VID v, with the name and path
    // from volumes[v - 1].
    for (int v = 0; v < 2; ++v)
      exec(
          "INSERT INTO tblVOLUMES (VID, VolumeName, VolumePath, VolumeType, EditDate, CatID) VALUES (?, ?, ?, 3, "
          "45000, 1)",
          {v + 1, QString::fromUtf8(volumes[v][0]), QString::fromUtf8(volumes[v][1])});
    const char* folders[] = {"Urlaub", "Geburtstag", "Garten", "Rock", "Klassik", "Hörspiele"};
    int fid = 1;
    for (int v = 1; v <= 2; ++v) {
      // Each volume root gets PID v * 100 (100 or 200) with a Null path and parent. Its folders
      // get root + 1 to root + 3. Example: v = 2, f = 1 picks folders[4], "Klassik", with PID 202.
      const int root = v * 100;
      exec(
          "INSERT INTO tblPATHS (PID, VolumeID, Path, Parent, Files, Size, TotalDirs, TotalFiles, TotalSize) "
          "VALUES (?, ?, Null, Null, 0, 0, 0, 0, 0)",
          {root, v});
      for (int f = 0; f < 3; ++f) {
        const int pid = root + f + 1;
        exec(
            "INSERT INTO tblPATHS (PID, VolumeID, Path, Parent, Files, Size, TotalDirs, TotalFiles, TotalSize) "
            "VALUES (?, ?, ?, ?, 0, 0, 0, 0, 0)",
            {pid, v, QString::fromUtf8(folders[(v - 1) * 3 + f]), root});
        // Volume 1 gets names like IMG_0007.jpg (f = 0, n = 7, n padded to three digits). Volume 2
        // gets names like "Titel 1 - Stück 7.mp3". Sizes are 1000 * n * (f + 1), and fid counts
        // across all 72 files from 1.
        for (int n = 1; n <= 12; ++n)
          exec("INSERT INTO tblFILES (FID, PathID, Filename, DateTime, Filesize) VALUES (?, ?, ?, 45000.5, ?)",
               {fid++, pid,
                v == 1 ? QStringLiteral("IMG_%1%2.jpg").arg(f).arg(n, 3, 10, QLatin1Char('0'))
                       : QStringLiteral("Titel %1 - Stück %2.mp3").arg(f).arg(n),
                1000.0 * n * (f + 1)});
      }
    }
    // A third volume as the reader writes it, from a real folder tree.
    medium = testenv::freshTempDir() + QStringLiteral("/ablage");
    // The names hold an apostrophe, a double quote and a percent sign, so the search terms "'",
    // "\"", "%" and "O'N" later each match exactly one real file.
    for (const char* name :
         {"readme.txt", "Ferien 2021/Strand.jpg", "Ferien 2021/Meer.jpg", "Ferien 2021/Abend/Sonnenuntergang.jpg",
          "Ferien 2021/Abend/Lagerfeuer.jpg", "Dokumente/Brief.txt", "Dokumente/Rechnung.pdf",
          "Dokumente/Brief an O'Neil.txt", "Dokumente/Zitat \"Heute\".txt", "Dokumente/50% Rabatt.pdf"}) {
      const QString file = medium + QLatin1Char('/') + QString::fromUtf8(name);
      // Creates each file's parent folders first, then the file with a single byte in it.
      ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
      QFile f(file);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("x");
    }
    // The volume row must exist before pReader reads volume 3. Its path ends in a slash, like the
    // other two volumes' paths.
    exec(
        "INSERT INTO tblVOLUMES (VID, VolumeName, VolumePath, VolumeType, EditDate, CatID) VALUES (3, 'Ablage', ?, 3, "
        "45000, 1)",
        {medium + QLatin1Char('/')});
    // The reader's texts come from the message table; a program shut down before took it away.
    if (!gErr) gErr = std::make_unique<cuAppError>();
    pReaderSettings settings;
    settings.ReadingBreakDuration = 0;
    // Reads medium into tblPATHS and tblFILES for volume 3. The reader assigns those IDs itself,
    // so the tests look them up with number().
    ASSERT_TRUE(pReader(ws, db, settings).Read(3));
    // Closed before the main window opens the same file through gDB.
    db->Close();
  }
  // Returns the first field of the first row as an int, or -1 when the query gives no row. The
  // tests use it to find PIDs and FIDs that the reader chose.
  int32_t number(const char* sql) const {
    auto rs = gDB->DB()->OpenRecordset(QString::fromUtf8(sql), jet::RecordsetType::Snapshot);
    return rs->IsEOF() ? -1 : rs->Fields(0).Value().toInt();
  }

  // Opens the search as the Edit menu does, but without blocking the test.
  frmFind& openFind() {
    // The node click timer is switched off here as well. The Edit menu's path does the same, and
    // the test at the end checks that it is false while that window is open.
    window->Tree1->setUseNodeClickTimer(false);
    // Parented to the main window but shown without a modal loop, so the test goes on at once.
    // find owns this window.
    find = std::make_unique<frmFind>(window);
    find->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(find.get()));
    shown = find.get();
    return *find;
  }
  // Goes through the button rather than a method, so an empty or malformed term meets the same
  // checks and boxes a user would get.
  void search(const QString& term) {
    shown->txtFileFind->setText(term);
    QTest::mouseClick(shown->cmdFileFind, Qt::LeftButton);
  }
  // Scans column 0 from the top. Returns -1 when no row has that name.
  int rowOf(const QString& name) {
    for (int r = 0; r < shown->Results()->count(); ++r)
      if (shown->Results()->text(r, 0) == name) return r;
    return -1;
  }
  // Both the current index and a whole-row selection are set before kLV_Select fires, so the
  // action sees the row either way.
  void choose(int row) {
    auto* results = shown->Results();
    shown->LVFiles->setCurrentIndex(results->index(row, 0));
    shown->LVFiles->selectionModel()->select(results->index(row, 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    shown->kLV_Select->trigger();
  }
  // Tree nodes are keyed "V<VID>|<PID>". File list items are keyed "A<FID>".
  QString selectedNode() const { return ui::itemKey(window->Tree1->SelectedItem()); }
  QString selectedFile() const { return ui::itemKey(window->picFolder->LVFiles->currentItem()); }

  QString catalogue;
  QString medium;
  ui::RecordingPresenter* boxes = nullptr;
  frmMain* window = nullptr;
  // Owns only a window made by openFind. Windows opened by a command are reached through shown
  // alone.
  std::unique_ptr<frmFind> find;
  frmFind* shown = nullptr;  // the search window the helpers work on
};

TEST_F(FindInMainWindowTest, ChoosingAHitShowsItsFolderAndSelectsTheFile) {
  openFind();
  search(QStringLiteral("stück 7"));
  // "stück 7" matches regardless of case the one "Stück 7" file in each of volume 2's three
  // folders. Row 1 is the one in Klassik, PID 202.
  ASSERT_EQ(find->Results()->count(), 3);
  EXPECT_EQ(find->Results()->text(1, 2), "/mnt/musik/Klassik/");
  choose(1);
  EXPECT_EQ(selectedNode(), "V2|202");
  EXPECT_TRUE(window->picFolder->isVisible());
  // The folder pane lists the folder's files, the hit selected among them.
  EXPECT_EQ(window->picFolder->LVFiles->topLevelItemCount(), 12);
  // The file list item's key is "A" followed by the hit's FID.
  EXPECT_EQ(selectedFile(), "A" + QString::number(find->Results()->row(1).ID));
  ASSERT_NE(window->picFolder->LVFiles->currentItem(), nullptr);
  EXPECT_EQ(window->picFolder->LVFiles->currentItem()->text(0), "Titel 1 - Stück 7.mp3");
  // A folder hit selects the folder only; the search window stays open meanwhile.
  search(QStringLiteral("\\urlaub\\"));
  ASSERT_EQ(find->Results()->count(), 1);
  choose(0);
  EXPECT_EQ(selectedNode(), "V1|101");
  EXPECT_TRUE(find->isVisible());
  EXPECT_TRUE(boxes->shown.empty());
}

// A chain of folders as deep as a read can make, written straight into the catalogue: its
// folders found, sorted by path, and the deepest chosen shows in the tree, selected, every level
// above it open and the view scrolled down and across to it.
TEST_F(FindInMainWindowTest, TheDeepestFolderAReadCanMakeIsShownFromItsHit) {
  // The chain is as deep as the read's folder limit allows.
  constexpr int kDepth = pathlimits::kMaxFolderDepth;
  {
    jet::Database& db = *gDB->DB();
    // All the chain's rows are written inside one transaction and committed together.
    gDB->WS()->BeginTrans();
    db.Execute(
        QStringLiteral("INSERT INTO tblVOLUMES (VID, VolumeName, VolumePath, VolumeType, EditDate) "
                       "VALUES (4, 'Kette', '/media/kette/', 3, 45000)"));
    // The recursive query counts n from 1 to kDepth and writes PID 5000 + n. Row n = 1 is the
    // volume root, with a Null path and parent. Every other row is named "tief" with the previous
    // row as its parent, e.g. PID 5002 under 5001. So kDepth - 1 folders can match.
    db.OpenNativeQuery(QStringLiteral("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < ?1) "
                                      "INSERT INTO tblPATHS (PID, VolumeID, Path, Parent, Files, Size, TotalDirs, "
                                      "TotalFiles, TotalSize) SELECT 5000 + n, 4, CASE WHEN n = 1 THEN NULL ELSE "
                                      "'tief' END, CASE WHEN n = 1 THEN NULL ELSE 4999 + n END, 0, 0, 0, 0, 0 FROM c"),
                       {kDepth})
        ->Run();
    gDB->WS()->CommitTrans();
  }
  // Rebuilds the tree so that volume 4 appears in it.
  window->Tree1->Populate();
  openFind();
  search(QStringLiteral("\\tief\\"));
  FindResultModel* results = find->Results();
  ASSERT_EQ(results->count(), kDepth - 1);
  // Emits the header's click signal for the path column, as a click on that header would, so the
  // rows sort by path.
  find->LVFiles->header()->sectionClicked(2);
  while (results->canFetchMore(QModelIndex())) results->fetchMore(QModelIndex());
  const int last = results->count() - 1;
  EXPECT_EQ(results->row(last).PID, 5000 + kDepth);
  // The deepest path is the volume's path followed by kDepth - 1 segments of "tief/".
  EXPECT_EQ(results->text(last, 2), QStringLiteral("/media/kette/") + QStringLiteral("tief/").repeated(kDepth - 1));
  choose(last);
  const QString deepest = QStringLiteral("V4|%1").arg(5000 + kDepth);
  ASSERT_EQ(selectedNode(), deepest);
  QTreeWidgetItem* node = window->Tree1->SelectedItem();
  int levels = 0;
  // Walks from the node to the top of the tree. Every ancestor must be expanded, and kDepth of
  // them are expected.
  for (QTreeWidgetItem* up = node->parent(); up; up = up->parent(), ++levels)
    EXPECT_TRUE(up->isExpanded()) << ui::itemKey(up).toStdString();
  EXPECT_EQ(levels, kDepth);
  TreeView* view = window->Tree1->TV();
  // The view settles once the events its new rows queued have run.
  const int needs = view->sizeHintForIndex(view->currentIndex()).width();
  QElapsedTimer waited;
  waited.start();
  while (view->visualItemRect(node).left() + needs > view->viewport()->width() && waited.elapsed() < 10000)
    QTest::qWait(20);
  const QRect nodeRect = view->visualItemRect(node);
  // The node is in view with its whole text, not only some part of its row.
  EXPECT_TRUE(view->viewport()->rect().contains(QPoint(nodeRect.left() + 4, nodeRect.center().y())))
      << nodeRect.left() << " " << view->horizontalScrollBar()->value() << "/"
      << view->horizontalScrollBar()->maximum();
  EXPECT_GE(nodeRect.width(), needs);
  EXPECT_LE(nodeRect.left() + needs, view->viewport()->width());
  EXPECT_TRUE(boxes->shown.empty());
}

TEST_F(FindInMainWindowTest, TheEditMenuOpensTheSearchAndItsHitsShowInTheMainWindow) {
  QAction* command = window->findChild<QAction*>(QStringLiteral("mMainEdit_Find"));
  ASSERT_TRUE(command->isEnabled());
  const int32_t evening = number("SELECT PID FROM tblPATHS WHERE Path = 'Abend'");
  const int32_t documents = number("SELECT PID FROM tblPATHS WHERE Path = 'Dokumente'");
  const int32_t sunset = number("SELECT FID FROM tblFILES WHERE Filename = 'Sonnenuntergang.jpg'");
  ASSERT_GT(evening, 0);
  ASSERT_GT(documents, 0);
  ASSERT_GT(sunset, 0);
  EXPECT_TRUE(window->Tree1->UseNodeClickTimer());

  // Values are gathered while the modal search window is open and checked once command->trigger()
  // has returned.
  struct {
    bool timerWhileOpen = true;
    QObject* owner = nullptr;
    QString fileNode, fileKey, fileText, folderNode, output, outputCaption;
    bool folderPaneShown = false;
    int fileHits = -1, folderHits = -1;
    bool stillOpen = false;
    QString catalogueMeanwhile;
  } seen;
  ModalScript script;
  script
      .then(QStringLiteral("frmFind"),
            [&](QWidget* w) {
              shown = static_cast<frmFind*>(w);
              seen.timerWhileOpen = window->Tree1->UseNodeClickTimer();
              seen.owner = w->parentWidget();
              search(QStringLiteral("sonnen"));
              seen.fileHits = shown->Results()->count();
              // With any other number of hits, the window is closed at once. The comma expression
              // returns void from the lambda.
              if (seen.fileHits != 1) return shown->close(), void();
              choose(0);
              seen.fileNode = selectedNode();
              seen.fileKey = selectedFile();
              if (QTreeWidgetItem* item = window->picFolder->LVFiles->currentItem()) seen.fileText = item->text(0);
              seen.folderPaneShown = window->picFolder->isVisible();
              // The list written out, through the window's text window.
              shown->kLV_Output->trigger();
              search(QStringLiteral("\\dokumente\\"));
              seen.folderHits = shown->Results()->count();
              if (seen.folderHits == 1) choose(0);
              seen.folderNode = selectedNode();
              seen.stillOpen = shown->isVisible();
              // No other command of the main window starts while the search window is open.
              window->findChild<QAction*>(QStringLiteral("mMainFile_DBClose"))->trigger();
              seen.catalogueMeanwhile = gDB ? gDB->DBPath() : QString();
              shown->close();
            })
      .then(QStringLiteral("frmEditor"), [&](QWidget* w) {
        auto* editor = static_cast<frmEditor*>(w);
        seen.output = editor->RichTextBox1()->toPlainText();
        seen.outputCaption = editor->windowTitle();
        editor->close();
      });
  // Returns only after the script has closed the search window, because the command opens it
  // modally.
  command->trigger();
  // shown would otherwise point at the closed window.
  shown = nullptr;
  EXPECT_TRUE(script.done());

  EXPECT_FALSE(seen.timerWhileOpen);
  EXPECT_TRUE(window->Tree1->UseNodeClickTimer());
  EXPECT_EQ(seen.owner, window);
  ASSERT_EQ(seen.fileHits, 1);
  EXPECT_EQ(seen.fileNode, QStringLiteral("V3|%1").arg(evening));
  EXPECT_TRUE(seen.folderPaneShown);
  EXPECT_EQ(seen.fileKey, QStringLiteral("A%1").arg(sunset));
  EXPECT_EQ(seen.fileText, "Sonnenuntergang.jpg");
  EXPECT_EQ(seen.outputCaption, "Ausgabe");
  // One line per hit: the file name, the volume name and the folder path, separated by tabs.
  EXPECT_EQ(seen.output, "Sonnenuntergang.jpg\tAblage\t" + medium + "/Ferien 2021/Abend/");
  EXPECT_EQ(seen.folderHits, 1);
  EXPECT_EQ(seen.folderNode, QStringLiteral("V3|%1").arg(documents));
  EXPECT_TRUE(seen.stillOpen);
  EXPECT_EQ(seen.catalogueMeanwhile, catalogue);
  EXPECT_EQ(gDB->DBPath(), catalogue);
  EXPECT_TRUE(boxes->shown.empty()) << boxes->shown[0].text.toStdString();
  // The main window shows what was chosen last and takes commands again.
  EXPECT_EQ(selectedNode(), QStringLiteral("V3|%1").arg(documents));
  EXPECT_FALSE(ui::BusyScope::active());
}

TEST_F(FindInMainWindowTest, TheToolbarButtonOpensTheSearchAndBadTermsGetTheirAnswers) {
  // Each term through the window opened by the toolbar; the box is the program's, in German.
  struct {
    const char* term;
    const char* box;  // nullptr: no box
    int rows;
  } cases[] = {
      {"", "Bitte einen Suchbegriff eingeben", 0},
      {"\\", nullptr, 0},
      {"a\\b", "Ungültige Eingabe.", 0},
      {"[", "Ungültige Musterzeichenfolge", 0},
      {"%", nullptr, 1},
      {"_", nullptr, 36},
      {"'", nullptr, 1},
      {"\"", nullptr, 1},
      {"x' OR '1'='1", nullptr, 0},
      {"?", nullptr, 82},
      {"#", nullptr, 73},
      {"*", nullptr, 82},
      {"[!a-z]", nullptr, 82},
      {"s?nnen", nullptr, 1},
      {"O'N", nullptr, 1},
  };
  std::vector<std::pair<int, QStringList>> seen;
  ModalScript script;
  script.then(QStringLiteral("frmFind"), [&](QWidget* w) {
    shown = static_cast<frmFind*>(w);
    for (const auto& c : cases) {
      // Cleared for each term, so each entry of seen holds only the boxes of its own term.
      boxes->shown.clear();
      search(QString::fromUtf8(c.term));
      QStringList texts;
      for (const auto& box : boxes->shown) texts << box.title + " | " + box.text;
      seen.emplace_back(shown->Results()->count(), texts);
    }
    shown->close();
  });
  // Opens the search window as the toolbar's Find button does.
  window->TB_ButtonClick(QStringLiteral("Find"));
  shown = nullptr;
  ASSERT_EQ(seen.size(), std::size(cases));
  for (size_t i = 0; i < seen.size(); ++i) {
    const auto& c = cases[i];
    const auto& [rows, texts] = seen[i];
    EXPECT_EQ(rows, c.rows) << c.term;
    if (!c.box) {
      EXPECT_TRUE(texts.empty()) << c.term << ": " << texts.join(" / ").toStdString();
      continue;
    }
    ASSERT_EQ(texts.size(), 1) << c.term;
    EXPECT_TRUE(texts[0].contains(QString::fromUtf8(c.box))) << texts[0].toStdString();
    // The box must not carry the database engine's own wording.
    EXPECT_FALSE(texts[0].contains("sqlite", Qt::CaseInsensitive)) << texts[0].toStdString();
  }
  // seen[3] belongs to "[". Its box also carries the program's error number 93.
  EXPECT_TRUE(seen[3].second.value(0).contains("<Fehler Nr. 93>")) << seen[3].second.value(0).toStdString();
  EXPECT_TRUE(window->Tree1->UseNodeClickTimer());
}

TEST_F(FindInMainWindowTest, TheFileListSelectionTakesTheItemOfTheKey) {
  QTreeWidget* list = window->picFolder->LVFiles;
  // Items are keyed A10 to A2000 in steps of 10, so 1990 is the 199th item.
  for (int i = 1; i <= 200; ++i) {
    auto* item = new QTreeWidgetItem(list, {QStringLiteral("Datei %1").arg(i)});
    ui::setItemKey(item, QStringLiteral("A%1").arg(i * 10));
  }
  window->pubFileListSelect(1990);
  EXPECT_EQ(selectedFile(), "A1990");
  window->pubFileListSelect(7);  // not listed: the selection stays
  EXPECT_EQ(selectedFile(), "A1990");
  list->clear();
}

// Disabled test. It saves whole-screen shots and grabs of single windows: the hits, the main
// window after a choice, and the second tab after filtering.
TEST_F(FindInMainWindowTest, DISABLED_Screenshot) {
  ModalScript script;
  script.then(QStringLiteral("frmFind"), [&](QWidget* w) {
    shown = static_cast<frmFind*>(w);
    shown->resize(760, 560);
    shown->move(window->x() + 300, window->y() + 150);
    search(QStringLiteral("Stück 1"));
    shootScreen(QStringLiteral("screen-find-hits"));
    shown->grab().save(shotPath("frmFind-hits"));
    choose(rowOf(QStringLiteral("Titel 2 - Stück 11.mp3")));
    shootScreen(QStringLiteral("screen-after-select"));
    window->grab().save(shotPath("frmMain-after-select"));
    shown->TabOne1->setCurrentIndex(1);
    shown->Filter(0, 0, QStringLiteral("o"));
    // Waits 300 ms before grabbing the filtered tab.
    QTest::qWait(300);
    shown->grab().save(shotPath("frmFind-volumes"));
    shown->close();
  });
  window->findChild<QAction*>(QStringLiteral("mMainEdit_Find"))->trigger();
  shown = nullptr;
}

}  // namespace
