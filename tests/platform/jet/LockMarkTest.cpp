#include "platform/jet/Engine.h"
#include "platform/jet/FileLock.h"
#include "platform/jet/JetError.h"
#include "platform/runtime/TextCodec.h"
#include "platform/volumes/VolumeSystem.h"
#include "tests/support/LockMarks.h"
#include "tests/support/TestCatalogue.h"
#include "tests/support/TestHelpers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>

// The mark beside a catalogue that an exclusive holder leaves while it holds it: the lock that
// holds between the computers of a share (tests/platform/share tries it on a real one).

namespace {

class LockMarkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testenv::freshTempDir();
    path = dir + QStringLiteral("/katalog.db");
    ASSERT_TRUE(testenv::copyTemplate(path));
    ws = testenv::catalogueWorkspace(engine);
  }
  QString markPath() const { return QFile::decodeName(jet::detail::LockMark::pathFor(QFile::encodeName(path))); }
  bool marked() const { return QFile::exists(markPath()); }
  // What stands in the folder besides the catalogue.
  QStringList beside() const {
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.removeAll(QStringLiteral("katalog.db"));
    return names;
  }

  QString dir, path;
  jet::Engine engine;
  std::shared_ptr<jet::Workspace> ws;
};

// An exclusive open, a compaction and File New each hold the mark while they run and take it
// away when they end, also when they fail half-way; shared openers make none.
TEST_F(LockMarkTest, IsHeldWhileTheFileIsHeldExclusivelyAndGoneAfter) {
  {
    auto db = ws->OpenDatabase(path, true);
    ASSERT_TRUE(marked());
    const QByteArray mark = testenv::contentOf(markPath());
    EXPECT_TRUE(mark.contains("host=" + volumes::hostName().toUtf8() + '\n')) << mark.toStdString();
    EXPECT_TRUE(mark.contains("pid=" + QByteArray::number(::getpid()) + '\n')) << mark.toStdString();
    EXPECT_TRUE(mark.contains("mode=exclusive\n")) << mark.toStdString();
    db->Close();
  }
  EXPECT_EQ(beside(), QStringList());
  {
    auto one = ws->OpenDatabase(path, false);
    auto two = ws->OpenDatabase(path, false);
    EXPECT_FALSE(marked());
    one->Close();
    two->Close();
  }
  // Opens that fail after the mark was made: not a database, and a damaged one.
  for (const QByteArray& bytes :
       {QByteArray("kein Katalog"), QByteArray("SQLite format 3\0", 16) + QByteArray(4096, 'x')}) {
    testenv::writeFile(path, bytes);
    EXPECT_NE(testenv::raised([&] { ws->OpenDatabase(path, true); }).number, 0);
    EXPECT_EQ(beside(), QStringList());
  }
  QFile::remove(path);
  ASSERT_TRUE(testenv::copyTemplate(path));
  const QString copy = dir + QStringLiteral("/kopie.db");
  bool markedMeanwhile = false;
  engine.CompactDatabase(path, copy, [&] { markedMeanwhile = marked(); });
  EXPECT_TRUE(markedMeanwhile);
  EXPECT_EQ(beside(), QStringList(QStringLiteral("kopie.db")));
  QFile::remove(copy);
  engine.CopyDatabase(testenv::builtTemplatePath(), copy);
  engine.CopyDatabase(testenv::builtTemplatePath(), path);
  EXPECT_EQ(beside(), QStringList(QStringLiteral("kopie.db")));
}

