/*
 * Runs a four-page wizard that records a new volume in the catalogue and then reads its contents.
 * Page 0 holds the chosen path and the drive facts read from it, page 1 the name, description and
 * storage location, page 2 the memo, and page 3 the read switches. GetPath fills page 0 through
 * the drive chooser or the folder dialog, then checks the drive and the volume. Saving validates
 * the record, inserts the volume row and reads it through pReader in one transaction, and Cancel
 * stops a running read. The skip-hidden and skip-system switches go back to gOptions when the
 * window is destroyed.
 */
#include "windows/capture/frmVolumeNew.h"

#include "catalogue/commands/mdlCommand_open.h"
#include "catalogue/commands/mdlCommand_volumes.h"
#include "catalogue/reader/pReader.h"
#include "catalogue/startup/mdlGlobals.h"
#include "catalogue/tables/TableVolumes.h"
#include "catalogue/widgets/mdlCommand_otherw.h"
#include "foundation/MessageNumbers.h"
#include "foundation/cuAppError.h"
#include "foundation/mdlQZLib51_drives.h"
#include "foundation/mdlQZLib51_text.h"
#include "foundation/widgets/FileDialog.h"
#include "foundation/widgets/WindowCommand.h"
#include "platform/jet/JetError.h"
#include "platform/jet/TransactionScope.h"
#include "platform/jet/Workspace.h"
#include "platform/ui/MessageBox.h"
#include "windows/capture/frmVolumeNewPre.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Passed as the source name to every error report and to RunCommand, together with the name of the
// procedure.
const QString kSource = QStringLiteral("frmVolumeNew");
// Stored as the dialog's "HelpContextID" property in the constructor.
constexpr int kHelpContext = 120;

// "c:\" of the old defaults: the user's home folder here.
QString defaultReadPath() { return QDir::homePath() + QLatin1Char('/'); }

// The first letter of every word upper case, the others lower case ("MEINE CD" -> "Meine Cd").
QString properCase(const QString& text) {
  QString result = text.toLower();
  bool wordStart = true;
  for (QChar& c : result) {
    // Only whitespace starts a new word, so punctuation does not: "a-b" gives "A-b", because the
    // '-' clears wordStart and the 'b' stays lower case.
    if (c.isSpace()) {
      wordStart = true;
    } else if (wordStart) {
      c = c.toUpper();
      wordStart = false;
    }
  }
  return result;
}

QLineEdit* readOnlyField(QWidget* parent, const char* name, const QString& toolTip) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QLatin1String(name));
  edit->setToolTip(toolTip);
  // Only the path chooser fills page 0: a typed path would skip the drive checks.
  edit->setReadOnly(true);
  return edit;
}

}  // namespace

// stack_ is created in the initializer because BuildPages adds the pages to it. Form_Load runs
// after BuildPages because it fills cmbLoc_ and the check boxes that BuildPages creates.
frmVolumeNew::frmVolumeNew(QWidget* parent) : QDialog(parent), stack_(new QStackedWidget(this)) {
  setObjectName(QStringLiteral("frmVolumeNew"));
  setWindowTitle(QStringLiteral("Neues Volume"));
  setProperty("HelpContextID", kHelpContext);
  BuildPages();
  Form_Load();
}

frmVolumeNew::~frmVolumeNew() {
  // Unload: the two skip switches are kept for the next volume, saved or not.
  try {
    if (gOptions) {
      gOptions->setOnReadSkipHidden(chkSkipHidden_->isChecked());
      gOptions->setOnReadSkipSystem(chkSkipSystem_->isChecked());
    }
  } catch (...) {
    // Nothing to report while the window goes.
  }
  // The reader is released in the destructor body, while the window and its controls still exist,
  // and not later with the other members.
  m_Reader.reset();
}

