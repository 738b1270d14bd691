/*
 * Implements the tree control's properties, its lookups by key and its click, expansion and
 * collapse handling. The constructor puts the view into a margin-free layout, makes the three
 * timers single-shot and routes the view's signals to the handlers. Every click, whether from the
 * mouse, the keyboard or a programmatic selection, ends in TV_NodeClick, which reports a key only
 * when it differs from the last one, either at once or through timerNodeClick_. The flags filling_
 * and selecting_ are raised by scoped rollbacks around the control's own changes, so those changes
 * do not run the click logic a second time. Errors are passed to gErr with kSource and the
 * member's name.
 */
#include "catalogue/widgets/Tree.h"

#include "catalogue/widgets/TreeErrors.h"
#include "catalogue/widgets/TreeNode.h"
#include "foundation/cuAppError.h"
#include "foundation/widgets/mdlQZLib51_window.h"
#include "platform/runtime/RaisedError.h"
#include "platform/ui/MousePointer.h"
#include "platform/ui/widgets/ItemKeys.h"

#include <QPainter>
#include <QScopedValueRollback>
#include <QVBoxLayout>

namespace treeerr {

// The callers' catch blocks hand this error to ErrReRaise under their own member name.
void raiseNotFound() { throw rt::standardError(rt::kErrElementNotFound); }

void raiseNoObject() { throw rt::standardError(rt::kErrNoObject); }

}  // namespace treeerr

using treeerr::kSource;
using treeerr::raiseNoObject;
using treeerr::raiseNotFound;

namespace {

// This picture is registered under the placeholder icon key, so the "#Dummy#" node has a picture
// before the system icons are loaded.
QPixmap placeholderPicture() {
  QPixmap p(16, 16);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setPen(QPen(QColor(0x80, 0x80, 0x80), 1, Qt::DotLine));
  g.drawRect(2, 2, 11, 11);
  return p;
}

// The arrow lines meet at (0,0), which setDragIcon uses as the pointer's hot spot.
QPixmap dragFolderPicture() {
  QPixmap p(32, 32);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(QColor(0x80, 0x60, 0x00));
  g.setBrush(QColor(0xF0, 0xD0, 0x60));
  g.drawRect(8, 12, 20, 14);
  g.drawRect(8, 9, 8, 3);
  g.setPen(Qt::black);
  g.drawLine(0, 0, 0, 10);
  g.drawLine(0, 0, 7, 7);
  return p;
}

}  // namespace

Tree::Tree(QWidget* parent) : QWidget(parent), tv_(new TreeView(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tv_);
  tv_->images().add(IconKey(kIconPlaceholder), placeholderPicture());
  imgDragFolder_ = dragFolderPicture();

  // timer1_ gets no fixed interval here: each press starts it with dragDelay_. The 5 ms of
  // timerNodeClick_ puts NodeClick after the current event has been handled.
  for (QTimer* t : {&timer1_, &timer2_, &timerNodeClick_}) t->setSingleShot(true);
  timerNodeClick_.setInterval(5);
  timer2_.setInterval(50);
  connect(&timer1_, &QTimer::timeout, this, &Tree::Timer1_Timer);
  connect(&timer2_, &QTimer::timeout, this, &Tree::Timer2_Timer);
  connect(&timerNodeClick_, &QTimer::timeout, this, &Tree::TimerNodeClick_Timer);

  connect(tv_, &QTreeWidget::itemExpanded, this, &Tree::TV_Expand);
  connect(tv_, &QTreeWidget::itemCollapsed, this, &Tree::TV_Collapse);
  // itemClicked also passes the column, which the lambda drops.
  connect(tv_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node) { TV_NodeClick(node); });
  connect(tv_, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current) { onCurrentItemChanged(current); });
  connect(tv_, &QTreeWidget::itemChanged, this, &Tree::onItemChanged);
}

Tree::~Tree() {
  // The view dies with the base class; its last signals must not reach a half-destroyed tree.
  if (tv_) tv_->disconnect(this);
  // Stopping the timer keeps a deferred click from firing into a tree that is being destroyed.
  timerNodeClick_.stop();
  pendingClickKey_.clear();
  setDragIcon(DragIcon::None);
  db_ = nullptr;
}

// ---- properties ----

void Tree::setBorder(bool border) { tv_->setFrameShape(border ? QFrame::StyledPanel : QFrame::NoFrame); }

// Looks the icon up by its image key, for example n = 10 gives "i10".
QPixmap Tree::Icon(int32_t n) const { return tv_->images().pixmap(IconKey(n)); }

QTreeWidgetItem* Tree::SelectedItem() const {
  try {
    return tv_->currentItem();
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("SelectedItem (Get)"));
  }
}

