#include "platform/jet/FileLock.h"
#include "platform/jet/JetError.h"
#include "platform/volumes/VolumeSystem.h"
#include "tests/platform/share/RacingOpeners.h"
#include "tests/platform/share/SshfsShare.h"
#include "tests/support/LockMarks.h"
#include "tests/support/TestHelpers.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>

// Openers of one catalogue on two computers of a share that race for its lock file: exactly one
// gets it in every round, and the others are told who holds it.

namespace {

using sharetest::SshfsShare;

class ShareRaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString why = SshfsShare::unavailableReason();
    if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
    QString error;
    ASSERT_TRUE(share.start(&error)) << error.toStdString();
  }
  // What stands in the exported folder besides the catalogues once every client's closes have
  // reached the server (a file removed while still open stands under a ".fuse_hidden" name until
  // then).
  QStringList leftOnServer() const {
    QStringList names;
    QDeadlineTimer deadline(60000);
    do {
      names = QDir(share.exportDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
      names = names.filter(QRegularExpression(QStringLiteral("^(?!.*\\.db$)")));
      if (names.filter(QRegularExpression(QStringLiteral("^\\.fuse_hidden"))).isEmpty()) break;
      QThread::msleep(20);
    } while (!deadline.hasExpired());
    return names;
  }
  // Runs `rounds` rounds of two openers through client A and one through client B on a
  // catalogue of its own each round (so that no client has cached anything of it), with
  // `before` laying out its lock file on the server first; fails the test for every round
  // that did not let exactly one in or told a loser anything but who holds the catalogue.
  void race(int rounds, const std::function<void(const QString& name)>& before) {
    int doubled = 0, nobody = 0, untold = 0;
    QStringList told;
    for (int round = 0; round < rounds; ++round) {
      const QString name = QStringLiteral("runde-%1.db").arg(round);
      testenv::writeFile(share.exportDir() + QLatin1Char('/') + name, QByteArray("SQLite format 3\0", 16));
      before(name);
      const QList<sharetest::RaceOutcome> outcomes = sharetest::raceForLockFile(
          {share.clientA() + QLatin1Char('/') + name, share.clientA() + QLatin1Char('/') + name,
           share.clientB() + QLatin1Char('/') + name});
      int won = 0;
      for (const sharetest::RaceOutcome& o : outcomes) {
        if (o.number == 0) {
          ++won;
        } else if (o.number != jet::err::kFileInUse || !o.description.contains(volumes::hostName())) {
          ++untold;
          if (told.size() < 3) told << QString::number(o.number) + QLatin1Char(' ') + o.description;
        }
      }
      if (won > 1) ++doubled;
      if (won == 0) ++nobody;
    }
    EXPECT_EQ(doubled, 0) << "rounds with more than one holder, of " << rounds;
    EXPECT_EQ(nobody, 0) << "rounds nobody won, of " << rounds;
    EXPECT_EQ(untold, 0) << "losers not told who holds the catalogue, of " << rounds * 2 << ": "
                         << told.join(QStringLiteral(" | ")).toStdString();
  }

  SshfsShare share;
};

// Racing exclusive opens of two computers: the loser is told who holds the catalogue, also
// where the share answers its exclusive create with another error than "exists" (sshfs: EPERM).
TEST_F(ShareRaceTest, RacingOpenersLetOneInAndTellTheOthersWhoHoldsIt) {
  race(sharetest::raceRounds(60), [](const QString&) {});
  EXPECT_EQ(leftOnServer(), QStringList()) << "nothing is left beside the catalogue";
}

// A lock file that a process of this computer left when it ended is taken over by exactly one
// of three openers that find it together, two through one client and one through the other.
TEST_F(ShareRaceTest, ExactlyOneOfThreeOpenersTakesOverAStaleLockFile) {
  const QByteArray stale =
      testenv::withMarkValue(jet::detail::LockMark::ownContent(), "pid", QByteArray::number(testenv::deadPid()));
  race(sharetest::raceRounds(60), [&](const QString& name) {
    testenv::writeFile(share.exportDir() + QLatin1Char('/') + name + QStringLiteral(".zuvrax-lock"), stale);
  });
  EXPECT_EQ(leftOnServer(), QStringList()) << "nothing is left beside the catalogue";
}

// The lock file appears whole or not at all: while one client takes and gives back the lock
// file again and again, the server never holds it empty or half written, which another
// computer would take for a dead holder's.
TEST_F(ShareRaceTest, ALockFileIsNeverSeenHalfWritten) {
  testenv::writeFile(share.exportDir() + QStringLiteral("/katalog.db"), QByteArray("SQLite format 3\0", 16));
  const QString catalogue = share.clientA() + QStringLiteral("/katalog.db");
  const QByteArray onServer = share.onServer(QStringLiteral("katalog.db.zuvrax-lock"));
  std::atomic<bool> done{false};
  std::atomic<int> sightings{0}, partial{0};
  std::thread watcher([&] {
    while (!done) {
      QFile f(QFile::decodeName(onServer));
      if (!f.open(QIODevice::ReadOnly)) continue;
      const QByteArray bytes = f.readAll();
      ++sightings;
      if (!bytes.startsWith("zuvrax-lock 1\n") || !bytes.endsWith("mode=exclusive\n")) ++partial;
    }
  });
  const int rounds = sharetest::raceRounds(150);
  for (int round = 0; round < rounds; ++round) {
    auto mark = jet::detail::LockMark::take(QFile::encodeName(catalogue), catalogue, jet::err::kFileInUse,
                                            QStringLiteral("Test"));
    ASSERT_TRUE(mark);
  }
  done = true;
  watcher.join();
  EXPECT_GT(sightings.load(), 0);
  EXPECT_EQ(partial.load(), 0) << "of " << sightings.load() << " sightings in " << rounds << " rounds";
  EXPECT_EQ(leftOnServer(), QStringList()) << "nothing is left beside the catalogue";
}

}  // namespace
