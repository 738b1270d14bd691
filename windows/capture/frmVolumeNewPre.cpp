/*
 * A source-choosing dialog that lists the optical drives from gCDDrives and preselects the one
 * equal to gLastReadPath. The user can take the selected drive with OK, open or close its tray, or
 * choose "Pfad auswählen" to pick a folder instead. The outcome is left in result_ and chkCancel_:
 * OK stores the drive's root with 0, "Pfad auswählen" stores an empty result with 0, and every
 * other way out stores an empty result with 1. On its first show the window moves so that the OK
 * button lies under the mouse pointer. Button handlers run through Command.
 */
#include "windows/capture/frmVolumeNewPre.h"

#include "catalogue/startup/mdlGlobals.h"
#include "catalogue/widgets/mdlCommand_otherw.h"
#include "foundation/cuAppError.h"
#include "foundation/mdlMCI.h"
#include "foundation/mdlQZFramework.h"
#include "foundation/widgets/WindowCommand.h"
#include "platform/volumes/VolumeSystem.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {
const QString kSource = QStringLiteral("frmVolumeNewPre");
}

// Returns the root of the optical drive whose device name or root equals the entry. An entry that
// matches no drive, or only a drive with an empty root, comes back unchanged. Every entry comes
// back unchanged when the drive list throws.
QString OpticalDriveRoot(const QString& entry) {
  try {
    for (const volumes::OpticalDrive& d : volumes::VolumeSystem().opticalDrives())
      if ((d.device == entry || d.root == entry) && !d.root.isEmpty()) return d.root;
  } catch (...) {
    // Without the drive list the entry is all there is.
  }
  return entry;
}

frmVolumeNewPre::frmVolumeNewPre(QWidget* parent)
    : QDialog(parent),
      lstCD_(new QListWidget(this)),
      cmdCD_(new QPushButton(QStringLiteral("&OK"), this)),
      cmdOpen_(new QPushButton(QStringLiteral("&Öffnen"), this)),
      cmdClose_(new QPushButton(QStringLiteral("&Schließen"), this)),
      cmdChoosePath_(new QPushButton(QStringLiteral("&Pfad auswählen"), this)) {
  setObjectName(QStringLiteral("frmVolumeNewPre"));
  setWindowTitle(QStringLiteral("Quelle wählen"));
  lstCD_->setObjectName(QStringLiteral("lstCD"));
  cmdCD_->setObjectName(QStringLiteral("cmdCD"));
  cmdOpen_->setObjectName(QStringLiteral("cmdOpen"));
  cmdClose_->setObjectName(QStringLiteral("cmdClose"));
  cmdChoosePath_->setObjectName(QStringLiteral("cmdChoosePath"));
  cmdOpen_->setToolTip(QStringLiteral("Laufwerksschublade öffnen"));
  cmdClose_->setToolTip(QStringLiteral("Laufwerksschublade schließen"));
  // Enter chooses a folder; no other button takes it.
  for (QPushButton* b : {cmdCD_, cmdOpen_, cmdClose_}) b->setAutoDefault(false);
  cmdChoosePath_->setDefault(true);

  auto* frame1 = new QGroupBox(QStringLiteral("CD/DVD"), this);
  frame1->setObjectName(QStringLiteral("Frame1"));
  auto* driveButtons = new QVBoxLayout;
  driveButtons->addWidget(cmdCD_);
  driveButtons->addWidget(cmdOpen_);
  driveButtons->addWidget(cmdClose_);
  driveButtons->addStretch();
  auto* drives = new QHBoxLayout(frame1);
  drives->addWidget(lstCD_, 1);
  drives->addLayout(driveButtons);
  lstCD_->setMinimumWidth(160);
  // Five text rows plus 8 pixels; for example, a font height of 16 gives 88 pixels.
  lstCD_->setFixedHeight(5 * lstCD_->fontMetrics().height() + 8);

  auto* frame2 = new QGroupBox(QStringLiteral("... oder ..."), this);
  frame2->setObjectName(QStringLiteral("Frame2"));
  auto* other = new QHBoxLayout(frame2);
  other->addStretch();
  other->addWidget(cmdChoosePath_);
  other->addStretch();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(frame1);
  layout->addWidget(frame2);
  // The window takes the layout's size hint and cannot be resized by the user.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(lstCD_, &QListWidget::itemSelectionChanged, this, &frmVolumeNewPre::lstCD_SelectionChanged);
  connect(cmdCD_, &QPushButton::clicked, this, &frmVolumeNewPre::cmdCD_Click);
  connect(cmdChoosePath_, &QPushButton::clicked, this, &frmVolumeNewPre::cmdChoosePath_Click);
  connect(cmdOpen_, &QPushButton::clicked, this, [this] { cmdTray_Click(true); });
  connect(cmdClose_, &QPushButton::clicked, this, [this] { cmdTray_Click(false); });
  Form_Load();
}

