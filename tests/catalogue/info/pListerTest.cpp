/*
 * Tests pLister::tvwGetData, which turns a branch of the catalogue tree into text. Each folder
 * becomes a "/name" line, its files follow indented with date and size, and its subfolders are
 * indented one level further. Node and Tree give the lister a ListerNode/ListerTree view of a
 * FakeNode tree. Each node's pid equals a folder row added in SetUp, and the lister uses it to
 * find that folder's files. Wide and deep trees check that the walk's stack use does not grow with
 * the tree's size.
 */
#include "catalogue/info/pLister.h"
#include "tests/support/CommandsFixture.h"

#include <pthread.h>

#include <functional>
#include <memory>

namespace {

// A tree of folder nodes as the catalogue tree shows them.
struct FakeNode {
  QString text;
  int pid;
  std::vector<std::shared_ptr<FakeNode>> children;
  FakeNode* parent = nullptr;
};

// Child gives the first child. Next gives the following sibling, or null at the end of the list or
// for a parentless node.
class Node : public ListerNode {
 public:
  explicit Node(const FakeNode* n) : n_(n) {}
  QString Text() const override { return n_->text; }
  // The pid as decimal text is the key that the lister uses to look up the folder's files.
  QString Tag() const override { return QString::number(n_->pid); }
  int Children() const override { return static_cast<int>(n_->children.size()); }
  std::unique_ptr<ListerNode> Child() const override {
    return n_->children.empty() ? nullptr : std::make_unique<Node>(n_->children.front().get());
  }
  std::unique_ptr<ListerNode> Next() const override {
    if (!n_->parent) return nullptr;
    const auto& sib = n_->parent->children;
    // Each Next call scans the parent's children from the start, so walking n siblings costs about
    // n²/2 comparisons.
    for (size_t i = 0; i + 1 < sib.size(); ++i)
      if (sib[i].get() == n_) return std::make_unique<Node>(sib[i + 1].get());
    return nullptr;
  }
  // Does not own the node. The fixture's shared_ptrs keep the FakeNode alive for as long as the
  // Node exists.
  const FakeNode* n_;
};

class Tree : public ListerTree {
 public:
  // A tree with no root has no first node, so the lister gets nothing to list.
  std::unique_ptr<ListerNode> FirstNode() const override { return root ? std::make_unique<Node>(root.get()) : nullptr; }
  std::shared_ptr<FakeNode> root;
};

std::shared_ptr<FakeNode> add(const std::shared_ptr<FakeNode>& parent, const QString& text, int pid) {
  // The parent pointer is raw. The parent's children vector is what keeps the child alive.
  auto n = std::make_shared<FakeNode>(FakeNode{text, pid, {}, parent.get()});
  parent->children.push_back(n);
  return n;
}

// Passed as a.txt's file time; the listings expect it shown as 01.02.2003 04:05:06.
const double k20030201_040506 = 37653.170208333335;

class ListerTest : public CommandsTest {
 protected:
  // Volume root (1) > Data (2) {B.txt, a.txt} > Sub (3) {b.txt}, Sub2 (4) {}; Empty (5) beside Data.
  void SetUp() override {
    CommandsTest::SetUp();
    addVolume(1, "Vol", "/mnt/v/");
    // The volume's root folder row has no name and no parent.
    addPath(1, 1, rt::Null, rt::Null);
    addPath(2, 1, "Data", 1);
    addPath(3, 1, "Sub", 2);
    addPath(4, 1, "Sub2", 2);
    addPath(5, 1, "Empty", 1);
    addFile(1, 2, "B.txt", 1048576);
    addFile(2, 2, "a.txt", 1234, k20030201_040506);
    addFile(3, 3, "b.txt", 0);
    // The nodes' pids 1 to 5 match the folder rows above.
    tree.root = std::make_shared<FakeNode>(FakeNode{"Vol", 1, {}, nullptr});
    data = add(tree.root, "Data", 2);
    add(data, "Sub", 3);
    add(data, "Sub2", 4);
    empty = add(tree.root, "Empty", 5);
  }
  QString list(const std::shared_ptr<FakeNode>& n, bool skip, bool recursive) {
    std::unique_ptr<ListerNode> start = std::make_unique<Node>(n.get());
    // The 2 is the indent per level, as the two-space steps in the expected texts show.
    return pLister().tvwGetData(tree, start, skip, 2, recursive);
  }

