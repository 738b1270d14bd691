#include "TreeFixture.h"
#include "catalogue/commands/mdlCommand_open.h"
#include "catalogue/info/pLister.h"
#include "catalogue/startup/mdlGlobals.h"
#include "catalogue/walker/PathLimits.h"
#include "catalogue/widgets/TreeLister.h"
#include "catalogue/widgets/TreeNode.h"
#include "catalogue/widgets/pImportWindows.h"
#include "platform/ui/widgets/ItemKeys.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidgetItemIterator>

using rt::Variant;

class TreeFolderTest : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    addVolume(1, QStringLiteral("Daten"), Variant(), 3, QStringLiteral("/mnt/daten/"));
    addPath(5, 1, Variant(), Variant(0));
    addPath(6, 1, QStringLiteral("zeta"), 5);
    addPath(7, 1, QStringLiteral("Alpha"), 5);
    addPath(8, 1, QStringLiteral("Ärger"), 5);
    addPath(9, 1, QStringLiteral("innen"), 7);
    // Out of order: the child row comes before its parent's row.
    addPath(10, 1, QStringLiteral("früh"), 11);
    addPath(11, 1, QStringLiteral("später"), 5);
    QObject::connect(tree.get(), &Tree::VolumeFill,
                     [this](const QString& name, bool done) { fills << name + (done ? "+" : "-"); });
    tree->Populate();
  }
  // Keys of the folder nodes whose subfolders are not made yet, in the order the view shows them.
  QStringList pendingKeys() const {
    QStringList out;
    for (QTreeWidgetItemIterator it(tree->TV()); *it; ++it)
      if (Tree::FolderChildrenPending(*it)) out << ui::itemKey(*it);
    return out;
  }
  QStringList fills;
};

