// The program from start to end twice, each run in a child copy of this test program so that
// Main sees a real command line: a catalogue on the command line, File New, a catalogue from
// the recent list, quit; then a start without argument that reopens the last one (AutoOpen).

#include "catalogue/startup/mdlGlobals.h"
#include "catalogue/widgets/mdlGlobals_main.h"
#include "foundation/cuAppError.h"
#include "foundation/widgets/cuRecentFiles.h"
#include "mainwindow/frmMain.h"
#include "platform/registry/Registry.h"
#include "platform/runtime/TextCodec.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ScriptedChooser.h"
#include "tests/support/TestCatalogue.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProcess>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace {

const QString kRecentKey = QStringLiteral("Software\\Tolvarent\\Kerbolith\\Recent");
const char* kDirVariable = "ZX_STARTUP_TEST_DIR";

// What a child run shares with the parent: its folder (catalogues, registry store).
QString sharedDir() { return qEnvironmentVariable(kDirVariable); }
QString sharedPath(const QString& name) { return sharedDir() + QLatin1Char('/') + name; }

class StartUpRun {
 public:
  StartUpRun() {
    qputenv("ZUVRAX_REGISTRY_DIR", sharedPath("registry").toUtf8());
    boxes = installRecordingPresenter();
    chooser = installScriptedChooser();
  }

  bool start() { return startMainWindow(window); }
  QAction* item(const char* name) const { return window->findChild<QAction*>(QString::fromLatin1(name)); }
  QStringList recentPaths() const {
    QStringList r;
    for (int i = 1; i <= window->RecentFiles()->Count(); ++i) r << window->RecentFiles()->Item(i).FullPath();
    return r;
  }
  QAction* recentItem(int position) const { return recentMenuItem(window, position); }
  void quit() {
    item("mMainFile_Quit")->trigger();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  QString firstBox() const { return boxes->shown.empty() ? QString() : boxes->shown.front().text; }

  ui::RecordingPresenter* boxes = nullptr;
  ScriptedChooser* chooser = nullptr;
  frmMain* window = nullptr;
};

// Runs one child test in a copy of this program with the catalogue argument (if any) first.
QString runChild(const QString& dir, const QString& test, const QString& argument, int* exitCode) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kDirVariable), dir);
  p.setProcessEnvironment(env);
  QStringList args;
  if (!argument.isEmpty()) args << argument;
  args << "--gtest_also_run_disabled_tests"
       << "--gtest_filter=StartUpChild.DISABLED_" + test;
  p.start(QCoreApplication::applicationFilePath(), args);
  if (!p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished();
  }
  *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
}

// The same with the argument's own bytes: QProcess hands over the UTF-8 of a text, and no text
// gives back bytes that are not UTF-8.
QString runChildWithBytes(const QString& dir, const QString& test, const QByteArray& argument, int* exitCode) {
  const QByteArray program = QFile::encodeName(QCoreApplication::applicationFilePath());
  const QByteArray filter = "--gtest_filter=StartUpChild.DISABLED_" + test.toUtf8();
  const QByteArray ownDir = qgetenv(kDirVariable);
  qputenv(kDirVariable, QFile::encodeName(dir));
  int out[2];
  *exitCode = -1;
  if (::pipe(out) != 0) return QStringLiteral("no pipe");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    ::close(out[0]);
    ::close(out[1]);
    ::execl(program.constData(), program.constData(), argument.constData(), "--gtest_also_run_disabled_tests",
            filter.constData(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  qputenv(kDirVariable, ownDir);
  QByteArray output;
  QElapsedTimer waited;
  waited.start();
  for (;;) {
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, 1000) == 1) {
      char buffer[4096];
      const ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      output.append(buffer, n);
    } else if (waited.elapsed() > 60000) {
      ::kill(pid, SIGKILL);
      break;
    }
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) *exitCode = WEXITSTATUS(status);
  return QString::fromUtf8(output);
}

}  // namespace

// Started with a catalogue whose folder and name are Latin-1 bytes.
TEST(StartUpChild, DISABLED_NotUtf8Run) {
  StartUpRun run;
  const QString path = rt::decodeFileName(QFile::encodeName(sharedDir()) + "/Kataloge_\xe4/kat\xe4log.qvk");
  ASSERT_TRUE(run.start());
  EXPECT_TRUE(run.boxes->shown.empty()) << run.firstBox().toStdString();
  EXPECT_EQ(gDB->DBPath(), path);
  EXPECT_TRUE(run.window->windowTitle().contains("[" + path + "]"));
  run.quit();
}

