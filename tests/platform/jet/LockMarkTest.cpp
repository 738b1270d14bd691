#include "platform/jet/Engine.h"
#include "platform/jet/FileLock.h"
#include "platform/jet/JetError.h"
#include "platform/runtime/TextCodec.h"
#include "platform/volumes/VolumeSystem.h"
#include "tests/support/LockMarks.h"
#include "tests/support/TestCatalogue.h"
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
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

// A mark that names a live holder keeps every other opener out and names the holder; one that
// this computer left behind (its process gone, the computer restarted since, the process number
// now another's) is taken over without asking anybody to delete files.
TEST_F(LockMarkTest, KeepsOthersOutWhileItsHolderLivesAndIsTakenOverAfter) {
  const QByteArray own = jet::detail::LockMark::ownContent();
  struct Case {
    const char* what;
    QByteArray mark;
    bool live;
    QString holder;
  };
  const Case cases[] = {
      {"another computer", testenv::withMarkValue(own, "host", "srv-07"), true, QStringLiteral("srv-07")},
      {"another computer of the same name, whose process this one cannot see",
       testenv::withMarkValue(testenv::withMarkValue(own, "machine", "0123456789abcdef"), "pid",
                              QByteArray::number(testenv::deadPid())),
       true, volumes::hostName()},
      {"a process of this computer that runs", own, true, volumes::hostName()},
      {"a mark of an unknown kind", "was auch immer\n", true, QString()},
      {"a process that has ended", testenv::withMarkValue(own, "pid", QByteArray::number(testenv::deadPid())), false,
       QString()},
      {"before a restart", testenv::withMarkValue(own, "boot", "00000000-0000-0000-0000-000000000000"), false,
       QString()},
      {"a process whose number another now has", testenv::withMarkValue(own, "start", "1"), false, QString()},
      {"a creator that never wrote it", QByteArray(), false, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testenv::writeFile(markPath(), c.mark);
    if (c.live) {
      for (const bool exclusive : {true, false}) {
        const rt::RaisedError e = testenv::raised([&] { ws->OpenDatabase(path, exclusive); });
        EXPECT_EQ(e.number, jet::err::kFileInUse);
        EXPECT_TRUE(e.description.contains(c.holder)) << e.description.toStdString();
      }
      EXPECT_EQ(testenv::raised([&] { engine.CompactDatabase(path, dir + QStringLiteral("/k.db")); }).number,
                jet::err::kExclusiveByOther);
      EXPECT_EQ(testenv::raised([&] { engine.CopyDatabase(testenv::builtTemplatePath(), path); }).number,
                jet::err::kFileInUse);
      EXPECT_EQ(testenv::contentOf(markPath()), c.mark) << "somebody else's mark stays";
      QFile::remove(markPath());
    } else {
      ws->OpenDatabase(path, false)->Close();
      auto db = ws->OpenDatabase(path, true);
      EXPECT_EQ(testenv::contentOf(markPath()), own);
      db->Close();
    }
    EXPECT_EQ(beside(), QStringList());
  }
}

}  // namespace
