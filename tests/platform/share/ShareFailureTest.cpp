// A share that goes away under the program: its server is killed, and each client's sshfs ends
// and unmounts, leaving an empty mount point where the catalogue was. What the user is told
// then must say that the share cannot be reached, never that the catalogue is damaged, missing
// or deleted: on the server it is whole.
#include "foundation/MessageNumbers.h"
#include "foundation/MessageTable.h"
#include "foundation/mdlQZLib51_compact.h"
#include "platform/jet/Database.h"
#include "platform/jet/Engine.h"
#include "platform/jet/JetError.h"
#include "platform/jet/Workspace.h"
#include "platform/runtime/FileReplacement.h"
#include "tests/platform/share/SshfsShare.h"
#include "tests/support/CatalogueChecks.h"
#include "tests/support/TestCatalogue.h"
#include "tests/support/TestHelpers.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace {

using sharetest::SshfsShare;

QString q(const char* s) { return QString::fromUtf8(s); }

// Rows enough that the copy is still written when the server is made to hang.
constexpr int kRows = 30000;

class ShareFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString why = SshfsShare::unavailableReason();
    if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
  }

  // A share of its own with a catalogue on it that has rows to keep and rows to give back.
  void startShare() {
    share = std::make_unique<SshfsShare>();
    QString error;
    ASSERT_TRUE(share->start(&error)) << error.toStdString();
    onServer = share->exportDir() + q("/katalog.db");
    onA = share->clientA() + q("/katalog.db");
    ASSERT_TRUE(testenv::copyTemplate(onServer));
    jet::Engine engine;
    auto ws = testenv::catalogueWorkspace(engine);
    auto db = ws->OpenDatabase(onServer, true);
    ws->BeginTrans();
    for (int i = 1; i <= kRows + 2000; ++i)
      db->Execute(q("INSERT INTO tblCATEGORIES (CID, CatName, CatDescription) VALUES (?, ?, ?)"), 0,
                  {rt::Variant(i), rt::Variant(QString::number(i)), rt::Variant(QString(200, QLatin1Char('x')))});
    ws->CommitTrans();
    db->Execute(q("DELETE FROM tblCATEGORIES WHERE CID > %1").arg(kRows));
    ws->Close();
  }

  std::unique_ptr<SshfsShare> share;
  QString onServer, onA;
};

QString message(int32_t id, const QString& arg) {
  return FillPlaceholders(LoadResString(id).replace(q("@@"), q("\r\n")), {arg});
}

// Cut at each step of the compaction: before the copy is begun, while it is written (the server
// hangs once the copy has begun on it, then goes away), and with the copy complete before it
// takes the catalogue's place. The text names the share as unreachable and says the catalogue
// was not deleted; on the server the catalogue is whole and holds its rows.
TEST_F(ShareFailureTest, ACompactionCutOffByTheServerGoingAwaySaysSoAndTheCatalogueStaysWhole) {
  enum class Cut { BeforeCopy, WhileWritten, BeforePlace };
  const struct Case {
    const char* when;
    Cut cut;
  } cases[] = {{"before the copy is begun", Cut::BeforeCopy},
               {"while the copy is written", Cut::WhileWritten},
               {"with the copy complete, before it takes the place", Cut::BeforePlace}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    startShare();
    const QByteArray before = testenv::contentOf(onServer);
    CompactionSteps steps = defaultCompactionSteps();
    steps.freeSpace = [](const QString&) { return 0.0; };
    const auto copy = steps.compact;
    std::atomic<bool> cut = false;
    std::thread watcher;
    steps.compact = [&](const QString& source, const QString& target, const std::function<void()>& place) {
      if (c.cut == Cut::BeforeCopy) cut = (share->cutServer(), share->clientsLetGo());
      if (c.cut == Cut::WhileWritten) {
        // Once the copy stands on the server the server hangs, so the copy cannot be complete
        // by the time it goes away.
        watcher = std::thread([&, tempOnServer = share->exportDir() + q("/~db.tmp")] {
          QDeadlineTimer deadline(60000);
          while (!QFileInfo::exists(tempOnServer) && !deadline.hasExpired()) QThread::usleep(200);
          share->stallServer();
          QThread::msleep(100);
          cut = (share->cutServer(), share->clientsLetGo());
        });
      }
      copy(source, target, place);
    };
    steps.replace = [&](const QString& from, const QString& to) {
      if (c.cut == Cut::BeforePlace) cut = (share->cutServer(), share->clientsLetGo());
      rt::renameDurably(from, to);
    };
    const QString result = CompactDatabaseFile(onA, q("~db.tmp"), steps);
    if (watcher.joinable()) watcher.join();
    ASSERT_TRUE(cut);
    EXPECT_FALSE(SshfsShare::holdsShare(share->clientA()));
    EXPECT_EQ(result, message(kMsgCompactShareUnreachable, onA) + q("\r\n") +
                          message(kMsgCompactCutOff, share->clientA() + q("/~db.tmp")));
    EXPECT_EQ(testenv::contentOf(onServer), before);
    const testenv::RawCatalogue raw(onServer);
    EXPECT_EQ(raw.integrityCheck(), q("ok"));
    EXPECT_EQ(raw.count("SELECT Count(*) FROM tblCATEGORIES"), kRows);
    share.reset();
  }
}

