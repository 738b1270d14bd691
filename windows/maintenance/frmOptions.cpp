/*
 * Options dialog with a standard tab and an expert tab, which copies the global option object
 * gOptions into its widgets when it opens and writes them back when it closes. FormLoad runs once
 * from the constructor after both tabs are built. FormUnload runs from done(), where QDialog's
 * accept() and reject() both end, so leaving with Esc or the close box stores the edits too, and
 * unloaded_ keeps the write-back to one pass. Font choices are the exception: they go to gOptions
 * at once and refresh the main window. The event filter checks the three number boxes whenever
 * they lose the focus and opens the AutoMemo list's menu on a right-click.
 */
#include "windows/maintenance/frmOptions.h"

#include "catalogue/startup/mdlGlobals.h"
#include "catalogue/widgets/mdlCommand_otherw.h"
#include "foundation/MessageNumbers.h"
#include "foundation/cuAppError.h"
#include "foundation/widgets/WindowCommand.h"
#include "foundation/widgets/mdlQZLib51_window.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/widgets/TextPrompt.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

namespace {

const QString kName = QStringLiteral("frmOptions");
constexpr int kHelpContext = 90;

// A whole number in 32 bits, blanks around it allowed. A larger one would be cut down on
// storing, so it counts as no number at all.
std::optional<int32_t> wholeNumber(const QString& text) {
  bool ok = false;
  // For example, " 42 " gives 42, while "4.5", "12a" and an empty text give no number.
  const int32_t v = text.trimmed().toInt(&ok, 10);
  if (!ok) return std::nullopt;
  return v;
}

// The tab captions come as one text separated by "|".
QTabWidget* newTabs(QWidget* parent, const QString& captions, const std::vector<QWidget*>& pages) {
  auto* tabs = new QTabWidget(parent);
  const QStringList names = captions.split(QLatin1Char('|'));
  // A page beyond the last caption gets an empty caption, and surplus captions are dropped.
  for (size_t i = 0; i < pages.size(); ++i)
    tabs->addTab(pages[i], i < static_cast<size_t>(names.size()) ? names[static_cast<int>(i)] : QString());
  return tabs;
}

QPushButton* newButton(const QString& caption, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  // Enter in a text box must not press a font or arrow button.
  b->setAutoDefault(false);
  return b;
}

}  // namespace

frmOptions::frmOptions(QWidget* owner) : QDialog(owner) {
  setObjectName(kName);
  setProperty("HelpContextID", kHelpContext);
  setWindowTitle(QStringLiteral("Optionen"));
  // Both pages are built before the tab widget, which takes ownership of them as they are added.
  TabOne1 = newTabs(this, QStringLiteral("&Standard|&Experte"), {BuildStandardTab(), BuildExpertTab()});
  TabOne1->setObjectName(QStringLiteral("TabOne1"));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(TabOne1);

  kAutoMemo = new QMenu(this);
  kAutoMemo->setObjectName(QStringLiteral("kAutoMemo"));
  kAutoMemo_Edit[0] = kAutoMemo->addAction(QStringLiteral("&Hinzufügen"));
  kAutoMemo_Edit[1] = kAutoMemo->addAction(QStringLiteral("&Löschen"));
  // Action 0 adds and action 1 deletes, which is the index kAutoMemo_Edit_Click branches on.
  for (int i = 0; i < 2; ++i)
    connect(kAutoMemo_Edit[i], &QAction::triggered, this, [this, i] { kAutoMemo_Edit_Click(i); });

  // Called last, because loading fills the widgets built above.
  FormLoad();
}

