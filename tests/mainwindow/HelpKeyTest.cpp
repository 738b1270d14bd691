// F1 in every window of the program, pressed as a user does: the help opens at the window's
// context, or at the focused control's own where it has one; windows without a context, opened
// from no other window, open the help's start page.
#include "catalogue/startup/mdlGlobals.h"
#include "catalogue/widgets/Tree.h"
#include "catalogue/widgets/TreeView.h"
#include "catalogue/widgets/frmImport.h"
#include "foundation/widgets/HelpWindow.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ModalScript.h"
#include "tests/support/TestCatalogue.h"
#include "windows/capture/frmEditor.h"
#include "windows/capture/frmFind.h"
#include "windows/capture/frmProperties.h"
#include "windows/capture/frmVolumeNew.h"
#include "windows/capture/frmVolumeNewPre.h"
#include "windows/maintenance/frmCatNew.h"
#include "windows/maintenance/frmCatPicker.h"
#include "windows/maintenance/frmLocEdit.h"
#include "windows/maintenance/frmLocList.h"
#include "windows/maintenance/frmOpenDB.h"
#include "windows/maintenance/frmOptions.h"
#include "windows/maintenance/frmSplash.h"
#include "windows/maintenance/frmSystemIcons.h"

#include <QAction>
#include <QApplication>
#include <QFontDialog>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class HelpKeyTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    installScriptedChooser();
    startExposed();
    const QString path = dir + "/hilfe.qvk";
    ASSERT_TRUE(testenv::copyTemplate(path));
    gfrmMain->pubDBOpen(path);
    ASSERT_EQ(gDB->DBPath(), path);
  }
  void TearDown() override {
    closeHelp();
    MainWindowFixture::TearDown();
  }
  static void closeHelp() {
    if (HelpWindow* help = HelpWindow::existing()) help->close();
    settle();
  }
  // Presses F1 in the window, with the focus on the control given (else where the window has
  // it), and returns the topic the help shows then; empty when no help came up.
  static QString pressF1(QWidget* window, QWidget* focus = nullptr) {
    closeHelp();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    if (focus) {
      focus->setFocus(Qt::TabFocusReason);
      EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == focus; }, 5000));
    }
    QTest::keyClick(window->windowHandle(), Qt::Key_F1);
    HelpWindow* help = HelpWindow::existing();
    return help && help->isVisible() ? help->currentTopic() : QString();
  }
};

}  // namespace

TEST_F(HelpKeyTest, F1InEveryWindowOpensTheHelpAtItsContext) {
  struct Case {
    const char* window;
    std::function<std::unique_ptr<QWidget>()> make;
    const char* topic;
  };
  const auto of = [](auto make) -> std::function<std::unique_ptr<QWidget>()> {
    return [make] { return std::unique_ptr<QWidget>(make()); };
  };
  const Case cases[] = {
      {"frmCatNew", of([] { return new frmCatNew; }), "/catnew.htm"},
      {"frmCatPicker", of([] { return new frmCatPicker; }), "/catpicker.htm"},
      {"frmEditor", of([] { return new frmEditor; }), "/editor.htm"},
      {"frmFind", of([] { return new frmFind; }), "/find.htm"},
      {"frmImport", of([] { return new frmImport; }), "/import.htm"},
      {"frmLocEdit", of([] { return new frmLocEdit; }), "/locedit.htm"},
      {"frmLocList", of([] { return new frmLocList; }), "/loclist.htm"},
      {"frmOptions", of([] { return new frmOptions; }), "/options.htm"},
      {"frmProperties", of([] { return new frmProperties; }), "/properties.htm"},
      {"frmSystemIcons", of([] { return new frmSystemIcons; }), "/systemicons.htm"},
      {"frmVolumeNew", of([] { return new frmVolumeNew; }), "/volumenew.htm"},
      // No context of their own: the help's start.
      {"frmOpenDB", of([] {
         // Left open for the key, not answered as when the program asks for a catalogue.
         ChooserAnswerer::instance().script.push_back([](frmOpenDB&) {});
         return new frmOpenDB;
       }),
       "/index.htm"},
      {"frmVolumeNewPre", of([] { return new frmVolumeNewPre; }), "/index.htm"},
      {"frmSplash", of([] { return new frmSplash; }), "/index.htm"},
  };
  // The main window, on its tree and on a field of a pane.
  EXPECT_EQ(pressF1(window, window->Tree1->TV()), "/main.htm");
  EXPECT_EQ(pressF1(window, window->findChild<QLineEdit*>()), "/main.htm");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    std::unique_ptr<QWidget> w = c.make();
    ASSERT_EQ(w->objectName(), c.window);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    EXPECT_EQ(pressF1(w.get()), c.topic);
    // Every control of the window leads to it.
    for (QWidget* control : w->findChildren<QWidget*>()) {
      // A control that hands its focus on (a tab box to its tabs) is met as the one it hands to.
      if (!control->isVisibleTo(w.get()) || control->focusPolicy() == Qt::NoFocus || !control->isEnabled() ||
          control->focusProxy())
        continue;
      SCOPED_TRACE((control->metaObject()->className() + QStringLiteral(" ") + control->objectName()).toStdString());
      EXPECT_EQ(pressF1(w.get(), control), c.topic);
    }
    w->close();
    settle();
  }
  EXPECT_TRUE(boxes->shown.empty()) << boxes->shown[0].text.toStdString();
}

// A control that carries a context of its own takes it before its window's.
TEST_F(HelpKeyTest, AFocusedControlsOwnContextWins) {
  frmFind find;
  find.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&find));
  auto* field = find.findChild<QLineEdit*>();
  ASSERT_NE(field, nullptr);
  field->setProperty("HelpContextID", 90);
  EXPECT_EQ(pressF1(&find, field), "/options.htm");
  field->setProperty("HelpContextID", 0);
  EXPECT_EQ(pressF1(&find, field), "/find.htm");
}

// A dialog without a topic of its own, as the font dialog of "Optionen", is part of the window
// it was opened from: F1 there shows that window's topic, not the start page.
TEST_F(HelpKeyTest, F1InTheFontDialogOfTheOptionsShowsTheirTopic) {
  QString topic;
  bool fontDialog = false;
  {
    ModalScript script;
    script.then(QStringLiteral("frmOptions"), [](QWidget* w) {
      auto* options = static_cast<frmOptions*>(w);
      QTest::mouseClick(options->btnFont[0], Qt::LeftButton);
      options->close();
    });
    script.then(QString(), [&](QWidget* w) {
      fontDialog = qobject_cast<QFontDialog*>(w) != nullptr;
      topic = pressF1(w);
      static_cast<QDialog*>(w)->reject();
    });
    window->findChild<QAction*>(QStringLiteral("mMainExtras_Options"))->trigger();
  }
  EXPECT_TRUE(fontDialog);
  EXPECT_EQ(topic, "/options.htm");
  EXPECT_TRUE(boxes->shown.empty()) << boxes->shown[0].text.toStdString();
}
