/*
 * Lets the user pick a database to open, either from the recently used files stored under the
 * program's registry key or, with chkOther checked, by signalling that another database is to be
 * chosen. The hidden chkCancel box carries the outcome: it is checked on load and cleared only by
 * OK. The caller can therefore read it together with chkOther, chkExclusive and the list's
 * selection after the dialog closes. chkExclusive starts from the stored option.
 */
#include "windows/maintenance/frmOpenDB.h"

#include "catalogue/startup/mdlGlobals.h"
#include "catalogue/widgets/mdlCommand_otherw.h"
#include "foundation/cuAppError.h"
#include "foundation/mdlQZLib51_drives.h"
#include "foundation/mdlQZLib51_registry.h"
#include "foundation/mdlQZLib51_text.h"
#include "foundation/widgets/WindowCommand.h"
#include "platform/runtime/App.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kSource = QStringLiteral("frmOpenDB");
const QString kProgramKey = rt::App::registryKey();

}  // namespace

frmOpenDB::frmOpenDB(QWidget* parent) : QDialog(parent) {
  setObjectName(kSource);
  setWindowTitle(QStringLiteral("Datenbank öffnen"));
  // Removes the help button from the title bar.
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  Label1 = new QLabel(QStringLiteral("Bekannte Datenbanken"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  lstDB = new QListWidget(this);
  lstDB->setObjectName(QStringLiteral("lstDB"));
  lstDB->setSelectionMode(QAbstractItemView::SingleSelection);
  Label1->setBuddy(lstDB);
  chkOther = new QCheckBox(QStringLiteral(" andere Datenbank auswählen"), this);
  chkOther->setObjectName(QStringLiteral("chkOther"));
  chkOther->setToolTip(QStringLiteral("Datenbank über Dateiauswahl-Dialog auswählen"));
  chkExclusive = new QCheckBox(QStringLiteral(" exklusiv öffnen"), this);
  chkExclusive->setObjectName(QStringLiteral("chkExclusive"));
  chkExclusive->setToolTip(QStringLiteral(
      "Andrere Netzwerkbenutzer können nicht auf die DB zugreifen, wenn \"exklusiv öffnen\" angehakt ist"));
  cmdOK = new QPushButton(QStringLiteral("&OK"), this);
  cmdOK->setObjectName(QStringLiteral("cmdOK"));
  cmdOK->setDefault(true);
  cmdCancel = new QPushButton(QStringLiteral("&Abbrechen"), this);
  cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
  chkCancel = new QCheckBox(this);
  chkCancel->setObjectName(QStringLiteral("chkCancel"));
  chkCancel->hide();

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cmdOK);
  buttons->addWidget(cmdCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(lstDB, 1);
  layout->addWidget(chkOther);
  layout->addWidget(chkExclusive);
  layout->addLayout(buttons);
  resize(460, 280);

  connect(chkOther, &QCheckBox::toggled, this, &frmOpenDB::chkOther_Click);
  connect(cmdOK, &QPushButton::clicked, this, &frmOpenDB::cmdOK_Click);
  connect(cmdCancel, &QPushButton::clicked, this, &frmOpenDB::cmdCancel_Click);
  // Esc and the close box hide the window as Cancel does; chkCancel is still checked then.
  connect(this, &QDialog::rejected, this, [this] { chkCancel->setChecked(true); });
  Form_Load();
}

void frmOpenDB::Form_Load() {
  SetFormFont(this);
  chkCancel->setChecked(true);
  try {
    const QString key = AddTrailingChar(kProgramKey, QStringLiteral("\\")) + QStringLiteral("Recent");
    // The list ends at the first number without a value; a file gone meanwhile is passed over.
    for (int n = 1;; ++n) {
      const QString name = QStringLiteral("File ") + QString::number(n);
      // For example, with File 1, File 2 and File 4 stored, reading stops at File 3, so File 4 is
      // never listed.
      if (!RegValueExists(registry::HKEY_CURRENT_USER, key, name)) break;
      const QString path = RegGetString(registry::HKEY_CURRENT_USER, key, name, QString());
      // Skipped paths leave no gap, so a row's position need not match its value number.
      if (FileExists(path)) lstDB->addItem(path);
    }
    // Without loaded options, the box starts unchecked.
    chkExclusive->setChecked(gOptions && gOptions->Exclusive());
    if (lstDB->count() > 0) lstDB->setCurrentRow(0);
  } catch (...) {
    // Entries read before a failure stay in the list.
    gErr->ErrMsg(kSource, QStringLiteral("Init"));
  }
}

void frmOpenDB::chkOther_Click() {
  Command(QStringLiteral("chkOther_Click"), [this] {
    const bool other = chkOther->isChecked();
    // While another database is to be chosen, the list is disabled and nothing in it is selected.
    lstDB->setEnabled(!other);
    if (other) {
      lstDB->clearSelection();
      // Setting the current row to -1 leaves no current item behind the cleared selection.
      lstDB->setCurrentRow(-1);
    } else if (lstDB->count() > 0) {
      // Unchecking brings back the first entry rather than the one chosen before.
      lstDB->setCurrentRow(0);
    }
  });
}

void frmOpenDB::cmdOK_Click() {
  Command(QStringLiteral("cmdOK_Click"), [this] {
    // Without a selected entry and without chkOther, OK does nothing and shows no message.
    if (!chkOther->isChecked() && lstDB->selectedItems().isEmpty()) return;
    // Cleared before accept(), so the flag is final when exec() returns.
    chkCancel->setChecked(false);
    accept();
  });
}

void frmOpenDB::cmdCancel_Click() {
  Command(QStringLiteral("cmdCancel_Click"), [this] {
    chkCancel->setChecked(true);
    reject();
  });
}

void frmOpenDB::Command(const QString& procedure, const std::function<void()>& command) {
  RunCommand(kSource, procedure, command, {}, this);
}