// The mark's name is the catalogue's bytes and a suffix, whatever they are.
TEST_F(LockMarkTest, StandsBesideCataloguesOfAnyName) {
  const QByteArray folder = QFile::encodeName(dir);
  for (const QByteArray& name : {QByteArray("\xd0\xba\xd0\xb0\xd1\x82\xd0\xb0\xd0\xbb\xd0\xbe\xd0\xb3.db"),
                                 QByteArray("\xc4rger \xfc\xdf.db"), QByteArray(240, 'k') + ".db"}) {
    const QByteArray file = folder + '/' + name;
    testenv::writeText(file, testenv::contentOf(testenv::builtTemplatePath()));
    const QString text = rt::decodeFileName(file);
    auto db = ws->OpenDatabase(text, true);
    const QByteArray mark = file + ".zuvrax-lock";
    EXPECT_EQ(::access(mark.constData(), F_OK), 0) << text.toStdString();
    EXPECT_EQ(testenv::raised([&] { ws->OpenDatabase(text, false); }).number, jet::err::kFileInUse);
    db->Close();
    EXPECT_NE(::access(mark.constData(), F_OK), 0);
    ::unlink(file.constData());
  }
}

// Where no mark can be made, in a folder the user may not write in, the catalogue is still
// opened exclusively: the byte-range locks guard it there as before.
TEST_F(LockMarkTest, AFolderTheUserMayNotWriteInNeedsNoMark) {
  ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup |
                                              QFile::ReadOther | QFile::WriteOther));
  ASSERT_TRUE(QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                             QFile::ReadOther | QFile::ExeOther));
  const int code = testenv::inChild([&] {
    if (::geteuid() == 0 && !testenv::dropPrivileges()) return testenv::kSkipCode;
    jet::Engine child;
    auto childWs = testenv::catalogueWorkspace(child);
    return testenv::raised([&] { childWs->OpenDatabase(path, true)->Close(); }).number == 0 ? 0 : 10;
  });
  QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  if (code == testenv::kSkipCode) GTEST_SKIP() << "cannot drop the superuser's rights here";
  EXPECT_EQ(code, 0);
  EXPECT_EQ(beside(), QStringList());
}

// When this computer started, in seconds since the epoch.
qint64 bootTime() {
  const QByteArray stat = testenv::contentOf(QStringLiteral("/proc/stat"));
  const qsizetype at = stat.indexOf("\nbtime ") + 7;
  return stat.mid(at, stat.indexOf('\n', at) - at).toLongLong();
}

