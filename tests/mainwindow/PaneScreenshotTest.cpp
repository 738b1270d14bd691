// Not a check: run with --gtest_also_run_disabled_tests under Xvfb (QT_QPA_PLATFORM=xcb) to
// write pictures of the filled panes and the catalogue chooser for a person to look at
// (ZUVRAX_SHOT_DIR, default /tmp).
#include "tests/mainwindow/PaneFixture.h"
#include "tests/support/Screenshots.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

class DISABLED_PaneScreenshot : public PaneFixture {
 protected:
  void shoot(const QString& name) {
    // Waits 250 ms so queued layout and paint events run before the window is grabbed and written
    // to shotPath(name).
    QTest::qWait(250);
    window->grab().save(shotPath(name));
  }
};

}  // namespace

TEST_F(DISABLED_PaneScreenshot, EveryPaneFilled) {
  openRead();
  window->resize(1100, 720);
  gOptions->setIconMode(0);
  item("mMainView_CategoryInfo")->trigger();
  ASSERT_TRUE(click("C2"));
  chooser->answers = {QString()};
  shoot("pane-category");
  // Expands Fotos so that its volume node V1 can be seen and clicked.
  node("C2")->setExpanded(true);
  ASSERT_TRUE(click("V1"));
  shoot("pane-volume");
  // The volume's root folder node is shown as its path, here dir + "/daten/", followed by "
  // [Root]".
  ASSERT_TRUE(clickFolder(dir + "/daten/ [Root]"));
  shoot("pane-folder-root");
  ASSERT_TRUE(clickFolder("Bilder"));
  shoot("pane-folder-builtin-icons");
  // ShowPath refills the pane of the folder already shown, so both pictures show Bilder, once with
  // each icon mode.
  gOptions->setIconMode(1);
  detail().ShowPath();
  shoot("pane-folder-system-icons");
  ASSERT_TRUE(clickFolder("Musik"));
  shoot("pane-folder-totals");
  // A category with an icon of its own, beside the tree's.
  QImage img(16, 16, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  // The inner 12×12 pixels form diagonal stripes two pixels wide: (x+y)%4 is 0 or 1 for red and 2
  // or 3 for yellow, so (2,2) and (3,2) are red and (4,2) is yellow.
  for (int y = 2; y < 14; ++y)
    for (int x = 2; x < 14; ++x) img.setPixelColor(x, y, (x + y) % 4 < 2 ? QColor(200, 30, 30) : QColor(250, 200, 0));
  const QString ico = dir + "/stern.ico";
  img.save(ico, "ICO");
  ASSERT_TRUE(click("C2"));
  chooser->answers = {ico};
  window->picCategory->CatIconEdit->click();
  // Clicking another category and then back fills the pane anew, so the picture shows the icon
  // just chosen.
  ASSERT_TRUE(click("C1"));
  ASSERT_TRUE(click("C2"));
  shoot("pane-category-own-icon");
}

TEST_F(DISABLED_PaneScreenshot, CatalogueChooser) {
  openRead();
  const QString other = dir + "/zweiter-katalog.qvk";
  ASSERT_TRUE(testenv::copyTemplate(other));
  chooser->answers = {other};
  // Both catalogues are opened through the chooser once before any picture of it is taken.
  item("mMainFile_DB")->trigger();
  chooser->answers = {catalogue};
  item("mMainFile_DB")->trigger();
  for (bool otherChecked : {false, true}) {
    // Each pass queues one step for the next chooser. It checks chkOther only on the second pass,
    // takes the picture, then cancels.
    ChooserAnswerer::instance().script.push_back([otherChecked](frmOpenDB& d) {
      if (otherChecked) d.chkOther->setChecked(true);
      QTest::qWait(250);
      d.grab().save(shotPath(otherChecked ? "chooser-other" : "chooser"));
      d.cmdCancel->click();
    });
    item("mMainFile_DB")->trigger();
  }
}
