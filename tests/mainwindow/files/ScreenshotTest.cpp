// Not a check: run with --gtest_also_run_disabled_tests under Xvfb (QT_QPA_PLATFORM=xcb) to
// write pictures (ZUVRAX_SHOT_DIR, default /tmp) of a memo edited over the main window, the
// question before it is stored, the memo after the catalogue was opened again, the box for a
// file whose volume is not there and the Info window of a folder.
#include "catalogue/commands/mdlCommand_files.h"
#include "catalogue/info/pInfoColl.h"
#include "catalogue/startup/mdlGlobals.h"
#include "catalogue/widgets/Tree.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmMainFiles.h"
#include "platform/ui/widgets/QtMessagePresenter.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ModalWindows.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TestRows.h"
#include "windows/capture/frmEditor.h"
#include "windows/capture/frmProperties.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

namespace {}  // namespace

// Builds a catalogue with one category, a volume whose path is not mounted and the folder
// "Italien" below a nameless root, then opens it in a real main window. Each modal step is driven
// by a whenModal handler registered before the call that raises its window, and that handler takes
// the picture before closing the window. The test ends by clearing the properties factory and
// putting back a recording presenter before it closes the window.
TEST(DISABLED_Screenshot, MemoFileAndInfoOverTheMainWindow) {
  const QString path = testenv::freshTempDir() + "/Fotos.qvk";
  ASSERT_TRUE(testenv::copyTemplate(path));
  {
    // TestRows lives only in this block, so it is destroyed before the main window opens the
    // catalogue.
    TestRows c(path);
    c.category(1, "Fotos");
    c.volume(1, "Fotos 2003", 1, 2, "/media/nicht-eingelegt/");
    // Folder 10 has neither name nor parent; folder 11 hangs below it and is the folder that is
    // selected, given a memo and shown in the Info window.
    c.folder(10, 1, rt::Null, rt::Null);
    c.folder(11, 1, "Italien", 10);
  }
  frmMain* w = nullptr;
  ASSERT_TRUE(startMainWindow(w, QSize(900, 600)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  // With the Qt presenter, message boxes appear as real QMessageBox windows that the handlers can
  // catch and photograph.
  ui::setPresenter(std::make_unique<ui::QtMessagePresenter>());
  RegisterPropertiesWindow();
  w->pubDBOpen(path);
  // The file row is written through the open connection into folder 11; FileExecute(1) later
  // refers to it by this FID.
  gDB->DB()->Execute(
      "INSERT INTO tblFILES (FID, PathID, Filename, DateTime, Filesize) VALUES (1, 11, 'Gardasee.jpg', 37653.5, "
      "2345678)");
  w->pubVolumeSelect(1);
  w->Tree1->SelectItem("V1|11", true);
  QTest::qWait(200);

  whenModal<frmEditor>([](frmEditor& e) {
    QTextEdit* box = e.RichTextBox1();
    QApplication::setActiveWindow(&e);
    box->setFocus();
    typeText(box, QString::fromUtf8("Gardasee, Brücke über die Etsch. Größe egal."));
    box->setTextCursor(box->document()->find(QString::fromUtf8("Brücke über die Etsch")));
    QTest::keyClick(box, Qt::Key_B, Qt::ControlModifier);
    // Moving the cursor to the end drops the selection, so the picture shows the bold phrase and
    // not a highlighted selection.
    box->moveCursor(QTextCursor::End);
    shootScreen("memo-editing");
    e.close();
  });
  whenModal<QMessageBox>([](QMessageBox& box) {
    shootScreen("memo-question");
    // Only the button with the Yes role is clicked, so the edited memo is stored before the
    // catalogue is opened again.
    for (QAbstractButton* b : box.buttons())
      if (box.buttonRole(b) == QMessageBox::YesRole) b->click();
  });
  PathShowEditor(w, 11, "Memo", "Memo");

  w->pubDBOpen(path);  // closed and opened again
  w->pubVolumeSelect(1);
  w->Tree1->SelectItem("V1|11", true);
  whenModal<frmEditor>([](frmEditor& e) {
    shootScreen("memo-reopened");
    e.close();
  });
  PathShowEditor(w, 11, "Memo", "Memo");

  whenModal<QMessageBox>([](QMessageBox& box) {
    shootScreen("open-missing-file");
    // Accepting is enough here; the missing volume path only has to produce the box that is
    // photographed.
    box.accept();
  });
  FileExecute(1);

  pInfoColl cache;
  // The Info window opens from the timer of this pending object, not inside the command, so the
  // flag is polled for up to 30 seconds.
  PendingProperties pending(w);
  bool shown = false;
  whenModal<frmProperties>([&](frmProperties& p) {
    shootScreen("info-folder");
    shown = true;
    p.accept();
  });
  kTV_Folder_Properties_Click(pending, cache, 11, w->SBPanel1);
  QTRY_VERIFY_WITH_TIMEOUT(shown, 30000);
  // The factory and the recording presenter are reset before closing, so later code does not reach
  // this window's dialogs.
  SetPropertiesWindowFactory(nullptr);
  ui::setPresenter(std::make_unique<ui::RecordingPresenter>());
  w->close();
  QCoreApplication::processEvents();
}
