#include "foundation/MessageNumbers.h"
#include "foundation/MessageTable.h"
#include "foundation/mdlQZLib51_compact.h"
#include "foundation/mdlQZLib51_drives.h"
#include "foundation/mdlQZLib51_libmsg.h"
#include "foundation/mdlQZLib51_text.h"
#include "platform/jet/Database.h"
#include "platform/jet/Engine.h"
#include "platform/jet/JetError.h"
#include "platform/jet/Recordset.h"
#include "platform/jet/Workspace.h"
#include "platform/runtime/FileReplacement.h"
#include "platform/runtime/RaisedError.h"
#include "platform/runtime/SystemError.h"
#include "platform/runtime/TextCodec.h"
#include "tests/support/CatalogueChecks.h"
#include "tests/support/FailingVfs.h"
#include "tests/support/TestCatalogue.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <vector>

namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

using testenv::contentOf;
using testenv::modeOf;
using testenv::writeFile;

// A catalogue from the built template with many rows of which most are deleted again, so that
// compaction has room to give back.
class CompactDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testenv::freshTempDir();
    path = dir + q("/Archiv.qvk");
    temp = dir + q("/~db.tmp");
    ASSERT_TRUE(testenv::copyTemplate(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    auto ws = open();
    auto db = ws->Databases().front();
    db->Execute(q("INSERT INTO tblCATEGORIES (CID, CatName) VALUES (1, 'Musik')"));
    const QString filler(200, QLatin1Char('x'));
    ws->BeginTrans();
    for (int i = 1; i <= 2000; ++i)
      db->Execute(q("INSERT INTO tblCATEGORIES (CID, CatName, CatDescription) VALUES (?, ?, ?)"), 0,
                  {rt::Variant(i + 1), rt::Variant(QString::number(i)), rt::Variant(filler)});
    ws->CommitTrans();
    db->Execute(q("DELETE FROM tblCATEGORIES WHERE CID > 1"));
    ws->Close();
  }

  std::shared_ptr<jet::Workspace> open() {
    auto ws = testenv::catalogueWorkspace(engine);
    ws->OpenDatabase(path, false);
    return ws;
  }

  int64_t categories() {
    auto ws = open();
    auto rs =
        ws->Databases().front()->OpenRecordset(q("SELECT count(*) FROM tblCATEGORIES"), jet::RecordsetType::Snapshot);
    const int64_t n = rs->Fields(0).Value().toLong();
    ws->Close();
    return n;
  }

  // The real steps, with free space fixed.
  CompactionSteps stepsWithFree(double free) {
    CompactionSteps s = defaultCompactionSteps();
    s.freeSpace = [free](const QString&) { return free; };
    return s;
  }

  QString dir, path, temp;
  jet::Engine engine;
};

// A second program on the catalogue that adds the category row cid (see writer/): with wait,
// it opens the file, says "open" and writes once it is told to go on.
class SecondProgram {
 public:
  SecondProgram(const QString& path, int cid, bool wait) {
    QStringList args{path, QString::number(cid)};
    if (wait) args << q("--wait");
    process_.start(testenv::binDir() + q("/second_writer"), args);
  }
  ~SecondProgram() {
    process_.closeWriteChannel();
    if (!process_.waitForFinished(60000)) process_.kill();
  }
  // The next line it prints: "open", "ok" or "error <number>"; "" when it ended without one.
  QString said() {
    while (!process_.canReadLine() && process_.waitForReadyRead(60000)) {
    }
    return QString::fromUtf8(process_.canReadLine() ? process_.readLine() : process_.readAll()).trimmed();
  }
  void goOn() { process_.write("\n"); }

 private:
  QProcess process_;
};

}  // namespace

