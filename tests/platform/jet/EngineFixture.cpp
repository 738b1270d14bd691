/*
 * Builds catalogue files with raw SQLite, turns raised errors into their numbers, and opens a file
 * in a forked child to observe locks from another process. Each EngineTest gets a fresh directory,
 * its own workgroup file and a logged-in workspace.
 */
#include "tests/platform/jet/EngineFixture.h"

#include "platform/jet/JetSql.h"
#include "platform/jet/Workgroup.h"
#include "platform/runtime/RaisedError.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace jettest {

namespace {

const char* kSchema = R"(
CREATE TABLE tblCATEGORIES (CID INTEGER PRIMARY KEY NOT NULL, CatName TEXT(100) NOT NULL COLLATE JETTEXT,
  CatDescription TEXT(255) COLLATE JETTEXT, Parent INTEGER, Icon LONGBINARY_BLOB);
CREATE TABLE tblVOLUMES (VID INTEGER PRIMARY KEY NOT NULL, VolumeName TEXT(100) NOT NULL COLLATE JETTEXT,
  EditDate DATE_REAL NOT NULL);
CREATE TABLE tblPATHS (PID INTEGER PRIMARY KEY NOT NULL,
  VolumeID INTEGER NOT NULL REFERENCES tblVOLUMES(VID) ON DELETE CASCADE, Path TEXT(255) COLLATE JETTEXT);
CREATE TABLE tblLOCATIONS (lID INTEGER PRIMARY KEY NOT NULL, LocName TEXT(100) NOT NULL COLLATE JETTEXT,
  LocDescription TEXT(255) COLLATE JETTEXT);
CREATE INDEX tblLOCATIONS_LocName ON tblLOCATIONS(LocName);
CREATE TABLE tblVERSION (Major INTEGER NOT NULL, GUID TEXT(38) COLLATE JETTEXT);
INSERT INTO tblVERSION VALUES (1, NULL);
)";

}  // namespace

QString makeCatalogue(const QString& dir, const QString& name, bool oldSchema) {
  const QString path = dir + QLatin1Char('/') + name;
  sqlite3* db = nullptr;
  sqlite3_open(path.toUtf8().constData(), &db);
  // The old schema names the JETTEXT collation, so the Jet functions are registered before the
  // schema runs.
  jet::registerJetFunctions(db);
  char* msg = nullptr;
  // For today's schema, every " COLLATE JETTEXT", leading space included, is cut from the text.
  const std::string schema =
      oldSchema ? std::string(kSchema) : QString::fromUtf8(kSchema).remove(" COLLATE JETTEXT").toStdString();
  // A failing schema marks the test failed but does not stop it, and the path is still returned.
  EXPECT_EQ(sqlite3_exec(db, schema.c_str(), nullptr, nullptr, &msg), SQLITE_OK) << (msg ? msg : "");
  sqlite3_close(db);
  return path;
}

int errorOf(const std::function<void()>& f) { return testenv::raised(f).number; }

int openInChild(const QString& mdw, const QString& path, bool exclusive) {
  const pid_t pid = fork();
  // The child builds its own engine and workspace, so its open takes the file's locks as another
  // process would.
  if (pid == 0) {
    int code = 0;
    try {
      jet::Engine engine;
      engine.SetSystemDB(mdw);
      auto ws = engine.CreateWorkspace("c", "Admin", "Geheim");
      ws->OpenDatabase(path, exclusive);
    } catch (const rt::RaisedError& e) {
      // Exit status 0 means opened, 45 means refused with 3045, and 99 means any other raised
      // error; _exit skips handlers the child inherited through fork.
      code = e.number == 3045 ? 45 : 99;
    }
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WEXITSTATUS(status);
}

void EngineTest::SetUp() {
  dir = testenv::freshTempDir();
  mdw = dir + QStringLiteral("/zx.mdw");
  // The workgroup file must exist and be set before CreateWorkspace logs in; the lowercase user
  // name still matches Admin.
  jet::createWorkgroupFile(mdw, QStringLiteral("Admin"), QStringLiteral("Geheim"));
  engine.SetSystemDB(mdw);
  ws = engine.CreateWorkspace(QStringLiteral("ws"), QStringLiteral("admin"), QStringLiteral("Geheim"));
  path = makeCatalogue(dir);
}

}  // namespace jettest