QWidget* frmOptions::BuildStandardTab() {
  // Has no parent until addTab gives it one.
  auto* page = new QWidget;

  auto* other = new QGroupBox(QStringLiteral("Sonstige"), page);
  cmbIconMode = new QComboBox(other);
  cmbIconMode->setObjectName(QStringLiteral("cmbIconMode"));
  cmbIconMode->addItem(QStringLiteral("Einfach (Resourcen schonend)"));
  cmbIconMode->addItem(QStringLiteral("Standard (Explorer-Stil)"));
  auto* iconLabel = new QLabel(QStringLiteral("Datei-&Icons"), other);
  iconLabel->setBuddy(cmbIconMode);
  chkExtendedWarnings = new QCheckBox(QStringLiteral("Erweiterte Sicherheitsabfragen"), other);
  chkExtendedWarnings->setObjectName(QStringLiteral("chkExtendedWarnings"));
  chkExtendedWarnings->setToolTip(QStringLiteral("Erweiterte Sicherheitsabfragen anzeigen j/n"));
  chkAutoOpen = new QCheckBox(QStringLiteral("Letzte Datenbank automatisch öffnen"), other);
  chkAutoOpen->setObjectName(QStringLiteral("chkAutoOpen"));
  chkAutoOpen->setToolTip(QStringLiteral("Zuletzt geöffnete Datenbank automatisch öffnen"));
  auto* otherLayout = new QGridLayout(other);
  otherLayout->addWidget(iconLabel, 0, 0);
  otherLayout->addWidget(cmbIconMode, 0, 1);
  otherLayout->addWidget(chkExtendedWarnings, 1, 0, 1, 2);
  otherLayout->addWidget(chkAutoOpen, 2, 0, 1, 2);
  otherLayout->setColumnStretch(1, 1);

  auto* fonts = new QGroupBox(QStringLiteral("Schrift"), page);
  auto* fontLayout = new QGridLayout(fonts);
  const QString captions[3] = {QStringLiteral("Ordnerbaum"), QStringLiteral("Dateiliste"),
                               QStringLiteral("Kategoriebeschreibung")};
  // Index i ties caption, label and button together in the order btnFont_Click uses: 0 tree, 1
  // list, 2 category description.
  QLabel** labels[3] = {&lblTreeFont, &lblListFont, &lblCatDescFont};
  const char* labelNames[3] = {"lblTreeFont", "lblListFont", "lblCatDescFont"};
  for (int i = 0; i < 3; ++i) {
    btnFont[i] = newButton(QStringLiteral("..."), fonts);
    btnFont[i]->setObjectName(QStringLiteral("btnFont%1").arg(i));
    btnFont[i]->setToolTip(captions[i] + QStringLiteral(": Schrift wählen"));
    connect(btnFont[i], &QPushButton::clicked, this, [this, i] { btnFont_Click(i); });
    *labels[i] = new QLabel(fonts);
    (*labels[i])->setObjectName(QLatin1String(labelNames[i]));
    fontLayout->addWidget(new QLabel(captions[i], fonts), i, 0);
    fontLayout->addWidget(*labels[i], i, 1);
    fontLayout->addWidget(btnFont[i], i, 2);
  }
  fontLayout->setColumnStretch(1, 1);

  auto* memo = new QGroupBox(QStringLiteral("AutoMemo-Dateien"), page);
  lstAutoMemoFiles = new QListWidget(memo);
  lstAutoMemoFiles->setObjectName(QStringLiteral("lstAutoMemoFiles"));
  lstAutoMemoFiles->setToolTip(QStringLiteral("Zum Bearbeiten der Liste bitte rechtsklicken ..."));
  // Right-clicks arrive at the viewport, where the filter opens the edit menu.
  lstAutoMemoFiles->viewport()->installEventFilter(this);
  // Button 0 moves the entry up and button 1 moves it down, matching cmdPos_Click.
  const QStyle::StandardPixmap arrows[2] = {QStyle::SP_ArrowUp, QStyle::SP_ArrowDown};
  const QString tips[2] = {QStringLiteral("Nach oben"), QStringLiteral("Nach unten")};
  auto* arrowsLayout = new QVBoxLayout;
  for (int i = 0; i < 2; ++i) {
    cmdPos[i] = newButton(QString(), memo);
    cmdPos[i]->setObjectName(QStringLiteral("cmdPos%1").arg(i));
    cmdPos[i]->setIcon(style()->standardIcon(arrows[i]));
    cmdPos[i]->setToolTip(tips[i]);
    connect(cmdPos[i], &QPushButton::clicked, this, [this, i] { cmdPos_Click(i); });
    arrowsLayout->addWidget(cmdPos[i]);
  }
  arrowsLayout->addStretch();
  auto* memoLayout = new QHBoxLayout(memo);
  memoLayout->addWidget(lstAutoMemoFiles);
  memoLayout->addLayout(arrowsLayout);

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(other);
  layout->addWidget(fonts);
  layout->addWidget(memo, 1);
  return page;
}

