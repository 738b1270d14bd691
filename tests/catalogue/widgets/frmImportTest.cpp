/*
 * Tests the import selection window and the import command that drives it. SetUp writes a source
 * catalogue through the fixture and swaps in a scripted file chooser; openWindow opens that source
 * and fills a window's tree the way the import does. Tests either work such a window directly or
 * call DBImport, which blocks in a modal loop, and reach the window through whenShown, a polling
 * timer armed beforehand. Message boxes are read from the fixture's boxes recorder, and the target
 * catalogue is checked through value and targetDump.
 */
#include "catalogue/widgets/Tree.h"
#include "catalogue/widgets/TreeNode.h"
#include "catalogue/widgets/frmImport.h"
#include "catalogue/widgets/pImportWindows.h"
#include "platform/ui/MousePointer.h"
#include "platform/ui/Twips.h"
#include "platform/ui/widgets/ItemKeys.h"
#include "tests/support/ImportFixture.h"
#include "tests/support/Screenshots.h"
#include "tests/support/ScriptedChooser.h"
#include "tests/support/SeamSwap.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>

namespace importtest {
namespace {

// Each test gets a fresh source catalogue file and its own chooser, so answers and requests from
// one test never carry into the next.
class frmImportTest : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    // The source rows are written and closed here, before any window or import opens the same
    // file.
    source = newCatalogue(QStringLiteral("quelle.qvk"));
    CatalogueRows rows(source);
    fillStandardSource(rows);
    rows.close();
    auto ch = std::make_unique<ScriptedChooser>();
    // The raw pointer is taken before the move, because ch is empty afterwards; tests use it to
    // script answers and read requests while the swap owns the object.
    chooser = ch.get();
    chooserSwap.emplace(ui::setFileChooser, std::move(ch));
  }
  void TearDown() override {
    // The swap is ended before the base teardown runs, so the chooser is switched back while the
    // fixture it belongs to still exists.
    chooserSwap.reset();
    ImportTest::TearDown();
  }

  // A selection window over the source, filled as the import fills it.
  std::unique_ptr<frmImport> openWindow() {
    // The workspace and database are kept as members, not locals, because the tree only receives
    // sourceDb.get(), and that pointer must stay valid for as long as the returned window lives.
    ws = testenv::catalogueWorkspace(engine);
    sourceDb = ws->OpenDatabase(source, false, true);
    auto w = std::make_unique<frmImport>();
    // The database has to be set before Populate, which reads the categories and volumes from it.
    w->Tree1->setDatabase(sourceDb.get());
    w->Tree1->Populate();
    return w;
  }

  static QTreeWidgetItem* node(frmImport& w, const QString& key) { return w.Tree1->TV()->node(key); }
  static void tick(frmImport& w, const QString& key, bool on) {
    node(w, key)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
  }

  // Runs action on the selection window once the modal loop shows it.
  void whenShown(std::function<void(frmImport&)> action) {
    // DBImport and exec block in a modal loop, so the action cannot run after them; this timer is
    // parented to the application, polls every 10 ms and acts on the first visible modal
    // frmImport.
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
      auto* w = qobject_cast<frmImport*>(QApplication::activeModalWidget());
      if (!w || !w->isVisible()) return;
      // It is stopped and scheduled for deletion before action runs, so that a nested loop started
      // by the action, such as a click on OK, cannot fire it a second time.
      timer->stop();
      timer->deleteLater();
      action(*w);
    });
    timer->start();
  }

  QString source;
  ScriptedChooser* chooser = nullptr;
  // Held in an optional so the swap can be built in SetUp and ended in TearDown, instead of living
  // for the whole fixture object.
  std::optional<SeamSwap<ui::FileChooser>> chooserSwap;
  jet::Engine engine;
  std::shared_ptr<jet::Workspace> ws;
  std::shared_ptr<jet::Database> sourceDb;
};