// A second program that writes while the compacted copy takes the catalogue's place: it is
// told the file is in use, or its row is in the catalogue; never "done" and gone.
TEST_F(CompactDatabaseTest, ASecondProgramWritingMeanwhileIsRefusedOrKept) {
  struct Outcome {
    const char* when;
    int cid;
    QString said;
  };
  std::vector<Outcome> outcomes;
  std::unique_ptr<SecondProgram> late;
  QString lateOpen;
  CompactionSteps s = stepsWithFree(0);
  s.replace = [&](const QString& from, const QString& to) {
    outcomes.push_back(
        {"opened and wrote before the copy took the place", 5001, SecondProgram(path, 5001, false).said()});
    late = std::make_unique<SecondProgram>(path, 5002, true);
    lateOpen = late->said();
    rt::renameDurably(from, to);
  };
  ASSERT_EQ(CompactDatabaseFile(path, q("~db.tmp"), s), QString());
  if (lateOpen == q("open")) {
    late->goOn();
    lateOpen = late->said();
  }
  outcomes.push_back({"opened before, wrote after the copy took the place", 5002, lateOpen});
  late.reset();
  // Once the copy is in place the catalogue is open to others again.
  outcomes.push_back({"opened after the compaction", 5003, SecondProgram(path, 5003, false).said()});

  const testenv::RawCatalogue raw(path);
  EXPECT_EQ(raw.integrityCheck(), q("ok"));
  for (const Outcome& o : outcomes) {
    SCOPED_TRACE(o.when);
    const int64_t rows =
        raw.count(QStringLiteral("SELECT Count(*) FROM tblCATEGORIES WHERE CID = %1").arg(o.cid).toUtf8().constData());
    if (o.said == q("ok")) {
      EXPECT_EQ(rows, 1) << "told it was stored, but the row is gone";
    } else {
      EXPECT_EQ(o.said, q("error 3045"));
    }
  }
  EXPECT_EQ(outcomes.back().said, q("ok"));
}

// Two programs compact the one catalogue at the same moment, each in a process of its own, and
// both have found no temporary file before either engine begins: one of them compacts it, the
// other is refused and removes nothing it did not make, least of all the first one's copy under
// the same temporary name. Whichever comes first, the catalogue is whole afterwards and no
// temporary file is left.
TEST_F(CompactDatabaseTest, OfTwoCompactionsStartedTogetherOneCompactsAndTheOtherChangesNothing) {
  constexpr int kRounds = 60;
  const QStringList refusals = {
      // The other's copy was there when this one's engine began the copy.
      jet::errorText(jet::err::kTargetExists),
      // The other one held the catalogue.
      jet::errorText(jet::err::kExclusiveByOther),
  };
  // Reads until the other end is closed.
  const auto readAll = [](int fd) {
    QByteArray bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
    ::close(fd);
    return bytes;
  };
  // Rows that stay: the copy takes long enough for the other one to come while it is written.
  {
    auto ws = open();
    auto db = ws->Databases().front();
    ws->BeginTrans();
    for (int i = 0; i < 20000; ++i)
      db->Execute(
          q("INSERT INTO tblCATEGORIES (CID, CatName, CatDescription) VALUES (?, ?, ?)"), 0,
          {rt::Variant(10000 + i), rt::Variant(QString::number(i)), rt::Variant(QString(100, QLatin1Char('z')))});
    ws->CommitTrans();
    ws->Close();
  }
  int refused = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    // Each child says "at the engine" on its pipe; both go on when the parent closes `go`.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::array<int, 2> said{};
    std::array<pid_t, 2> children{};
    for (size_t i = 0; i < 2; ++i) {
      int out[2];
      ASSERT_EQ(::pipe(out), 0);
      children[i] = ::fork();
      ASSERT_GE(children[i], 0);
      if (children[i] == 0) {
        ::close(go[1]);
        ::close(out[0]);
        CompactionSteps steps = stepsWithFree(0);
        const auto copy = steps.compact;
        steps.compact = [&](const QString& source, const QString& target, const std::function<void()>& place) {
          const bool told = ::write(out[1], "!", 1) == 1;
          char c = 0;
          while (told && ::read(go[0], &c, 1) > 0) {
          }
          copy(source, target, place);
        };
        const QByteArray result = CompactDatabaseFile(path, q("~db.tmp"), steps).toUtf8();
        const ssize_t written = ::write(out[1], result.constData(), static_cast<size_t>(result.size()));
        ::_exit(written == result.size() ? 0 : 1);
      }
      ::close(out[1]);
      said[i] = out[0];
    }
    ::close(go[0]);
    for (const int fd : said) {
      char c = 0;
      EXPECT_EQ(::read(fd, &c, 1), 1);
    }
    ::close(go[1]);
    std::array<QString, 2> results;
    for (size_t i = 0; i < 2; ++i) {
      results[i] = QString::fromUtf8(readAll(said[i]));
      int status = 0;
      ASSERT_EQ(::waitpid(children[i], &status, 0), children[i]);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const int done = (results[0].isEmpty() ? 1 : 0) + (results[1].isEmpty() ? 1 : 0);
    EXPECT_GE(done, 1) << results[0].toStdString() << "\n---\n" << results[1].toStdString();
    for (const QString& r : results) {
      if (r.isEmpty()) continue;
      ++refused;
      bool known = false;
      for (const QString& text : refusals) known = known || r.contains(text);
      EXPECT_TRUE(known) << r.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(temp));
    EXPECT_FALSE(QFileInfo::exists(temp + q("-journal")));
    EXPECT_EQ(testenv::RawCatalogue(path).integrityCheck(), q("ok"));
    EXPECT_EQ(categories(), 20001);
    if (::testing::Test::HasFailure()) break;
  }
  // Started together, one was refused in some rounds; else the race was not run.
  EXPECT_GT(refused, 0);
}

