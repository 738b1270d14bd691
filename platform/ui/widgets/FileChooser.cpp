#include "platform/ui/widgets/FileChooser.h"

#include "platform/runtime/TextCodec.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include <sys/stat.h>

#include <algorithm>

namespace ui {

namespace {
std::unique_ptr<FileChooser>& slot() {
  static std::unique_ptr<FileChooser> s = std::make_unique<QtFileChooser>();
  return s;
}

// A file that stands at the path only under bytes Qt does not try: Qt reaches a path through
// its UTF-8 form alone, the program also through the Windows-1252 form of each part.
bool onlyByOtherBytes(const QString& path) {
  if (QFileInfo::exists(path)) return false;
  struct stat st {};
  return ::stat(rt::findNativePath(path).bytes.constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Qt's dialog, which takes a typed path of a file in a folder or under a name that is not UTF-8
// (a Latin-1 folder) as the file that stands there: Qt alone would keep its button disabled for
// such a file where one must exist, and would not ask before replacing it. So a single file that
// must exist is asked for in Qt's mode for any file, and its existence is checked here.
class BytePathDialog : public QFileDialog {
 public:
  BytePathDialog(QWidget* owner, const QString& title, bool fileMustExist)
      : QFileDialog(owner, title), fileMustExist_(fileMustExist) {}

  void accept() override {
    const QStringList files = selectedFiles();
    if (fileMode() == QFileDialog::Directory || files.size() != 1 || QFileInfo(files.first()).isDir()) {
      QFileDialog::accept();
      return;
    }
    const QString& file = files.first();
    const QString name = file.mid(file.lastIndexOf(QLatin1Char('/')) + 1);
    const bool beyondQt = onlyByOtherBytes(file);
    // Qt's own messages, in Qt's own words.
    if (fileMustExist_ && !beyondQt && !QFileInfo::exists(file)) {
      ask(QFileDialog::tr("%1\nFile not found.\nPlease verify the correct file name was given.").arg(name),
          QMessageBox::Ok);
      return;
    }
    if (beyondQt && acceptMode() == QFileDialog::AcceptSave && !testOption(QFileDialog::DontConfirmOverwrite) &&
        ask(QFileDialog::tr("%1 already exists.\nDo you want to replace it?").arg(name),
            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
      return;
    if (beyondQt)
      QDialog::accept();
    else
      QFileDialog::accept();
  }

 private:
  int ask(const QString& text, QMessageBox::StandardButtons buttons) {
    QMessageBox box(QMessageBox::Warning, windowTitle(), text, buttons, this);
    box.setObjectName(QStringLiteral("QFileDialogMessage"));
    if (buttons & QMessageBox::No) box.setDefaultButton(QMessageBox::No);
    return box.exec();
  }

  bool fileMustExist_;
};
}  // namespace

std::optional<QStringList> QtFileChooser::choose(const FileRequest& request) {
  BytePathDialog dialog(request.owner, request.title,
                        request.kind == FileRequest::Kind::Open && request.fileMustExist && !request.multiSelect);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  QString directory = request.directory;
  if (request.kind == FileRequest::Kind::Folder) {
    dialog.setFileMode(QFileDialog::Directory);
    if (!request.includeFiles) dialog.setOption(QFileDialog::ShowDirsOnly);
    // Open in the parent so that the start folder itself is the selection.
    const QFileInfo start(request.fileName.isEmpty() ? directory : request.fileName);
    if (start.isDir() && !start.isRoot()) {
      dialog.setDirectory(start.absolutePath());
      dialog.selectFile(start.fileName());
    } else {
      dialog.setDirectory(start.absoluteFilePath());
    }
  } else {
    dialog.setAcceptMode(request.kind == FileRequest::Kind::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (request.kind == FileRequest::Kind::Open)
      // A single file that must exist is checked by the dialog itself (see BytePathDialog).
      dialog.setFileMode(request.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::AnyFile);
    else
      dialog.setFileMode(QFileDialog::AnyFile);
    if (!request.overwritePrompt) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    if (!request.filters.isEmpty()) dialog.setNameFilters(request.filters);
    dialog.setDirectory(directory);
    if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);
  }
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  if (!request.rootDirectory.isEmpty()) {
    const QString root = QDir::cleanPath(QFileInfo(request.rootDirectory).absoluteFilePath());
    for (const QString& c : chosen) {
      const QString p = QDir::cleanPath(c);
      if (p != root && !p.startsWith(root.endsWith('/') ? root : root + '/')) return std::nullopt;
    }
  }
  return chosen;
}

FileChooser& fileChooser() { return *slot(); }

std::unique_ptr<FileChooser> setFileChooser(std::unique_ptr<FileChooser> chooser) {
  std::unique_ptr<FileChooser> old = std::move(slot());
  slot() = chooser ? std::move(chooser) : std::make_unique<QtFileChooser>();
  return old;
}

}  // namespace ui