  Tree tree;
  std::shared_ptr<FakeNode> data, empty;
};

TEST_F(ListerTest, BranchInTheListingFormat) {
  // a.txt comes before B.txt, so files are not ordered by case. A blank line comes before each
  // subfolder. 1048576 / 1024 gives "1024,0 KB". A zero size shows "0 Bytes (0,0 KB)".
  EXPECT_EQ(list(data, true, true),
            "/Data\r\n"
            "  a.txt, 01.02.2003 04:05:06, 1.234 Bytes (1,2 KB)\r\n"
            "  B.txt, 01.02.2003 04:05:06, 1.048.576 Bytes (1024,0 KB)\r\n"
            "\r\n"
            "  /Sub\r\n"
            "    b.txt, 01.02.2003 04:05:06, 0 Bytes (0,0 KB)\r\n"
            "\r\n"
            "  /Sub2");
}

TEST_F(ListerTest, LoneNodeAndNonRecursiveListing) {
  // A folder with no files and no children gives only its heading.
  EXPECT_EQ(list(empty, true, true), "/Empty");
  // A volume's root folder is shown by its absolute path, which is not joined again.
  auto root = std::make_shared<FakeNode>(FakeNode{"/usr/share/doc/ [Root]", 5, {}, nullptr});
  EXPECT_EQ(list(root, true, true), "/usr/share/doc/ [Root]");
  // Without recursion the subfolders are left out.
  EXPECT_EQ(list(data, true, false),
            "/Data\r\n"
            "  a.txt, 01.02.2003 04:05:06, 1.234 Bytes (1,2 KB)\r\n"
            "  B.txt, 01.02.2003 04:05:06, 1.048.576 Bytes (1024,0 KB)");
}

TEST_F(ListerTest, FolderWithFilesOnlyBelowAndSiblingsReturnToTheirLevel) {
  // With a null start the lister begins at the tree's first node and hands that node back through
  // the reference. With skip false the siblings are also walked, so Empty follows Data's branch
  // back at its own level.
  std::unique_ptr<ListerNode> none;
  const QString all = pLister().tvwGetData(tree, none, false, 2, true);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->Text(), "Vol");
  // Vol has no files, so a blank line follows its heading directly.
  EXPECT_TRUE(all.startsWith("/Vol\r\n\r\n  /Data\r\n"));
  EXPECT_TRUE(all.endsWith("    /Sub2\r\n\r\n  /Empty"));
}

TEST_F(ListerTest, EmptyTreeGivesNothing) {
  Tree bare;
  std::unique_ptr<ListerNode> none;
  EXPECT_EQ(pLister().tvwGetData(bare, none, true, 2, true), "");
}

TEST_F(ListerTest, ManySiblingsDoNotDeepenTheStack) {
  auto wide = std::make_shared<FakeNode>(FakeNode{"Wide", 1, {}, nullptr});
  for (int i = 0; i < 3000; ++i) add(wide, QString::number(i), 100000 + i);
  Tree t;
  t.root = wide;
  std::unique_ptr<ListerNode> start;
  const QString text = pLister().tvwGetData(t, start, true, 2, true);
  // 3000 children plus the root give 3001 headings, each with one slash.
  EXPECT_EQ(text.count("/"), 3001);
}

// Runs body on a thread with a small stack, so that a walk whose depth costs stack shows on a
// chain of modest length.
void onSmallStack(const std::function<void()>& body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // A 512 KiB stack, much smaller than a thread's usual default.
  pthread_attr_setstacksize(&attr, 512 * 1024);
  pthread_t thread;
  auto run = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  // The pthread start routine takes a void*, hence the const_cast. The join below keeps body alive
  // for as long as the thread runs.
  ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&body)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST_F(ListerTest, DeepChainDoesNotDeepenTheStack) {
  const int depth = 20000;
  auto root = std::make_shared<FakeNode>(FakeNode{"0", 1, {}, nullptr});
  std::shared_ptr<FakeNode> leaf = root;
  for (int i = 1; i < depth; ++i) leaf = add(leaf, QString::number(i), 100000 + i);
  Tree t;
  t.root = root;
  QString text;
  onSmallStack([&] {
    std::unique_ptr<ListerNode> start;
    // Indent 0 keeps the line lengths from growing with the depth of 20000.
    text = pLister().tvwGetData(t, start, true, 0, true);
  });
  EXPECT_EQ(text.count("/"), depth);
  // The deepest node, "19999", is listed last, after a blank line.
  EXPECT_TRUE(text.endsWith("\r\n\r\n/" + QString::number(depth - 1)));
  // Free the chain without recursing through the nodes' destructors.
  for (auto n = root; n && !n->children.empty();) {
    auto next = n->children.front();
    // Clearing the parent's vector while next still holds the child lets each node's destructor
    // run without descending into a long chain.
    n->children.clear();
    n = next;
  }
}

TEST_F(ListerTest, NonNumericTagListsNoFiles) {
  class BadTag : public Node {
   public:
    using Node::Node;
    // A tag that is not a number.
    QString Tag() const override { return "2 OR 1=1"; }
  } bad(data.get());
  Tree t;
  std::unique_ptr<ListerNode> start = std::make_unique<BadTag>(data.get());
  // Only the heading comes back: no file rows are listed for that tag.
  EXPECT_EQ(pLister().tvwGetData(t, start, true, 2, false), "/Data");
}

}  // namespace