QWidget* frmOptions::BuildExpertTab() {
  auto* page = new QWidget;
  chkExclusive = new QCheckBox(QStringLiteral(" Datenbanken exklusiv öffnen"), page);
  chkExclusive->setObjectName(QStringLiteral("chkExclusive"));
  chkExclusive->setToolTip(
      QStringLiteral("Exklusiv geöffnete DBs können nicht von mehreren Benutzern gleichzeitig geöffnet werden"));

  auto* pause = new QGroupBox(QStringLiteral("Lesepause"), page);
  txtReadingBreakFileCount = new QLineEdit(pause);
  txtReadingBreakFileCount->setObjectName(QStringLiteral("txtReadingBreakFileCount"));
  txtReadingBreakDuration = new QLineEdit(pause);
  txtReadingBreakDuration->setObjectName(QStringLiteral("txtReadingBreakDuration"));
  auto* pauseLayout = new QHBoxLayout(pause);
  pauseLayout->addWidget(new QLabel(QStringLiteral("nach"), pause));
  pauseLayout->addWidget(txtReadingBreakFileCount);
  pauseLayout->addWidget(new QLabel(QStringLiteral("Dateien"), pause));
  pauseLayout->addWidget(txtReadingBreakDuration);
  pauseLayout->addWidget(new QLabel(QStringLiteral("ms Pause"), pause));

  txtMaxLocksPerFile = new QLineEdit(page);
  txtMaxLocksPerFile->setObjectName(QStringLiteral("txtMaxLocksPerFile"));
  auto* locks = new QHBoxLayout;
  locks->addWidget(new QLabel(QStringLiteral("MaxLocksPerFile"), page));
  locks->addWidget(txtMaxLocksPerFile);

  // These boxes have no validator; the dialog's filter checks them when they lose the focus.
  for (QLineEdit* box : {txtReadingBreakFileCount, txtReadingBreakDuration, txtMaxLocksPerFile})
    box->installEventFilter(this);

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(chkExclusive);
  layout->addWidget(pause);
  layout->addLayout(locks);
  layout->addStretch();
  return page;
}

// Every step on its own: a failing one leaves the rest of the window usable.
void frmOptions::FormLoad() {
  const auto step = [](const auto& body) {
    try {
      body();
    } catch (...) {
    }
  };
  step([this] { SetFormFont(this); });
  TabOne1->setCurrentIndex(0);
  // Without an option object, the widgets stay at their defaults, and FormUnload writes nothing
  // back either.
  if (!gOptions) return;
  step([this] {
    lstAutoMemoFiles->addItems(gOptions->AutoMemoCol());
    if (lstAutoMemoFiles->count() > 0) lstAutoMemoFiles->setCurrentRow(0);
  });
  chkAutoOpen->setChecked(gOptions->AutoOpen());
  chkExtendedWarnings->setChecked(gOptions->ExtendedWarnings());
  chkExclusive->setChecked(gOptions->Exclusive());
  txtMaxLocksPerFile->setText(QString::number(gOptions->MaxLocksPerFile));
  txtReadingBreakDuration->setText(QString::number(gOptions->ReadingBreakDuration()));
  txtReadingBreakFileCount->setText(QString::number(gOptions->ReadingBreakFiles()));
  RefreshFontLabels();
  // The combo data holds the stored mode value, so selection goes by value rather than by row.
  cmbIconMode->setItemData(0, 0);
  cmbIconMode->setItemData(1, 1);
  // A stored mode without an entry leaves nothing selected, and unloading then keeps it.
  cmbIconMode->setCurrentIndex(-1);
  step([this] { ListSelectItem(cmbIconMode, gOptions->IconMode(), 0); });
}

void frmOptions::RefreshFontLabels() {
  if (!gOptions) return;
  // Each label shows the font name, a comma and the stored size text.
  lblTreeFont->setText(gOptions->TreeFontname() + QStringLiteral(", ") + gOptions->TreeFontsize());
  lblListFont->setText(gOptions->ListFontname() + QStringLiteral(", ") + gOptions->ListFontsize());
  lblCatDescFont->setText(gOptions->CatDescFontname() + QStringLiteral(", ") + gOptions->CatDescFontsize());
}

void frmOptions::btnFont_Click(int index) {
  Command(QStringLiteral("btnFont_Click"), [this, index] {
    QString name;
    QString size;
    switch (index) {
      case 0:
        name = gOptions->TreeFontname();
        size = gOptions->TreeFontsize();
        break;
      case 1:
        name = gOptions->ListFontname();
        size = gOptions->ListFontsize();
        break;
      default:
        name = gOptions->CatDescFontname();
        size = gOptions->CatDescFontsize();
        break;
    }
    // A size text that is not a number yields 0 points.
    int16_t points = static_cast<int16_t>(size.toInt());
    bool bold = false;
    bool italic = false;
    uint32_t colour = 0;
    bool underline = false;
    bool strikeOut = false;
    // Only name and size are kept; the style flags and colour the dialog returns are dropped. A
    // cancelled dialog changes nothing.
    if (!ShowFontDialog(this, name, points, bold, italic, colour, underline, strikeOut, 8, 72, false)) return;
    const QString chosenSize = QString::number(points);
    // Uses the same index order as the first switch, so the choice goes back to the font it came
    // from.
    switch (index) {
      case 0:
        gOptions->setTreeFontname(name);
        gOptions->setTreeFontsize(chosenSize);
        break;
      case 1:
        gOptions->setListFontname(name);
        gOptions->setListFontsize(chosenSize);
        break;
      default:
        gOptions->setCatDescFontname(name);
        gOptions->setCatDescFontsize(chosenSize);
        break;
    }
    // The change is stored at once, so closing the dialog with Esc does not undo it.
    RefreshFontLabels();
    if (gfrmMain) gfrmMain->pubRefreshFonts();
  });
}