// A mark that names a holder who may live keeps every other opener out (exclusive, shared,
// compaction, File New) and says which lock file keeps it out, what it says of its holder, and
// when it may be deleted; a holder is judged gone only where that is certain. What this
// computer's dead processes left (their process gone, the computer restarted since, the process
// number now another's, whatever the computer was called then) is taken over without asking
// anybody to delete files.
TEST_F(LockMarkTest, KeepsOthersOutWhileItsHolderMayLiveAndIsTakenOverAfter) {
  const QByteArray own = jet::detail::LockMark::ownContent();
  const QByteArray dead = QByteArray::number(testenv::deadPid());
  const QByteArray otherBoot = testenv::withMarkValue(own, "boot", "00000000-0000-0000-0000-000000000000");
  const QByteArray other = testenv::withMarkValue(testenv::withMarkValue(testenv::withMarkValue(own, "host", "srv-07"),
                                                                         "machine", "0123456789abcdef0123456789abcdef"),
                                                  "time", "2026-01-02T03:04:05Z");
  const QString otherSince = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc())
                                 .toLocalTime()
                                 .toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
  const auto file = [](const QByteArray& bytes, qint64 mtime = 0) {
    return [bytes, mtime](const QString& at) {
      testenv::writeFile(at, bytes);
      if (mtime == 0) return;
      const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
      ::utimensat(AT_FDCWD, QFile::encodeName(at).constData(), times, 0);
    };
  };
  const qint64 beforeBoot = bootTime() - 3600;
  struct Case {
    const char* what;
    std::function<void(const QString& at)> lay;
    bool live;
    QStringList named;  // what the refusal names besides the lock file
  };
  const Case cases[] = {
      {"another computer", file(other), true, {QStringLiteral("srv-07"), otherSince}},
      {"another computer of the same name, whose process this one cannot see",
       file(testenv::withMarkValue(testenv::withMarkValue(own, "machine", "0123456789abcdef"), "pid", dead)),
       true,
       {volumes::hostName()}},
      {"a process of this computer that runs", file(own), true, {volumes::hostName()}},
      {"a process in a PID namespace of its own (a sandbox), which this one cannot see",
       file(testenv::withMarkValue(testenv::withMarkValue(own, "pidns", "4026530000"), "pid", dead)),
       true,
       {volumes::hostName()}},
      {"an earlier version's, which names no PID namespace",
       file(testenv::withMarkValue(testenv::withoutMarkLine(own, "pidns"), "pid", dead)),
       true,
       {volumes::hostName()}},
      {"a mark of an unknown kind", file("was auch immer\n"), true, {QStringLiteral("unbekannter Art")}},
      {"an empty file, of a maker whose write has not come yet", file(QByteArray()), true, {QStringLiteral("leer")}},
      {"zeros of a power cut on this computer since it started", file(QByteArray(180, '\0')), true, {}},
      {"a mark cut short before it names its process", file(own.left(own.indexOf("\npid="))), true, {}},
      {"a folder", [](const QString& at) { QDir().mkdir(at); }, true, {QStringLiteral("Ordner")}},
      {"a FIFO",
       [](const QString& at) { ::mkfifo(QFile::encodeName(at).constData(), 0644); },
       true,
       {QStringLiteral("keine gewöhnliche Datei")}},
      {"a link to a dead process's mark",
       [&](const QString& at) {
         const QString target = dir + QStringLiteral("/woanders");
         testenv::writeFile(target, testenv::withMarkValue(own, "pid", dead));
         QFile::link(target, at);
       },
       true,
       {QStringLiteral("Verknüpfung")}},
      {"a process that has ended", file(testenv::withMarkValue(own, "pid", dead)), false, {}},
      {"a process that has ended, on this computer under its earlier name",
       file(testenv::withMarkValue(testenv::withMarkValue(own, "pid", dead), "host", "alter-name")),
       false,
       {}},
      {"before a restart", file(otherBoot), false, {}},
      {"an earlier version's before a restart", file(testenv::withoutMarkLine(otherBoot, "pidns")), false, {}},
      {"a process whose number another now has", file(testenv::withMarkValue(own, "start", "1")), false, {}},
      {"a mark cut short, of before a restart", file(otherBoot.left(otherBoot.indexOf("\npid="))), false, {}},
      {"an empty file from before this computer started", file(QByteArray(), beforeBoot), false, {}},
      {"zeros from before this computer started", file(QByteArray(180, '\0'), beforeBoot), false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.lay(markPath());
    if (c.live) {
      const QFileInfo before(markPath());
      const QStringList names = QStringList(c.named)
                                << markPath() << path << QStringLiteral("kann die Sperrdatei gelöscht werden");
      for (const bool exclusive : {true, false}) {
        const rt::RaisedError e = testenv::raised([&] { ws->OpenDatabase(path, exclusive); });
        EXPECT_EQ(e.number, jet::err::kFileInUse);
        for (const QString& named : names)
          EXPECT_TRUE(e.description.contains(named)) << named.toStdString() << ": " << e.description.toStdString();
        EXPECT_FALSE(e.description.contains(QStringLiteral("Katalog"))) << e.description.toStdString();
      }
      const rt::RaisedError compacted =
          testenv::raised([&] { engine.CompactDatabase(path, dir + QStringLiteral("/k.db")); });
      EXPECT_EQ(compacted.number, jet::err::kExclusiveByOther);
      EXPECT_TRUE(compacted.description.contains(markPath())) << compacted.description.toStdString();
      const rt::RaisedError made = testenv::raised([&] { engine.CopyDatabase(testenv::builtTemplatePath(), path); });
      EXPECT_EQ(made.number, jet::err::kFileInUse);
      EXPECT_TRUE(made.description.contains(markPath())) << made.description.toStdString();
      const QFileInfo after(markPath());
      EXPECT_TRUE(after.exists() || after.isSymLink()) << "somebody else's mark stays";
      EXPECT_EQ(after.isDir(), before.isDir());
      if (before.isFile() && !before.isSymLink()) {
        EXPECT_EQ(after.lastModified(), before.lastModified()) << "somebody else's mark stays as it is";
      }
      if (after.isDir() && !after.isSymLink())
        QDir(markPath()).removeRecursively();
      else
        QFile::remove(markPath());
      QFile::remove(dir + QStringLiteral("/woanders"));
    } else {
      ws->OpenDatabase(path, false)->Close();
      auto db = ws->OpenDatabase(path, true);
      EXPECT_EQ(testenv::markHolder(testenv::contentOf(markPath())), testenv::markHolder(own));
      db->Close();
    }
    EXPECT_EQ(beside(), QStringList());
  }
}

