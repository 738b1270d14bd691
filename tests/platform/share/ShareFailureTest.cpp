// A share that goes away under the program: its server is killed, and each client's sshfs ends
// and unmounts, leaving an empty mount point where the catalogue was. What the user is told
// then must say that the share cannot be reached, never that the catalogue is damaged, missing
// or deleted: on the server it is whole.
#include "foundation/MessageNumbers.h"
#include "foundation/MessageTable.h"
#include "foundation/mdlQZLib51_compact.h"
#include "platform/jet/Engine.h"
#include "platform/jet/JetError.h"
#include "platform/jet/Workspace.h"
#include "platform/runtime/FileReplacement.h"
#include "tests/platform/share/SshfsShare.h"
#include "tests/support/CatalogueChecks.h"
#include "tests/support/TestCatalogue.h"
#include "tests/support/TestHelpers.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using sharetest::SshfsShare;

QString q(const char* s) { return QString::fromUtf8(s); }

class ShareFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString why = SshfsShare::unavailableReason();
    if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
  }

  // A share of its own with a catalogue on it that has rows to give back.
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
    for (int i = 1; i <= 3000; ++i)
      db->Execute(q("INSERT INTO tblCATEGORIES (CID, CatName, CatDescription) VALUES (?, ?, ?)"), 0,
                  {rt::Variant(i), rt::Variant(QString::number(i)), rt::Variant(QString(200, QLatin1Char('x')))});
    ws->CommitTrans();
    db->Execute(q("DELETE FROM tblCATEGORIES WHERE CID > 1000"));
    ws->Close();
  }

  std::unique_ptr<SshfsShare> share;
  QString onServer, onA;
};

QString message(int32_t id, const QString& arg) {
  return FillPlaceholders(LoadResString(id).replace(q("@@"), q("\r\n")), {arg});
}

// Cut at each step of the compaction: before the copy is begun, and with the copy complete
// before it takes the catalogue's place. The text names the share as unreachable and says the
// catalogue was not deleted; on the server the catalogue is whole and holds its rows.
TEST_F(ShareFailureTest, ACompactionCutOffByTheServerGoingAwaySaysSoAndTheCatalogueStaysWhole) {
  struct Case {
    const char* when;
    bool beforeCopy;
  } cases[] = {{"before the copy is begun", true}, {"with the copy complete, before it takes the place", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    startShare();
    const QByteArray before = testenv::contentOf(onServer);
    CompactionSteps steps = defaultCompactionSteps();
    steps.freeSpace = [](const QString&) { return 0.0; };
    const auto copy = steps.compact;
    bool cut = false;
    steps.compact = [&](const QString& source, const QString& target, const std::function<void()>& place) {
      if (c.beforeCopy) cut = share->cutServer();
      copy(source, target, place);
    };
    steps.replace = [&](const QString& from, const QString& to) {
      if (!c.beforeCopy) cut = share->cutServer();
      rt::renameDurably(from, to);
    };
    const QString result = CompactDatabaseFile(onA, q("~db.tmp"), steps);
    ASSERT_TRUE(cut);
    EXPECT_FALSE(SshfsShare::holdsShare(share->clientA()));
    EXPECT_EQ(result, message(kMsgCompactShareUnreachable, onA) + q("\r\n") +
                          message(kMsgCompactCutOff, share->clientA() + q("/~db.tmp")));
    EXPECT_EQ(testenv::contentOf(onServer), before);
    const testenv::RawCatalogue raw(onServer);
    EXPECT_EQ(raw.integrityCheck(), q("ok"));
    EXPECT_EQ(raw.count("SELECT Count(*) FROM tblCATEGORIES"), 1000);
    share.reset();
  }
}

}  // namespace
