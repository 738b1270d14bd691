/*
 * Edits folder memos and file descriptions in a modal text window, copies a file-list row to the
 * clipboard, and opens Info windows on a delay. The Info commands collect their rows at once under
 * an hourglass, with a status text for volumes and folders. They then hand caption and rows to
 * PendingProperties, whose one-shot timer opens the property window once control is back in the
 * event loop. PathShowEditor and FileDescEdit read the stored text, run Editor and write the
 * result, stopping at the first step that fails. Each entry point catches every exception and
 * reports it in a box with the source "frmMain".
 */
#include "mainwindow/frmMainFiles.h"

#include "catalogue/commands/mdlCommand_files.h"
#include "catalogue/commands/mdlCommand_other.h"
#include "catalogue/commands/mdlCommand_volumes.h"
#include "catalogue/info/mdlInfo.h"
#include "catalogue/startup/mdlGlobals.h"
#include "catalogue/widgets/mdlCommand_otherw.h"
#include "foundation/MessageNumbers.h"
#include "foundation/cuAppError.h"
#include "foundation/widgets/WindowCommand.h"
#include "foundation/widgets/mdlQZLib51_window.h"
#include "mainwindow/frmMain.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MousePointer.h"
#include "windows/capture/frmEditor.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTreeWidget>

#include <functional>
#include <optional>
#include <vector>

namespace {

const QString kSource = QStringLiteral("frmMain");

// Shows the message in the status panel, cut to its width, and clears it again at the end.
class InfoStatus {
 public:
  // Without a main window nothing is shown and the destructor clears nothing. With a null panel
  // the text is shown at full length.
  InfoStatus(int32_t message, const QWidget* panel) {
    if (!gfrmMain) return;
    QString text = gErr->MsgLoad(message);
    if (panel) {
      // Measured in the main window's text font; a panel of another window in that window's font.
      const auto* main = qobject_cast<const frmMain*>(panel->window());
      text = ShortenTextToWidth(text, panel->width(), QFontMetrics(main ? main->TextFont() : panel->window()->font()));
    }
    gfrmMain->pubStatus(text);
  }
  // Runs on every exit from the scope, including a throw from the collector, so the status is
  // already cleared when the error box appears.
  ~InfoStatus() {
    if (gfrmMain) gfrmMain->pubStatus(QString());
  }
  // A copy would clear the status a second time when destroyed.
  InfoStatus(const InfoStatus&) = delete;
  InfoStatus& operator=(const InfoStatus&) = delete;
};

}  // namespace

bool Editor(QWidget* owner, QString& Text, const QString& Name, int16_t TextMode) {
  try {
    // The window lives on the stack and is destroyed when Editor returns, whichever way it leaves.
    frmEditor window(owner);
    window.Init(Text, QStringLiteral("Editor <") + Name + QStringLiteral(">"), TextMode);
    // The text windows of listings stay read-only; here the text is to be edited.
    window.setLocked(false);
    window.exec();
    // Unedited text, or any answer but yes to the save question, leaves Text untouched and returns
    // false.
    if (window.chkEdited() != 1) return false;
    if (gErr->MsgShow(kMsgSaveChangesAsk, ui::kYesNo + ui::kQuestion) != ui::kAnswerYes) return false;
    Text = window.GetText();
    return true;
  } catch (...) {
    gErr->ErrMsg(kSource, QStringLiteral("Editor"));
  }
  return false;
}

bool PathShowEditor(QWidget* owner, int32_t PID, const QString& FieldName, const QString& Name) {
  try {
    QString text;
    // A false return from the read is reported as a missing folder, with PID in the message.
    if (!PathMemoGet(PID, FieldName, text)) {
      gErr->MsgShow(kMsgFolderNotFound, ui::kCritical, PID);
      return false;
    }
    if (!Editor(owner, text, Name, 1)) return false;
    // Gone while it was edited: said the same way.
    if (!PathMemoSet(PID, FieldName, text)) {
      gErr->MsgShow(kMsgFolderNotFound, ui::kCritical, PID);
      return false;
    }
    return true;
  } catch (...) {
    gErr->ErrMsg(kSource, QStringLiteral("PathShowEditor"));
  }
  return false;
}

bool FileDescEdit(QWidget* owner, int32_t FID, const QString& fileName, QString& shown) {
  try {
    QString text;
    if (!FileDescGet(FID, text)) {
      gErr->MsgShow(kMsgFileNotFound, ui::kCritical, FID);
      return false;
    }
    if (!Editor(owner, text, fileName, 0)) return false;
    // Only after a yes is the text cut. For example, with a limit of N and a high surrogate at
    // index N-1, N-1 characters are kept, so the result never exceeds the limit and never ends on
    // half a pair.
    if (text.size() > kMaxFileDescLength) {
      if (gErr->MsgShow(kMsgTextTooLong, ui::kYesNo + ui::kExclamation, static_cast<int32_t>(text.size())) !=
          ui::kAnswerYes)
        return false;
      // Half a character pair would be no character.
      text.truncate(text.at(kMaxFileDescLength - 1).isHighSurrogate() ? kMaxFileDescLength - 1 : kMaxFileDescLength);
    }
    if (!FileDescSet(FID, text)) {
      gErr->MsgShow(kMsgFileNotFound, ui::kCritical, FID);
      return false;
    }
    // "-" is what the file list shows for an empty description.
    shown = text.isEmpty() ? QStringLiteral("-") : text;
    return true;
  } catch (...) {
    // Reported under the menu command's name, not this function's.
    gErr->ErrMsg(kSource, QStringLiteral("Desc_Click"));
  }
  return false;
}