void frmVolumeNew::BuildPages() {
  // Page 0: the path and the facts of its drive.
  auto* page0 = new QWidget;
  volumePath_ = readOnlyField(page0, "VolumePath", QString());
  cmdBrowse_ = new QPushButton(QStringLiteral("..."), page0);
  cmdBrowse_->setObjectName(QStringLiteral("cmdBrowse"));
  cmdBrowse_->setToolTip(QStringLiteral("Backend wählen"));
  auto* frame2 = new QGroupBox(QStringLiteral("Erweitere Informationen"), page0);
  frame2->setObjectName(QStringLiteral("Frame2"));
  computername_ = readOnlyField(frame2, "Computername", QStringLiteral("Name des Computers"));
  volumeSerial_ = readOnlyField(frame2, "VolumeSerial", QStringLiteral("Seriennummer des Laufwerks"));
  volumeLabel_ = readOnlyField(frame2, "VolumeLabel", QStringLiteral("Name des Laufwerks"));
  volumeTypeString_ = readOnlyField(frame2, "VolumeTypeString", QStringLiteral("Typ des Laufwerks"));
  auto* facts = new QFormLayout(frame2);
  facts->addRow(QStringLiteral("Computername"), computername_);
  facts->addRow(QStringLiteral("Seriennummer"), volumeSerial_);
  facts->addRow(QStringLiteral("Laufwerksname"), volumeLabel_);
  facts->addRow(QStringLiteral("Typ"), volumeTypeString_);
  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(volumePath_, 1);
  pathRow->addWidget(cmdBrowse_);
  auto* l0 = new QVBoxLayout(page0);
  l0->addWidget(new QLabel(QStringLiteral("Pfad des Volumes"), page0));
  l0->addLayout(pathRow);
  l0->addWidget(frame2);
  l0->addStretch();

  // Page 1: name, description, storage location.
  auto* page1 = new QWidget;
  volumeName_ = new QLineEdit(page1);
  volumeName_->setObjectName(QStringLiteral("VolumeName"));
  volumeName_->setToolTip(QStringLiteral("Anzeigename des Volumes"));
  volumeName_->setMaxLength(255);
  description_ = new QLineEdit(page1);
  description_->setObjectName(QStringLiteral("Description"));
  description_->setToolTip(QStringLiteral("Kurzbeschreibung"));
  description_->setMaxLength(255);
  cmbLoc_ = new QComboBox(page1);
  cmbLoc_->setObjectName(QStringLiteral("cmbLoc"));
  auto* l1 = new QVBoxLayout(page1);
  l1->addWidget(new QLabel(QStringLiteral("Name des Volumes"), page1));
  l1->addWidget(volumeName_);
  l1->addWidget(new QLabel(QStringLiteral("Beschreibung"), page1));
  l1->addWidget(description_);
  l1->addWidget(new QLabel(QStringLiteral("Lagerort"), page1));
  l1->addWidget(cmbLoc_);
  l1->addStretch();

  // Page 2: the memo.
  auto* page2 = new QWidget;
  memo_ = new QPlainTextEdit(page2);
  memo_->setObjectName(QStringLiteral("Memo"));
  memo_->setTabChangesFocus(true);
  auto* l2 = new QVBoxLayout(page2);
  l2->addWidget(new QLabel(QStringLiteral("Memo"), page2));
  l2->addWidget(memo_, 1);

  // Page 3: the reading switches, the closing words and the status line.
  auto* page3 = new QWidget;
  chkSkipHidden_ = new QCheckBox(QStringLiteral("Versteckte Dateien/Ordner übergehen"), page3);
  chkSkipHidden_->setObjectName(QStringLiteral("chkOnReadSkipHidden"));
  chkSkipSystem_ = new QCheckBox(QStringLiteral("System-Dateien/-Ordner übergehen"), page3);
  chkSkipSystem_->setObjectName(QStringLiteral("chkOnReadSkipSystem"));
  chkFileRead_ = new QCheckBox(QStringLiteral("Alle Dateien auf Lesbarkeit prüfen"), page3);
  chkFileRead_->setObjectName(QStringLiteral("chkFileRead"));
  chkFileRead_->setToolTip(QStringLiteral("Alle Dateien werden testweise geöffnet, um die Lesbarkeit sicherzustellen"));
  chkCompleteFile_ = new QCheckBox(QStringLiteral("Dateien komplett einlesen (zeitaufwändig!)"), page3);
  chkCompleteFile_->setObjectName(QStringLiteral("chkCompleteFile"));
  chkCompleteFile_->setToolTip(QStringLiteral("Dateien kompett oder die ersten 32 KB einlesen"));
  // It starts hidden. chkFileRead_Click shows it only while "Alle Dateien auf Lesbarkeit prüfen"
  // is checked.
  chkCompleteFile_->hide();
  lbl1_ = new QLabel(
      QStringLiteral("Damit sind alle Informationen erfasst, die nötig sind, um das neue Volume anzulegen."), page3);
  lbl1_->setObjectName(QStringLiteral("lbl1"));
  lbl1_->setWordWrap(true);
  lbl2_ = new QLabel(QStringLiteral("Klicken Sie auf <Speichern>, um das Volume anzulegen und die Daten einzulesen."),
                     page3);
  lbl2_->setObjectName(QStringLiteral("lbl2"));
  lbl2_->setWordWrap(true);
  lblStatus_ = new QLabel(page3);
  lblStatus_->setObjectName(QStringLiteral("lblStatus"));
  lblStatus_->setTextFormat(Qt::PlainText);
  lblStatus_->setWordWrap(true);
  lblStatus_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Reserving three lines keeps page 3 from changing height as the status text grows and shrinks
  // during a read.
  lblStatus_->setMinimumHeight(3 * lblStatus_->fontMetrics().lineSpacing());
  // The status line is shown only during a read. setReadingControls swaps it with lbl1_ and lbl2_.
  lblStatus_->hide();
  auto* indent = new QHBoxLayout;
  indent->addSpacing(20);
  indent->addWidget(chkCompleteFile_);
  auto* l3 = new QVBoxLayout(page3);
  l3->addWidget(chkSkipHidden_);
  l3->addWidget(chkSkipSystem_);
  l3->addWidget(chkFileRead_);
  l3->addLayout(indent);
  l3->addSpacing(12);
  l3->addWidget(lbl1_);
  l3->addWidget(lbl2_);
  l3->addWidget(lblStatus_);
  l3->addStretch();

  // The order here is the stack index and the page_ number that GotoPage and cmdNext_Click count
  // with, so kPages must match the four entries.
  pages_ = {page0, page1, page2, page3};
  for (int i = 0; i < kPages; ++i) {
    pages_[static_cast<size_t>(i)]->setObjectName(QStringLiteral("fraPage%1").arg(i));
    stack_->addWidget(pages_[static_cast<size_t>(i)]);
  }

  // The button bar: three buttons side by side, centred as a group.
  auto* picCommand = new QWidget(this);
  picCommand->setObjectName(QStringLiteral("picCommand"));
  cmdPrevious_ = new QPushButton(QStringLiteral("&Zurück"), picCommand);
  cmdPrevious_->setObjectName(QStringLiteral("cmdPrevious"));
  cmdNext_ = new QPushButton(QStringLiteral("&Weiter"), picCommand);
  cmdNext_->setObjectName(QStringLiteral("cmdNext"));
  cmdCancel_ = new QPushButton(QStringLiteral("&Abbrechen"), picCommand);
  cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
  // No button takes Enter: Enter in the name must not save.
  for (QPushButton* b : {cmdBrowse_, cmdPrevious_, cmdNext_, cmdCancel_}) b->setAutoDefault(false);
  auto* bar = new QHBoxLayout(picCommand);
  bar->setSpacing(0);
  bar->addStretch();
  bar->addWidget(cmdPrevious_);
  bar->addWidget(cmdNext_);
  bar->addWidget(cmdCancel_);
  bar->addStretch();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(stack_, 1);
  layout->addWidget(picCommand);
  // This minimum width is the only fixed size the wizard sets.
  setMinimumWidth(460);

  connect(cmdNext_, &QPushButton::clicked, this, &frmVolumeNew::cmdNext_Click);
  connect(cmdPrevious_, &QPushButton::clicked, this, &frmVolumeNew::cmdPrevious_Click);
  connect(cmdCancel_, &QPushButton::clicked, this, &frmVolumeNew::cmdCancel_Click);
  connect(cmdBrowse_, &QPushButton::clicked, this, &frmVolumeNew::cmdBrowse_Click);
  connect(chkFileRead_, &QCheckBox::clicked, this, &frmVolumeNew::chkFileRead_Click);
}