// Writing into a catalogue on a share whose server goes away: every call from then on says the
// share cannot be reached (3043), also once the store has dropped the transaction, never that
// the disk is full or failed to write (3035). The catalogue on the server keeps what was
// committed.
TEST_F(ShareFailureTest, WritesIntoACatalogueOnAShareThatWentAwaySayItCannotBeReached) {
  startShare();
  jet::Engine engine;
  auto ws = testenv::catalogueWorkspace(engine);
  auto db = ws->OpenDatabase(onA, true);
  // Pages go to the file early, as they do in a long read.
  db->OpenNativeQuery(q("PRAGMA cache_size = 8"))->Next();
  ws->BeginTrans();
  const auto insert = [&](int cid) {
    db->Execute(q("INSERT INTO tblCATEGORIES (CID, CatName, CatDescription) VALUES (?, ?, ?)"), jet::dbFailOnError,
                {rt::Variant(cid), rt::Variant(QString::number(cid)), rt::Variant(QString(200, QLatin1Char('y')))});
  };
  int cid = 100000;
  for (; cid < 100200; ++cid) insert(cid);
  share->cutServer();
  ASSERT_TRUE(share->clientsLetGo());
  // Rows go on into the cache until the store has to write to the file.
  rt::RaisedError first;
  for (; cid < 200000 && first.number == 0; ++cid) first = testenv::raised([&] { insert(cid); });
  EXPECT_EQ(first.number, jet::err::kUnreachable) << first.description.toStdString();
  for (int more = 0; more < 3; ++more, ++cid) {
    const rt::RaisedError next = testenv::raised([&] { insert(cid); });
    EXPECT_EQ(next.number, jet::err::kUnreachable) << next.description.toStdString();
  }
  const rt::RaisedError commit = testenv::raised([&] { ws->CommitTrans(); });
  EXPECT_EQ(commit.number, jet::err::kUnreachable) << commit.description.toStdString();
  try {
    ws->Close();
  } catch (const rt::RaisedError&) {
  }
  // The cut transaction's journal stays beside it on the server; the next writer rolls it back.
  {
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(onServer).constData(), &writer, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(writer, "SELECT Count(*) FROM sqlite_schema", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(writer);
  }
  EXPECT_FALSE(QFileInfo::exists(onServer + q("-journal")));
  const testenv::RawCatalogue raw(onServer);
  EXPECT_EQ(raw.integrityCheck(), q("ok"));
  EXPECT_EQ(raw.count("SELECT Count(*) FROM tblCATEGORIES WHERE CID >= 100000"), 0);
  EXPECT_EQ(raw.count("SELECT Count(*) FROM tblCATEGORIES"), kRows);
}

}  // namespace
