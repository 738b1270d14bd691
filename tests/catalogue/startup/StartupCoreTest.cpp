#include "catalogue/startup/mdlGlobals_startup.h"
#include "foundation/cuAppError.h"
#include "platform/runtime/App.h"
#include "platform/runtime/TextCodec.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <utility>

namespace {

QString touch(const QString& path) {
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write("x");
  return path;
}

}  // namespace

TEST(GetCommandLineFile, TakesTheFirstArgumentOnlyWhenItHasASlashAndExists) {
  const QString dir = testenv::freshTempDir();
  const QString spaced = touch(dir + "/Mein Katalog.qvk");
  const QString other = touch(dir + "/b.qvk");
  QDir::setCurrent(dir);
  touch("bare.qvk");
  struct Case {
    QStringList args;
    QString expected;
  } cases[] = {
      {{"zuvrax"}, ""},
      {{"zuvrax", spaced}, spaced},                   // one argument with blanks stays whole
      {{"zuvrax", spaced, other}, spaced},            // further arguments ignored
      {{"zuvrax", "bare.qvk"}, ""},                   // no folder separator: ignored although it exists
      {{"zuvrax", "./bare.qvk"}, dir + "/bare.qvk"},  // relative with a separator: made absolute
      {{"zuvrax", dir + "/fehlt.qvk"}, ""},           // missing file
      {{"zuvrax", dir}, ""},                          // a folder is no catalogue
  };
  for (const Case& c : cases) EXPECT_EQ(GetCommandLineFile(c.args), c.expected) << c.args.join(' ').toStdString();
}

// The command line's bytes, not Qt's UTF-8 reading of them: a catalogue in a Latin-1 folder or
// under a Latin-1 name is found under the text its bytes decode to.
TEST(GetCommandLineFile, TakesACataloguePathWhoseBytesAreNotUtf8) {
  const QByteArray dir = QFile::encodeName(testenv::freshTempDir());
  const QByteArray folder = dir + "/Kataloge_\xe4";
  testenv::makeDir(folder);
  const QByteArray file = folder + "/kat\xe4log.qvk";
  testenv::writeText(file, "x");
  const char* argv[] = {"zuvrax", file.constData(), nullptr};
  rt::App::setArguments(2, argv);
  const QStringList arguments = rt::App::arguments();
  rt::App::setArguments(0, nullptr);
  ASSERT_EQ(arguments.size(), 2);
  EXPECT_EQ(arguments.at(1), rt::decodeFileName(file));
  EXPECT_EQ(GetCommandLineFile(arguments), rt::decodeFileName(file));

  // Relative to a current folder that is not UTF-8 either.
  ASSERT_EQ(::chdir(folder.constData()), 0);
  EXPECT_EQ(GetCommandLineFile({"zuvrax", QString::fromUtf8("./kat") + QChar(0xe4) + "log.qvk"}),
            rt::decodeFileName(file));
  ASSERT_EQ(::chdir("/"), 0);
}

TEST(CheckFiles, PassesWhenTheWorkgroupFileStandsBesideTheProgram) {
  // The missing case ends start-up; the main-window tests run it in a program folder without it.
  // Its own error reporter; the one before comes back for the tests that run after it.
  std::unique_ptr<cuAppError> before = std::exchange(gErr, std::make_unique<cuAppError>());
  const auto restore = qScopeGuard([&] { gErr = std::move(before); });
  ASSERT_TRUE(QFileInfo::exists(rt::App::path() + "/zuvrax.mdw")) << "build the template target first";
  EXPECT_NO_THROW(CheckFiles());
}
