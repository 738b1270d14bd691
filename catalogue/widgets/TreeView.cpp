#include "catalogue/widgets/TreeView.h"

#include "catalogue/widgets/Tree.h"
#include "catalogue/widgets/TreeNode.h"

#include <QCursor>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTimer>

#include <algorithm>

TreeView::TreeView(Tree* owner) : QTreeWidget(owner), owner_(owner) {
  setHeaderHidden(true);
  setColumnCount(1);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setDragEnabled(false);
  setUniformRowHeights(true);
  setIconSize(QSize(16, 16));
  // The one column is as wide as its widest node: a deep folder is not cut off but makes the
  // tree scroll sideways.
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
}

TreeView::~TreeView() {
  // The nodes unregister themselves while the index still exists; the control, being
  // destroyed, hears no more of them.
  owner_ = nullptr;
  clear();
}

TreeNode* TreeView::node(const QString& key) const {
  if (key.isEmpty()) return nullptr;
  TreeNode* n = nodes_.value(key.toLower(), nullptr);
  // A node a host took out of the view (without deleting it) is not part of the tree.
  return n && n->treeWidget() == this ? n : nullptr;
}

std::vector<QTreeWidgetItem*> TreeView::nodesInAddOrder() const {
  std::vector<QTreeWidgetItem*> all;
  all.reserve(static_cast<size_t>(nodes_.size()));
  for (TreeNode* n : nodes_)
    if (n->treeWidget() == this) all.push_back(n);
  std::sort(all.begin(), all.end(), [](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
    return a->data(0, kNodeSeqRole).toInt() < b->data(0, kNodeSeqRole).toInt();
  });
  return all;
}

int TreeView::sizeHintForColumn(int column) const {
  // The base class measures a bounded number of rows around those in view and may leave out
  // the last: the current node, the one scrolled to, always fits.
  int current = 0;
  const QModelIndex index = currentIndex();
  if (column == 0 && index.isValid()) {
    const QRect rect = visualRect(index);
    if (rect.height() > 0) current = rect.left() + horizontalOffset() + sizeHintForIndex(index).width();
  }
  return std::max({QTreeWidget::sizeHintForColumn(column), viewport()->width(), current});
}

void TreeView::scrollNodeIntoView(QTreeWidgetItem* node) { scrollTo(indexFromItem(node)); }

void TreeView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  // The base class scrolls down to the node and opens the nodes above it; sideways it would
  // jump to the column's left edge whenever the column is wider than the view.
  QScrollBar* bar = horizontalScrollBar();
  const int across = bar->value();
  QTreeWidget::scrollTo(index, hint);
  bar->setValue(across);
  scrollAcrossTo(index);
}

void TreeView::resizeEvent(QResizeEvent* event) {
  QTreeWidget::resizeEvent(event);
  // The bars that rows just laid out call for narrow and shorten the view after the scroll to a
  // node: a current node that was in view stays so, across and down.
  const QModelIndex current = currentIndex();
  if (!current.isValid()) return;
  const QRect rect = visualRect(current);
  if (rect.height() <= 0) return;
  const QSize now = event->size(), before = event->oldSize();
  const int right = rect.left() + sizeHintForIndex(current).width();
  if (now.width() < before.width() && right <= before.width() && right > now.width()) scrollAcrossTo(current);
  if (now.height() < before.height() && rect.bottom() < before.height() && rect.bottom() >= now.height())
    scrollTo(current);
}

void TreeView::scrollAcrossTo(const QModelIndex& index) {
  // A node deeper than the column is wide yet has a rect of no width: its left edge still tells
  // where it stands.
  const QRect rect = visualRect(index);
  if (!index.isValid() || rect.height() <= 0) return;
  // In the column's own coordinates: from the node's expand button to the end of its text.
  const int offset = horizontalOffset();
  const int left = std::max(rect.left() + offset - indentation(), 0);
  const int right = rect.left() + offset + sizeHintForIndex(index).width();
  // The column follows its contents only later; the node must fit now.
  if (right > columnWidth(0)) {
    header()->resizeSection(0, right);
    updateGeometries();
  }
  const int width = viewport()->width();
  QScrollBar* bar = horizontalScrollBar();
  int value = bar->value();
  if (left < value || right - left > width)
    value = left;
  else if (right > value + width)
    value = right - width;
  bar->setValue(value);
}

