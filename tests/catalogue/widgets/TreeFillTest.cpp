/*
 * These tests fill a Tree from a freshly copied catalogue through the TreeTest fixture and check
 * the result mostly through dump, which renders each node as key, text and picture key, indented
 * by depth. Rows are inserted with the fixture's helpers before Populate runs, so each case
 * controls exactly which categories, volumes and parent links the tree reads. The cases cover name
 * ordering, damaged parent chains, category icons, key parsing and a select key with no node.
 */
#include "TreeFixture.h"
#include "catalogue/widgets/TreeNode.h"
#include "foundation/widgets/mdlQZLib51_pictures.h"
#include "platform/ui/widgets/ItemKeys.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

using rt::Variant;

// Categories are read in table order: a child before its parent, a three-level chain, names
// that sort only right when case and umlauts are compared as the catalogue does.
TEST_F(TreeTest, PopulateBuildsCategoriesWithAncestorsThenVolumesWithPlaceholders) {
  // Rows 1 and 2 name parent 3 before its row exists, and row 6 hangs below row 1, giving the
  // three-level chain Obst, Zeta, Tief.
  addCategory(1, QStringLiteral("Zeta"), 3);
  addCategory(2, QStringLiteral("äpfel"), 3);
  addCategory(3, QStringLiteral("Obst"));
  addCategory(4, QStringLiteral("Apfel"), 3);
  addCategory(5, QStringLiteral("birne"));
  addCategory(6, QStringLiteral("Tief"), 1);
  // Volume 10 sits in category 1 with drive type 5, and volume 11 in no category with type 2; the
  // dump shows these as i5 and i2.
  addVolume(10, QStringLiteral("Backup"), 1, 5, QStringLiteral("/media/cd/"));
  addVolume(11, QStringLiteral("alpha"), Variant(), 2, QStringLiteral("/media/usb/"));
  tree->Populate();

  // Volumes and categories are sorted together by name on each level: alpha comes before birne at
  // the top, and Backup before Tief inside Zeta. Placeholders are not numbered by VID, since V11
  // holds #Dummy#1.
  EXPECT_EQ(dump(), (QStringList{
                        "V11|alpha|i2",
                        "  #Dummy#1|/media/usb/|i15",
                        "C5|birne|i12",
                        "C3|Obst|i12",
                        "  C4|Apfel|i12",
                        "  C2|äpfel|i12",
                        "  C1|Zeta|i12",
                        "    V10|Backup|i5",
                        "      #Dummy#2|/media/cd/|i15",
                        "    C6|Tief|i12",
                    }));
  // The first node added is the top of the first row's chain, not the top node on screen.
  EXPECT_EQ(selectedKey(), QStringLiteral("C3"));
  // The tag holds the row's numeric id, without the C or V prefix.
  EXPECT_EQ(ui::itemTag(node(QStringLiteral("C2"))).toInt(), 2);
  EXPECT_EQ(ui::itemTag(node(QStringLiteral("V10"))).toInt(), 10);
  // The click is reported only after a delay, so the test waits up to a second for it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !clicks.isEmpty(); }, 1000));
  EXPECT_EQ(clicks, QStringList{"C3"});
  // The tree emits one status line per row read, and its last two lines are the icon message
  // followed by an empty text.
  EXPECT_TRUE(status.contains(QStringLiteral("Lese Kategorie 'Zeta' ...")));
  EXPECT_TRUE(status.contains(QStringLiteral("Lese Volume 'Backup' ...")));
  EXPECT_EQ(status.mid(status.size() - 2), (QStringList{"Icons werden geladen ...", ""}));

  // The node collection lists categories before volumes; the placeholders restart at 1.
  const auto ordered = tree->NodesInAddOrder();
  ASSERT_FALSE(ordered.empty());
  EXPECT_EQ(ui::itemKey(ordered.front()), QStringLiteral("C3"));
  // The refill restarts placeholder numbering, so V11 gets #Dummy#1 again, and the given key
  // becomes the selection.
  tree->Populate(QStringLiteral("V10"));
  EXPECT_NE(node(QStringLiteral("#Dummy#1")), nullptr);
  EXPECT_EQ(node(QStringLiteral("#Dummy#1"))->parent(), node(QStringLiteral("V11")));
  EXPECT_EQ(selectedKey(), QStringLiteral("V10"));
}