// fLocFillCombo fills cmbLoc_. VolumeSave treats entry 0 as "no location" and stores a LocID only
// for later entries.
void frmVolumeNew::Form_Load() {
  // Errors ignored: a wizard without locations or options still works.
  SetFormFont(this);
  try {
    fLocFillCombo(cmbLoc_);
  } catch (...) {
  }
  if (gOptions) {
    chkSkipHidden_->setChecked(gOptions->OnReadSkipHidden());
    chkSkipSystem_->setChecked(gOptions->OnReadSkipSystem());
  }
  // Form_Load runs before the dialog is shown, so GotoPage only sets the buttons here and moves no
  // focus.
  GotoPage(0);
}

void frmVolumeNew::GotoPage(int page) {
  try {
    // An out-of-range page is ignored. On page 0, Previous is already disabled, so page_ - 1 never
    // reaches here from the button.
    if (page < 0 || page >= kPages) return;
    stack_->setCurrentIndex(page);
    if (page == kPages - 1) {
      // On the last page Next becomes Save. cmdNext_Click then calls CmdSave instead of moving on.
      cmdNext_->setText(QStringLiteral("&Speichern"));
    } else {
      cmdNext_->setEnabled(true);
      cmdNext_->setText(QStringLiteral("&Weiter"));
    }
    if (page == 0) {
      if (isVisible()) cmdNext_->setFocus();
      cmdPrevious_->setEnabled(false);
    } else {
      cmdPrevious_->setEnabled(true);
    }
    page_ = page;
    // Focus is moved only once the window is on screen. Page 3 gets no chosen focus.
    if (!isVisible()) return;
    switch (page) {
      case 0:
        if (cmdBrowse_->isEnabled())
          cmdBrowse_->setFocus();
        else
          volumePath_->setFocus();
        break;
      case 1:
        volumeName_->setFocus();
        break;
      case 2:
        memo_->setFocus();
        break;
      default:
        break;
    }
  } catch (...) {
    gErr->ErrMsg(kSource, QStringLiteral("GotoPage"));
  }
}

