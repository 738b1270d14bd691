#include "platform/jet/Engine.h"
#include "platform/jet/JetError.h"
#include "platform/runtime/TextCodec.h"
#include "platform/runtime/WholeFile.h"
#include "tests/platform/jet/EngineFixture.h"
#include "tests/support/TestCatalogue.h"
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>

// File New: a copy of the template takes the place of a catalogue nobody holds, through links
// and under names that are not UTF-8.

namespace {

using namespace jettest;
using jet::RecordsetType;

// Holds `path` open in a child process until the returned pipe is closed; the child has
// opened it when this returns.
struct ChildHolder {
  pid_t pid = -1;
  int release = -1;
  ~ChildHolder() {
    if (release >= 0) ::close(release);
    if (pid > 0) waitpid(pid, nullptr, 0);
  }
};

std::unique_ptr<ChildHolder> holdInChild(const QString& mdw, const QString& path) {
  int opened[2], release[2];
  if (pipe(opened) != 0 || pipe(release) != 0) return nullptr;
  const pid_t pid = fork();
  if (pid == 0) {
    ::close(opened[0]);
    ::close(release[1]);
    jet::Engine engine;
    engine.SetSystemDB(mdw);
    auto ws = engine.CreateWorkspace("c", "Admin", "Geheim");
    auto db = ws->OpenDatabase(path, false);
    char c = 1;
    if (::write(opened[1], &c, 1) != 1) _exit(1);
    while (::read(release[0], &c, 1) > 0) {
    }
    _exit(0);
  }
  ::close(opened[1]);
  ::close(release[0]);
  auto holder = std::make_unique<ChildHolder>();
  holder->pid = pid;
  holder->release = release[1];
  char c = 0;
  const bool ok = ::read(opened[0], &c, 1) == 1;
  ::close(opened[0]);
  return ok ? std::move(holder) : nullptr;
}

// The workspace keeps its databases: a holder that closes its database when it ends.
std::shared_ptr<void> closing(const std::shared_ptr<jet::Database>& db) {
  return std::shared_ptr<void>(db.get(), [db](void*) { db->Close(); });
}

// The names in a folder by their bytes.
QList<QByteArray> entriesOf(const QByteArray& folder) {
  QList<QByteArray> names;
  DIR* d = ::opendir(folder.constData());
  if (!d) return names;
  while (const dirent* e = ::readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names << QByteArray(e->d_name);
  ::closedir(d);
  return names;
}

// File New over an existing file: never under another opener, and in one step.
TEST_F(EngineTest, CopyDatabaseReplacesOnlyAFileNobodyHolds) {
  const QString templ = makeCatalogue(dir, QStringLiteral("vorlage.db"));
  ASSERT_EQ(::chmod(QFile::encodeName(templ).constData(), 0444), 0);
  const QByteArray fresh = testenv::contentOf(templ);
  {
    auto db = ws->OpenDatabase(path, false);
    db->Execute(QStringLiteral("INSERT INTO tblLOCATIONS VALUES (1, 'Keller', NULL)"));
    db->Close();
  }
  const QByteArray held = testenv::contentOf(path);

  struct Case {
    const char* holder;
    std::function<std::shared_ptr<void>()> hold;
  };
  const Case cases[] = {
      {"shared in this process", [&] { return closing(ws->OpenDatabase(path, false)); }},
      {"exclusive in this process", [&] { return closing(ws->OpenDatabase(path, true)); }},
      {"another process", [&] { return std::shared_ptr<void>(holdInChild(mdw, path)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.holder);
    auto holding = c.hold();
    ASSERT_TRUE(holding);
    EXPECT_EQ(errorOf([&] { engine.CopyDatabase(templ, path); }), jet::err::kFileInUse);
    EXPECT_EQ(testenv::contentOf(path), held);
  }
  EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".tmp")), QStringList());

  // Nobody holds it: the copy takes its place, writable by its owner.
  engine.CopyDatabase(templ, path);
  EXPECT_EQ(testenv::contentOf(path), fresh);
  EXPECT_EQ(testenv::modeOf(path), 0644u);
  // A journal the old file's crash left behind is not played into the new file.
  {
    auto db = ws->OpenDatabase(path, false);
    db->Execute(QStringLiteral("INSERT INTO tblCATEGORIES (CID, CatName) VALUES (1, 'Musik')"));
    db->Close();
  }
  ASSERT_TRUE(testenv::crashMidTransaction(path));
  engine.CopyDatabase(templ, path);
  EXPECT_FALSE(QFile::exists(path + QStringLiteral("-journal")));
  EXPECT_EQ(testenv::contentOf(path), fresh);
  {
    auto db = ws->OpenDatabase(path, false);
    auto rs = db->OpenRecordset(QStringLiteral("SELECT Count(*) FROM tblCATEGORIES"), RecordsetType::Snapshot);
    EXPECT_EQ(rs->Fields(0).Value().toLong(), 0);
    db->Close();
  }

  const QString created = dir + QStringLiteral("/neu.db");
  engine.CopyDatabase(templ, created);
  EXPECT_EQ(testenv::contentOf(created), fresh);
  EXPECT_EQ(errorOf([&] { engine.CopyDatabase(dir + QStringLiteral("/fehlt.db"), created); }), jet::err::kFileNotFound);
}

// A compaction and File New through a symbolic link write the file the link names, and the
// link stays a link.
TEST_F(EngineTest, CopyDatabaseThroughALinkReplacesTheFileItNames) {
  const QString templ = makeCatalogue(dir, QStringLiteral("vorlage.db"));
  const QString real = makeCatalogue(dir, QStringLiteral("echt.db"));
  ASSERT_TRUE(QDir(dir).mkpath(QStringLiteral("links")));
  const QString middle = dir + QStringLiteral("/links/mitte.db");
  const QString link = dir + QStringLiteral("/links/kat.db");
  ASSERT_TRUE(QFile::link(QStringLiteral("../echt.db"), middle));
  ASSERT_TRUE(QFile::link(QStringLiteral("mitte.db"), link));
  {
    auto db = ws->OpenDatabase(link, false);
    db->Execute(QStringLiteral("INSERT INTO tblLOCATIONS VALUES (1, 'Keller', NULL)"));
    db->Close();
  }
  engine.CopyDatabase(templ, link);
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_TRUE(QFileInfo(middle).isSymLink());
  EXPECT_EQ(testenv::contentOf(real), testenv::contentOf(templ));
  EXPECT_EQ(QDir(dir + QStringLiteral("/links")).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
  // Later writes through the link reach the one file.
  auto db = ws->OpenDatabase(link, false);
  db->Execute(QStringLiteral("INSERT INTO tblLOCATIONS VALUES (4711, 'Dach', NULL)"));
  db->Close();
  auto check = ws->OpenDatabase(real, false);
  auto q = check->OpenNativeQuery(QStringLiteral("SELECT count(*) FROM tblLOCATIONS"));
  ASSERT_TRUE(q->Next());
  EXPECT_EQ(q->Long(0), 1);
  q.reset();
  check->Close();

  // A link to a file not there yet: File New makes that file.
  const QString dangling = dir + QStringLiteral("/links/spaeter.db");
  ASSERT_TRUE(QFile::link(QStringLiteral("../spaeter-echt.db"), dangling));
  engine.CopyDatabase(templ, dangling);
  EXPECT_TRUE(QFileInfo(dangling).isSymLink());
  EXPECT_EQ(testenv::contentOf(dir + QStringLiteral("/spaeter-echt.db")), testenv::contentOf(templ));
}

// Catalogue paths are bytes: a folder or a name that is not UTF-8 is reached under the text its
// bytes decode to, for every use of the engine.
TEST_F(EngineTest, ACatalogueWhosePathIsNotUtf8OpensLocksCompactsAndIsReplaced) {
  const QString templ = makeCatalogue(dir, QStringLiteral("vorlage.db"));
  const QByteArray fresh = testenv::contentOf(templ);
  const QByteArray base = QFile::encodeName(dir);
  struct Case {
    const char* what;
    QByteArray folder;
    QByteArray name;
  };
  const Case cases[] = {
      {"folder in Latin-1", base + "/Kataloge_\xe4", "kat.db"},
      {"name in Latin-1", base + "/utf8_\xc3\xa4", "kat\xe4log.db"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testenv::makeDir(c.folder);
    const QByteArray raw = c.folder + '/' + c.name;
    ASSERT_EQ(::rename(QFile::encodeName(makeCatalogue(dir, QStringLiteral("neu.db"))).constData(), raw.constData()),
              0);
    const QString text = rt::decodeFileName(raw);
    ASSERT_FALSE(QFileInfo::exists(text));

    auto db = ws->OpenDatabase(text, true);
    EXPECT_EQ(db->Name(), text);
    db->Execute(QStringLiteral("INSERT INTO tblLOCATIONS VALUES (4711, 'Keller', NULL)"));
    // Held under its bytes: no second opener here or elsewhere, no compaction, no File New.
    EXPECT_EQ(errorOf([&] { ws->OpenDatabase(text, false); }), jet::err::kFileInUse);
    EXPECT_EQ(openInChild(mdw, text, false), 45);
    EXPECT_EQ(errorOf([&] { engine.CopyDatabase(templ, text); }), jet::err::kFileInUse);
    const QString copy = rt::decodeFileName(c.folder + "/~db.tmp");
    EXPECT_EQ(errorOf([&] { engine.CompactDatabase(text, copy); }), jet::err::kExclusiveByOther);
    // A read connection beside it reaches the same file.
    {
      std::shared_ptr<jet::Database> reader = db->OpenReadConnection();
      ASSERT_TRUE(reader);
      auto q = reader->OpenNativeQuery(QStringLiteral("SELECT count(*) FROM tblLOCATIONS WHERE lID = 4711"));
      ASSERT_TRUE(q->Next());
      EXPECT_EQ(q->Long(0), 1);
    }
    db->Close();

    // Read by another catalogue as an attached file.
    {
      auto other = ws->OpenDatabase(templ, false);
      other->AttachReadOnly(text, QStringLiteral("quelle"));
      auto q = other->OpenNativeQuery(QStringLiteral("SELECT count(*) FROM quelle.tblLOCATIONS WHERE lID = 4711"));
      ASSERT_TRUE(q->Next());
      EXPECT_EQ(q->Long(0), 1);
      q.reset();
      other->Detach(QStringLiteral("quelle"));
      other->Close();
    }

    // The compacted copy lands beside it under its bytes.
    engine.CompactDatabase(text, copy);
    struct stat st {};
    ASSERT_EQ(::stat((c.folder + "/~db.tmp").constData(), &st), 0);
    ASSERT_EQ(::unlink((c.folder + "/~db.tmp").constData()), 0);

    // File New over it replaces the file itself, not a new file under UTF-8 bytes.
    engine.CopyDatabase(templ, text);
    EXPECT_EQ(rt::readWholeFile(raw, rt::kAnyFileSize).bytes, fresh);
    EXPECT_EQ(entriesOf(c.folder), QList<QByteArray>{c.name});
    EXPECT_EQ(errorOf([&] { ws->OpenDatabase(text + QStringLiteral("x"), false); }), jet::err::kFileNotFound);
  }
}

}  // namespace