TEST_F(CompactDatabaseTest, ReplacesTheFileByItsCompactedCopy) {
  const qint64 before = QFileInfo(path).size();
  const mode_t mode = modeOf(path);
  EXPECT_EQ(CompactDatabaseFile(path, q("~db.tmp")), QString());
  EXPECT_LT(QFileInfo(path).size(), before);
  EXPECT_FALSE(QFileInfo::exists(temp));
  EXPECT_EQ(modeOf(path), mode);
  EXPECT_EQ(categories(), 1);
}

// Through a symbolic link (or a chain of them) the file the link names is compacted and
// replaced, and the link stays: later writes through the link reach that file.
TEST_F(CompactDatabaseTest, ThroughALinkTheFileItNamesIsCompactedAndTheLinkStays) {
  ASSERT_TRUE(QDir(dir).mkpath(q("links")));
  const QString middle = dir + q("/links/mitte.qvk");
  ASSERT_TRUE(QFile::link(q("../Archiv.qvk"), middle));
  struct Case {
    const char* name;
    QString link;
  } cases[] = {
      {"a link in another folder", middle},
      {"a chain of two links", dir + q("/links/kette.qvk")},
  };
  ASSERT_TRUE(QFile::link(q("mitte.qvk"), cases[1].link));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // Leave room to give back.
      auto ws = open();
      auto db = ws->Databases().front();
      ws->BeginTrans();
      for (int i = 0; i < 500; ++i)
        db->Execute(q("INSERT INTO tblCATEGORIES (CID, CatName, CatDescription) VALUES (?, 'x', ?)"), 0,
                    {rt::Variant(10000 + i), rt::Variant(QString(200, QLatin1Char('y')))});
      ws->CommitTrans();
      db->Execute(q("DELETE FROM tblCATEGORIES WHERE CID >= 10000"));
      ws->Close();
    }
    const qint64 before = QFileInfo(path).size();
    EXPECT_EQ(CompactDatabaseFile(c.link, q("~db.tmp")), QString());
    EXPECT_TRUE(QFileInfo(c.link).isSymLink());
    EXPECT_TRUE(QFileInfo(middle).isSymLink());
    EXPECT_LT(QFileInfo(path).size(), before);
    EXPECT_EQ(modeOf(path), 0640u);
    EXPECT_FALSE(QFileInfo::exists(temp));
    EXPECT_EQ(QDir(dir + q("/links")).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);

    // Written through the link after the compaction: in the catalogue's own file.
    jet::Engine own;
    auto ws = testenv::catalogueWorkspace(own);
    ws->OpenDatabase(c.link, false)->Execute(q("INSERT INTO tblCATEGORIES (CID, CatName) VALUES (4711, 'danach')"));
    ws->Close();
    EXPECT_EQ(testenv::RawCatalogue(path).count("SELECT Count(*) FROM tblCATEGORIES WHERE CID = 4711"), 1);
    auto again = open();
    again->Databases().front()->Execute(q("DELETE FROM tblCATEGORIES WHERE CID = 4711"));
    again->Close();
  }
}

