#include "platform/jet/Database.h"
#include "platform/jet/Engine.h"
#include "platform/jet/FileLock.h"
#include "platform/jet/JetError.h"
#include "platform/jet/Workspace.h"
#include "platform/volumes/VolumeSystem.h"
#include "tests/platform/share/OtherComputer.h"
#include "tests/platform/share/SshfsShare.h"
#include "tests/support/LockMarks.h"
#include "tests/support/TestCatalogue.h"
#include "tests/support/TestHelpers.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QThread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

using sharetest::SshfsShare;

class ShareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString why = SshfsShare::unavailableReason();
    if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
    QString error;
    ASSERT_TRUE(share.start(&error)) << error.toStdString();
    ASSERT_TRUE(testenv::copyTemplate(share.exportDir() + QStringLiteral("/katalog.db")));
    ws = testenv::catalogueWorkspace(engine);
  }
  // The one catalogue as each client reaches it.
  QString onA() const { return share.clientA() + QStringLiteral("/katalog.db"); }
  QString onB() const { return share.clientB() + QStringLiteral("/katalog.db"); }
  // Whatever files the server holds but the catalogue itself. A file removed while a client
  // still had it open stands under a ".fuse_hidden" name until the client's close reaches
  // sshfs, which comes after close() returns: it is waited for.
  QStringList filesBeside() const {
    QStringList names;
    QDeadlineTimer deadline(60000);
    do {
      names = QDir(share.exportDir()).entryList(QDir::Files | QDir::Hidden | QDir::System);
      names.removeAll(QStringLiteral("katalog.db"));
      if (names.filter(QRegularExpression(QStringLiteral("^\\.fuse_hidden"))).isEmpty()) break;
      QThread::msleep(20);
    } while (!deadline.hasExpired());
    return names;
  }

  SshfsShare share;
  jet::Engine engine;
  std::shared_ptr<jet::Workspace> ws;
};

