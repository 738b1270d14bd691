/*
 * Tests the dialog that comes before a volume is read: it lists the optical drives, lets the user
 * take one or choose a folder instead, and opens or closes a drive's tray. The fixture swaps the
 * global drive list and last read path for known values, records tray moves instead of sending
 * them to a drive, and starts with no pointer position. TearDown puts the drive list and last path
 * back and ends both swaps, so each test starts from the same globals. Modal use goes through
 * execWith, which queues a step on the dialog's own event loop before exec blocks. The last test
 * maps device names and mount points to a drive root through a fake system table.
 */
#include "catalogue/startup/mdlGlobals.h"
#include "foundation/cuAppError.h"
#include "platform/ui/CdTray.h"
#include "platform/ui/CursorPosition.h"
#include "platform/volumes/VolumeSystem.h"
#include "tests/support/FakeSystem.h"
#include "tests/support/FixedCursor.h"
#include "tests/support/ModalScript.h"
#include "tests/support/RecordingTray.h"
#include "tests/support/SeamSwap.h"
#include "tests/support/TestHelpers.h"
#include "windows/capture/frmVolumeNewPre.h"

#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

class SourceChooserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reopenEventLoops();
    // Created only when absent, so repeated SetUp calls keep the same instance.
    if (!gErr) gErr = std::make_unique<cuAppError>();
    savedDrives = gCDDrives;
    savedLast = gLastReadPath;
    // Row 0 is /media/cdrom/ and row 1 is /media/dvd/; the tests below refer to the drives by
    // these row numbers.
    gCDDrives = {QStringLiteral("/media/cdrom/"), QStringLiteral("/media/dvd/")};
    // Tray moves land in trays as (drive, action) pairs. Keeping the swap in an optional lets
    // TearDown end it with reset.
    traySwap.emplace(ui::setCdTray, std::make_unique<RecordingTray>(&trays));
    // No pointer position by default, so a window is not placed under the pointer unless a test
    // sets one.
    cursorSwap.emplace(ui::setCursorSource, std::make_unique<FixedCursor>(std::nullopt));
  }
  void TearDown() override {
    gCDDrives = savedDrives;
    gLastReadPath = savedLast;
    traySwap.reset();
    cursorSwap.reset();
  }
  // Shows the chooser modally, as the wizard does, and runs step inside.
  static void execWith(frmVolumeNewPre& w, const std::function<void()>& step) {
    // A zero-delay timer fires only once exec's loop is running, so the step sees the dialog shown
    // modally. The step has to end the dialog, or exec does not return.
    QTimer::singleShot(0, &w, step);
    w.exec();
  }

  QStringList savedDrives;
  QString savedLast;
  std::vector<std::pair<QString, ui::TrayAction>> trays;
  std::optional<SeamSwap<ui::CdTray>> traySwap;
  std::optional<SeamSwap<ui::CursorSource>> cursorSwap;
  testenv::BoxRecorder boxes;
};

TEST_F(SourceChooserTest, DriveOfTheLastReadIsPreselected) {
  const struct {
    const char* last;
    int row;
  } cases[] = {{"/MEDIA/DVD/", 1}, {"/media/cdrom/", 0}, {"/root/", 0}, {"", 0}};
  for (const auto& c : cases) {
    gLastReadPath = QString::fromUtf8(c.last);
    frmVolumeNewPre w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Quelle wählen"));
    EXPECT_EQ(w.lstCD()->count(), 2);
    EXPECT_EQ(w.lstCD()->currentRow(), c.row) << c.last;
    EXPECT_TRUE(w.cmdOpen()->isEnabled());
  }
  // With no drives, nothing is selected and both tray buttons are disabled.
  gCDDrives.clear();
  frmVolumeNewPre none;
  EXPECT_EQ(none.lstCD()->currentRow(), -1);
  EXPECT_FALSE(none.cmdOpen()->isEnabled());
  EXPECT_FALSE(none.cmdClose()->isEnabled());
}

TEST_F(SourceChooserTest, OkTakesTheSelectedDriveAndDoesNothingWithoutOne) {
  frmVolumeNewPre w;
  bool openWithoutSelection = false;
  execWith(w, [&] {
    w.lstCD()->clearSelection();
    EXPECT_FALSE(w.cmdOpen()->isEnabled());
    QTest::mouseClick(w.cmdCD(), Qt::LeftButton);
    // If the dialog is still visible, OK with no selection did nothing.
    openWithoutSelection = w.isVisible();
    w.lstCD()->setCurrentRow(1);
    EXPECT_TRUE(w.cmdClose()->isEnabled());
    QTest::mouseClick(w.cmdCD(), Qt::LeftButton);
  });
  EXPECT_TRUE(openWithoutSelection);
  EXPECT_EQ(w.chkCancel(), 0);
  EXPECT_EQ(w.pubResult(), QStringLiteral("/media/dvd/"));
}

