/*
 * Tests the workgroup check and how the engine uses it. The first test builds a workgroup file and
 * checks each outcome of checkWorkgroupUser. It then shows that CreateWorkspace fails with 3028
 * for a missing file and 3029 for a wrong password, and that SystemDB keeps its path once a
 * workspace exists. The second test runs the check on a FIFO, a directory and an oversized file,
 * and requires each check to return without a writer on the pipe.
 */
#include "platform/jet/Engine.h"
#include "platform/jet/Workgroup.h"
#include "tests/platform/jet/EngineFixture.h"
#include "tests/support/PipeWriter.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sys/stat.h>

// The workgroup file: who may open catalogues, and what stands in its place without being one.

namespace {

using namespace jettest;

TEST(Workgroup, ChecksUsersAndPasswords) {
  const QString dir = testenv::freshTempDir();
  const QString mdw = dir + QStringLiteral("/w.mdw");
  jet::createWorkgroupFile(mdw, QStringLiteral("Admin"), QStringLiteral("Pw"));
  // "ADMIN" is accepted for "Admin", so user names compare without case. The next check shows that
  // "pw" against "Pw" fails, so passwords keep their case.
  EXPECT_EQ(jet::checkWorkgroupUser(mdw, QStringLiteral("ADMIN"), QStringLiteral("Pw")), jet::WorkgroupCheck::Ok);
  EXPECT_EQ(jet::checkWorkgroupUser(mdw, QStringLiteral("Admin"), QStringLiteral("pw")),
            jet::WorkgroupCheck::WrongPassword);
  EXPECT_EQ(jet::checkWorkgroupUser(mdw, QStringLiteral("Gast"), QStringLiteral("Pw")),
            jet::WorkgroupCheck::UnknownUser);
  EXPECT_EQ(jet::checkWorkgroupUser(dir + QStringLiteral("/none"), QStringLiteral("Admin"), QStringLiteral("Pw")),
            jet::WorkgroupCheck::FileMissing);
  QFile bad(dir + QStringLiteral("/bad.mdw"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("irgendwas\n");
  bad.close();
  EXPECT_EQ(jet::checkWorkgroupUser(bad.fileName(), QStringLiteral("Admin"), QStringLiteral("Pw")),
            jet::WorkgroupCheck::FileDamaged);

  jet::Engine engine;
  engine.SetSystemDB(dir + QStringLiteral("/none"));
  EXPECT_EQ(errorOf([&] { engine.CreateWorkspace("w", "Admin", "Pw"); }), 3028);
  engine.SetSystemDB(mdw);
  EXPECT_EQ(errorOf([&] { engine.CreateWorkspace("w", "Admin", "falsch"); }), 3029);
  engine.CreateWorkspace("w", "Admin", "Pw");
  engine.SetSystemDB(dir + QStringLiteral("/other"));  // frozen after the first workspace
  EXPECT_EQ(engine.SystemDB(), mdw);
}

// What stands in the workgroup file's place without being one is refused at once: a pipe is not
// waited on for a writer, which would hold the program's start for ever.
TEST(Workgroup, WhatIsNoPlainWorkgroupFileIsRefusedWithoutWaiting) {
  const QString dir = testenv::freshTempDir();
  const QString pipe = dir + QStringLiteral("/pipe.mdw");
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  // The file opens with a workgroup header but is padded with newlines to one byte over 1 MiB. The
  // check must report it damaged rather than accept it.
  testenv::writeFile(dir + QStringLiteral("/gross.mdw"),
                     QByteArray("ZXWORKGROUP 1\n").leftJustified(1024 * 1024 + 1, '\n'));
  const struct {
    QString path;
    jet::WorkgroupCheck check;
  } cases[] = {
      {pipe, jet::WorkgroupCheck::FileMissing},
      {dir, jet::WorkgroupCheck::FileMissing},
      {dir + QStringLiteral("/gross.mdw"), jet::WorkgroupCheck::FileDamaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    // Starts at Ok, which no case expects, so a check that never assigns cannot pass.
    jet::WorkgroupCheck check = jet::WorkgroupCheck::Ok;
    EXPECT_TRUE(testenv::returnsWithoutAWriter(pipe, [&] {
      check = jet::checkWorkgroupUser(c.path, QStringLiteral("Admin"), QStringLiteral("Pw"));
    })) << "the check waited for a writer";
    EXPECT_EQ(check, c.check);
  }
}

}  // namespace