// With nothing selected this raises the no-object error instead of returning an empty picture.
QPixmap Tree::SelectedItemIcon() const {
  try {
    const QTreeWidgetItem* node = tv_->currentItem();
    if (!node) raiseNoObject();
    return tv_->images().pixmap(NodeImage(node));
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("SelectedItemIcon (Get)"));
  }
}

// When nothing ends up selected, the last clicked key is forgotten, so the next click on any node
// is reported, even on the same node as before.
void Tree::setSelectedItem(QTreeWidgetItem* node) {
  try {
    selectNode(node);
    if (QTreeWidgetItem* selected = tv_->currentItem())
      TV_NodeClick(selected);
    else
      lastClickedKey_.clear();
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("SelectedItem (Set)"));
  }
}

// ---- methods ----

void Tree::Clear() {
  timerNodeClick_.stop();
  pendingClickKey_.clear();
  lockedCheckKeys_.clear();
  endDrag();
  // The flag makes the currentItemChanged and nodeGone calls caused by clear() ignore the click
  // logic and keep lastClickedKey_.
  QScopedValueRollback<bool> quiet(filling_, true);
  tv_->clear();
  volumeFolders_.clear();
}

QTreeWidgetItem* Tree::NodeCategory(int32_t CID) const {
  try {
    TreeNode* node = tv_->node(NodeKey(CID, kNodeCategory));
    if (!node) raiseNotFound();
    return node;
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("NodeCategory"));
  }
}

// For example, id 7 gives "C7" as a category and "V7" as a volume.
QString Tree::NodeKey(int32_t id, int32_t type) {
  if (type == kNodeCategory) return Prefix_KeyCategory() + QString::number(id);
  if (type == kNodeVolume) return Prefix_KeyVolume() + QString::number(id);
  return QString();
}

// Returns the text after the first "|", for example "V7|42" gives "42". A key without a bar, such
// as "C7", is returned whole.
QString Tree::NodePath(const QTreeWidgetItem* node) {
  try {
    if (!node) raiseNoObject();
    const QString key = ui::itemKey(node);
    const qsizetype bar = key.indexOf(PathSeparator());
    return bar < 0 ? key : key.mid(bar + 1);
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("NodePath"));
  }
}

// The tests run in order and ignore case. Any key that is not a placeholder, not a category and
// has no "|" counts as a volume, so "V7" is a volume and "V7|42" is a folder.
Tree::NodeKind Tree::NodeTypeOfKey(const QString& key) {
  if (key.startsWith(Prefix_KeyPlaceholder(), Qt::CaseInsensitive)) return kNodePlaceholder;
  if (key.startsWith(Prefix_KeyCategory(), Qt::CaseInsensitive)) return kNodeCategory;
  if (key.contains(PathSeparator())) return kNodeFolder;
  return kNodeVolume;
}

Tree::NodeKind Tree::NodeType(const QTreeWidgetItem* node) {
  try {
    if (!node) raiseNoObject();
    return NodeTypeOfKey(ui::itemKey(node));
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("NodeType"));
  }
}

QString Tree::NodeImage(const QTreeWidgetItem* node) {
  return node ? node->data(0, kNodeImageRole).toString() : QString();
}

void Tree::SetNodeImage(QTreeWidgetItem* node, const QString& imageKey) { node->setData(0, kNodeImageRole, imageKey); }

bool Tree::NodeLocked(const QTreeWidgetItem* node) { return node && node->data(0, kNodeLockedRole).toBool(); }

bool Tree::NodeExists(const QString& Key) const { return tv_->node(Key) != nullptr; }

void Tree::Populate(const QString& SelectKey) { TVFill(SelectKey); }

// NodeOfKey may first make the folder nodes above a folder key. The node is scrolled into view
// before the click is reported.
bool Tree::SelectItem(const QString& Key, bool EnsureVisible) {
  try {
    TreeNode* node = NodeOfKey(Key);
    if (!node) raiseNotFound();
    selectNode(node);
    if (QTreeWidgetItem* selected = tv_->currentItem()) {
      if (EnsureVisible) ensureVisible(selected);
      TV_NodeClick(selected);
    }
    return true;
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("SelectItem"));
  }
}

// ---- clicks, expansion, collapse ----

void Tree::selectNode(QTreeWidgetItem* node) {
  // With selecting_ raised, onCurrentItemChanged ignores this change; the callers run TV_NodeClick
  // themselves.
  QScopedValueRollback<bool> quiet(selecting_, true);
  tv_->setCurrentItem(node);
  if (!node) tv_->clearSelection();
}

void Tree::ensureVisible(QTreeWidgetItem* node) {
  // Scrolling opens the ancestors; those expansions are not the user's.
  QScopedValueRollback<bool> quiet(selecting_, true);
  tv_->scrollNodeIntoView(node);
}

