/*
 * Tests the Qt side of the UI seams. Message boxes are checked for their title, text, buttons,
 * default, icon and the answer code they return. Pointer states must map to a single override
 * cursor, shell opening must return shell codes, and Esc must reach a busy scope's cancel.
 * answerNextBox queues its check before a box is shown, so the check runs inside the box's modal
 * loop. Tests that call installQtPlatform reset the presenter, shell opener and pointer hooks at
 * the end, so later tests do not inherit them.
 */
#include "platform/ui/BusyScope.h"
#include "platform/ui/MousePointer.h"
#include "platform/ui/ShellOpen.h"
#include "platform/ui/widgets/QtMessagePresenter.h"
#include "platform/ui/widgets/QtPlatform.h"
#include "platform/ui/widgets/QtShellOpener.h"
#include "tests/support/SeamSwap.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

// What the box displayed, as read by the timer callback while the box was still open;
// defaultCaption stays empty when the box has no default button.
struct SeenBox {
  QString title;
  QString text;
  QStringList captions;
  QString defaultCaption;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Runs once the box is up: records what it shows and clicks the button with that caption
// (empty: presses Esc).
void answerNextBox(SeenBox& seen, const QString& click) {
  // A zero timer queued before show() fires only once the modal loop is running, and by then the
  // box is the active modal widget. seen is captured by reference, which works because show()
  // blocks until the box is closed.
  QTimer::singleShot(0, [&seen, click] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    seen.captions.clear();
    for (QAbstractButton* b : box->buttons()) seen.captions << b->text();
    seen.defaultCaption = box->defaultButton() ? box->defaultButton()->text() : QString();
    // An empty click string means Esc, so the caller's table can check which answer a dismissed
    // box yields.
    if (click.isEmpty()) {
      box->reject();  // Esc and the close button end the box this way
      return;
    }
    // The caption must match exactly, including the & mnemonic marker, and the first matching
    // button is clicked.
    for (QAbstractButton* b : box->buttons())
      if (b->text() == click) return b->click();
    ADD_FAILURE() << "no button " << click.toStdString();
  });
}

}  // namespace

// Each case pairs a raw style value with the captions, default, icon and answer it must produce,
// and clicks one button or presses Esc.
TEST(QtMessagePresenter, ButtonsIconsDefaultsAndAnswers) {
  struct Case {
    int style;
    QString click;
    int answer;
    QStringList captions;
    QString defaultCaption;
    QMessageBox::Icon icon;
  };
  // The two Esc cases show the mapping of reject(): a one-button box answers OK and a Yes/No box
  // answers No.
  const Case cases[] = {
      {ui::kCritical, "OK", ui::kAnswerOk, {"OK"}, "OK", QMessageBox::Critical},
      {ui::kInformation, "", ui::kAnswerOk, {"OK"}, "OK", QMessageBox::Information},
      {ui::kExclamation, "OK", ui::kAnswerOk, {"OK"}, "OK", QMessageBox::Warning},
      {292, "&Ja", ui::kAnswerYes, {"&Ja", "&Nein"}, "&Nein", QMessageBox::Question},
      {308, "&Nein", ui::kAnswerNo, {"&Ja", "&Nein"}, "&Nein", QMessageBox::Warning},
      {20, "&Ja", ui::kAnswerYes, {"&Ja", "&Nein"}, "&Ja", QMessageBox::Critical},
      // Esc in a Yes/No box is the safe answer.
      {276, "", ui::kAnswerNo, {"&Ja", "&Nein"}, "&Nein", QMessageBox::Critical},
  };
  ui::QtMessagePresenter presenter;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    SeenBox seen;
    answerNextBox(seen, c.click);
    // The text is sent with CRLF line breaks but is expected on screen with LF only, so the
    // presenter normalises them.
    const int answer = presenter.show({"Zeile 1\r\nZeile 2", c.style, "Tolvarent Kerbolith", {}, 0});
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(seen.title, "Tolvarent Kerbolith");
    EXPECT_EQ(seen.text, "Zeile 1\nZeile 2");
    EXPECT_EQ(seen.captions, c.captions);
    EXPECT_EQ(seen.defaultCaption, c.defaultCaption);
    EXPECT_EQ(seen.icon, c.icon);
  }
}