void TreeView::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const {
  // The base class draws the branches of every level above the node, seen or not: each paint
  // of a row a thousand levels deep drew a thousand of them. A row whose branches lie within
  // the view is drawn by the base class; of a deeper one only the levels in the view are
  // drawn here, as the base class draws them.
  const int indent = indentation();
  const QRect view = viewport()->rect();
  if (indent <= 0 || isRightToLeft() || (rect.left() >= view.left() && rect.right() <= view.right())) {
    QTreeWidget::drawBranches(painter, rect, index);
    return;
  }
  // Column k of the branches, from the left, belongs to the level k below the top; the last
  // one is the node's own.
  const int columns = rect.width() / indent;
  const int first = std::max(0, (view.left() - rect.left()) / indent);
  const int last = std::min(columns - 1, (view.right() - rect.left()) / indent);
  if (first > last) return;

  QStyleOptionViewItem opt;
  initViewItemOption(&opt);
  QStyle::State extra = QStyle::State_None;
  if (isEnabled()) extra |= QStyle::State_Enabled;
  if (hasFocus()) extra |= QStyle::State_Active;
  if (selectionModel()->isSelected(index)) extra |= QStyle::State_Selected;
  const QPoint mouse = viewport()->mapFromGlobal(QCursor::pos());
  const bool mouseInRow = viewport()->underMouse() && mouse.y() >= rect.top() && mouse.y() <= rect.bottom();
  const bool hoverRow =
      mouseInRow && selectionBehavior() == QAbstractItemView::SelectRows && opt.showDecorationSelected;
  const QPoint brushOrigin = painter->brushOrigin();
  if (verticalScrollMode() == QAbstractItemView::ScrollPerPixel) painter->setBrushOrigin(QPoint(0, verticalOffset()));
  const QAbstractItemModel* m = model();
  QModelIndex current = index;
  for (int k = columns - 1; k >= first; --k) {
    if (k <= last) {
      opt.rect = QRect(rect.left() + k * indent, rect.top(), indent, rect.height());
      const bool moreSiblings = current.row() < m->rowCount(current.parent()) - 1;
      opt.state = extra | (moreSiblings ? QStyle::State_Sibling : QStyle::State_None);
      if (k == columns - 1) {
        opt.state |= QStyle::State_Item;
        if (m->hasChildren(index)) opt.state |= QStyle::State_Children;
        if (isExpanded(index)) opt.state |= QStyle::State_Open;
      }
      opt.state.setFlag(QStyle::State_MouseOver,
                        hoverRow || (k == columns - 1 && mouseInRow && opt.rect.contains(mouse)));
      style()->drawPrimitive(QStyle::PE_IndicatorBranch, &opt, painter, this);
    }
    current = current.parent();
  }
  painter->setBrushOrigin(brushOrigin);
}

void TreeView::setDropHighlight(QTreeWidgetItem* node) {
  if (dropHighlight_ == node) return;
  QTreeWidgetItem* old = dropHighlight_;
  dropHighlight_ = node;
  if (old) update(indexFromItem(old));
  if (node) update(indexFromItem(node));
}

void TreeView::forgetDropHighlight() {
  dropHighlight_ = nullptr;
  viewport()->update();
}

void TreeView::registerNode(const QString& lowerKey, TreeNode* node) { nodes_.insert(lowerKey, node); }

void TreeView::unregisterNode(const QString& lowerKey, TreeNode* node) {
  const auto it = nodes_.find(lowerKey);
  if (it != nodes_.end() && it.value() == node) nodes_.erase(it);
}

void TreeView::nodeGone(QTreeWidgetItem* node) {
  if (owner_) owner_->nodeGone(node);
}

void TreeView::mousePressEvent(QMouseEvent* event) {
  // The right button leaves the selection alone: the host's menu follows the selected node.
  if (event->button() == Qt::LeftButton) QTreeWidget::mousePressEvent(event);
  owner_->TV_MouseDown(event->button(), event->position().toPoint());
}

void TreeView::mouseMoveEvent(QMouseEvent* event) {
  // A held left button must not drag the selection to other nodes: the press armed a drag.
  if (event->buttons() & Qt::LeftButton) {
    owner_->TV_MouseMove(event->position().toPoint());
    return;
  }
  QTreeWidget::mouseMoveEvent(event);
}

void TreeView::mouseReleaseEvent(QMouseEvent* event) {
  const bool dragged = owner_->isDragging();
  if (event->button() == Qt::LeftButton && !dragged) QTreeWidget::mouseReleaseEvent(event);
  owner_->TV_MouseUp(event->button(), event->position().toPoint());
}

void TreeView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) QTreeWidget::mouseDoubleClickEvent(event);
}