void frmVolumeNew::cmdNext_Click() {
  Command(QStringLiteral("cmdNext"), [this] {
    // page_ decides between saving and moving on. For example, on page 3 (kPages - 1) a click
    // saves, and on page 1 it opens page 2.
    if (page_ == kPages - 1)
      CmdSave();
    else
      GotoPage(page_ + 1);
  });
}

void frmVolumeNew::cmdPrevious_Click() {
  Command(QStringLiteral("cmdPrevious"), [this] { GotoPage(page_ - 1); });
}

void frmVolumeNew::chkFileRead_Click() {
  Command(QStringLiteral("chkFileRead"), [this] { chkCompleteFile_->setVisible(chkFileRead_->isChecked()); });
}

void frmVolumeNew::cmdBrowse_Click() {
  Command(QStringLiteral("cmdBrowse"), [this] { pubGetPath(); });
}

void frmVolumeNew::cmdCancel_Click() {
  // During a read Cancel stops it: the read is the command that runs.
  if (reading_) {
    if (m_Reader) m_Reader->Cancel();
    return;
  }
  Command(QStringLiteral("cmdCancel"), [this] {
    // chkCancel_ 1 marks the wizard as cancelled. Only a committed save in CmdSave sets it to 0.
    chkCancel_ = 1;
    QDialog::reject();
  });
}

// Esc and the close request take the same path as the Cancel button, so during a read they stop
// the reader instead of closing the wizard.
void frmVolumeNew::reject() { cmdCancel_Click(); }

void frmVolumeNew::Status(const QString& text) { lblStatus_->setText(text); }

// This is a snapshot of page 0 plus the volume type and the proposed name. GetPath uses it to put
// everything back when a chosen path is refused or fails.
frmVolumeNew::PathFacts frmVolumeNew::pathFacts() const {
  return {volumePath_->text(),       computername_->text(), volumeSerial_->text(), volumeLabel_->text(),
          volumeTypeString_->text(), volumeType_,           volumeName_->text()};
}

void frmVolumeNew::setPathFacts(const PathFacts& facts) {
  volumePath_->setText(facts.path);
  computername_->setText(facts.computer);
  volumeSerial_->setText(facts.serial);
  volumeLabel_->setText(facts.label);
  volumeTypeString_->setText(facts.typeText);
  volumeType_ = facts.type;
  volumeName_->setText(facts.name);
}