// The help callback receives the request's help file and context, and the box is then shown again
// until a real answer is given.
TEST(QtMessagePresenter, HelpButtonOpensHelpAndKeepsTheQuestion) {
  QString helpFile;
  int helpContext = -1;
  ui::QtMessagePresenter presenter([&](const QString& file, int context) {
    helpFile = file;
    helpContext = context;
  });
  SeenBox first, second;
  answerNextBox(first, "Hilfe");
  // The box comes back after the help, and the question is answered there.
  QTimer::singleShot(50, [&] { answerNextBox(second, "&Nein"); });
  // kHelpButton is added to the style to ask for a help button on top of the Yes/No pair.
  const int answer = presenter.show({"Löschen?", 292 + ui::kHelpButton, "T", "/x/zuvrax.chm", 50});
  EXPECT_EQ(answer, ui::kAnswerNo);
  EXPECT_EQ(helpFile, "/x/zuvrax.chm");
  EXPECT_EQ(helpContext, 50);
  // The captions are sorted so the check does not depend on the order in which the box lays out
  // its buttons.
  first.captions.sort();
  EXPECT_EQ(first.captions, (QStringList{"&Ja", "&Nein", "Hilfe"}));
  EXPECT_EQ(second.text, "Löschen?");
}

// An empty title falls back to the same program title that the first test passes explicitly, while
// a given title is shown as passed.
TEST(QtMessagePresenter, ABoxWithoutATitleShowsTheProgramsTitle) {
  SeamSwap presenterSwap(ui::setPresenter, std::make_unique<ui::QtMessagePresenter>());
  for (const QString& title : {QString(), QStringLiteral("Laufwerksüberprüfung")}) {
    SeenBox seen;
    answerNextBox(seen, "OK");
    // The free function reaches the box through the presenter that SeamSwap installed for this
    // test.
    ui::showMessageBox("Fertig.", ui::kInformation, title);
    EXPECT_EQ(seen.title, title.isEmpty() ? QStringLiteral("Tolvarent Kerbolith") : title);
  }
}

// A second hourglass request replaces the cursor instead of pushing another one, so a single
// default clears the override stack.
TEST(QtPlatform, MousePointerIsOneOverrideCursor) {
  ui::installQtPlatform({});
  ui::setMousePointer(ui::kPointerHourglass);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  // Setting it twice does not stack: one reset clears it.
  ui::setMousePointer(ui::kPointerDefault);
  ui::setMousePointer(ui::kPointerHourglass);
  ui::setMousePointer(ui::kPointerHourglass);
  ui::setMousePointer(ui::kPointerDefault);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  // These resets undo what installQtPlatform set up, so later tests start without the Qt seams.
  ui::setPresenter(nullptr);
  ui::setShellOpener(nullptr);
  ui::setMousePointerHook({});
}

// Every pointer state, entered from any other, is one override cursor of its own shape.
TEST(QtPlatform, EachPointerStateShowsItsCursorWithoutStacking) {
  // The custom picture is set first so that kPointerCustom has a 32x32 bitmap to show.
  ui::installQtPlatform({});
  QPixmap picture(32, 32);
  picture.fill(Qt::red);
  ui::setCustomMousePointer(picture, QPoint(0, 0));
  const std::pair<int, Qt::CursorShape> states[] = {{ui::kPointerHourglass, Qt::WaitCursor},
                                                    {ui::kPointerNoDrop, Qt::ForbiddenCursor},
                                                    {ui::kPointerCustom, Qt::BitmapCursor}};
  // All nine from/to pairs are tried, including a state moving to itself.
  for (const auto& [from, fromShape] : states)
    for (const auto& [to, shape] : states) {
      SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(to));
      ui::setMousePointer(from);
      ui::setMousePointer(to);
      ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
      EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), shape);
      if (to == ui::kPointerCustom) {
        EXPECT_EQ(QGuiApplication::overrideCursor()->pixmap().size(), QSize(32, 32));
      }
      // Returning to default after each pair must leave no override, which proves no transition
      // stacked a second cursor.
      ui::setMousePointer(ui::kPointerDefault);
      EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
  // These resets undo what installQtPlatform set up, so later tests start without the Qt seams.
  ui::setPresenter(nullptr);
  ui::setShellOpener(nullptr);
  ui::setMousePointerHook({});
}