bool byteLock(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// What the engine's locking builds on: the two clients see one folder, a file made with
// O_CREAT | O_EXCL through one of them stops the other from making it, and byte-range locks
// hold only within one client.
TEST_F(ShareTest, TwoClientsShareFilesAndExclusiveCreatesButNotByteRangeLocks) {
  const QByteArray a = QFile::encodeName(share.clientA() + QStringLiteral("/marke"));
  const QByteArray b = QFile::encodeName(share.clientB() + QStringLiteral("/marke"));
  const int made = ::open(a.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(made, 0) << errno;
  ASSERT_EQ(::write(made, "A", 1), 1);
  ::close(made);
  EXPECT_TRUE(QFile::exists(share.exportDir() + QStringLiteral("/marke")));
  errno = 0;
  EXPECT_LT(::open(b.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644), 0);
  EXPECT_EQ(errno, EEXIST);

  const int fa = ::open(a.constData(), O_RDWR | O_CLOEXEC);
  const int fa2 = ::open(a.constData(), O_RDWR | O_CLOEXEC);
  const int fb = ::open(b.constData(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fa, 0);
  ASSERT_GE(fa2, 0);
  ASSERT_GE(fb, 0);
  EXPECT_TRUE(byteLock(fa));
  EXPECT_FALSE(byteLock(fa2)) << "within one client the lock holds";
  EXPECT_TRUE(byteLock(fb)) << "the other client gets the same lock";
  ::close(fa);
  ::close(fa2);
  ::close(fb);
}

// Two computers never hold the catalogue together: the one that holds it exclusively keeps the
// other out in either mode, and once it lets go the other gets in.
TEST_F(ShareTest, OneClientsExclusiveHoldKeepsTheOtherOut) {
  auto a = ws->OpenDatabase(onA(), true);
  a->Execute(QStringLiteral("INSERT INTO tblCATEGORIES (CID, CatName, CatDescription) VALUES (1, 'A', 'von A')"));
  for (const bool exclusive : {true, false}) {
    SCOPED_TRACE(exclusive);
    const rt::RaisedError e = testenv::raised([&] { ws->OpenDatabase(onB(), exclusive); });
    EXPECT_EQ(e.number, jet::err::kFileInUse) << e.description.toStdString();
  }
  // Neither may the other client compact it meanwhile.
  const QString copy = share.clientB() + QStringLiteral("/kopie.db");
  EXPECT_EQ(testenv::raised([&] { engine.CompactDatabase(onB(), copy); }).number, jet::err::kExclusiveByOther);
  EXPECT_FALSE(QFile::exists(copy));
  a->Close();
  EXPECT_EQ(filesBeside(), QStringList()) << "nothing is left beside the catalogue after a close";
  auto b = ws->OpenDatabase(onB(), true);
  auto rs = b->OpenRecordset(QStringLiteral("SELECT CatDescription FROM tblCATEGORIES"), jet::RecordsetType::Snapshot);
  EXPECT_EQ(rs->Fields(0).Value().toText(), QStringLiteral("von A"));
  rs->Close();
  // And while the other client compacts it, nobody opens it.
  b->Close();
  engine.CompactDatabase(onB(), copy, [&] {
    EXPECT_EQ(testenv::raised([&] { ws->OpenDatabase(onA(), true); }).number, jet::err::kFileInUse);
  });
  EXPECT_EQ(filesBeside(), QStringList(QStringLiteral("kopie.db")));
}

// Byte-range locks do not hold between the clients of an sshfs share, so nothing could keep a
// shared opener elsewhere from writing over this one's changes: shared opening is refused
// there with a message that says why, exclusive opening still works.
TEST_F(ShareTest, SharedOpeningIsRefusedWhereLocksDoNotHoldBetweenComputers) {
  const rt::RaisedError e = testenv::raised([&] { ws->OpenDatabase(onA(), false); });
  EXPECT_EQ(e.number, jet::err::kCannotOpen);
  EXPECT_TRUE(e.description.contains(QStringLiteral("fuse.sshfs"))) << e.description.toStdString();
  EXPECT_TRUE(e.description.contains(QStringLiteral("exklusiv"))) << e.description.toStdString();
  EXPECT_EQ(filesBeside(), QStringList());
  ws->OpenDatabase(onA(), true)->Close();
  EXPECT_EQ(filesBeside(), QStringList());
}

// A mark on the share is judged by its holder from either client: another computer's keeps
// both out, one that a process of this computer left when it ended is taken over through the
// share's own links and removal. Each mark is made on the server before any client looks for
// it: sshfs would otherwise show a client what it cached of it.
TEST_F(ShareTest, AMarkLeftOnTheShareIsJudgedByItsHolder) {
  const QByteArray own = jet::detail::LockMark::ownContent();
  const auto markOnServer = [&](const QString& name, const QByteArray& content) {
    testenv::writeFile(share.exportDir() + QLatin1Char('/') + name + QStringLiteral(".zuvrax-lock"), content);
  };
  markOnServer(QStringLiteral("katalog.db"), testenv::withMarkValue(own, "host", "srv-07"));
  for (const QString& client : {onA(), onB()}) {
    const rt::RaisedError e = testenv::raised([&] { ws->OpenDatabase(client, true); });
    EXPECT_EQ(e.number, jet::err::kFileInUse);
    EXPECT_TRUE(e.description.contains(QStringLiteral("srv-07"))) << e.description.toStdString();
  }
  ASSERT_TRUE(testenv::copyTemplate(share.exportDir() + QStringLiteral("/zweiter.db")));
  markOnServer(QStringLiteral("zweiter.db"),
               testenv::withMarkValue(own, "pid", QByteArray::number(testenv::deadPid())));
  auto b = ws->OpenDatabase(share.clientB() + QStringLiteral("/zweiter.db"), true);
  EXPECT_EQ(testenv::markHolder(testenv::contentOf(share.exportDir() + QStringLiteral("/zweiter.db.zuvrax-lock"))),
            testenv::markHolder(own));
  EXPECT_EQ(testenv::raised([&] { ws->OpenDatabase(share.clientA() + QStringLiteral("/zweiter.db"), true); }).number,
            jet::err::kFileInUse);
  b->Close();
  EXPECT_EQ(filesBeside(), QStringList({QStringLiteral("katalog.db.zuvrax-lock"), QStringLiteral("zweiter.db")}));
}

// Nothing tells a FUSE file system that reaches another computer from one that does not: sshfs
// mounted under a subtype of its own is refused shared opening as sshfs is.
TEST_F(ShareTest, SharedOpeningIsRefusedOnEveryFuseMount) {
  QString error;
  ASSERT_TRUE(share.mountClientC({QStringLiteral("subtype=zuvraxfs")}, &error)) << error.toStdString();
  const QString onC = share.clientC() + QStringLiteral("/katalog.db");
  const rt::RaisedError e = testenv::raised([&] { ws->OpenDatabase(onC, false); });
  EXPECT_EQ(e.number, jet::err::kCannotOpen);
  EXPECT_TRUE(e.description.contains(QStringLiteral("fuse.zuvraxfs"))) << e.description.toStdString();
  EXPECT_TRUE(e.description.contains(QStringLiteral("Datenbank"))) << e.description.toStdString();
  ws->OpenDatabase(onC, true)->Close();
  EXPECT_EQ(filesBeside(), QStringList());
}

// A holder that this computer cannot look into is never judged dead: an instance in a PID
// namespace of its own (a sandbox) whose process number means another process here, and a
// second computer (its own host name, machine id and boot id), alive or killed.
TEST_F(ShareTest, AHolderThisComputerCannotSeeIntoIsNeverJudgedDead) {
  const QString why = sharetest::OtherHolder::unavailableReason();
  if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
  const QString lockOnA = onA() + QStringLiteral(".zuvrax-lock");
  const auto refused = [&](const QString& holder) {
    for (const bool exclusive : {true, false}) {
      const rt::RaisedError e = testenv::raised([&] { ws->OpenDatabase(onA(), exclusive); });
      EXPECT_EQ(e.number, jet::err::kFileInUse) << e.description.toStdString();
      for (const QString& named : {holder, lockOnA, QStringLiteral("kann die Sperrdatei gelöscht werden")})
        EXPECT_TRUE(e.description.contains(named)) << named.toStdString() << ": " << e.description.toStdString();
    }
    EXPECT_TRUE(QFile::exists(share.exportDir() + QStringLiteral("/katalog.db.zuvrax-lock")))
        << "the holder's lock file stays";
  };
  {
    sharetest::OtherHolder sandboxed;
    QString said;
    ASSERT_TRUE(sandboxed.start(sharetest::OtherHolder::Kind::OwnPidNamespace, onB(), QString(), &said))
        << said.toStdString();
    refused(volumes::hostName());
  }
  EXPECT_EQ(filesBeside(), QStringList());
  sharetest::OtherHolder other;
  QString said;
  ASSERT_TRUE(other.start(sharetest::OtherHolder::Kind::OtherComputer, onB(), QStringLiteral("zweiter-pc"), &said))
      << said.toStdString();
  refused(QStringLiteral("zweiter-pc"));
  other.kill();
  refused(QStringLiteral("zweiter-pc"));
}

// What stands as a lock file on the share and may not be taken over refuses every open through
// either client, the compaction and File New, and says which lock file it is, what it says of
// its holder, and when it may be deleted; once deleted, the catalogue opens. What a dead process
// of this computer left under its earlier host name is taken over. Each case has a catalogue of
// its own, laid out on the server before any client looks: sshfs would otherwise show a client
// what it cached.
TEST_F(ShareTest, ALockFileThatMayNotBeTakenOverSaysWhatItIsAndHowToFreeIt) {
  const QByteArray own = jet::detail::LockMark::ownContent();
  const QByteArray dead = QByteArray::number(testenv::deadPid());
  const auto file = [](const QByteArray& bytes) {
    return [bytes](const QByteArray& at) { testenv::writeFile(QFile::decodeName(at), bytes); };
  };
  struct Case {
    const char* what;
    std::function<void(const QByteArray& at)> lay;
    QString named;
  };
  const Case refused[] = {
      {"another computer's",
       file(testenv::withMarkValue(testenv::withMarkValue(own, "host", "srv-07"), "machine",
                                   "0123456789abcdef0123456789abcdef")),
       QStringLiteral("srv-07")},
      {"garbage", file("\x89PNG\r\n\x1a\n irgendwas"), QStringLiteral("unbekannter Art")},
      {"zeros", file(QByteArray(180, '\0')), QStringLiteral("unbekannter Art")},
      {"cut short", file(own.left(own.indexOf("\npid="))), QStringLiteral("unbekannter Art")},
      {"a folder", [](const QByteArray& at) { ::mkdir(at.constData(), 0755); }, QStringLiteral("Ordner")},
      {"a FIFO", [](const QByteArray& at) { ::mkfifo(at.constData(), 0644); },
       QStringLiteral("keine gewöhnliche Datei")},
      {"a link", [](const QByteArray& at) { ::symlink("katalog.db", at.constData()); }, QStringLiteral("Verknüpfung")},
  };
  int n = 0;
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    const QString name = QStringLiteral("fall-%1.db").arg(++n);
    ASSERT_TRUE(testenv::copyTemplate(share.exportDir() + QLatin1Char('/') + name));
    const QByteArray lockOnServer = share.onServer(name + QStringLiteral(".zuvrax-lock"));
    c.lay(lockOnServer);
    for (const QString& client : {share.clientA(), share.clientB()}) {
      const QString catalogue = client + QLatin1Char('/') + name;
      const QString lock = catalogue + QStringLiteral(".zuvrax-lock");
      const QStringList names = {c.named, lock, QStringLiteral("kann die Sperrdatei gelöscht werden")};
      const auto check = [&](const rt::RaisedError& e, int number) {
        EXPECT_EQ(e.number, number);
        for (const QString& named : names)
          EXPECT_TRUE(e.description.contains(named)) << named.toStdString() << ": " << e.description.toStdString();
      };
      check(testenv::raised([&] { ws->OpenDatabase(catalogue, true); }), jet::err::kFileInUse);
      check(testenv::raised([&] { ws->OpenDatabase(catalogue, false); }), jet::err::kFileInUse);
      check(testenv::raised([&] { engine.CompactDatabase(catalogue, client + QStringLiteral("/kopie.db")); }),
            jet::err::kExclusiveByOther);
      check(testenv::raised([&] { engine.CopyDatabase(testenv::builtTemplatePath(), catalogue); }),
            jet::err::kFileInUse);
    }
    struct stat st {};
    EXPECT_EQ(::lstat(lockOnServer.constData(), &st), 0) << "what stands there stays";
    if (S_ISDIR(st.st_mode))
      ::rmdir(lockOnServer.constData());
    else
      ::unlink(lockOnServer.constData());
  }
  // A lock file deleted as the message says lets the catalogue be opened again (a client that
  // has looked at it before may still see it for a while).
  QDeadlineTimer deadline(60000);
  rt::RaisedError again;
  do {
    again = testenv::raised([&] { ws->OpenDatabase(share.clientA() + QStringLiteral("/fall-1.db"), true)->Close(); });
  } while (again.number != 0 && !deadline.hasExpired() && (QThread::msleep(100), true));
  EXPECT_EQ(again.number, 0) << again.description.toStdString();

  ASSERT_TRUE(testenv::copyTemplate(share.exportDir() + QStringLiteral("/umbenannt.db")));
  file(testenv::withMarkValue(testenv::withMarkValue(own, "pid", dead), "host", "alter-name"))(
      share.onServer(QStringLiteral("umbenannt.db.zuvrax-lock")));
  auto db = ws->OpenDatabase(share.clientB() + QStringLiteral("/umbenannt.db"), true);
  EXPECT_EQ(testenv::markHolder(testenv::contentOf(share.exportDir() + QStringLiteral("/umbenannt.db.zuvrax-lock"))),
            testenv::markHolder(own));
  db->Close();
  QStringList left = filesBeside();
  left.removeAll(QStringLiteral("umbenannt.db"));
  EXPECT_EQ(left.filter(QStringLiteral("zuvrax")), QStringList()) << "nothing of the lock files is left";
}

// A share that goes away while catalogues on it are opened is said to be unreachable (3043), not
// to be read-only, locked or held by somebody (an unreadable lock file is nobody's): whether its
// server goes away (the client then lets go of its mount), or the client itself ends (the mount
// answers ENOTCONN, while what the system cached of it still shows the catalogue there).
TEST_F(ShareTest, OpensWhileTheShareGoesAwaySayItCannotBeReached) {
  SshfsShare second;
  QString error;
  ASSERT_TRUE(second.start(&error)) << error.toStdString();
  ASSERT_TRUE(testenv::copyTemplate(second.exportDir() + QStringLiteral("/katalog.db")));
  for (SshfsShare* cut : {&share, &second}) {
    const bool serverGoes = cut == &share;
    SCOPED_TRACE(serverGoes ? "the server goes" : "the client ends");
    const QString catalogue = cut->clientA() + QStringLiteral("/katalog.db");
    ws->OpenDatabase(catalogue, true)->Close();
    if (serverGoes)
      cut->cutServer();
    else
      cut->killClientA();
    QMap<int, int> seen;
    QStringList texts;
    // Until the client has let go of its mount, or a while.
    QDeadlineTimer deadline(serverGoes ? 20000 : 2000);
    while (!deadline.hasExpired() && QFileInfo::exists(catalogue)) {
      for (const bool exclusive : {true, false}) {
        const rt::RaisedError e = testenv::raised([&] { ws->OpenDatabase(catalogue, exclusive)->Close(); });
        ++seen[e.number];
        if (e.number != jet::err::kUnreachable && e.number != jet::err::kFileNotFound && texts.size() < 3)
          texts << QString::number(e.number) + QLatin1Char(' ') + e.description;
      }
    }
    seen.remove(jet::err::kUnreachable);
    seen.remove(jet::err::kFileNotFound);
    EXPECT_TRUE(seen.isEmpty()) << texts.join(QStringLiteral(" | ")).toStdString();
  }
}

}  // namespace
