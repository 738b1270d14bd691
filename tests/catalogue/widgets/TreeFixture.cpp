/*
 * Each test gets a private copy of the template catalogue, opened through the jet workspace, with
 * message boxes routed to a recording presenter and a shown Tree bound to the database. The
 * NodeClick and Status signals are collected into clicks and status for the tests to check. The
 * helpers insert rows with bound parameters and read single values. dump and node inspect the
 * view, while press, move, release and drag send synthetic mouse events to the tree view's
 * viewport.
 */
#include "TreeFixture.h"

#include "catalogue/widgets/TreeNode.h"
#include "platform/ui/widgets/ItemKeys.h"
#include "tests/support/TestCatalogue.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QTest>

void TreeTest::SetUp() {
  // A fresh directory per test keeps one test's inserted rows out of the next.
  path = testenv::freshTempDir() + QStringLiteral("/Archiv.qvk");
  ASSERT_TRUE(testenv::copyTemplate(path));
  ws = testenv::catalogueWorkspace(engine);
  db = ws->OpenDatabase(path, false);

  // The raw pointer is taken before the presenter is moved into the swap.
  auto rec = std::make_unique<ui::RecordingPresenter>();
  recorder = rec.get();
  presenterSwap.emplace(ui::setPresenter, std::move(rec));

  tree = std::make_unique<Tree>();
  // A fixed size gives the mouse, scroll and paint tests a known viewport; show lays the view out.
  tree->resize(300, 400);
  tree->setDatabase(db.get());
  tree->show();
  QObject::connect(tree.get(), &Tree::NodeClick, [this](QTreeWidgetItem* n) { clicks << ui::itemKey(n); });
  QObject::connect(tree.get(), &Tree::Status, [this](const QString& t) { status << t; });
}

void TreeTest::TearDown() {
  // The tree holds a raw pointer to the database, so it goes first, then the database closes, and
  // only then is the presenter swap undone.
  tree.reset();
  if (db) db->Close();
  presenterSwap.reset();
}

void TreeTest::exec(const QString& sql, const std::vector<rt::Variant>& params) { db->Execute(sql, 0, params); }

void TreeTest::addCategory(int cid, const QString& name, const rt::Variant& parent) {
  exec(QStringLiteral("INSERT INTO tblCATEGORIES (CID, CatName, Parent) VALUES (?, ?, ?)"), {cid, name, parent});
}

void TreeTest::addVolume(int vid, const QString& name, const rt::Variant& cat, int type, const QString& volPath) {
  // EditDate is fixed at 45000, since these tests only care about name, path, type and category.
  exec(QStringLiteral("INSERT INTO tblVOLUMES (VID, VolumeName, VolumePath, VolumeType, EditDate, CatID) "
                      "VALUES (?, ?, ?, ?, 45000, ?)"),
       {vid, name, volPath, type, cat});
}

void TreeTest::addPath(int pid, int vid, const rt::Variant& p, const rt::Variant& parent) {
  exec(QStringLiteral(
           "INSERT INTO tblPATHS (PID, VolumeID, Path, Parent, Files, Size, TotalDirs, TotalFiles, TotalSize) "
           "VALUES (?, ?, ?, ?, 0, 0, 0, 0, 0)"),
       {pid, vid, p, parent});
}

rt::Variant TreeTest::value(const QString& sql) {
  auto rs = db->OpenRecordset(sql, jet::RecordsetType::Snapshot);
  // The result is the first column of the first row, or an empty Variant when the query returns no
  // rows.
  rt::Variant v = rs->IsEOF() ? rt::Variant() : rs->Fields(0).Value();
  rs->Close();
  return v;
}

QStringList TreeTest::dump(const QTreeWidgetItem* top) const {
  QStringList out;
  std::function<void(const QTreeWidgetItem*, int)> walk = [&](const QTreeWidgetItem* n, int depth) {
    out << QString(depth * 2, QLatin1Char(' ')) + ui::itemKey(n) + QStringLiteral("|") + n->text(0) +
               QStringLiteral("|") + Tree::NodeImage(n);
    for (int i = 0; i < n->childCount(); ++i) walk(n->child(i), depth + 1);
  };
  // With a top node only its descendants are listed, the node itself excluded and its children at
  // depth 0; without one, the whole view is listed.
  if (top) {
    for (int i = 0; i < top->childCount(); ++i) walk(top->child(i), 0);
  } else {
    for (int i = 0; i < tree->TV()->topLevelItemCount(); ++i) walk(tree->TV()->topLevelItem(i), 0);
  }
  return out;
}

QString TreeTest::selectedKey() const { return ui::itemKey(tree->SelectedItem()); }

QPoint TreeTest::centreOf(const QString& key) const {
  QTreeWidgetItem* n = node(key);
  EXPECT_NE(n, nullptr) << key.toStdString();
  // Scrolling first keeps the returned centre inside the viewport for nodes below the fold.
  tree->TV()->scrollToItem(n);
  return tree->TV()->visualItemRect(n).center();
}

QPoint TreeTest::emptySpace() const {
  const QRect r = tree->TV()->viewport()->rect();
  // The point sits 5 pixels above the viewport's bottom edge, which is empty as long as the rows
  // do not fill the view.
  return QPoint(r.width() / 2, r.height() - 5);
}

static void sendMouse(QWidget* w, QEvent::Type type, const QPoint& at, Qt::MouseButton button,
                      Qt::MouseButtons buttons) {
  QMouseEvent event(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &event);
}

void TreeTest::press(const QPoint& at, Qt::MouseButton button) {
  // A press carries the pressed button in the buttons state, a release carries none, and a move
  // keeps the left button held.
  sendMouse(tree->TV()->viewport(), QEvent::MouseButtonPress, at, button, button);
}

void TreeTest::move(const QPoint& at) {
  sendMouse(tree->TV()->viewport(), QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
}

void TreeTest::release(const QPoint& at, Qt::MouseButton button) {
  sendMouse(tree->TV()->viewport(), QEvent::MouseButtonRelease, at, button, Qt::NoButton);
}

void TreeTest::drag(const QString& fromKey, const QPoint& to, Starts starts) {
  const QPoint from = centreOf(fromKey);
  press(from);
  // For Drag the helper waits up to 5 seconds for the tree to report a drag; for NoDrag it runs
  // timers past the drag delay; for BeforeTheDelay it waits for neither.
  if (starts == Starts::Drag)
    EXPECT_TRUE(QTest::qWaitFor([this] { return tree->isDragging(); }, 5000)) << fromKey.toStdString();
  else if (starts == Starts::NoDrag)
    testenv::letArmedTimersRun(tree->DragDelay());
  // A one-pixel move over the source comes before the move to the target.
  move(from + QPoint(0, 1));
  move(to);
  release(to);
}
