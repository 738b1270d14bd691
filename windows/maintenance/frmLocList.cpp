/*
 * Lists every storage location with its name, description and the number of volumes that use it,
 * and lets the user add, change or delete locations through a right-click menu on the list. The
 * list is filled from the database once, when the form opens. After that, Add, Edit and Delete
 * write to the database first and then patch the affected row in place, setting edited_ to 1 for
 * each change that went through. Each row keeps its location id in Qt::UserRole, which Edit and
 * Delete read back through itemId.
 */
#include "windows/maintenance/frmLocList.h"

#include "catalogue/commands/mdlCommand_open.h"
#include "catalogue/startup/mdlGlobals.h"
#include "catalogue/tables/TableLocations.h"
#include "catalogue/widgets/mdlCommand_otherw.h"
#include "foundation/MessageNumbers.h"
#include "foundation/cuAppError.h"
#include "foundation/widgets/WindowCommand.h"
#include "foundation/widgets/mdlQZLib51_window.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MousePointer.h"
#include "windows/maintenance/frmLocEdit.h"

#include <QAction>
#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

const QString kName = QStringLiteral("frmLocList");
constexpr int kHelpContext = 80;
constexpr int kKeyLocation = 4;

// Key text stored with each row; for example, id 12 gives "A12".
QString itemKey(int32_t lid) { return QStringLiteral("A") + QString::number(lid); }
int32_t itemId(const QTreeWidgetItem* item) { return item->data(0, Qt::UserRole).toInt(); }

// One database query per call, so LVFill makes one per location.
int32_t volumeCount(int32_t lid) { return LocationVolumeCount(*gDB->DB(), lid); }

}  // namespace

frmLocList::frmLocList(QWidget* owner) : QDialog(owner) {
  setObjectName(kName);
  setProperty("HelpContextID", kHelpContext);
  setWindowTitle(QStringLiteral("Lagerorte"));
  LV = new QTreeWidget(this);
  LV->setObjectName(QStringLiteral("LV"));
  LV->setColumnCount(3);
  LV->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Beschreibung"), QStringLiteral("Verwendet")});
  LV->setRootIsDecorated(false);
  LV->setUniformRowHeights(true);
  LV->setSelectionMode(QAbstractItemView::SingleSelection);
  // Column widths come from FitColumns, which runs again on every resize.
  LV->header()->setStretchLastSection(false);
  // Mouse events of an item view arrive at its viewport, so the filter goes there and not on the
  // tree itself.
  LV->viewport()->installEventFilter(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(LV);

  kLV = new QMenu(this);
  kLV->setObjectName(QStringLiteral("kLV"));
  kLV_Add = kLV->addAction(QStringLiteral("&Hinzufügen"), this, &frmLocList::CmdAdd);
  kLV_Edit = kLV->addAction(QStringLiteral("&Ändern"), this, &frmLocList::Edit);
  kLV_Delete = kLV->addAction(QStringLiteral("&Löschen"), this, [this] { Delete(); });

  resize(480, 300);
  SetFormFont(this);
  LVFill();
  FitColumns();
}

void frmLocList::LVFill() {
  try {
    for (const LocationRow& row : LocationRows(*gDB->DB(), LocationOrder::ByName)) {
      const int32_t lid = row.lID;
      auto* item = new QTreeWidgetItem(LV);
      item->setText(0, row.LocName);
      item->setText(1, row.LocDescription);
      item->setText(2, QString::number(volumeCount(lid)));
      item->setData(0, Qt::UserRole, lid);
      item->setData(0, Qt::UserRole + 1, itemKey(lid));
    }
  } catch (...) {
    gErr->ErrMsg(kName, QStringLiteral("LVFill"));
  }
}

void frmLocList::FitColumns() {
  try {
    AutoSizeListViewColumn(LV, 1, false);
    FitListViewColumn(LV, 2, true);
  } catch (...) {
  }
}

void frmLocList::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  FitColumns();
}

QTreeWidgetItem* frmLocList::Selected() const {
  QTreeWidgetItem* item = LV->currentItem();
  // A current item can exist without being selected, for example after clearSelection, so both are
  // required before a row counts as chosen.
  return item && item->isSelected() ? item : nullptr;
}