// The public entry to path choosing. Errors are re-raised under this procedure name.
bool frmVolumeNew::pubGetPath() {
  try {
    return GetPath();
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("pubGetPath"));
  }
}

bool frmVolumeNew::GetPath() {
  const PathFacts before = pathFacts();
  try {
    // A remembered path whose folder has gone is dropped, so the dialogs then start in the home
    // folder.
    if (!gLastReadPath.isEmpty() && !FolderExists(gLastReadPath)) gLastReadPath.clear();
    if (gLastReadPath.isEmpty()) gLastReadPath = defaultReadPath();

    QString path;
    // When CD drives are known, the chooser comes first, and its cancel ends the choice. An empty
    // result from it falls through to the folder dialog below.
    if (!gCDDrives.isEmpty() && !GetPathEx(path)) return false;
    if (path.isEmpty()) {
      // Over the wizard once it is up, else over the window that opened it.
      QWidget* owner = isVisible() || !parentWidget() ? this : parentWidget();
      path = FileDialog().BrowseForFolder(gErr->MsgLoad(kMsgChooseVolumePath), gLastReadPath, owner, true);
      if (path.isEmpty()) return false;
    }
    // The drive check comes before the existence test, so a drive that is not ready is reported by
    // CheckDriveReady and not as a missing folder.
    if (!CheckDriveReady(path, QStringLiteral("Laufwerksüberprüfung"))) return false;
    // A drive without its disc shows as its device: nothing there to read.
    if (!FolderExists(path)) {
      gErr->MsgShow(kMsgVolumeUnavailable, ui::kExclamation, path);
      return false;
    }
    // The trailing "/" lets the comparison with GetDriveSpec further down match when the chosen
    // path is the drive root itself.
    path = AddTrailingChar(path, QStringLiteral("/"));
    // The next browse starts at the drive of this path, not in the chosen folder.
    gLastReadPath = GetDriveSpec(path);

    volumePath_->setText(path);
    // SetExtendedInfo must run before VolumeCheck, which tests the serial number it has just read
    // from the drive.
    SetExtendedInfo();
    if (!VolumeCheck(path, volumeSerial_->text(), rt::Null)) {
      // The refused path must not stay behind for "Speichern".
      setPathFacts(before);
      return false;
    }
    // A name is proposed only for a whole drive, from its label. For example, the label "MEINE CD"
    // becomes "Meine Cd". For a subfolder the name field keeps what it had.
    if (path == GetDriveSpec(path)) volumeName_->setText(properCase(volumeLabel_->text()));
    return true;
  } catch (...) {
    // Page 0 is restored before the error is re-raised, so a failed choice leaves the earlier path
    // in place.
    setPathFacts(before);
    gErr->ErrReRaise(kSource, QStringLiteral("GetPath"));
  }
}

bool frmVolumeNew::GetPathEx(QString& path) {
  try {
    // The chooser runs modally. A nonzero chkCancel ends the choice, and an empty pubResult makes
    // GetPath open the folder dialog.
    frmVolumeNewPre chooser(this);
    chooser.exec();
    if (chooser.chkCancel() != 0) return false;
    path = chooser.pubResult();
    return true;
  } catch (...) {
    gErr->ErrMsg(kSource, QStringLiteral("GetPathEx"));
  }
  return false;
}

void frmVolumeNew::SetExtendedInfo() {
  try {
    const DriveInfoRec info = DriveInfo(volumePath_->text());
    volumeSerial_->setText(info.VolumeSerial);
    volumeLabel_->setText(info.VolumeLabel);
    // The type is kept as the text of its number. VolumeSave turns it back with toInt, so an empty
    // type is stored as 0.
    volumeType_ = QString::number(info.VolumeType);
    volumeTypeString_->setText(info.VolumeTypeString);
    computername_->setText(info.Computername);
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("SetExtendedInfo"));
  }
}

bool frmVolumeNew::CheckRecord() {
  try {
    // The name is checked before the path. When both are empty, the user is sent to page 1 first
    // and meets the path only on the next save.
    if (volumeName_->text().isEmpty()) {
      gErr->MsgShow(kMsgVolumeNameMissing, ui::kExclamation);
      GotoPage(1);
      volumeName_->setFocus();
      return false;
    }
    if (volumePath_->text().isEmpty()) {
      gErr->MsgShow(kMsgVolumePathMissing, ui::kExclamation);
      GotoPage(0);
      volumePath_->setFocus();
      return false;
    }
    return true;
  } catch (...) {
    gErr->ErrMsg(kSource, QStringLiteral("CheckRecord"));
  }
  return false;
}

