/*
 * Modal entry form for one storage location's name and description, which the caller fills before
 * exec() and reads back afterwards. OK accepts only when the name box is not empty and records 0
 * in cancel_, while Cancel records 1 and rejects. Both handlers run their bodies through Command,
 * so RunCommand gets this form's name and the handler's name.
 */
#include "windows/maintenance/frmLocEdit.h"

#include "catalogue/widgets/mdlCommand_otherw.h"
#include "foundation/MessageNumbers.h"
#include "foundation/cuAppError.h"
#include "foundation/widgets/TextLength.h"
#include "foundation/widgets/WindowCommand.h"
#include "platform/ui/MessageBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {
constexpr int kHelpContext = 70;
// The catalogue's text fields hold at most this many characters.
constexpr int kMaxText = 255;
}  // namespace

frmLocEdit::frmLocEdit(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("frmLocEdit"));
  setProperty("HelpContextID", kHelpContext);
  setWindowTitle(QStringLiteral("Lagerort"));
  LocName = new QLineEdit(this);
  LocName->setObjectName(QStringLiteral("LocName"));
  LocName->setMaxLength(kMaxText);
  LocDescription = new QPlainTextEdit(this);
  LocDescription->setObjectName(QStringLiteral("LocDescription"));
  LocDescription->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Tab moves on to the buttons instead of typing a tab character into the description.
  LocDescription->setTabChangesFocus(true);
  // QPlainTextEdit has no length limit of its own, so the description is capped through
  // LimitTextLength instead.
  LimitTextLength(LocDescription, kMaxText);
  cmdOK = new QPushButton(QStringLiteral("&OK"), this);
  cmdOK->setObjectName(QStringLiteral("cmdOK"));
  cmdOK->setDefault(true);
  cmdCancel = new QPushButton(QStringLiteral("&Abbrechen"), this);
  cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
  // Without this, Cancel would become the button Enter presses whenever it has the focus.
  cmdCancel->setAutoDefault(false);
  connect(cmdOK, &QPushButton::clicked, this, &frmLocEdit::cmdOK_Click);
  connect(cmdCancel, &QPushButton::clicked, this, &frmLocEdit::cmdCancel_Click);

  auto* name = new QLabel(QStringLiteral("&Name des Lagerorts"), this);
  // The & in the caption gives a mnemonic key that moves the focus to the buddy box.
  name->setBuddy(LocName);
  auto* description = new QLabel(QStringLiteral("&Beschreibung"), this);
  description->setBuddy(LocDescription);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cmdOK);
  buttons->addWidget(cmdCancel);
  auto* layout = new QGridLayout(this);
  layout->addWidget(name, 0, 0);
  layout->addWidget(LocName, 1, 0);
  layout->addWidget(description, 2, 0);
  layout->addWidget(LocDescription, 3, 0);
  layout->addLayout(buttons, 4, 0);
  // Extra height goes to the description box only.
  layout->setRowStretch(3, 1);
  resize(360, 240);

  SetFormFont(this);
}

void frmLocEdit::cmdOK_Click() {
  Command(QStringLiteral("cmdOK_Click"), [this] {
    // Only an empty name is refused; a name made of blanks is accepted as it stands.
    if (LocName->text().isEmpty()) {
      gErr->MsgShow(kMsgNameMissing, ui::kOkOnly + ui::kExclamation);
      LocName->setFocus(Qt::OtherFocusReason);
      return;
    }
    cancel_ = 0;
    accept();
  });
}

void frmLocEdit::cmdCancel_Click() {
  Command(QStringLiteral("cmdCancel_Click"), [this] {
    cancel_ = 1;
    reject();
  });
}

void frmLocEdit::Command(const QString& procedure, const std::function<void()>& command) {
  RunCommand(QStringLiteral("frmLocEdit"), procedure, command, {}, this);
}