TEST_F(frmImportTest, ShowsCategoriesAndVolumesOnlyWithTheirTexts) {
  auto w = openWindow();
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Import"));
  EXPECT_EQ(w->lblMsg->text(), QStringLiteral("Aktivieren Sie die Kontrollkästchen vor den Kategorien bzw. Volumes, "
                                              "die Sie importieren möchten."));
  EXPECT_EQ(w->cmdOK->text(), QStringLiteral("&OK"));
  EXPECT_EQ(w->cmdOK->toolTip(), QStringLiteral("Import durchführen"));
  EXPECT_EQ(w->cmdCancel->text(), QStringLiteral("&Abbrechen"));
  EXPECT_EQ(w->cmdCancel->toolTip(), QStringLiteral("Funktion abbrechen"));
  EXPECT_FALSE(w->chkCancel->isVisible());
  EXPECT_EQ(w->property("HelpContextID").toInt(), 60);
  EXPECT_TRUE(w->Tree1->Checkboxes());
  EXPECT_FALSE(w->Tree1->ShowFolders());
  // Expanding a volume shows no folders.
  QTreeWidgetItem* volume = node(*w, QStringLiteral("V10"));
  ASSERT_TRUE(volume);
  volume->setExpanded(true);
  EXPECT_EQ(volume->childCount(), 0);
  // These keys span several levels of the standard source, and every one of them must be present
  // in the tree.
  for (const char* key : {"C5", "C6", "C7", "C8", "C9", "V11", "V12", "V13", "V14"})
    EXPECT_TRUE(node(*w, QString::fromLatin1(key))) << key;
}

TEST_F(frmImportTest, OkIsEnabledWhileAnythingIsTicked) {
  auto w = openWindow();
  EXPECT_FALSE(w->cmdOK->isEnabled());
  tick(*w, QStringLiteral("V13"), true);
  EXPECT_TRUE(w->cmdOK->isEnabled());
  tick(*w, QStringLiteral("C5"), true);
  // V13 is unticked, yet OK stays enabled because C5 is still ticked.
  tick(*w, QStringLiteral("V13"), false);
  EXPECT_TRUE(w->cmdOK->isEnabled());
  // A ticked category ticks and locks what lies below it.
  for (const char* key : {"C6", "C9", "C7", "V10", "V11", "V12", "V14"}) {
    EXPECT_EQ(node(*w, QString::fromLatin1(key))->checkState(0), Qt::Checked) << key;
    EXPECT_TRUE(Tree::NodeLocked(node(*w, QString::fromLatin1(key)))) << key;
  }
  // Unticking C5 also releases everything below it, so nothing is ticked and OK is disabled again.
  tick(*w, QStringLiteral("C5"), false);
  EXPECT_FALSE(w->cmdOK->isEnabled());
}

TEST_F(frmImportTest, ALockedNodeCannotBeUnticked) {
  auto w = openWindow();
  tick(*w, QStringLiteral("C5"), true);
  tick(*w, QStringLiteral("V12"), false);
  // The undo of a locked box comes later from a timer, so the box is waited for instead of being
  // expected at once.
  QTRY_COMPARE_WITH_TIMEOUT(boxes->shown.size(), size_t(1), 10000);
  EXPECT_EQ(boxes->shown[0].text, QStringLiteral("Die Auswahl dieses Knotens kann nicht geändert werden."));
  EXPECT_EQ(node(*w, QStringLiteral("V12"))->checkState(0), Qt::Checked);
}

