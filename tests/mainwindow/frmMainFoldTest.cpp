// Expand and collapse all of the main window's tree, also stopped with Esc while volumes load.
#include "platform/ui/BusyScope.h"
#include "tests/mainwindow/ToolsFixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QSplitter>

#include <gtest/gtest.h>

namespace {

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

}  // namespace