// A catalogue whose folder and name are not UTF-8 is compacted under its bytes.
TEST_F(CompactDatabaseTest, ACatalogueWhosePathIsNotUtf8IsCompacted) {
  const QByteArray folder = QFile::encodeName(dir) + "/Kataloge_\xe4";
  const QByteArray raw = folder + "/kat\xe4log.qvk";
  testenv::makeDir(folder);
  ASSERT_EQ(::rename(QFile::encodeName(path).constData(), raw.constData()), 0);
  const QString text = rt::decodeFileName(raw);
  struct stat st {};
  ASSERT_EQ(::stat(raw.constData(), &st), 0);
  const off_t before = st.st_size;
  EXPECT_EQ(CompactDatabaseFile(text, q("~db.tmp")), QString());
  ASSERT_EQ(::stat(raw.constData(), &st), 0);
  EXPECT_LT(st.st_size, before);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_NE(::stat((folder + "/~db.tmp").constData(), &st), 0);
}

TEST_F(CompactDatabaseTest, FreeSpaceAtOrBelowTheNeedStopsBeforeAnythingIsWritten) {
  const QByteArray original = contentOf(path);
  const double need = static_cast<double>(original.size()) + 1048576.0;
  const QString drive = GetDriveSpec(path);
  const QString expected = q("Zu wenig Speicherplatz auf Laufwerk '") + drive + q("'.\r\nEs werden ") +
                           FormatFileSize(need, 4, 1).toText() + q(" benötigt.");
  EXPECT_EQ(CompactDatabaseFile(path, q("~db.tmp"), stepsWithFree(need)), expected);
  EXPECT_EQ(CompactDatabaseFile(path, q("~db.tmp"), stepsWithFree(1)), expected);
  EXPECT_EQ(contentOf(path), original);
  EXPECT_FALSE(QFileInfo::exists(temp));

  // One byte more than needed, or no reading at all, lets it run.
  EXPECT_EQ(CompactDatabaseFile(path, q("~db.tmp"), stepsWithFree(need + 1)), QString());
  EXPECT_EQ(CompactDatabaseFile(path, q("~db.tmp"), stepsWithFree(0)), QString());
  EXPECT_EQ(categories(), 1);
}

TEST_F(CompactDatabaseTest, ALeftoverTemporaryFileStopsIt) {
  writeFile(temp, "alt");
  const QByteArray original = contentOf(path);
  EXPECT_EQ(CompactDatabaseFile(path, q("~db.tmp")),
            q("Die Temp-Datei '") + temp + q("' existiert bereits.\r\nBitte manuell löschen!"));
  EXPECT_EQ(contentOf(path), original);
  EXPECT_EQ(contentOf(temp), QByteArray("alt"));
}

TEST_F(CompactDatabaseTest, ACatalogueInUseIsLeftAsItIs) {
  const QByteArray original = contentOf(path);
  auto holder = open();
  const QString result = CompactDatabaseFile(path, q("~db.tmp"));
  EXPECT_FALSE(result.isEmpty());
  EXPECT_FALSE(result.contains(GetLibMessageText(6).left(20))) << result.toStdString();
  holder->Close();
  EXPECT_EQ(contentOf(path), original);
  EXPECT_FALSE(QFileInfo::exists(temp));
}

TEST_F(CompactDatabaseTest, AFileThatIsNoCatalogueOrIsMissingIsReportedNotLost) {
  const QString text = dir + q("/notes.qvk");
  writeFile(text, "nur Text, keine Datenbank");
  EXPECT_FALSE(CompactDatabaseFile(text, q("~db.tmp")).isEmpty());
  EXPECT_EQ(contentOf(text), QByteArray("nur Text, keine Datenbank"));
  EXPECT_FALSE(QFileInfo::exists(temp));

  // A file that was never there was not deleted: no alarm about a lost catalogue.
  const QString missing = CompactDatabaseFile(dir + q("/fehlt.qvk"), q("~db.tmp"));
  EXPECT_FALSE(missing.isEmpty());
  EXPECT_FALSE(missing.contains(q("gelöscht"))) << missing.toStdString();
}

TEST_F(CompactDatabaseTest, AFailingReplaceKeepsTheOriginal) {
  const QByteArray original = contentOf(path);
  CompactionSteps s = stepsWithFree(0);
  s.replace = [](const QString&, const QString&) {
    throw rt::RaisedError(75, q("mdlLib"), q("Umbenennen fehlgeschlagen"));
  };
  EXPECT_EQ(CompactDatabaseFile(path, q("~db.tmp"), s), q("Umbenennen fehlgeschlagen"));
  EXPECT_EQ(contentOf(path), original);
  EXPECT_FALSE(QFileInfo::exists(temp));
}