// First run: started with start.qvk on the command line; alt.qvk is in the recent list.
TEST(StartUpChild, DISABLED_FirstRun) {
  StartUpRun run;
  const QString start = sharedPath("start.qvk"), alt = sharedPath("alt.qvk"), fresh = sharedPath("neu.qvk");
  ASSERT_TRUE(run.start());
  EXPECT_TRUE(run.boxes->shown.empty()) << run.firstBox().toStdString();
  EXPECT_EQ(gDB->DBPath(), start);
  EXPECT_EQ(run.window->windowTitle(), "Tolvarent Kerbolith [" + start + "] [EXKLUSIV]");
  EXPECT_TRUE(gOptions->LastDB().isEmpty());
  EXPECT_EQ(run.recentPaths(), QStringList{alt});
  gOptions->setAutoOpen(true);

  // File New from the toolbar.
  run.chooser->answers = {fresh};
  run.item("TB_DBNew")->trigger();
  ASSERT_EQ(run.chooser->requests.size(), 1u);
  // The description as the program forms it; the dialog adds the pattern it hides.
  EXPECT_EQ(run.chooser->requests[0].filters.join("|").toStdString(),
            "Tolvarent Kerbolith-Datenbanken (*.qvk) (*.qvk)");
  EXPECT_EQ(gDB->DBPath(), fresh);
  EXPECT_EQ(run.recentPaths(), (QStringList{fresh, alt}));

  // The older catalogue from the File menu's recent entries.
  QAction* second = run.recentItem(2);
  ASSERT_TRUE(second);
  second->trigger();
  EXPECT_EQ(gDB->DBPath(), alt);
  EXPECT_EQ(run.window->windowTitle(), "Tolvarent Kerbolith [" + alt + "] [EXKLUSIV]");
  EXPECT_EQ(run.recentPaths(), (QStringList{alt, fresh}));
  EXPECT_EQ(gOptions->LastDB(), alt);

  run.quit();
  EXPECT_FALSE(gfrmMain);
  EXPECT_FALSE(gDB);
  EXPECT_TRUE(run.boxes->shown.empty()) << run.firstBox().toStdString();
}

// Second run: no argument; AutoOpen reopens the catalogue opened last.
TEST(StartUpChild, DISABLED_SecondRun) {
  StartUpRun run;
  const QString alt = sharedPath("alt.qvk"), fresh = sharedPath("neu.qvk");
  ASSERT_EQ(QCoreApplication::arguments().size(), 1);
  ASSERT_TRUE(run.start());
  EXPECT_TRUE(run.boxes->shown.empty()) << run.firstBox().toStdString();
  EXPECT_EQ(gDB->DBPath(), alt);
  EXPECT_TRUE(run.window->windowTitle().contains("[" + alt + "]"));
  EXPECT_FALSE(run.window->lblNoDB->isVisible());
  EXPECT_EQ(run.recentPaths(), (QStringList{alt, fresh}));
  ASSERT_TRUE(run.recentItem(2));
  EXPECT_TRUE(run.recentItem(2)->text().endsWith("neu.qvk"));
  run.quit();
  EXPECT_FALSE(gfrmMain);
}

// A start whose settings file is a FIFO (see StartUp.ASettingsFileThatIsAFifoIsSetAside).
TEST(StartUpChild, DISABLED_FifoForSettings) {
  StartUpRun run;
  ASSERT_TRUE(run.start());
  EXPECT_TRUE(run.window->isVisible());
  const QFileInfo aside(sharedPath("registry/hkcu.json.damaged"));
  EXPECT_TRUE(aside.exists());
  EXPECT_FALSE(aside.isFile());
  run.quit();
  // What the run stored went to a settings file of its own.
  EXPECT_TRUE(QFileInfo(sharedPath("registry/hkcu.json")).isFile());
}

TEST(StartUp, CommandLineCatalogueFileNewRecentQuitThenAutoOpen) {
  const QString dir = testenv::freshTempDir();
  for (const char* name : {"start.qvk", "alt.qvk"}) ASSERT_TRUE(testenv::copyTemplate(dir + "/" + name));
  // The user has used alt.qvk before: it is in the stored recent list.
  const QByteArray ownRegistry = qgetenv("ZUVRAX_REGISTRY_DIR");
  qputenv("ZUVRAX_REGISTRY_DIR", (dir + "/registry").toUtf8());
  const int32_t rc = registry::setValue(registry::HKEY_CURRENT_USER, kRecentKey, QStringLiteral("File 1"),
                                        registry::Value::text(dir + "/alt.qvk"));
  qputenv("ZUVRAX_REGISTRY_DIR", ownRegistry);
  ASSERT_EQ(rc, registry::kSuccess);

  int code = 0;
  QString out = runChild(dir, "FirstRun", dir + "/start.qvk", &code);
  ASSERT_EQ(code, 0) << out.toStdString();
  ASSERT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();

  out = runChild(dir, "SecondRun", QString(), &code);
  EXPECT_EQ(code, 0) << out.toStdString();
  EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

// The command line's bytes reach the program as they are: a catalogue in a Latin-1 folder opens.
TEST(StartUp, ACataloguePathThatIsNotUtf8OnTheCommandLineOpens) {
  const QString dir = testenv::freshTempDir();
  const QByteArray folder = QFile::encodeName(dir) + "/Kataloge_\xe4";
  testenv::makeDir(folder);
  ASSERT_TRUE(testenv::copyTemplate(dir + "/start.qvk"));
  const QByteArray path = folder + "/kat\xe4log.qvk";
  ASSERT_EQ(::rename(QFile::encodeName(dir + "/start.qvk").constData(), path.constData()), 0);
  int code = 0;
  const QString out = runChildWithBytes(dir, "NotUtf8Run", path, &code);
  EXPECT_EQ(code, 0) << out.toStdString();
  EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

// A FIFO in the place of the user's settings file would block the start for ever: it is set
// aside as a damaged file is, and the program starts with fresh settings.
TEST(StartUp, ASettingsFileThatIsAFifoIsSetAside) {
  const QString dir = testenv::freshTempDir();
  ASSERT_TRUE(QDir().mkpath(dir + "/registry"));
  ASSERT_EQ(mkfifo(QFile::encodeName(dir + "/registry/hkcu.json").constData(), 0600), 0);
  int code = 0;
  const QString out = runChild(dir, "FifoForSettings", QString(), &code);
  EXPECT_EQ(code, 0) << out.toStdString();
  EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}
