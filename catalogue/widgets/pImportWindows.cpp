/*
 * Implements the window side of the catalogue import. DBImport hands a pImportWindows to pImport,
 * which calls back through it to pick the source file and to show frmImport over the owner window.
 * CollectChecked turns the ticks in that window's tree into category and volume ids.
 */
#include "catalogue/widgets/pImportWindows.h"

#include "catalogue/import/pImport.h"
#include "catalogue/widgets/Tree.h"
#include "catalogue/widgets/frmImport.h"
#include "foundation/MessageNumbers.h"
#include "foundation/cuAppError.h"
#include "foundation/widgets/FileDialog.h"
#include "platform/jet/Database.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/widgets/ItemKeys.h"

#include <QCheckBox>
#include <QTreeWidgetItem>

QString pImportWindows::ChooseSourceFile(const QString& initialDir, const QString& title, const QString& filter) {
  return FileDialog().GetOpenFileName(initialDir, QString(), title, filter, owner_, 0);
}

bool pImportWindows::SelectFromSource(const std::shared_ptr<jet::Database>& source, const QString& sourcePath,
                                      std::vector<int32_t>& categories, std::vector<int32_t>& volumes) {
  frmImport window(owner_);
  window.Tree1->setDatabase(source.get());
  window.Tree1->Populate();
  window.setWindowTitle(window.windowTitle() + QStringLiteral(" [") + sourcePath + QStringLiteral("]"));
  window.exec();
  ui::pumpMessages();
  ui::pumpMessages();
  // A tick in chkCancel means the selection is dropped; the vectors are then not touched and keep
  // what the caller passed in.
  const bool confirmed = !window.chkCancel->isChecked();
  if (confirmed) CollectChecked(*window.Tree1, categories, volumes);
  // The tree held only the raw pointer from source.get(), so it is cleared before the window
  // closes.
  window.Tree1->setDatabase(nullptr);
  return confirmed;
}

bool CollectChecked(const Tree& tree, std::vector<int32_t>& categories, std::vector<int32_t>& volumes) {
  categories.clear();
  volumes.clear();
  for (QTreeWidgetItem* node : tree.NodesInAddOrder()) {
    if (node->checkState(0) != Qt::Checked) continue;
    bool aboveTicked = false;
    // The walk stops at the first ticked ancestor. Example: a ticked volume under a ticked
    // category is skipped, because the category already brings it along.
    for (const QTreeWidgetItem* up = node->parent(); up && !aboveTicked; up = up->parent())
      aboveTicked = up->checkState(0) == Qt::Checked;
    if (aboveTicked) continue;
    // Type 0 is read as a category and 1 as a volume, each id taken from the item's tag. Other
    // node types are ignored even when ticked.
    switch (Tree::NodeType(node)) {
      case 0:
        categories.push_back(ui::itemTag(node).toInt());
        break;
      case 1:
        volumes.push_back(ui::itemTag(node).toInt());
        break;
      default:
        break;
    }
  }
  return !categories.empty() || !volumes.empty();
}

DBImportResult DBImport(QWidget* owner) {
  DBImportResult result;
  pImportWindows windows(owner);
  pImport import(windows);
  // The counts come back through result's fields. The message is shown only when the copy was
  // committed.
  result.imported = import.Import(result.categories, result.volumes, result.locationsAdded);
  if (result.imported) gErr->MsgShow(kMsgImported, ui::kInformation, result.categories, result.volumes);
  return result;
}