TEST_F(CompactDatabaseTest, RepairsWhenTheOriginalVanishedDuringTheReplace) {
  CompactionSteps s = stepsWithFree(0);
  s.replace = [](const QString&, const QString& to) {
    QFile::remove(to);
    throw rt::RaisedError(75, q("mdlLib"), q("Umbenennen fehlgeschlagen"));
  };
  // The compacted copy takes the database's place.
  EXPECT_EQ(CompactDatabaseFile(path, q("~db.tmp"), s), q("Umbenennen fehlgeschlagen"));
  EXPECT_TRUE(QFileInfo::exists(path));
  EXPECT_FALSE(QFileInfo::exists(temp));
  EXPECT_EQ(categories(), 1);

  // With the copy gone too, the user is told the catalogue was lost.
  s.replace = [](const QString& from, const QString& to) {
    QFile::remove(to);
    QFile::remove(from);
    throw rt::RaisedError(75, q("mdlLib"), q("Umbenennen fehlgeschlagen"));
  };
  EXPECT_EQ(CompactDatabaseFile(path, q("~db.tmp"), s),
            q("Umbenennen fehlgeschlagen\r\nDurch einen schweren Fehler wurde die Datenbank '") + path +
                q("' gelöscht!\r\nVersuchen Sie bitte, sie über den Papierkorb wiederherzustellen."));
}

TEST_F(CompactDatabaseTest, AJournalLeftByACrashIsRolledBackFirst) {
  ASSERT_TRUE(testenv::crashMidTransaction(path));
  const QString journal = path + q("-journal");
  ASSERT_GT(QFileInfo(journal).size(), 0);

  EXPECT_EQ(CompactDatabaseFile(path, q("~db.tmp")), QString());
  EXPECT_FALSE(QFileInfo::exists(journal));
  EXPECT_FALSE(QFileInfo::exists(temp));
  // What was committed is there, the cut-off transaction is not.
  EXPECT_EQ(categories(), 1);
}

// A file system that takes the copy's writes and silently drops them after some bytes: the copy
// is no database, and it must not take the intact catalogue's place.
TEST_F(CompactDatabaseTest, ACopyThatDoesNotReadBackIsRemovedAndTheCatalogueStays) {
  const QByteArray original = contentOf(path);
  const qint64 copySize = [&] {
    // The size of a good copy, to cut the bad one at half of it.
    const QString probe = dir + q("/probe.qvk");
    engine.CompactDatabase(path, probe);
    const qint64 n = QFileInfo(probe).size();
    QFile::remove(probe);
    return n;
  }();
  ASSERT_GT(copySize, 8192);
  for (const qint64 kept : {qint64{0}, copySize / 2, copySize - 4096}) {
    SCOPED_TRACE(kept);
    testenv::FailingVfs vfs;
    vfs.dropWritesAfter("/~db.tmp", kept);
    const QString result = CompactDatabaseFile(path, q("~db.tmp"), stepsWithFree(0));
    EXPECT_EQ(result, FillPlaceholders(LoadResString(kMsgCompactCopyDamaged).replace(q("@@"), q("\r\n")), {path}));
    EXPECT_EQ(contentOf(path), original);
    EXPECT_FALSE(QFileInfo::exists(temp));
  }
  EXPECT_EQ(categories(), 1);
}