// On an empty catalogue the status still ends with the icon message and an empty text, but no
// click follows, even after the deferred timers have run.
TEST_F(TreeTest, EmptyCatalogueGivesEmptyTreeAndNoClick) {
  tree->Populate();
  EXPECT_EQ(tree->TV()->topLevelItemCount(), 0);
  EXPECT_EQ(tree->SelectedItem(), nullptr);
  EXPECT_EQ(status, (QStringList{"Icons werden geladen ...", ""}));
  letDeferredClicksCome();
  EXPECT_TRUE(clicks.isEmpty());
  EXPECT_TRUE(boxes().shown.empty());
}

// A parent id without a row and a loop of parents must neither end the fill nor hang it.
TEST_F(TreeTest, DamagedCategoryChainsStillShowEverything) {
  // Category 1 names a missing parent (99), categories 2 and 3 name each other, and category 4
  // names itself.
  addCategory(1, QStringLiteral("Waise"), 99);
  addCategory(2, QStringLiteral("Kreis A"), 3);
  addCategory(3, QStringLiteral("Kreis B"), 2);
  addCategory(4, QStringLiteral("Selbst"), 4);
  addVolume(10, QStringLiteral("Platte"), 1);
  // Volume 11 points at a missing category (42), and volume 12 has drive type 0.
  addVolume(11, QStringLiteral("Verloren"), 42);
  addVolume(12, QStringLiteral("Typlos"), Variant(), 0);
  tree->Populate();
  // The streamed text is evaluated only when the expectation fails, so front() always has a box to
  // read.
  EXPECT_TRUE(boxes().shown.empty()) << boxes().shown.front().text.toStdString();
  for (const char* key : {"C1", "C2", "C3", "C4", "V10", "V11", "V12"}) EXPECT_NE(node(key), nullptr) << key;
  EXPECT_EQ(node(QStringLiteral("C1"))->parent(), nullptr);
  EXPECT_EQ(node(QStringLiteral("V10"))->parent(), node(QStringLiteral("C1")));
  // Both a volume with a missing category and a category with a missing parent land at the top
  // level.
  EXPECT_EQ(node(QStringLiteral("V11"))->parent(), nullptr);
  // The two-row loop is broken at C3, which goes to the top level, while C2 hangs below it.
  EXPECT_EQ(node(QStringLiteral("C2"))->parent(), node(QStringLiteral("C3")));
  EXPECT_EQ(node(QStringLiteral("C3"))->parent(), nullptr);
  // No picture for drive type 0: the fixed-disk picture stands in.
  EXPECT_EQ(Tree::NodeImage(node(QStringLiteral("V12"))), QStringLiteral("i3"));
}