// The scheme check is case-insensitive (MailTo), and a one-letter drive prefix such as c: is not
// taken as a scheme.
TEST(ShellOpen, AddressesAndPathsAreToldApart) {
  EXPECT_TRUE(ui::isAddress("http://example.org"));
  EXPECT_TRUE(ui::isAddress("MailTo:someone@example.org"));
  EXPECT_FALSE(ui::isAddress("/home/user/a.txt"));
  EXPECT_FALSE(ui::isAddress("c:/a.txt"));
  EXPECT_FALSE(ui::isAddress("a.txt"));
}

// Each request holds a file, a working folder and a maximized flag, and none of these cases may
// launch anything.
TEST(ShellOpen, MissingFilesGiveShellCodesWithoutStartingAnything) {
  const QString dir = testenv::freshTempDir();
  ui::QtShellOpener opener;
  EXPECT_EQ(opener.open({dir + "/fehlt.txt", {}, false}), ui::kShellFileNotFound);
  EXPECT_EQ(opener.open({dir + "/kein/ordner/fehlt.txt", {}, false}), ui::kShellPathNotFound);
  // An empty path is reported as file not found, not as path not found.
  EXPECT_EQ(opener.open({"", {}, false}), ui::kShellFileNotFound);
  QFile f(dir + "/da.txt");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  // da.txt exists in dir, but the relative name is resolved against the missing folder kein, so
  // the result is path not found.
  EXPECT_EQ(opener.open({"da.txt", dir + "/kein", false}), ui::kShellPathNotFound);
}

// The recorder hands out its results in order, and once they are used up it answers kShellOk; it
// records every call whatever it returns.
TEST(ShellOpen, RecorderIsInstalledUntilTheWindowLayerReplacesIt) {
  auto* recorder = new ui::RecordingShellOpener;
  recorder->results = {ui::kShellNoAssociation};
  // Ownership passes to the seam, and the raw pointer stays usable until setShellOpener(nullptr)
  // destroys the recorder.
  ui::setShellOpener(std::unique_ptr<ui::ShellOpener>(recorder));
  EXPECT_EQ(ui::shellOpen("http://example.org", {}, true), ui::kShellNoAssociation);
  EXPECT_EQ(ui::shellOpen("/a"), ui::kShellOk);
  ASSERT_EQ(recorder->opened.size(), 2u);
  EXPECT_TRUE(recorder->opened[0].maximized);
  ui::setShellOpener(nullptr);
}

// Only Esc, pressed while the BusyScope is alive, calls the cancel callback; the A key must not.
TEST(QtPlatform, EscReachesTheCancelOfABusyOperation) {
  ui::installQtPlatform({});
  QWidget window;
  window.show();
  int cancels = 0;
  {
    ui::BusyScope busy(nullptr, [&] { ++cancels; });
    QTest::keyClick(&window, Qt::Key_Escape);
    QTest::keyClick(&window, Qt::Key_A);
  }
  EXPECT_EQ(cancels, 1);
  ui::setPresenter(nullptr);
  ui::setShellOpener(nullptr);
  ui::setMousePointerHook({});
  // The Escape-key test hook is cleared as well as the other seams.
  ui::setEscapeKeyTest({});
}