// Each expansion makes the nodes of the level it opens; a folder with subfolders not made yet
// shows its expand button.
TEST_F(TreeFolderTest, ExpandingLoadsOneLevelAtATimeSortedByName) {
  QTreeWidgetItem* volume = node(QStringLiteral("V1"));
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(dump(volume), QStringList{"#Dummy#1|/mnt/daten/|i15"});
  volume->setExpanded(true);
  EXPECT_EQ(dump(volume), QStringList{"V1|5|/mnt/daten/ [Root]|i16"});
  EXPECT_EQ(fills, (QStringList{"Daten-", "Daten+"}));
  EXPECT_EQ(selectedKey(), QStringLiteral("V1"));
  EXPECT_EQ(pendingKeys(), QStringList{"V1|5"});

  node(QStringLiteral("V1|5"))->setExpanded(true);
  EXPECT_EQ(dump(node(QStringLiteral("V1|5"))), (QStringList{
                                                    "V1|7|Alpha|i10",
                                                    "V1|8|Ärger|i10",
                                                    "V1|11|später|i10",
                                                    "V1|6|zeta|i10",
                                                }));
  EXPECT_EQ(pendingKeys(), (QStringList{"V1|7", "V1|11"}));
  EXPECT_EQ(selectedKey(), QStringLiteral("V1|5"));
  for (const char* key : {"V1|7", "V1|11"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(node(key)->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    EXPECT_EQ(node(key)->childCount(), 0);
  }
  EXPECT_EQ(node(QStringLiteral("V1|8"))->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);

  node(QStringLiteral("V1|7"))->setExpanded(true);
  node(QStringLiteral("V1|11"))->setExpanded(true);
  EXPECT_EQ(dump(volume), (QStringList{
                              "V1|5|/mnt/daten/ [Root]|i16",
                              "  V1|7|Alpha|i11",
                              "    V1|9|innen|i10",
                              "  V1|8|Ärger|i10",
                              "  V1|11|später|i11",
                              "    V1|10|früh|i10",
                              "  V1|6|zeta|i10",
                          }));
  EXPECT_TRUE(pendingKeys().isEmpty());
  EXPECT_EQ(node(QStringLiteral("V1|7"))->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);
  // The deeper levels come from the rows the volume's expansion read: no second fill.
  EXPECT_EQ(fills, (QStringList{"Daten-", "Daten+"}));
  EXPECT_EQ(ui::itemTag(node(QStringLiteral("V1|7"))).toInt(), 7);
  EXPECT_EQ(Tree::NodeType(node(QStringLiteral("V1|7"))), 2);

  // A folder swaps between closed and open; the root folder keeps its picture.
  QTreeWidgetItem* alpha = node(QStringLiteral("V1|7"));
  alpha->setExpanded(false);
  EXPECT_EQ(Tree::NodeImage(alpha), QStringLiteral("i10"));
  alpha->setExpanded(true);
  EXPECT_EQ(Tree::NodeImage(alpha), QStringLiteral("i11"));
  node(QStringLiteral("V1|5"))->setExpanded(false);
  EXPECT_EQ(Tree::NodeImage(node(QStringLiteral("V1|5"))), QStringLiteral("i16"));

  // Opening again makes nothing twice.
  volume->setExpanded(false);
  volume->setExpanded(true);
  node(QStringLiteral("V1|5"))->setExpanded(true);
  alpha->setExpanded(false);
  alpha->setExpanded(true);
  EXPECT_EQ(fills.size(), 2);
  EXPECT_EQ(volume->childCount(), 1);
  EXPECT_EQ(dump(volume).size(), 7);
}

// A folder key below levels not opened yet (the search window selects such keys) makes the
// nodes down to it; keys without such a folder raise as before.
TEST_F(TreeFolderTest, SelectItemMakesThePathDownToADeepFolder) {
  struct Case {
    const char* key;
    bool volumeOpened;
    bool found;
    QStringList pendingAfter;  // the folders beside the path wait for their own expansion
  } cases[] = {
      {"V1|10", true, true, {"V1|7"}}, {"v1|9", true, true, {"V1|11"}}, {"V1|10", false, false, {}},
      {"V1|99", true, false, {}},      {"V1|x", true, false, {}},       {"V2|10", true, false, {}},
      {"V1|5|10", true, false, {}},
  };
  tree->setUseNodeClickTimer(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + (c.volumeOpened ? " opened" : ""));
    tree->Populate();
    if (c.volumeOpened) node(QStringLiteral("V1"))->setExpanded(true);
    clicks.clear();
    const QString key = QString::fromUtf8(c.key);
    if (!c.found) {
      const rt::RaisedError e = testenv::raised([&] { tree->SelectItem(key); });
      EXPECT_EQ(e.number, 35601);
      continue;
    }
    EXPECT_TRUE(tree->SelectItem(key));
    EXPECT_EQ(selectedKey().toLower(), key.toLower());
    EXPECT_EQ(clicks, QStringList{selectedKey()});
    // The path is made; the folders beside it wait for their own expansion.
    for (QTreeWidgetItem* up = tree->SelectedItem()->parent(); up; up = up->parent())
      EXPECT_FALSE(Tree::FolderChildrenPending(up)) << ui::itemKey(up).toStdString();
    EXPECT_EQ(pendingKeys(), c.pendingAfter);
  }
  // Scrolled into view, the folders above it open with their open pictures.
  tree->Populate();
  node(QStringLiteral("V1"))->setExpanded(true);
  tree->SelectItem(QStringLiteral("V1|10"), true);
  EXPECT_TRUE(node(QStringLiteral("V1|11"))->isExpanded());
  EXPECT_EQ(Tree::NodeImage(node(QStringLiteral("V1|11"))), QStringLiteral("i11"));
  EXPECT_EQ(pendingKeys(), QStringList{"V1|7"});
  EXPECT_EQ(selectedKey(), QStringLiteral("V1|10"));

  // Looked up alone, the key makes the path and selects nothing.
  tree->Populate();
  node(QStringLiteral("V1"))->setExpanded(true);
  clicks.clear();
  ASSERT_NE(tree->NodeOfKey(QStringLiteral("V1|9")), nullptr);
  EXPECT_EQ(ui::itemKey(tree->NodeOfKey(QStringLiteral("V1|9"))->parent()), QStringLiteral("V1|7"));
  EXPECT_EQ(tree->NodeOfKey(QStringLiteral("V1|99")), nullptr);
  EXPECT_EQ(selectedKey(), QStringLiteral("V1"));
  EXPECT_TRUE(clicks.isEmpty());
}

// A fill forgets the levels made and the rows read; the volume loads anew.
TEST_F(TreeFolderTest, RefillForgetsTheLoadedLevels) {
  node(QStringLiteral("V1"))->setExpanded(true);
  tree->SelectItem(QStringLiteral("V1|9"));
  addPath(12, 1, QStringLiteral("neu"), 7);
  tree->Populate();
  EXPECT_EQ(dump(node(QStringLiteral("V1"))), QStringList{"#Dummy#1|/mnt/daten/|i15"});
  EXPECT_EQ(testenv::raised([this] { tree->SelectItem(QStringLiteral("V1|9")); }).number, 35601);
  node(QStringLiteral("V1"))->setExpanded(true);
  tree->SelectItem(QStringLiteral("V1|12"));
  EXPECT_EQ(ui::itemKey(node(QStringLiteral("V1|12"))->parent()), QStringLiteral("V1|7"));
  EXPECT_EQ(fills.size(), 4);
}

// The lister's walk over the tree lists every folder below its start, opened or not.
TEST_F(TreeFolderTest, ListerWalkReachesEveryFolderBelowTheStart) {
  addPath(12, 1, QStringLiteral("tief"), 9);
  exec(
      QStringLiteral("INSERT INTO tblFILES (FID, PathID, Filename, Filesize, DateTime) "
                     "VALUES (1, 12, 'unten.txt', 3, 37653.5)"));
  tree->Populate();
  node(QStringLiteral("V1"))->setExpanded(true);
  gDB = std::make_unique<cuDAODatabase>();
  ASSERT_TRUE(DBOpen(path, 0));
  TreeLister lister(*tree);
  std::unique_ptr<ListerNode> start = lister.Of(node(QStringLiteral("V1|5")));
  const QString text = pLister().tvwGetData(lister, start, true, 2, true);
  gDB.reset();
  EXPECT_EQ(text.toStdString(),
            "/mnt/daten/ [Root]\r\n\r\n"
            "  /Alpha\r\n\r\n"
            "    /innen\r\n\r\n"
            "      /tief\r\n"
            "        unten.txt, 01.02.2003 12:00:00, 3 Bytes (0,0 KB)\r\n\r\n"
            "  /Ärger\r\n\r\n"
            "  /später\r\n\r\n"
            "    /früh\r\n\r\n"
            "  /zeta");
  // The walk made the nodes without opening them.
  EXPECT_TRUE(pendingKeys().isEmpty());
  EXPECT_FALSE(node(QStringLiteral("V1|5"))->isExpanded());
  // From the tree's first node.
  ASSERT_TRUE(lister.FirstNode());
  EXPECT_EQ(lister.FirstNode()->Text(), QStringLiteral("Daten"));
}

// A checked volume means its whole content: folders made later come checked and locked, and
// free again once the volume is unchecked.
TEST_F(TreeFolderTest, LaterLevelsFollowTheCheckedVolume) {
  tree->setCheckboxes(true);
  node(QStringLiteral("V1"))->setExpanded(true);
  node(QStringLiteral("V1"))->setCheckState(0, Qt::Checked);
  std::vector<int32_t> categories, volumes;
  EXPECT_TRUE(CollectChecked(*tree, categories, volumes));
  EXPECT_EQ(volumes, std::vector<int32_t>{1});
  EXPECT_TRUE(categories.empty());
  tree->SelectItem(QStringLiteral("V1|10"));
  node(QStringLiteral("V1|7"))->setExpanded(true);
  for (const char* key : {"V1|5", "V1|7", "V1|9", "V1|11", "V1|10"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(node(key)->checkState(0), Qt::Checked);
    EXPECT_TRUE(Tree::NodeLocked(node(key)));
  }
  EXPECT_TRUE(CollectChecked(*tree, categories, volumes));
  EXPECT_EQ(volumes, std::vector<int32_t>{1});

  tree->Populate();
  node(QStringLiteral("V1"))->setExpanded(true);
  node(QStringLiteral("V1"))->setCheckState(0, Qt::Checked);
  node(QStringLiteral("V1"))->setCheckState(0, Qt::Unchecked);
  tree->SelectItem(QStringLiteral("V1|9"));
  for (const char* key : {"V1|5", "V1|7", "V1|9"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(node(key)->checkState(0), Qt::Unchecked);
    EXPECT_FALSE(Tree::NodeLocked(node(key)));
  }
}

TEST_F(TreeFolderTest, WithoutShowFoldersExpandingOnlyDropsThePlaceholder) {
  tree->setShowFolders(false);
  QTreeWidgetItem* volume = node(QStringLiteral("V1"));
  volume->setExpanded(true);
  EXPECT_EQ(volume->childCount(), 0);
  EXPECT_TRUE(fills.isEmpty());
}

TEST_F(TreeFolderTest, OrphanAndLoopingFoldersHangAtTheVolume) {
  addVolume(2, QStringLiteral("Kaputt"), Variant(), 3, QStringLiteral("/mnt/k/"));
  addPath(20, 2, Variant(), Variant(0));
  addPath(21, 2, QStringLiteral("ohne Eltern"), 999);
  addPath(22, 2, QStringLiteral("Kreis 1"), 23);
  addPath(23, 2, QStringLiteral("Kreis 2"), 22);
  tree->Populate();
  QTreeWidgetItem* volume = node(QStringLiteral("V2"));
  volume->setExpanded(true);
  EXPECT_TRUE(boxes().shown.empty());
  EXPECT_EQ(dump(volume), (QStringList{"V2|20|/mnt/k/ [Root]|i16", "V2|21|ohne Eltern|i10", "V2|22|Kreis 1|i10"}));
  // The loop is broken at its first row; the second hangs below it.
  node(QStringLiteral("V2|22"))->setExpanded(true);
  EXPECT_EQ(dump(node(QStringLiteral("V2|22"))), QStringList{"V2|23|Kreis 2|i10"});
  EXPECT_TRUE(pendingKeys().isEmpty());
}

// Not a timing assertion: the size shows the levels cope; the bench measures speed.
TEST_F(TreeFolderTest, TenThousandFoldersLoadLevelByLevel) {
  addVolume(3, QStringLiteral("Gross"), Variant(), 3, QStringLiteral("/mnt/g/"));
  ws->BeginTrans();
  addPath(1000, 3, Variant(), Variant(0));
  for (int i = 1; i < 10000; ++i) addPath(1000 + i, 3, QStringLiteral("Ordner %1").arg(i), 1000 + (i - 1) / 10);
  ws->CommitTrans();
  tree->Populate();
  const size_t before = tree->NodesInAddOrder().size();
  QElapsedTimer timer;
  timer.start();
  node(QStringLiteral("V3"))->setExpanded(true);
  const qint64 ms = timer.elapsed();
  std::printf("volume of 10000 folders expanded in %lld ms\n", static_cast<long long>(ms));
  // The placeholder gave way to the root folder alone.
  EXPECT_EQ(tree->NodesInAddOrder().size(), before);
  EXPECT_EQ(node(QStringLiteral("V3|1000"))->childCount(), 0);
  tree->SelectItem(QStringLiteral("V3|1015"));
  EXPECT_EQ(node(QStringLiteral("V3|1015"))->parent(), node(QStringLiteral("V3|1001")));
  EXPECT_EQ(node(QStringLiteral("V3|1000"))->childCount(), 10);
  EXPECT_EQ(node(QStringLiteral("V3|1025")), nullptr);

  // A walk that makes each folder's children before reading them meets every folder once.
  std::vector<QTreeWidgetItem*> todo{node(QStringLiteral("V3|1000"))};
  int folders = 0;
  while (!todo.empty()) {
    QTreeWidgetItem* n = todo.back();
    todo.pop_back();
    ++folders;
    tree->LoadFolderChildren(n);
    for (int i = 0; i < n->childCount(); ++i) todo.push_back(n->child(i));
  }
  EXPECT_EQ(folders, 10000);
  EXPECT_EQ(node(QStringLiteral("V3|1025"))->parent(), node(QStringLiteral("V3|1002")));
}

// Counts the branch pictures the view draws, and where, with what state.
class BranchCounter : public QProxyStyle {
 public:
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    if (element == PE_IndicatorBranch) drawn.push_back({option->rect, option->state});
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }
  struct Branch {
    QRect rect;
    QStyle::State state;
  };
  mutable std::vector<Branch> drawn;
};

// The deepest folder of a chain as deep as a read can make is shown and scrolled to, and a
// row's branches are drawn for the levels in the view only: every level above a deep row, a
// picture each, made each paint cost the square of the depth.
TEST_F(TreeFolderTest, TheDeepestFolderAReadCanMakeIsShownAndOnlyItsVisibleLevelsDrawn) {
  constexpr int kDepth = pathlimits::kMaxFolderDepth;
  addVolume(4, QStringLiteral("Kette"), Variant(), 3, QStringLiteral("/mnt/kette/"));
  ws->BeginTrans();
  addPath(3000, 4, Variant(), Variant(0));
  for (int level = 2; level <= kDepth; ++level) addPath(3000 + level - 1, 4, QStringLiteral("tief"), 3000 + level - 2);
  ws->CommitTrans();
  auto* counter = new BranchCounter;
  counter->setParent(tree->TV());
  tree->TV()->setStyle(counter);
  tree->setUseNodeClickTimer(false);
  tree->Populate();
  node(QStringLiteral("V4"))->setExpanded(true);
  const QString deepest = QStringLiteral("V4|%1").arg(3000 + kDepth - 1);
  ASSERT_TRUE(tree->SelectItem(deepest, true));
  ASSERT_EQ(selectedKey(), deepest);
  int levels = 0;
  for (QTreeWidgetItem* up = tree->SelectedItem()->parent(); up; up = up->parent()) {
    EXPECT_TRUE(up->isExpanded()) << ui::itemKey(up).toStdString();
    ++levels;
  }
  EXPECT_EQ(levels, kDepth);
  TreeView* view = tree->TV();
  const QModelIndex index = view->currentIndex();
  const QRect shown = view->visualRect(index);
  EXPECT_TRUE(view->viewport()->rect().intersects(shown))
      << "scrolled across to " << view->horizontalScrollBar()->value();

  counter->drawn.clear();
  view->viewport()->repaint();
  const int indent = view->indentation();
  const int rows = view->viewport()->height() / std::max(1, shown.height()) + 2;
  const int columns = view->viewport()->width() / indent + 2;
  EXPECT_GT(counter->drawn.size(), 0u);
  EXPECT_LE(counter->drawn.size(), static_cast<size_t>(rows * columns));
  // The node's own picture stands just left of it, its parent's above it, as the base class
  // draws them.
  const QRect parentShown = view->visualRect(index.parent());
  bool own = false, parents = false;
  for (const BranchCounter::Branch& b : counter->drawn) {
    EXPECT_TRUE(b.rect.intersects(view->viewport()->rect()));
    if (b.rect == QRect(shown.left() - indent, shown.top(), indent, shown.height())) {
      own = true;
      EXPECT_TRUE(b.state & QStyle::State_Item);
      EXPECT_FALSE(b.state & QStyle::State_Children);
      EXPECT_TRUE(b.state & QStyle::State_Selected);
    }
    if (b.rect == QRect(parentShown.left() - indent, parentShown.top(), indent, parentShown.height())) {
      parents = true;
      EXPECT_EQ(b.state & (QStyle::State_Item | QStyle::State_Children | QStyle::State_Open | QStyle::State_Sibling),
                QStyle::State_Item | QStyle::State_Children | QStyle::State_Open);
    }
  }
  EXPECT_TRUE(own);
  EXPECT_TRUE(parents);
  EXPECT_TRUE(boxes().shown.empty());
  tree->TV()->setStyle(nullptr);
}

// A bar that rows just laid out call for shortens the view after the scroll to a node, which
// left the node at the view's bottom edge: it stays in view.
TEST_F(TreeFolderTest, TheCurrentNodeStaysInViewWhenTheViewGetsShorter) {
  addVolume(4, QStringLiteral("Viele"), Variant(), 3, QStringLiteral("/mnt/viele/"));
  ws->BeginTrans();
  addPath(5000, 4, Variant(), Variant(0));
  for (int i = 1; i <= 200; ++i)
    addPath(5000 + i, 4, QStringLiteral("Ordner %1").arg(i, 3, 10, QLatin1Char('0')), 5000);
  ws->CommitTrans();
  tree->setUseNodeClickTimer(false);
  tree->Populate();
  node(QStringLiteral("V4"))->setExpanded(true);
  const QString key = QStringLiteral("V4|5150");
  ASSERT_TRUE(tree->SelectItem(key, true));
  TreeView* view = tree->TV();
  const QModelIndex index = view->currentIndex();
  const QRect before = view->visualRect(index);
  ASSERT_TRUE(view->viewport()->rect().contains(before));
  ASSERT_GT(before.bottom(), view->viewport()->height() - 2 * before.height()) << "not scrolled down to";
  tree->resize(tree->width(), tree->height() - 2 * before.height());
  QTRY_VERIFY(view->viewport()->rect().contains(view->visualRect(index)));
  EXPECT_EQ(selectedKey(), key);
}

// The host's status text pumps messages while the folders load; what it lets through may
// refill, clear or prune the tree under the load.
TEST_F(TreeFolderTest, TreeChangedWhileTheFoldersLoad) {
  enum class Change { Refill, Clear, RemoveVolume };
  for (Change change : {Change::Refill, Change::Clear, Change::RemoveVolume}) {
    SCOPED_TRACE(static_cast<int>(change));
    tree->Populate();
    auto once = std::make_shared<bool>(false);
    auto c = QObject::connect(tree.get(), &Tree::VolumeFill, [this, change, once](const QString&, bool done) {
      if (done || *once) return;
      *once = true;
      if (change == Change::Refill) tree->Populate();
      if (change == Change::Clear) tree->Clear();
      if (change == Change::RemoveVolume) delete node(QStringLiteral("V1"));
    });
    QTreeWidgetItem* volume = node(QStringLiteral("V1"));
    ASSERT_NE(volume, nullptr);
    volume->setExpanded(true);
    QObject::disconnect(c);
    EXPECT_TRUE(boxes().shown.empty());
    if (change == Change::Refill) {
      // The refilled tree carries the placeholder again and can be loaded.
      ASSERT_NE(node(QStringLiteral("V1")), nullptr);
      EXPECT_EQ(node(QStringLiteral("V1"))->childCount(), 1);
      node(QStringLiteral("V1"))->setExpanded(true);
      EXPECT_NE(node(QStringLiteral("V1|5")), nullptr);
    } else {
      EXPECT_EQ(node(QStringLiteral("V1")), nullptr);
      EXPECT_EQ(node(QStringLiteral("V1|5")), nullptr);
    }
  }
}