void frmLocList::LV_MouseUp(const QPoint& globalPos) {
  const bool selected = Selected() != nullptr;
  // Add stays enabled at all times; Edit and Delete are enabled only with a chosen row.
  kLV_Edit->setEnabled(selected);
  kLV_Delete->setEnabled(selected);
  kLV->popup(globalPos);
}

bool frmLocList::eventFilter(QObject* watched, QEvent* event) {
  if (watched == LV->viewport() && event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::RightButton) LV_MouseUp(mouse->globalPosition().toPoint());
  }
  // The release is passed on, not consumed, so the tree still handles the click.
  return QDialog::eventFilter(watched, event);
}

void frmLocList::CmdAdd() {
  Command(QStringLiteral("Add"), [&] {
    auto editor = std::make_unique<frmLocEdit>(this);
    editor->exec();
    // A cancelled editor leaves both the database and the list untouched.
    if (editor->chkCancel() != 0) return;
    const QString name = editor->LocName->text();
    const QString description = editor->LocDescription->toPlainText();
    const int32_t lid = NewKey(kKeyLocation);
    LocationAdd(*gDB->DB(), lid, name, description);
    edited_ = 1;
    // The row is appended at the end rather than placed in name order.
    auto* item = new QTreeWidgetItem(LV);
    item->setText(0, name);
    item->setText(1, description);
    // A new location has no volumes yet, so the count is set without a query.
    item->setText(2, QStringLiteral("0"));
    item->setData(0, Qt::UserRole, lid);
    item->setData(0, Qt::UserRole + 1, itemKey(lid));
    LV->clearSelection();
    LV->setCurrentItem(item);
    item->setSelected(true);
    FitColumns();
  });
}

void frmLocList::Edit() {
  QTreeWidgetItem* item = Selected();
  if (!item) return;
  Command(QStringLiteral("Edit"), [&] {
    const int32_t lid = itemId(item);
    auto editor = std::make_unique<frmLocEdit>(this);
    editor->LocName->setText(item->text(0));
    editor->LocDescription->setPlainText(item->text(1));
    editor->exec();
    if (editor->chkCancel() != 0) return;
    const QString name = editor->LocName->text();
    const QString description = editor->LocDescription->toPlainText();
    // A location another user deleted meanwhile: nothing to change.
    if (!LocationUpdate(*gDB->DB(), lid, name, description)) return;
    edited_ = 1;
    item->setText(0, name);
    // The usage count column is left as it was.
    item->setText(1, description);
  });
}

void frmLocList::Delete() {
  QTreeWidgetItem* item = Selected();
  if (!item) return;
  Command(QStringLiteral("Delete"), [&] {
    const int32_t lid = itemId(item);
    const int32_t used = volumeCount(lid);
    // With no volumes, the plain question names the location; with, say, 3 volumes, the other
    // message also shows the count 3.
    const QString question = used < 1 ? gErr->MsgLoad(kMsgLocationDeleteAsk, item->text(0))
                                      : gErr->MsgLoad(kMsgLocationInUseDeleteAsk, used, item->text(0));
    // Message number 0 is shown with the ready text, and the second button, not Yes, is the
    // default.
    if (gErr->MsgShow(0, ui::kYesNo + ui::kExclamation + ui::kDefaultButton2, rt::Null, rt::Null, question) !=
        ui::kAnswerYes)
      return;
    ui::HourglassScope hourglass;
    const bool deleted = LocationDelete(*gDB->WS(), *gDB->DB(), lid);
    if (!deleted) {
      // When the deletion fails, the row stays in the list.
      gErr->MsgShow(kMsgNotDeleted, ui::kCritical);
      return;
    }
    edited_ = 1;
    delete item;
    if (LV->topLevelItemCount() > 0) {
      // The first row becomes the chosen one, not the neighbour of the deleted row.
      LV->setCurrentItem(LV->topLevelItem(0));
      LV->topLevelItem(0)->setSelected(true);
    }
  });
}

void frmLocList::Command(const QString& procedure, const std::function<void()>& command) {
  RunCommand(kName, procedure, command, {}, this);
}