void frmVolumeNewPre::Form_Load() {
  try {
    SetFormFont(this);
    int selected = -1;
    for (const QString& drive : gCDDrives) {
      lstCD_->addItem(drive);
      // Only the first drive equal to gLastReadPath, compared without case, is remembered; a later
      // duplicate does not move the choice.
      if (selected < 0 && drive.compare(gLastReadPath, Qt::CaseInsensitive) == 0) selected = lstCD_->count() - 1;
    }
    // With no match the first row becomes current; with an empty list nothing is selected.
    if (lstCD_->count() > 0) lstCD_->setCurrentRow(selected < 0 ? 0 : selected);
    // Called directly so that the tray buttons match the list even when it is empty and no
    // selection signal fires.
    lstCD_SelectionChanged();
  } catch (...) {
    gErr->ErrMsg(kSource, QStringLiteral("Form_Load"));
  }
}

void frmVolumeNewPre::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // placed_ limits the placement to the first show, so a window shown again keeps its position.
  if (!placed_) {
    placed_ = true;
    PlaceUnderPointer();
  }
}

// The centre of the OK button goes under the pointer, but the whole window stays on the
// screen: near an edge the button would otherwise lie out of reach.
void frmVolumeNewPre::PlaceUnderPointer() {
  try {
    int32_t x = 0;
    int32_t y = 0;
    // When MousePositionGet returns false, the window is left where it is.
    if (!MousePositionGet(0, x, y, false, false)) return;
    // The layout is activated first so that the button's geometry is final before its centre is
    // mapped.
    if (layout()) layout()->activate();
    const QPoint pointer(x, y);
    const QPoint centre = cmdCD_->mapTo(this, cmdCD_->rect().center());
    // move() positions the outer frame, but centre is measured in client coordinates. The title
    // bar and border offset is therefore subtracted too: with pointer (500,400), centre (60,30)
    // and offset (8,31), the frame goes to (432,339).
    const QPoint frameOffset = geometry().topLeft() - frameGeometry().topLeft();
    QRect frame(pointer - centre - frameOffset, frameGeometry().size());
    // Uses the screen under the pointer, else the primary screen; if there is neither, the
    // position is not clamped.
    if (QScreen* screen = QGuiApplication::screenAt(pointer) ? QGuiApplication::screenAt(pointer)
                                                             : QGuiApplication::primaryScreen()) {
      const QRect avail = screen->availableGeometry();
      // Right and bottom are pulled in before left and top, so a window larger than the screen
      // ends with its top-left corner visible.
      if (frame.right() > avail.right()) frame.moveRight(avail.right());
      if (frame.bottom() > avail.bottom()) frame.moveBottom(avail.bottom());
      if (frame.left() < avail.left()) frame.moveLeft(avail.left());
      if (frame.top() < avail.top()) frame.moveTop(avail.top());
    }
    move(frame.topLeft());
  } catch (...) {
    // The window then stays where the system put it.
  }
}

void frmVolumeNewPre::lstCD_SelectionChanged() {
  // The tray buttons need a current item that is also selected; a current row without a selection
  // disables them.
  const bool any = lstCD_->currentItem() && lstCD_->currentItem()->isSelected();
  cmdOpen_->setEnabled(any);
  cmdClose_->setEnabled(any);
}

void frmVolumeNewPre::cmdCD_Click() {
  Command(QStringLiteral("cmdCD_Click"), [this] {
    QListWidgetItem* item = lstCD_->currentItem();
    if (!item || !item->isSelected()) return;
    // The result is the drive's root as the volume system reports it, not the list text.
    result_ = OpticalDriveRoot(item->text());
    chkCancel_ = 0;
    accept();
  });
}

void frmVolumeNewPre::cmdChoosePath_Click() {
  Command(QStringLiteral("cmdChoosePath_Click"), [this] {
    // An empty result with 0 tells this choice apart from a cancel, which also leaves the result
    // empty but sets 1.
    result_.clear();
    chkCancel_ = 0;
    accept();
  });
}

void frmVolumeNewPre::cmdTray_Click(bool open) {
  Command(QStringLiteral("cmdTray_Click"), [this, open] {
    try {
      QListWidgetItem* item = lstCD_->currentItem();
      if (!item || !item->isSelected()) return;
      if (open)
        CDTrayOpen(item->text());
      else
        CDTrayClose(item->text());
    } catch (...) {
      // A tray that does not move is no error worth a box.
    }
  });
}

// Esc and the close box both end here; the result is emptied and 1 marks the cancel.
void frmVolumeNewPre::reject() {
  result_.clear();
  chkCancel_ = 1;
  QDialog::reject();
}

// Hands the handler to RunCommand with this window's source name and the procedure name.
void frmVolumeNewPre::Command(const QString& procedure, const std::function<void()>& command) {
  RunCommand(kSource, procedure, command, {}, this);
}