void frmOptions::lstAutoMemoFiles_MouseUp(const QPoint& globalPos) {
  // Delete needs a selected current row, while Add is always offered.
  kAutoMemo_Edit[1]->setEnabled(lstAutoMemoFiles->currentRow() >= 0 && lstAutoMemoFiles->currentItem()->isSelected());
  kAutoMemo->popup(globalPos);
}

void frmOptions::kAutoMemo_Edit_Click(int index) {
  Command(QStringLiteral("kAutoMemo_Edit_Click"), [this, index] {
    // Exceptions from adding or deleting end here, so the lambda handed to Command never throws.
    try {
      if (index == 0)
        AutoMemoAdd();
      else
        AutoMemoDelete();
    } catch (...) {
    }
  });
}

void frmOptions::AutoMemoAdd() {
  ui::TextPromptRequest request;
  request.owner = this;
  request.prompt = gErr->MsgLoad(kMsgEnterFileName);
  request.title = gErr->MsgLoad(kMsgProgramTitle);
  const std::optional<QString> answer = ui::textPrompter().ask(request);
  // The names are stored joined by "|" and read back trimmed: blanks around a name would be
  // lost and a "|" would split it in two.
  const QString name = answer ? answer->trimmed() : QString();
  // A cancelled prompt yields no answer and ends here, just like an empty one.
  if (name.isEmpty()) return;
  if (name.contains(QLatin1Char('|'))) {
    gErr->MsgShow(kMsgAutoMemoNameWithBar, ui::kExclamation);
    return;
  }
  for (int i = 0; i < lstAutoMemoFiles->count(); ++i) {
    // Case is ignored, so "Memo.txt" is refused when "MEMO.TXT" is already listed.
    if (lstAutoMemoFiles->item(i)->text().compare(name, Qt::CaseInsensitive) == 0) {
      gErr->MsgShow(kMsgDuplicateEntry, ui::kExclamation, name);
      return;
    }
  }
  lstAutoMemoFiles->addItem(name);
  // The new entry goes last and becomes the current one.
  lstAutoMemoFiles->setCurrentRow(lstAutoMemoFiles->count() - 1);
}

void frmOptions::AutoMemoDelete() {
  const int row = lstAutoMemoFiles->currentRow();
  // currentItem is non-null whenever currentRow is not negative, so the selection test is only
  // reached with an item.
  if (row < 0 || !lstAutoMemoFiles->currentItem()->isSelected()) {
    gErr->MsgShow(kMsgSelectEntry, ui::kExclamation);
    return;
  }
  const QString name = lstAutoMemoFiles->item(row)->text();
  // The second button, not Yes, is the default.
  if (gErr->MsgShow(kMsgDeleteEntry, ui::kYesNo + ui::kQuestion + ui::kDefaultButton2, name) != ui::kAnswerYes) return;
  // takeItem hands the item over to the caller, so it is deleted here.
  delete lstAutoMemoFiles->takeItem(row);
  // Afterwards the first entry, not the neighbour, becomes current.
  if (lstAutoMemoFiles->count() > 0) lstAutoMemoFiles->setCurrentRow(0);
}

void frmOptions::cmdPos_Click(int index) {
  Command(QStringLiteral("cmdPos_Click"), [this, index] {
    const int row = lstAutoMemoFiles->currentRow();
    if (row < 0 || !lstAutoMemoFiles->currentItem()->isSelected()) return;
    // For example, row 2 with the up button gives target 1; the top row going up gives -1 and the
    // bottom row going down gives count, and both are refused below.
    const int target = index == 0 ? row - 1 : row + 1;
    if (target < 0 || target >= lstAutoMemoFiles->count()) return;
    QListWidgetItem* item = lstAutoMemoFiles->takeItem(row);
    lstAutoMemoFiles->insertItem(target, item);
    // The moved entry stays current, so repeated clicks keep moving it.
    lstAutoMemoFiles->setCurrentRow(target);
  });
}

