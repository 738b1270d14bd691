// Not a check: run with --gtest_also_run_disabled_tests to write pictures of the windows for a
// person to look at (ZUVRAX_SHOT_DIR, default /tmp). Under Xvfb (QT_QPA_PLATFORM=xcb) the
// screen pictures show the open menus as well.
#include "tests/support/Screenshots.h"
#include "tests/windows/capture/CaptureFixture.h"
#include "windows/capture/frmEditor.h"
#include "windows/capture/frmProperties.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

namespace {

class DISABLED_Screenshot : public CaptureFixture {};

// RTF text with two fonts, a colour table, bold, italic, underline and coloured runs, so the
// picture of the rich editor shows each kind of formatting.
const char* const kMemo =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 DejaVu Sans;}{\\f1\\fnil DejaVu Serif;}}"
    "{\\colortbl ;\\red192\\green0\\blue0;}\\viewkind4\\uc1\\pard\\f0\\fs20 "
    "Urlaubsfotos \\b Gr\\'f6\\'dfe M\\'fcnchen\\b0 , \\i Sommer 2003\\i0\\par "
    "\\ul Wichtig:\\ulnone  \\cf1 nicht l\\'f6schen\\cf0  \\u8364? 20\\par "
    "\\f1\\fs28 Zweite Schrift\\par}";

}  // namespace

TEST_F(DISABLED_Screenshot, EditorInBothModes) {
  frmEditor rich;
  rich.Init(QString::fromUtf8(kMemo), "Editor <Ordner-Memo>", 1);
  rich.setLocked(false);
  rich.resize(560, 300);
  rich.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&rich));
  // Gives the exposed window time to paint before grab() copies it.
  QTest::qWait(200);
  rich.grab().save(shotPath("frmEditor-rich"));
  QMenuBar* bar = rich.findChild<QMenuBar*>();
  QMenu* file = rich.findChild<QMenu*>("mFile");
  // Clicks the centre of the File entry in the menu bar to open the "mFile" menu; the open popup
  // is a window of its own, so shootScreen takes the whole screen rather than grabbing the editor.
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file->menuAction()).center());
  shootScreen("frmEditor-filemenu");
  // Closes the popup before Unload so it does not stay open over the next window.
  file->hide();
  rich.Unload();

  // Set before the plain editor is made and filled, so its picture shows this font.
  gOptions->setEditorFontname("DejaVu Sans Mono");
  gOptions->setEditorFontsize("10");
  frmEditor plain;
  QString listing;
  for (int i = 1; i <= 30; ++i)
    listing += QStringLiteral("    datei%1.txt, 01.02.2003 04:05:06, 1.536 Bytes (1,5 KB)\n").arg(i, 2, 10, QChar('0'));
  plain.Init(QStringLiteral("\\Fotos\n") + listing, "Ausgabe [Ordner: Fotos]", 0);
  plain.resize(560, 300);
  plain.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));
  QTest::qWait(200);
  plain.grab().save(shotPath("frmEditor-plain"));
  plain.Unload();
}

TEST_F(DISABLED_Screenshot, PropertiesWindow) {
  RegisterPropertiesWindow();
  // Queued before OpenProperties, so it fires while the modal window is up; accept() closes it and
  // lets OpenProperties return.
  QTimer::singleShot(300, [] {
    auto* w = qobject_cast<frmProperties*>(QApplication::activeModalWidget());
    if (!w) return;
    w->grab().save(shotPath("frmProperties"));
    QWidget* viewport = w->LV()->viewport();
    // Takes the centre of the second row (index 1), where the right press and release open the
    // list's context menu.
    const QPoint at = w->LV()->visualItemRect(w->LV()->topLevelItem(1)).center();
    QTest::mousePress(viewport, Qt::RightButton, {}, at);
    QTest::mouseRelease(viewport, Qt::RightButton, {}, at);
    shootScreen("frmProperties-menu");
    w->k()->hide();
    w->accept();
  });
  OpenProperties("Datei-Info",
                 {{"Datei", "Urlaub Gardasee.jpg"},
                  {"Größe", "2.345.678 Bytes (2,2 MB)"},
                  {"Letzte Änderung", "01.02.2003 04:05:06"},
                  {"Volume", "Fotos 2003"},
                  {"Pfad", "/media/fotos/2003/Italien/Gardasee/"},
                  {"Beschreibung", "-"}},
                 nullptr);
  // Set up like the timer above, this time for the folder window opened next.
  QTimer::singleShot(300, [] {
    if (auto* w = qobject_cast<frmProperties*>(QApplication::activeModalWidget())) {
      w->grab().save(shotPath("frmProperties-folder"));
      w->accept();
    }
  });
  OpenProperties("Ordner-Info",
                 {{"Pfad", "/media/fotos/2003/"},
                  {"Dateien", "12"},
                  {"Größe", "34.567 Bytes (33,8 KB)"},
                  {QString(20, '-'), QString(50, '-')},
                  {"Gesamtgröße", "1.234.567.890 Bytes (1,1 GB)"},
                  {"Dateien gesamt", "1.234"},
                  {"Unterordner", "56"}},
                 nullptr);
  SetPropertiesWindowFactory(nullptr);
}