// A mark a file system keeps as it was written: a holder who dies in between leaves only a
// file under a name of its own, never an empty or half-written mark (see the share's tests).
// Each mark is the holder's own: a later mark of the same process differs (its time and nonce),
// so that a holder never takes another's mark for its own.
TEST_F(LockMarkTest, NamesItsHolderAndTheTimeItWasMade) {
  const QByteArray one = jet::detail::LockMark::ownContent();
  const QByteArray two = jet::detail::LockMark::ownContent();
  EXPECT_NE(one, two);
  EXPECT_EQ(testenv::markHolder(one), testenv::markHolder(two));
  for (const QByteArray& line :
       {"host=" + volumes::hostName().toUtf8(), "pid=" + QByteArray::number(::getpid()), QByteArray("pidns="),
        QByteArray("machine="), QByteArray("boot="), QByteArray("start="), QByteArray("time=")})
    EXPECT_TRUE(one.contains('\n' + line)) << line.toStdString();
  auto db = ws->OpenDatabase(path, true);
  const QByteArray mark = testenv::contentOf(markPath());
  const qsizetype at = mark.indexOf("\ntime=") + 6;
  const QDateTime made =
      QDateTime::fromString(QString::fromLatin1(mark.mid(at, mark.indexOf('\n', at) - at)), Qt::ISODate);
  EXPECT_LE(qAbs(made.secsTo(QDateTime::currentDateTimeUtc())), 60) << mark.toStdString();
  db->Close();
  EXPECT_EQ(beside(), QStringList());
}

// A dead holder's mark is taken over under a guard, a second lock file. One that a breaker left
// when it died is judged as a mark is: a dead one of this computer is broken in turn and leaves
// nothing behind; one nobody can tell (garbage: a power cut on a share) keeps the catalogue out
// with a refusal that names it, not silently.
TEST_F(LockMarkTest, AGuardLeftByADeadBreakerIsJudgedAsAMarkIs) {
  const QByteArray own = jet::detail::LockMark::ownContent();
  const QByteArray stale = testenv::withMarkValue(own, "pid", QByteArray::number(testenv::deadPid()));
  const QString guard = QFile::decodeName(jet::detail::LockMark::guardFor(QFile::encodeName(markPath())));
  EXPECT_TRUE(guard.startsWith(dir + QLatin1Char('/'))) << guard.toStdString();
  testenv::writeFile(markPath(), stale);
  testenv::writeFile(guard, testenv::withMarkValue(own, "pid", QByteArray::number(testenv::deadPid())));
  auto db = ws->OpenDatabase(path, true);
  EXPECT_EQ(testenv::markHolder(testenv::contentOf(markPath())), testenv::markHolder(own));
  db->Close();
  EXPECT_EQ(beside(), QStringList());

  testenv::writeFile(markPath(), stale);
  testenv::writeFile(guard, "kaputt");
  const rt::RaisedError e = testenv::raised([&] { ws->OpenDatabase(path, true); });
  EXPECT_EQ(e.number, jet::err::kFileInUse);
  EXPECT_TRUE(e.description.contains(guard)) << e.description.toStdString();
  EXPECT_TRUE(e.description.contains(QStringLiteral("kann die Sperrdatei gelöscht werden")))
      << e.description.toStdString();
  EXPECT_EQ(testenv::contentOf(markPath()), stale);
  QFile::remove(guard);
  ws->OpenDatabase(path, true)->Close();
  EXPECT_EQ(beside(), QStringList());
}

}  // namespace