bool frmOptions::ValidateNumber(QLineEdit* box) {
  // An emptied box is accepted and shows 0.
  if (box->text().isEmpty()) {
    box->setText(QStringLiteral("0"));
    return true;
  }
  // This is the same test FormUnload uses, so a value that passes here is also stored.
  if (wholeNumber(box->text())) return true;
  gErr->MsgShow(kMsgNotNumeric, ui::kExclamation);
  return false;
}

bool frmOptions::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lstAutoMemoFiles->viewport() && event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::RightButton) lstAutoMemoFiles_MouseUp(mouse->globalPosition().toPoint());
    // Returning false lets the list handle the release too, so the click still selects.
    return false;
  }
  // While one box is being checked, further focus-out events are ignored, so the message box's own
  // focus change starts no second check.
  if (event->type() == QEvent::FocusOut && !validating_) {
    auto* box = qobject_cast<QLineEdit*>(watched);
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // The focus leaves for another window (the message box itself, a menu): no validation.
    if (box && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
      validating_ = true;
      const bool ok = ValidateNumber(box);
      validating_ = false;
      if (!ok) {
        // The focus stays until the box holds a number or is emptied.
        QTimer::singleShot(0, box, [box] {
          box->setFocus(Qt::OtherFocusReason);
          box->selectAll();
        });
      }
    }
  }
  // The event is never consumed here, so the box still loses the focus first.
  return QDialog::eventFilter(watched, event);
}

void frmOptions::done(int result) {
  // Runs before the base class closes the dialog, whether it was accepted or rejected, while all
  // widgets still exist.
  FormUnload();
  QDialog::done(result);
}

// Each option on its own, in a fixed order; a failing one does not keep the later ones back.
void frmOptions::FormUnload() {
  // unloaded_ keeps a second done() from storing the options again.
  if (unloaded_ || !gOptions) return;
  unloaded_ = true;
  const auto step = [](const auto& body) {
    try {
      body();
    } catch (...) {
    }
  };
  // A box emptied without leaving it counts as emptied and left.
  for (QLineEdit* box : {txtReadingBreakFileCount, txtReadingBreakDuration, txtMaxLocksPerFile})
    if (box->text().isEmpty()) box->setText(QStringLiteral("0"));
  // For example, entries a.txt and b.txt are stored as "a.txt|b.txt", and an empty list as an
  // empty text.
  step([this] {
    QStringList names;
    for (int i = 0; i < lstAutoMemoFiles->count(); ++i) names << lstAutoMemoFiles->item(i)->text();
    gOptions->setAutoMemo(names.join(QLatin1Char('|')));
  });
  gOptions->setAutoOpen(chkAutoOpen->isChecked());
  gOptions->setExtendedWarnings(chkExtendedWarnings->isChecked());
  step([this] {
    // With no mode selected, the stored mode is kept.
    if (cmbIconMode->currentIndex() < 0) return;
    const int32_t mode = cmbIconMode->currentData().toInt();
    if (mode == gOptions->IconMode()) return;
    gOptions->setIconMode(mode);
    // The folder pane is redrawn only if the mode really changed and the pane shows a folder.
    if (gfrmMain && gfrmMain->FolderPaneShowsFolder()) gfrmMain->ShowPath();
  });
  step([this] {
    const std::optional<int32_t> locks = wholeNumber(txtMaxLocksPerFile->text());
    // A text that is not a number, or an unchanged value, keeps the stored value and shows no
    // notice.
    if (!locks || *locks == gOptions->MaxLocksPerFile) return;
    gOptions->MaxLocksPerFile = *locks;
    // The new value is stored, and a notice with kMsgRestart names the option.
    gErr->MsgShow(kMsgRestart, ui::kInformation, QStringLiteral("MaxLocksPerFile"));
  });
  // For example, "abc" keeps the stored duration, while " 500 " stores 500 if it differs.
  if (const auto v = wholeNumber(txtReadingBreakDuration->text()); v && *v != gOptions->ReadingBreakDuration())
    gOptions->setReadingBreakDuration(*v);
  if (const auto v = wholeNumber(txtReadingBreakFileCount->text()); v && *v != gOptions->ReadingBreakFiles())
    gOptions->setReadingBreakFiles(*v);
  // Written every time, without comparing against the stored value.
  gOptions->setExclusive(chkExclusive->isChecked());
}

void frmOptions::Command(const QString& procedure, const std::function<void()>& command) {
  RunCommand(kName, procedure, command, {}, this);
}