void kLV_Folder_CopyLine_Click(QTreeWidget* list) {
  try {
    // A null list or no current item counts as no row.
    const QTreeWidgetItem* row = list ? list->currentItem() : nullptr;
    // A current item that is not selected also counts as no row.
    if (!row || !row->isSelected()) return;
    QStringList headers;
    QStringList texts;
    for (int i = 0; i < list->columnCount(); ++i) {
      headers << list->headerItem()->text(i);
      texts << row->text(i);
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // One line per column, headers and texts paired by index.
    clipboard->setText(CopyLineText(headers, texts));
  } catch (...) {
    gErr->ErrMsg(kSource, QStringLiteral("CopyLine"));
  }
}

// With owner as parent, this object is deleted with the window.
PendingProperties::PendingProperties(QWidget* owner) : QObject(owner), owner_(owner) {
  timer1_.setSingleShot(true);
  // A 1 ms single shot fires only when control is back in the event loop, so the menu command that
  // scheduled it has finished first.
  timer1_.setInterval(1);
  connect(&timer1_, &QTimer::timeout, this, &PendingProperties::Timer1_Timer);
}

// Rows are taken by value and moved in; a second call before the tick overwrites both caption and
// rows, and restarting the timer delays the tick.
void PendingProperties::Schedule(const QString& caption, std::vector<PropItem> rows) {
  caption_ = caption;
  rows_ = std::move(rows);
  timer1_.start();
}

void PendingProperties::Timer1_Timer() {
  RunCommand(kSource, QStringLiteral("Timer"), [this] {
    timer1_.stop();
    // caption_ and rows_ are kept after showing and can still be read through Caption() and
    // Rows().
    OpenProperties(caption_, rows_, owner_);
  });
}

namespace {

// Collects an info window's rows under the hourglass, with `statusMessage` in the status panel
// meanwhile where one is given, and schedules the window; a failure goes to the box as `proc`.
void scheduleInfo(PendingProperties& pending, const QString& caption, const QString& proc, int32_t statusMessage,
                  const QWidget* statusPanel, const std::function<void(std::vector<PropItem>&)>& collect) {
  try {
    std::vector<PropItem> rows;
    {
      // Declared before the hourglass, so it is destroyed after it: the hourglass ends first, then
      // the status is cleared. A zero message means no status at all.
      std::optional<InfoStatus> status;
      if (statusMessage != 0) status.emplace(statusMessage, statusPanel);
      ui::HourglassScope hourglass;
      collect(rows);
    }
    pending.Schedule(caption, std::move(rows));
  } catch (...) {
    gErr->ErrMsg(kSource, proc);
  }
}

}  // namespace

void kTV_Category_Properties_Click(PendingProperties& pending, pInfoColl& cache, int32_t CID) {
  // Message 0: the category command shows no status text, so it passes no panel.
  scheduleInfo(pending, QStringLiteral("Kategorie-Info"), QStringLiteral("CategoryProperties"), 0, nullptr,
               [&](std::vector<PropItem>& rows) { CatInfo2InfoData(*CathInfo(CID, cache), rows); });
}

void kTV_Volume_Properties_Click(PendingProperties& pending, pInfoColl& cache, int32_t VID,
                                 const QWidget* statusPanel) {
  scheduleInfo(pending, QStringLiteral("Volume-Info"), QStringLiteral("VolumeProperties"), kMsgReadingVolumeInfo,
               statusPanel, [&](std::vector<PropItem>& rows) { fVolumeInfo2InfoData(*VolumeInfo(VID, cache), rows); });
}

void kTV_Folder_Properties_Click(PendingProperties& pending, pInfoColl& cache, int32_t PID,
                                 const QWidget* statusPanel) {
  scheduleInfo(pending, QStringLiteral("Ordner-Info"), QStringLiteral("FolderProperties"), kMsgReadingFolderInfo,
               statusPanel, [&](std::vector<PropItem>& rows) { PathInfo2InfoData(*PathInfo(PID, cache), rows); });
}

// Neither hourglass nor status text here; fFileProperties fills the rows directly.
void kLV_Folder_FileProperties_Click(PendingProperties& pending, int32_t FID) {
  try {
    std::vector<PropItem> rows;
    fFileProperties(FID, rows);
    pending.Schedule(QStringLiteral("Datei-Info"), std::move(rows));
  } catch (...) {
    gErr->ErrMsg(kSource, QStringLiteral("FileProperties"));
  }
}