TEST_F(frmImportTest, EveryWayOutButOkReadsAsCancelled) {
  const std::vector<std::pair<const char*, std::function<void(frmImport&)>>> ways = {
      {"OK", [](frmImport& w) { QTest::mouseClick(w.cmdOK, Qt::LeftButton); }},
      {"Abbrechen", [](frmImport& w) { QTest::mouseClick(w.cmdCancel, Qt::LeftButton); }},
      {"Esc", [](frmImport& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
      {"closing the window", [](frmImport& w) { w.close(); }},
  };
  // Each way out gets a fresh window and a fresh tick, so the outcome of one run cannot leak into
  // the next.
  for (const auto& [name, leave] : ways) {
    SCOPED_TRACE(name);
    auto w = openWindow();
    tick(*w, QStringLiteral("C8"), true);
    // Armed before exec, because exec does not return until the window is left.
    whenShown(leave);
    w->exec();
    EXPECT_FALSE(w->isVisible());
    // chkCancel holds the result: it is checked for every way out except OK.
    EXPECT_EQ(w->chkCancel->isChecked(), std::string(name) != "OK");
    // Hidden, not gone: the ticks are still there to read.
    EXPECT_EQ(node(*w, QStringLiteral("C8"))->checkState(0), Qt::Checked);
  }
}

TEST_F(frmImportTest, TheLayoutFollowsTheWindowAndSurvivesATinyOne) {
  auto w = openWindow();
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  // 100 twips in pixels, used both as the margin around the tree and as the gap between the
  // buttons.
  const int px = ui::twipsToPixelsX(100);
  const int py = ui::twipsToPixelsY(100);
  for (const QSize size : {QSize(476, 350), QSize(900, 700), QSize(30, 20), QSize(1, 1)}) {
    SCOPED_TRACE(size.width());
    w->resize(size);
    QTRY_COMPARE(w->size(), size);
    const QRect tree = w->Tree1->geometry();
    const QRect strip = w->picCommand->geometry();
    EXPECT_NEAR(strip.bottom(), w->height() - 1, 1);
    EXPECT_NEAR(strip.width(), w->width(), 1);
    // Below 200 pixels of width nothing can be laid out properly, so only the strip is checked,
    // plus the fact that resizing raised no message box.
    if (size.width() < 200) continue;  // nothing fits; only no error
    EXPECT_NEAR(tree.left(), px, 1);
    EXPECT_NEAR(tree.right(), w->width() - px - 1, 2);
    EXPECT_NEAR(tree.top(), w->lblMsg->geometry().bottom() + 1 + py, 2);
    EXPECT_NEAR(strip.top() - (tree.bottom() + 1), py, 2);
    // The pair of buttons with its gap sits 50 twips right of the middle.
    const QRect ok = w->cmdOK->geometry();
    const QRect cancel = w->cmdCancel->geometry();
    EXPECT_NEAR(cancel.left() - (ok.right() + 1), px, 1);
    // The pair runs from ok.left to cancel.right + 1; its midpoint must lie half the width plus 50
    // twips from the left edge.
    EXPECT_NEAR((ok.left() + cancel.right() + 1) / 2.0, w->width() / 2.0 + ui::twipsToPixelsX(50), 2);
    EXPECT_EQ(ok.top(), ui::twipsToPixelsY(180));
  }
  EXPECT_TRUE(boxes->shown.empty());
}

// The source is only read: pressing a node and dragging it onto a category selects it and
// nothing more. No drag starts, no move is asked, the source stays as it was.
TEST_F(frmImportTest, ANodeDraggedOntoACategoryIsNeitherAskedNorMoved) {
  auto w = openWindow();
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  EXPECT_FALSE(w->Tree1->AllowDrag());
  TreeView* view = w->Tree1->TV();
  view->expandAll();
  w->Tree1->setDragDelay(1);
  const QStringList before = dumpCatalogue(*sourceDb);
  // The events go straight to the viewport and are handled synchronously, so a drag timer can only
  // fire while the test waits.
  const auto mouse = [view](QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(at), QPointF(view->viewport()->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &event);
  };
  const auto centre = [&](const char* key) {
    QTreeWidgetItem* n = node(*w, QString::fromLatin1(key));
    // Scrolled into view first, so visualItemRect gives a real on-screen rectangle after
    // expandAll.
    view->scrollToItem(n);
    return view->visualItemRect(n).center();
  };
  const struct {
    const char* dragged;
    const char* target;
    const char* parent;
  } drags[] = {{"V13", "C5", "C8"}, {"C8", "C5", nullptr}, {"V12", "C8", "C5"}};
  for (const auto& d : drags) {
    SCOPED_TRACE(d.dragged);
    const QPoint from = centre(d.dragged);
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // Held for longer than a drag waits before it starts.
    bool held = false;
    // Waiting with the event loop running lets the drag delay expire, so a drag that was going to
    // start would have started.
    QTimer::singleShot(w->Tree1->DragDelay() + 20, [&held] { held = true; });
    QTRY_VERIFY(held);
    EXPECT_FALSE(w->Tree1->isDragging());
    EXPECT_EQ(ui::itemKey(w->Tree1->SelectedItem()), QString::fromLatin1(d.dragged));
    const QPoint to = centre(d.target);
    // A one-pixel move comes first, then the jump onto the target, so a drag is given its chance
    // to begin before the release.
    mouse(QEvent::MouseMove, from + QPoint(0, 1), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(boxes->shown.empty()) << boxes->shown.front().text.toStdString();
    EXPECT_EQ(ui::mousePointer(), ui::kPointerDefault);
    const QTreeWidgetItem* parent = node(*w, QString::fromLatin1(d.dragged))->parent();
    EXPECT_EQ(parent ? ui::itemKey(parent) : QString(), QString::fromLatin1(d.parent ? d.parent : ""));
  }
  // The whole source is compared against its state before the drags, proving that nothing was
  // written to it.
  EXPECT_EQ(dumpCatalogue(*sourceDb), before);
}

// A state the tree's locking normally prevents (a box ticked before its grandparent, the
// parent between them unticked): the grandparent brings it along, it is not listed again.
TEST_F(frmImportTest, ANodeBelowAnyTickedNodeIsNotCollectedAgain) {
  auto w = openWindow();
  {
    // Blocking the view's signals keeps the tree's locking from reacting, so this combination of
    // ticks, impossible through the UI, can be set up.
    QSignalBlocker quiet(w->Tree1->TV());
    node(*w, QStringLiteral("C5"))->setCheckState(0, Qt::Checked);
    node(*w, QStringLiteral("C6"))->setCheckState(0, Qt::Unchecked);
    node(*w, QStringLiteral("C9"))->setCheckState(0, Qt::Checked);
    node(*w, QStringLiteral("V10"))->setCheckState(0, Qt::Checked);
    node(*w, QStringLiteral("V13"))->setCheckState(0, Qt::Checked);
  }
  std::vector<int32_t> categories, volumes;
  EXPECT_TRUE(CollectChecked(*w->Tree1, categories, volumes));
  // C9 and V10 lie below the ticked C5 and come along with it, so only 5 is listed; V13 lies
  // elsewhere and is listed on its own.
  EXPECT_EQ(categories, std::vector<int32_t>{5});
  EXPECT_EQ(volumes, std::vector<int32_t>{13});
  {
    QSignalBlocker quiet(w->Tree1->TV());
    for (QTreeWidgetItem* n : w->Tree1->NodesInAddOrder()) n->setCheckState(0, Qt::Unchecked);
  }
  // With nothing ticked the call returns false and leaves both lists empty.
  EXPECT_FALSE(CollectChecked(*w->Tree1, categories, volumes));
  EXPECT_TRUE(categories.empty() && volumes.empty());
}

TEST_F(frmImportTest, TheImportCommandCopiesWhatIsTickedInTheWindow) {
  QWidget owner;
  chooser->answers = {source};
  QString caption;
  QWidget* parent = nullptr;
  whenShown([&](frmImport& w) {
    caption = w.windowTitle();
    parent = w.parentWidget();
    tick(w, QStringLiteral("C5"), true);
    tick(w, QStringLiteral("V13"), true);
    QTest::mouseClick(w.cmdOK, Qt::LeftButton);
  });
  // DBImport asks the chooser for a file, runs the window modally under owner, and copies what was
  // ticked.
  const DBImportResult result = DBImport(&owner);
  EXPECT_TRUE(result.imported);
  // C5 brings along C6, C7 and C9, so four categories in all.
  EXPECT_EQ(result.categories, 4);
  EXPECT_EQ(result.volumes, 4);
  EXPECT_EQ(result.locationsAdded, 2);  // the target has no locations of its own
  // The window caption carries the chosen source path in brackets.
  EXPECT_EQ(caption, QStringLiteral("Import [") + source + QStringLiteral("]"));
  EXPECT_EQ(parent, &owner);
  ASSERT_EQ(chooser->requests.size(), 1u);
  EXPECT_EQ(chooser->requests[0].title, QStringLiteral("Datenbank auswählen"));
  ASSERT_EQ(boxes->shown.size(), 1u);
  EXPECT_EQ(boxes->shown[0].text,
            QStringLiteral("Der Import war erfolgreich.\r\n4 Kategorien und 4 Volumes wurden importiert."));
  EXPECT_EQ(boxes->shown[0].style, ui::kInformation);
  EXPECT_EQ(value(QStringLiteral("SELECT Count(*) FROM tblVOLUMES")).toInt(), 4);
}

// A source that carries the open catalogue's GUID (a copy of it) is imported like any other,
// without a question: each import adds its own complete copy.
TEST_F(frmImportTest, ASourceWithTheOpenCataloguesGuidIsImportedWithoutAQuestion) {
  // The target's GUID is copied into the source, so that the source is a copy of the open
  // catalogue in this respect.
  const QString guid = value(QStringLiteral("SELECT GUID FROM tblVERSION")).toText();
  ASSERT_FALSE(guid.isEmpty());
  {
    CatalogueRows rows(source);
    rows.exec(QStringLiteral("UPDATE tblVERSION SET GUID = ?"), {guid});
  }
  QWidget owner;
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    chooser->answers = {source};
    boxes->shown.clear();
    whenShown([](frmImport& w) {
      tick(w, QStringLiteral("V13"), true);
      QTest::mouseClick(w.cmdOK, Qt::LeftButton);
    });
    const DBImportResult result = DBImport(&owner);
    EXPECT_TRUE(result.imported);
    EXPECT_EQ(result.volumes, 1);
    QStringList texts;
    for (const auto& box : boxes->shown) texts << box.text;
    ASSERT_EQ(boxes->shown.size(), 1u) << texts.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(boxes->shown[0].text,
              QStringLiteral("Der Import war erfolgreich.\r\n0 Kategorien und 1 Volumes wurden importiert."));
    // Every round adds one more copy of the volume, so the count equals the round number.
    EXPECT_EQ(value(QStringLiteral("SELECT Count(*) FROM tblVOLUMES WHERE VolumeName = 'Fremdplatte'")).toInt(), round);
  }
}

TEST_F(frmImportTest, ClosingTheWindowEndsTheImportWithoutAWord) {
  QWidget owner;
  chooser->answers = {source};
  whenShown([](frmImport& w) {
    tick(w, QStringLiteral("C5"), true);
    w.close();
  });
  // A full dump is taken before and after, so that no partial write can go unnoticed.
  const QStringList before = targetDump();
  const DBImportResult result = DBImport(&owner);
  EXPECT_FALSE(result.imported);
  EXPECT_EQ(result.categories + result.volumes + result.locationsAdded, 0);
  EXPECT_TRUE(boxes->shown.empty());
  EXPECT_EQ(targetDump(), before);
}

// Not a check: run with --gtest_also_run_disabled_tests to write a picture of the window for
// a person to look at (ZUVRAX_SHOT_DIR, default /tmp).
TEST_F(frmImportTest, DISABLED_Screenshot) {
  auto w = openWindow();
  // The caption is set the way the import command sets it, so the picture shows the window as
  // DBImport presents it.
  w->setWindowTitle(w->windowTitle() + QStringLiteral(" [") + source + QStringLiteral("]"));
  tick(*w, QStringLiteral("C6"), true);
  tick(*w, QStringLiteral("V13"), true);
  w->Tree1->TV()->expandAll();
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  QCoreApplication::processEvents();
  EXPECT_TRUE(w->grab().save(shotPath(QStringLiteral("frmImport"))));
}

}  // namespace
}  // namespace importtest