TEST_F(SourceChooserTest, FolderChoiceEscAndCloseBox) {
  const struct {
    std::function<void(frmVolumeNewPre&)> act;
    // The expected chkCancel is 0 for the folder choice and for Return, and 1 for Escape (from the
    // list or from OK) and for the close box. In none of these cases is a drive taken.
    int chkCancel;
  } cases[] = {
      {[](frmVolumeNewPre& w) { QTest::mouseClick(w.cmdChoosePath(), Qt::LeftButton); }, 0},
      {[](frmVolumeNewPre& w) { QTest::keyClick(w.lstCD(), Qt::Key_Return); }, 0},  // the default button
      {[](frmVolumeNewPre& w) { QTest::keyClick(w.lstCD(), Qt::Key_Escape); }, 1},
      {[](frmVolumeNewPre& w) { QTest::keyClick(w.cmdCD(), Qt::Key_Escape); }, 1},
      {[](frmVolumeNewPre& w) { w.close(); }, 1},
  };
  for (const auto& c : cases) {
    frmVolumeNewPre w;
    execWith(w, [&] {
      // The key cases are sent to the list, so focus starts there.
      w.lstCD()->setFocus();
      c.act(w);
    });
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.chkCancel(), c.chkCancel);
    EXPECT_EQ(w.pubResult(), QString());
  }
}

TEST_F(SourceChooserTest, TrayButtonsMoveTheTrayOfTheSelectedDrive) {
  frmVolumeNewPre w;
  w.show();
  w.lstCD()->setCurrentRow(1);
  QTest::mouseClick(w.cmdOpen(), Qt::LeftButton);
  QTest::mouseClick(w.cmdClose(), Qt::LeftButton);
  w.lstCD()->clearSelection();
  // click() on a disabled button emits nothing, so trays keeps only the two moves.
  w.cmdOpen()->click();  // disabled: nothing
  const std::vector<std::pair<QString, ui::TrayAction>> expected{
      {QStringLiteral("/media/dvd/"), ui::TrayAction::Open}, {QStringLiteral("/media/dvd/"), ui::TrayAction::Close}};
  EXPECT_EQ(trays, expected);
  EXPECT_TRUE(w.isVisible());
}

// The OK button comes up under the pointer, but never so near an edge that the window leaves
// the screen.
TEST_F(SourceChooserTest, ComesUpWithOkUnderThePointerAndOnTheScreen) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const QPoint middle = screen.center();
  // Two pixels inside the corner. Centring OK on this point would push the window off the screen,
  // so only containment is checked here.
  const QPoint corner = screen.bottomRight() - QPoint(2, 2);
  for (const QPoint& pointer : {middle, corner, screen.topLeft()}) {
    ui::setCursorSource(std::make_unique<FixedCursor>(pointer));
    frmVolumeNewPre w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QPoint okCentre = w.cmdCD()->mapToGlobal(w.cmdCD()->rect().center());
    // Only the middle of the screen leaves room to put OK's centre within one pixel of the
    // pointer.
    if (pointer == middle) {
      EXPECT_LE((okCentre - pointer).manhattanLength(), 1);
    }
    EXPECT_TRUE(screen.contains(w.frameGeometry())) << pointer.x() << "," << pointer.y();
  }
  // Without a pointer position the window stays where the system puts it.
  ui::setCursorSource(std::make_unique<FixedCursor>(std::nullopt));
  frmVolumeNewPre w;
  EXPECT_NO_THROW(w.show());
}

// A disc mounted after start-up has a mount point of its own: OK takes where it is now.
TEST(OpticalDriveRootTest, TheMountPointADiscHasNow) {
  // The real roots are put back at the end, so later tests do not see the fake table.
  const volumes::SystemRoots saved = volumes::defaultRoots();
  volumes::setDefaultRoots(fakesys::build());
  // A device name gives the mount point of its disc, and a mount point gives itself.
  EXPECT_EQ(OpticalDriveRoot(QStringLiteral("/dev/sr0")), QStringLiteral("/media/cdrom/"));
  EXPECT_EQ(OpticalDriveRoot(QStringLiteral("/media/cdrom/")), QStringLiteral("/media/cdrom/"));
  // Not mounted: the mount point the system table gives it; none: the entry as it is.
  EXPECT_EQ(OpticalDriveRoot(QStringLiteral("/dev/sr1")), QStringLiteral("/media/cdrom1/"));
  EXPECT_EQ(OpticalDriveRoot(QStringLiteral("/dev/sr2")), QStringLiteral("/dev/sr2"));
  volumes::setDefaultRoots(saved);
}

}  // namespace