TEST_F(TreeTest, IconsFromCatalogueAndCategoryOwnIcons) {
  addCategory(1, QStringLiteral("Musik"));
  QImage red(16, 16, QImage::Format_ARGB32);
  red.fill(Qt::red);
  QByteArray bytes;
  // The red image is stored as category 1's Icon bytes, in the same encoding the catalogue uses
  // for pictures.
  PictureToBytes(Picture::fromImage(red), bytes);
  exec(QStringLiteral("UPDATE tblCATEGORIES SET Icon = ? WHERE CID = 1"), {Variant(bytes)});
  tree->Populate();
  EXPECT_TRUE(tree->ImageList().contains(QStringLiteral("i10")));
  EXPECT_TRUE(tree->ImageList().contains(QStringLiteral("i16")));
  EXPECT_TRUE(tree->ImageList().contains(QStringLiteral("i15")));
  QTreeWidgetItem* cat = node(QStringLiteral("C1"));
  // A category with its own icon gets picture key u1 in the image list, and that picture holds the
  // stored pixels.
  EXPECT_EQ(Tree::NodeImage(cat), QStringLiteral("u1"));
  EXPECT_EQ(tree->ImageList().pixmap(QStringLiteral("u1")).toImage().pixelColor(8, 8), QColor(Qt::red));
  addCategory(2, QStringLiteral("Sub"), 1);
  tree->Populate();
  cat = node(QStringLiteral("C1"));
  // The category's own icon is kept whether the node is open or closed, unlike the catalogue
  // pictures i12 and i13.
  cat->setExpanded(true);
  EXPECT_EQ(Tree::NodeImage(cat), QStringLiteral("u1"));
  cat->setExpanded(false);
  EXPECT_EQ(Tree::NodeImage(cat), QStringLiteral("u1"));
  node(QStringLiteral("C2"))->setExpanded(true);

  // Clearing the icon and refilling also removes u1 from the image list.
  exec(QStringLiteral("UPDATE tblCATEGORIES SET Icon = NULL WHERE CID = 1"));
  tree->Populate();
  cat = node(QStringLiteral("C1"));
  EXPECT_EQ(Tree::NodeImage(cat), QStringLiteral("i12"));
  EXPECT_FALSE(tree->ImageList().contains(QStringLiteral("u1")));
  cat->setExpanded(true);
  EXPECT_EQ(Tree::NodeImage(cat), QStringLiteral("i13"));
  cat->setExpanded(false);
  EXPECT_EQ(Tree::NodeImage(cat), QStringLiteral("i12"));
}

TEST_F(TreeTest, NodeKeysTypesAndPaths) {
  struct Case {
    const char* key;
    int type;
    const char* path;
  } cases[] = {{"C12", 0, "C12"},           {"c17", 0, "c17"},           {"V3", 1, "V3"},  {"V3|40", 2, "40"},
               {"#Dummy#4", 3, "#Dummy#4"}, {"#dummy#1", 3, "#dummy#1"}, {"C1|2", 0, "2"}, {"", 1, ""}};
  // Type and path depend on the key's form. A bar after a V key gives type 2, and a bar after a C
  // key keeps type 0; in both cases the path is the text after the bar. #Dummy# in either letter
  // case gives type 3, and an empty key gives type 1.
  for (const Case& c : cases) {
    QTreeWidgetItem item;
    ui::setItemKey(&item, QString::fromUtf8(c.key));
    EXPECT_EQ(Tree::NodeType(&item), c.type) << c.key;
    EXPECT_EQ(Tree::NodePath(&item), QString::fromUtf8(c.path)) << c.key;
  }
  // Only types 0 and 1 build a key; other types give an empty string.
  EXPECT_EQ(Tree::NodeKey(5, 0), QStringLiteral("C5"));
  EXPECT_EQ(Tree::NodeKey(5, 1), QStringLiteral("V5"));
  EXPECT_EQ(Tree::NodeKey(5, 2), QString());
  EXPECT_EQ(Tree::NodeKey(5, 3), QString());
  tree->Populate();
  // Looking up a category or volume that has no row raises an error instead of returning null.
  EXPECT_THROW(tree->NodeCategory(7), rt::RaisedError);
  EXPECT_THROW(tree->SelectItem(QStringLiteral("V1")), rt::RaisedError);
}

// The fill still completes (C1 exists), then exactly one box reports the missing key, and the
// status text is cleared at the end.
TEST_F(TreeTest, SelectKeyWithoutNodeIsReportedAfterCompleteFill) {
  addCategory(1, QStringLiteral("Musik"));
  tree->Populate(QStringLiteral("V99"));
  ASSERT_EQ(boxes().shown.size(), 1u);
  EXPECT_TRUE(boxes().shown[0].text.contains(QStringLiteral("TVFill")));
  EXPECT_NE(node(QStringLiteral("C1")), nullptr);
  EXPECT_EQ(status.back(), QString());
}
