/*
 * Tests what pReader does with input while a read runs. Clicks on another window are swallowed,
 * while the owner's Cancel button, Esc, or closing a window cancel the read and leave no rows and
 * no open transaction. A Cancel during a file's test read first asks a question. The fixture
 * builds a temporary catalogue whose volume 7 holds a folder, a subfolder and two files, a reader
 * whose owner allows only the wizard window, and a foreign button that counts its clicks.
 */
#include "catalogue/reader/pReader.h"
#include "platform/ui/BusyScope.h"
#include "tests/support/ReaderTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WalkerTestSupport.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

constexpr int32_t kVid = 7;

// The reader during a read: another window's button (standing for any other command, such as
// closing the catalogue) and the owner's window with its Cancel button.
class ReaderBusyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The predicate counts an Escape press, release or shortcut override as the escape key;
    // TearDown clears it again so later tests start without it.
    ui::setEscapeKeyTest([](const QEvent& e) {
      return (e.type() == QEvent::KeyPress || e.type() == QEvent::KeyRelease || e.type() == QEvent::ShortcutOverride) &&
             static_cast<const QKeyEvent&>(e).key() == Qt::Key_Escape;
    });
    dir = testenv::freshTempDir();
    cat.create(dir);
    const QByteArray root = (dir + QStringLiteral("/Medium/")).toUtf8();
    walktest::makeDir(root);
    walktest::makeDir(root + "sub");
    walktest::writeFile(root + "a.txt", 10);
    walktest::writeFile(root + "sub/b.txt", 20);
    cat.addVolume(kVid, QString::fromUtf8(root));
    // The settings' wait hook returns at once.
    s.wait = [](int32_t) {};
    r = std::make_unique<pReader>(cat.ws, cat.db, s, &owner);
    other = std::make_unique<QPushButton>(QStringLiteral("Katalog schließen"));
    wizard = std::make_unique<QWidget>();
    cancel = new QPushButton(QStringLiteral("Abbrechen"), wizard.get());
    QObject::connect(other.get(), &QPushButton::clicked, [this] { ++otherClicks; });
    QObject::connect(cancel, &QPushButton::clicked, [this] { r->Cancel(); });
    // Only the wizard window belongs to the owner, so its Cancel button is the one control meant
    // to reach the reader during a read.
    owner.allowed = wizard.get();
    other->show();
    wizard->show();
  }
  void TearDown() override { ui::setEscapeKeyTest({}); }

  // A completed read of the fixture's volume gives 2 here, a cancelled one 0.
  int64_t rowsOfVolume() const { return cat.count(QStringLiteral("SELECT Count(*) FROM tblPATHS WHERE VolumeID = 7")); }
  // The input arrives at the reader's first pump.
  bool readWithInput(const std::function<void()>& input) {
    // A zero timer queues the input, so it is delivered only once Read pumps events, in the middle
    // of the read.
    QTimer::singleShot(0, input);
    return r->Read(kVid);
  }

  QString dir;
  readertest::Catalogue cat;
  readertest::RecordingOwner owner;
  readertest::BoxRecorder rec;
  pReaderSettings s;
  std::unique_ptr<pReader> r;
  std::unique_ptr<QPushButton> other;
  std::unique_ptr<QWidget> wizard;
  QPushButton* cancel = nullptr;
  int otherClicks = 0;
};

TEST_F(ReaderBusyTest, ClickElsewhereDuringAReadDoesNothing) {
  // The click during the read never reaches the button; the same click after Read returns does.
  EXPECT_TRUE(readWithInput([this] { QTest::mouseClick(other.get(), Qt::LeftButton); }));
  EXPECT_EQ(otherClicks, 0);
  EXPECT_EQ(rowsOfVolume(), 2);
  QTest::mouseClick(other.get(), Qt::LeftButton);
  EXPECT_EQ(otherClicks, 1);
}

TEST_F(ReaderBusyTest, OwnersCancelButtonEscAndClosingAWindowCancelTheRead) {
  const std::function<void()> inputs[] = {
      [this] { QTest::mouseClick(cancel, Qt::LeftButton); },
      [this] { QTest::keyClick(other.get(), Qt::Key_Escape); },
      [this] { other->close(); },
  };
  for (const auto& input : inputs) {
    // Cleared per input, so each cancelled read must show exactly one box of its own.
    rec.boxes().shown.clear();
    EXPECT_FALSE(readWithInput(input));
    EXPECT_EQ(rowsOfVolume(), 0);
    EXPECT_EQ(cat.ws->TransactionDepth(), 0);
    ASSERT_EQ(rec.boxes().shown.size(), 1u);
    EXPECT_TRUE(rec.boxes().shown[0].text.endsWith(QStringLiteral("Abbruch durch Benutzer.")));
  }
  // The close during the read did not take effect.
  EXPECT_TRUE(other->isVisible());
}

// Only in the middle of a file's test read a Cancel asks first (177, No the default): Yes stops
// the read, No lets the test read and the whole read go on to the end.
TEST_F(ReaderBusyTest, CancelDuringATestReadAsksFirst) {
  // Adds a large file, so the read includes a file test read whose status text triggers the Cancel
  // below.
  walktest::writeFile((dir + QStringLiteral("/Medium/gross.bin")).toUtf8(), 300000);
  const struct {
    int answer;
    bool read;
    int64_t rows;
    QString last;
  } cases[] = {{ui::kAnswerYes, false, 0, QStringLiteral("Abbruch durch Benutzer.")},
               {ui::kAnswerNo, true, 2, QStringLiteral("Das Einlesen ist abgeschlossen.")}};
  // Yes first: the read that goes through comes last.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    r = std::make_unique<pReader>(cat.ws, cat.db, s, &owner);
    r->setFileRead(true);
    r->setFileReadComplete(true);
    bool cancelled = false;
    // The flag makes Cancel fire only once, at the first "Lese Datei:" status, even though more
    // such statuses follow.
    owner.onStatus = [&](const QString& text) {
      if (!cancelled && text.startsWith(QStringLiteral("Lese Datei:"))) {
        cancelled = true;
        r->Cancel();
      }
    };
    rec.boxes().shown.clear();
    // The question box gets this scripted answer.
    rec.boxes().script(c.answer);
    EXPECT_EQ(r->Read(kVid), c.read);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(rowsOfVolume(), c.rows);
    // The first box is the question, the second is the read's closing message.
    ASSERT_EQ(rec.boxes().shown.size(), 2u);
    EXPECT_EQ(rec.boxes().shown[0].text, QStringLiteral("Soll das Einlesen wirklich abgebrochen werden?"));
    EXPECT_EQ(rec.boxes().shown[0].style, ui::kYesNo + ui::kQuestion + ui::kDefaultButton2);
    EXPECT_TRUE(rec.boxes().shown[1].text.endsWith(c.last)) << rec.boxes().shown[1].text.toStdString();
  }
  // The handler captures the local flag by reference, so it must not outlive this test.
  owner.onStatus = nullptr;
}

}  // namespace