void frmVolumeNew::setReadingControls(bool reading) {
  // reading_ also routes cmdCancel_Click to the reader. Next, Previous and the file-read switch
  // stay locked until the read ends.
  reading_ = reading;
  cmdNext_->setEnabled(!reading);
  cmdPrevious_->setEnabled(!reading);
  chkFileRead_->setEnabled(!reading);
  lblStatus_->setVisible(reading);
  lbl1_->setVisible(!reading);
  lbl2_->setVisible(!reading);
}

// The volume row and the read share one transaction: a read that fails, is cancelled or never
// ends (the program killed) leaves no row behind that would later pass for a catalogued volume.
void frmVolumeNew::CmdSave() {
  // Validation runs before the read controls and the transaction, so a missing name or path only
  // switches pages.
  if (!CheckRecord()) return;
  std::shared_ptr<jet::Workspace> ws = gDB ? gDB->WS() : nullptr;
  setReadingControls(true);
  try {
    if (!ws) throw NoCatalogueError();
    jet::TransactionScope transaction(*ws);
    const int32_t vid = VolumeSave();
    // Only a read that returns true commits the transaction. A false or throwing read leaves the
    // transaction scope uncommitted.
    if (VolumeRead(vid)) {
      transaction.Commit();
      // savedVid_ and chkCancel_ 0 are set only after the commit, so a failed save keeps the
      // wizard open and still counts as cancelled.
      savedVid_ = vid;
      chkCancel_ = 0;
      hide();
    }
  } catch (...) {
    gErr->ErrMsg(kSource, QStringLiteral("CmdSave"));
  }
  // This is reached after success, a refused read and every caught error, so the buttons and
  // closing words always come back.
  setReadingControls(false);
}

int32_t frmVolumeNew::VolumeSave() {
  try {
    NewVolume volume;
    // Each volume takes a new key from NewKey. Empty serial, label, description, memo and computer
    // name are stored as null values.
    volume.VID = NewKey(kKeyVID);
    volume.VolumeSerial = NullIfEmpty(volumeSerial_->text(), false);
    volume.VolumeLabel = NullIfEmpty(volumeLabel_->text(), false);
    volume.VolumeType = volumeType_.toInt();
    volume.VolumeName = volumeName_->text();
    volume.VolumePath = volumePath_->text();
    volume.Description = NullIfEmpty(description_->text(), false);
    volume.Memo = NullIfEmpty(memo_->toPlainText(), false);
    volume.Computername = NullIfEmpty(computername_->text(), false);
    volume.EditDate = rt::Variant::fromDateTime(QDateTime::currentDateTime());
    // The catalogue id is stored only when it is positive, and the location only for combo entries
    // after the first.
    if (catId_ > 0) volume.CatID = catId_;
    if (cmbLoc_->currentIndex() > 0) volume.LocID = cmbLoc_->currentData().toInt();
    VolumeAdd(*gDB->DB(), volume);
    return volume.VID;
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("VolumeSave"));
  }
}

bool frmVolumeNew::VolumeRead(int32_t VID) {
  try {
    // Each read gets a new reader, which replaces any earlier one. It is kept as a member so
    // cmdCancel_Click can reach it while Read runs.
    m_Reader = std::make_unique<pReader>(this);
    m_Reader->setVolID(VID);
    m_Reader->setFileRead(chkFileRead_->isChecked());
    m_Reader->setFileReadComplete(chkCompleteFile_->isChecked());
    m_Reader->setSkipHidden(chkSkipHidden_->isChecked());
    m_Reader->setSkipSystem(chkSkipSystem_->isChecked());
    // The switches are taken as they stand at save time. The result of Read decides the commit in
    // CmdSave.
    return m_Reader->Read(0);
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("VolumeRead"));
  }
}

void frmVolumeNew::Command(const QString& procedure, const std::function<void()>& command) {
  // Each button handler runs through RunCommand with this window's source name and the handler's
  // procedure name.
  RunCommand(kSource, procedure, command, {}, this);
}