void Tree::onCurrentItemChanged(QTreeWidgetItem* current) {
  // Keyboard moves reach the host like clicks; the control's own selections run the click
  // logic themselves.
  if (filling_ || selecting_ || !current) return;
  TV_NodeClick(current);
}

// The key comparison ignores case, so a click on "v7" after "V7" reports nothing.
void Tree::TV_NodeClick(QTreeWidgetItem* node) {
  dragging_ = false;
  if (!node) return;
  try {
    const QString key = ui::itemKey(node);
    if (key.compare(lastClickedKey_, Qt::CaseInsensitive) == 0) return;
    // Noted before the host hears of it, so a host that selects another node from its
    // handler is not overwritten afterwards.
    lastClickedKey_ = key;
    // Only the key is kept, so a node that is deleted before the timer fires is not reported.
    if (useNodeClickTimer_) {
      pendingClickKey_ = key;
      timerNodeClick_.start();
    } else {
      pendingClickKey_.clear();
      emit NodeClick(node);
    }
  } catch (...) {
    gErr->ErrMsg(kSource, QStringLiteral("TV_NodeClick"));
  }
}

// The node is looked up again by its key, because it may have been removed since the click.
void Tree::TimerNodeClick_Timer() {
  timerNodeClick_.stop();
  const QString key = pendingClickKey_;
  pendingClickKey_.clear();
  if (key.isEmpty()) return;
  try {
    if (TreeNode* node = tv_->node(key)) emit NodeClick(node);
  } catch (...) {
    // Errors of the deferred report are ignored; the host reports its own.
  }
}

// The redraw lock and the hourglass are released after the try block, so they end even when the
// load fails.
void Tree::TV_Expand(QTreeWidgetItem* node) {
  dragging_ = false;
  if (!node) return;
  const bool locked = LockWindowRedraw(this);
  ui::HourglassScope hourglass;
  try {
    const QString key = ui::itemKey(node);
    switch (NodeType(node)) {
      case kNodeCategory:
        if (!NodeImage(node).startsWith(Prefix_KeyUserIcon(), Qt::CaseInsensitive))
          SetNodeImage(node, IconKey(kIconCategoryOpen));
        break;
      case kNodeVolume:
        // A volume that still carries only its placeholder has not been loaded. The placeholder's
        // text holds the volume path, and it is read before the placeholder is deleted; the
        // volume's tag holds the VID.
        if (node->childCount() == 1 && NodeType(node->child(0)) == kNodePlaceholder) {
          const QString rootText = node->child(0)->text(0);
          const int32_t vid = ui::itemTag(node).toInt();
          {
            // filling_ keeps the placeholder's deletion from clearing the last clicked key or
            // reporting a click.
            QScopedValueRollback<bool> quiet(filling_, true);
            delete node->takeChild(0);
          }
          TVFillVolume(vid, rootText, node->text(0));
        }
        break;
      case kNodeFolder:
        // This does nothing unless the folder's subfolder nodes are still pending.
        LoadFolderChildren(node);
        // A root folder keeps its root picture whether it is open or closed.
        if (NodeImage(node).compare(IconKey(kIconRootFolder), Qt::CaseInsensitive) != 0)
          SetNodeImage(node, IconKey(kIconFolderOpen));
        break;
      case kNodePlaceholder:
        break;
    }
    // The load pumps messages: act only on a node that still stands in the tree. An
    // expansion that the control's own scrolling caused leaves the selection alone.
    QTreeWidgetItem* current = tv_->node(key);
    if (current && !selecting_ && !filling_) {
      selectNode(current);
      ensureVisible(current);
      TV_NodeClick(current);
    }
  } catch (...) {
    gErr->ErrMsg(kSource, QStringLiteral("TV_Expand"));
  }
  hourglass.end();
  if (locked) LockWindowRedraw(nullptr);
}

// The images follow the same rules as in TV_Expand: root folders and categories with their own
// user icon keep their pictures.
void Tree::TV_Collapse(QTreeWidgetItem* node) {
  dragging_ = false;
  if (!node) return;
  try {
    const NodeKind type = NodeType(node);
    if (type == kNodeFolder && NodeImage(node).compare(IconKey(kIconRootFolder), Qt::CaseInsensitive) != 0)
      SetNodeImage(node, IconKey(kIconFolderClosed));
    else if (type == kNodeCategory && !NodeImage(node).startsWith(Prefix_KeyUserIcon(), Qt::CaseInsensitive))
      SetNodeImage(node, IconKey(kIconCategoryClosed));
    // A collapse caused by the control's own selections or fills selects nothing.
    if (selecting_ || filling_) return;
    selectNode(node);
    ensureVisible(node);
    TV_NodeClick(node);
  } catch (...) {
    // Collapsing reports nothing.
  }
}
