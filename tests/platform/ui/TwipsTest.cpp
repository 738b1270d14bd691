/*
 * Checks that twips per pixel follow the primary screen's logical DPI at 1440 twips per inch,
 * unless a TwipsSource is swapped in. While a source is installed, conversions in both directions
 * use its factors, and the screen values come back once SeamSwap goes out of scope.
 */
#include "platform/ui/Twips.h"
#include "tests/support/SeamSwap.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

// Fixed factors of 12 and 20 make the conversions exact: 10 px becomes 120 and 200 twips.
class FixedTwips : public ui::TwipsSource {
 public:
  double twipsPerPixelX() override { return 12; }
  double twipsPerPixelY() override { return 20; }
};

}  // namespace

TEST(Twips, FollowTheScreenUnlessASourceIsInstalled) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  EXPECT_DOUBLE_EQ(ui::twipsPerPixelX(), 1440.0 / screen->logicalDotsPerInchX());
  EXPECT_DOUBLE_EQ(ui::twipsPerPixelY(), 1440.0 / screen->logicalDotsPerInchY());

  {
    SeamSwap twips(ui::setTwipsSource, std::make_unique<FixedTwips>());
    EXPECT_EQ(ui::pixelsToTwipsX(10), 120);
    EXPECT_EQ(ui::pixelsToTwipsY(10), 200);
    EXPECT_EQ(ui::twipsToPixelsX(126), 11);  // 10.5 rounds away from zero
    EXPECT_EQ(ui::twipsToPixelsY(-30), -2);  // -1.5 likewise
  }

  // After the swap ends, the factor follows the screen again.
  EXPECT_DOUBLE_EQ(ui::twipsPerPixelX(), 1440.0 / screen->logicalDotsPerInchX());
}