// A copy that does not fit on the disk is removed with the journal its writing left beside it;
// the catalogue stays as it was. Run in a child on a small file system of its own that really
// fills up; a private mount namespace is needed for it.
TEST_F(CompactDatabaseTest, ACopyThatDoesNotFitIsRemovedWithItsJournal) {
  const QString mnt = dir + q("/klein");
  ASSERT_TRUE(QDir().mkpath(mnt));
  // Rows that stay: more than the store keeps in its cache, so that the copy's pages go to the
  // file, under a journal, before it is complete.
  {
    auto ws = open();
    auto db = ws->Databases().front();
    ws->BeginTrans();
    for (int i = 0; i < 15000; ++i)
      db->Execute(
          q("INSERT INTO tblCATEGORIES (CID, CatName, CatDescription) VALUES (?, ?, ?)"), 0,
          {rt::Variant(10000 + i), rt::Variant(QString::number(i)), rt::Variant(QString(200, QLatin1Char('z')))});
    ws->CommitTrans();
    ws->Close();
  }
  const qint64 size = QFileInfo(path).size();
  const int code = testenv::inChild([&] {
    // Room for the journal's start and a part of the copy, not for the whole of it.
    const QByteArray options = "size=" + QByteArray::number(size + 256 * 1024);
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", QFile::encodeName(mnt).constData(), "tmpfs", 0, options.constData()) != 0)
      return testenv::kSkipCode;
    const QString small = mnt + q("/Archiv.qvk");
    if (!QFile::copy(path, small)) return 10;
    const QByteArray original = contentOf(small);
    const QString result = CompactDatabaseFile(small, q("~db.tmp"), stepsWithFree(0));
    if (result.isEmpty()) return 11;
    if (contentOf(small) != original) return 12;
    if (QFileInfo::exists(mnt + q("/~db.tmp"))) return 13;
    if (QFileInfo::exists(mnt + q("/~db.tmp-journal"))) return 14;
    return 0;
  });
  if (code == testenv::kSkipCode) GTEST_SKIP() << "no private mount namespace";
  EXPECT_EQ(code, 0);
}

// Cut off from the share (the stat of its paths fails with what a dead mount gives): the user is
// told the share cannot be reached, never that the catalogue was deleted, and nothing on it is
// touched. A real loss (ENOENT) keeps its message.
TEST_F(CompactDatabaseTest, ACompactionCutOffFromItsShareSaysSoAndDeletesNothing) {
  const QByteArray original = contentOf(path);
  const QByteArray under = QFile::encodeName(dir) + '/';
  const QString unreachable = q("Das Laufwerk oder die Freigabe der Datenbank '") + path + q("' ist nicht erreichbar.");
  for (const int errnum : {ENOTCONN, EIO, ESTALE, EHOSTDOWN, ETIMEDOUT}) {
    SCOPED_TRACE(errnum);
    struct Lift {
      ~Lift() { rt::setStatFailure({}); }
    } lift;
    // The share goes away while the copy takes the catalogue's place.
    CompactionSteps s = stepsWithFree(0);
    s.replace = [&](const QString&, const QString& to) {
      rt::setStatFailure([&](const QByteArray& native) { return native.startsWith(under) ? errnum : 0; });
      throw rt::fileSystemError(errnum, to);
    };
    const QString result = CompactDatabaseFile(path, q("~db.tmp"), s);
    EXPECT_TRUE(result.contains(unreachable)) << result.toStdString();
    EXPECT_FALSE(result.contains(q("gelöscht!"))) << result.toStdString();
    EXPECT_FALSE(result.contains(q("Transport"))) << result.toStdString();

    // Gone before it starts: said so, not "not found".
    const QString before = CompactDatabaseFile(path, q("~db.tmp"), stepsWithFree(0));
    EXPECT_EQ(before, unreachable);
    rt::setStatFailure({});
    EXPECT_EQ(contentOf(path), original);
    QFile::remove(temp);
  }
}

// A share's client may still answer for both files from its cache after the server went away:
// the engine's word that the share cannot be reached is the user's.
TEST_F(CompactDatabaseTest, TheEnginesWordThatTheShareIsGoneCountsWhereTheFilesStillSeemThere) {
  const QByteArray original = contentOf(path);
  CompactionSteps s = stepsWithFree(0);
  const auto copy = s.compact;
  s.compact = [&](const QString& source, const QString& target, const std::function<void()>&) {
    copy(source, target, [] {});
    throw rt::RaisedError(jet::err::kUnreachable, q("DBEngine"), jet::errorText(jet::err::kUnreachable, target));
  };
  const QString result = CompactDatabaseFile(path, q("~db.tmp"), s);
  EXPECT_EQ(result, q("Das Laufwerk oder die Freigabe der Datenbank '") + path + q("' ist nicht erreichbar.\r\n") +
                        FillPlaceholders(LoadResString(kMsgCompactCutOff).replace(q("@@"), q("\r\n")), {temp}));
  EXPECT_EQ(contentOf(path), original);
  // What may be on the share is not touched: the user removes it once the share is back.
  EXPECT_TRUE(QFileInfo::exists(temp));
}
