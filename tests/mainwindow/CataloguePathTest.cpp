// Catalogues whose paths are bytes that are not UTF-8, or that are reached through a symbolic
// link, through the main window's commands: open, the recent list, compaction and File New.

#include "catalogue/startup/mdlGlobals.h"
#include "catalogue/widgets/mdlGlobals_main.h"
#include "foundation/widgets/cuRecentFiles.h"
#include "mainwindow/frmMain.h"
#include "platform/jet/Database.h"
#include "platform/jet/Engine.h"
#include "platform/jet/Workspace.h"
#include "platform/runtime/TextCodec.h"
#include "platform/runtime/WholeFile.h"
#include "tests/support/CatalogueChecks.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ScriptedChooser.h"
#include "tests/support/TestCatalogue.h"
#include "tests/support/TestHelpers.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

class CataloguePathTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    chooser = installScriptedChooser();
  }
  QAction* item(const char* name) { return window->findChild<QAction*>(QString::fromLatin1(name)); }
  QString boxTexts() const {
    QStringList t;
    for (const auto& b : boxes->shown) t << b.text;
    return t.join(" | ");
  }

  // A catalogue at the bytes `native` with rows written and deleted again, so that a compaction
  // gives room back.
  void roomyCatalogue(const QByteArray& native) {
    const QString made = dir + "/gemacht.qvk";
    ASSERT_TRUE(testenv::copyTemplate(made));
    {
      jet::Engine engine;
      auto ws = testenv::catalogueWorkspace(engine);
      auto db = ws->OpenDatabase(made, false);
      ws->BeginTrans();
      for (int i = 0; i < 1000; ++i)
        db->Execute("INSERT INTO tblCATEGORIES (CID, CatName, CatDescription) VALUES (?, 'weg', ?)", 0,
                    {rt::Variant(1000 + i), rt::Variant(QString(200, 'x'))});
      ws->CommitTrans();
      db->Execute("DELETE FROM tblCATEGORIES WHERE CID >= 1000");
      ws->Close();
    }
    ASSERT_EQ(::rename(QFile::encodeName(made).constData(), native.constData()), 0);
  }
  static qint64 sizeOf(const QByteArray& native) {
    struct stat st {};
    return ::stat(native.constData(), &st) == 0 ? st.st_size : -1;
  }
  static QList<QByteArray> entriesOf(const QByteArray& folder) {
    QList<QByteArray> names;
    if (DIR* d = ::opendir(folder.constData())) {
      while (const dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names << QByteArray(e->d_name);
      ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  QAction* recentItem(int position) const { return recentMenuItem(window, position); }
  // Compacts the open catalogue from the menu; true when it said how much it gave back.
  bool compact() {
    boxes->shown.clear();
    boxes->script(ui::kAnswerYes);
    item("mMainExtras_Compress")->trigger();
    return boxes->shown.size() == 2 && boxes->shown[1].text.contains("erfolgreich komprimiert");
  }
  void fileNew(const QString& path) {
    item("mMainFile_DBClose")->trigger();
    chooser->answers = {path};
    item("mMainFile_New")->trigger();
  }

  ScriptedChooser* chooser = nullptr;
};

TEST_F(CataloguePathTest, ACatalogueInALatin1FolderOpensIsRememberedCompactedAndReplaced) {
  const QByteArray folder = QFile::encodeName(dir) + "/Kataloge_\xe4";
  testenv::makeDir(folder);
  const QByteArray native = folder + "/kat\xe4log.qvk";
  roomyCatalogue(native);
  const QString path = rt::decodeFileName(native);
  startExposed();

  window->pubDBOpen(path);
  ASSERT_EQ(gDB->DBPath(), path) << boxTexts().toStdString();
  EXPECT_TRUE(boxes->shown.empty()) << boxTexts().toStdString();
  EXPECT_TRUE(window->windowTitle().contains("[" + path + "]"));

  const qint64 before = sizeOf(native);
  EXPECT_TRUE(compact()) << boxTexts().toStdString();
  EXPECT_LT(sizeOf(native), before);
  EXPECT_EQ(gDB->DBPath(), path);
  // Beside it only the mark of its exclusive holder, under the same bytes.
  const QList<QByteArray> heldAlone{"kat\xe4log.qvk", "kat\xe4log.qvk.zuvrax-lock"};
  EXPECT_EQ(entriesOf(folder), heldAlone);

  // File New over it replaces that file: no second one under UTF-8 bytes beside it.
  boxes->shown.clear();
  fileNew(path);
  EXPECT_EQ(gDB->DBPath(), path) << boxTexts().toStdString();
  EXPECT_TRUE(boxes->shown.empty()) << boxTexts().toStdString();
  EXPECT_EQ(entriesOf(folder), heldAlone);
  EXPECT_LT(sizeOf(native), before / 2);

  // Remembered, and opened again from the recent list.
  ASSERT_EQ(window->RecentFiles()->Count(), 1);
  EXPECT_EQ(window->RecentFiles()->Item(1).FullPath(), path);
  item("mMainFile_DBClose")->trigger();
  ASSERT_NE(recentItem(1), nullptr);
  recentItem(1)->trigger();
  EXPECT_EQ(gDB->DBPath(), path) << boxTexts().toStdString();
  EXPECT_TRUE(boxes->shown.empty()) << boxTexts().toStdString();
}

// A compaction and File New through a link work on the file the link names; the link stays,
// and what is written afterwards lands in that file.
TEST_F(CataloguePathTest, ThroughALinkCompactionAndFileNewKeepTheLink) {
  ASSERT_TRUE(QDir(dir).mkpath("echt"));
  const QString real = dir + "/echt/kat.qvk";
  roomyCatalogue(QFile::encodeName(real));
  const QString link = dir + "/kat.qvk";
  ASSERT_TRUE(QFile::link("echt/kat.qvk", link));
  startExposed();
  window->pubDBOpen(link);
  ASSERT_EQ(gDB->DBPath(), link) << boxTexts().toStdString();

  const qint64 before = QFileInfo(real).size();
  EXPECT_TRUE(compact()) << boxTexts().toStdString();
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_LT(QFileInfo(real).size(), before);
  ASSERT_EQ(gDB->DBPath(), link);
  gDB->DB()->Execute("INSERT INTO tblCATEGORIES (CID, CatName) VALUES (4711, 'danach')");
  item("mMainFile_DBClose")->trigger();
  EXPECT_EQ(testenv::RawCatalogue(real).count("SELECT Count(*) FROM tblCATEGORIES WHERE CID = 4711"), 1);

  fileNew(link);
  EXPECT_EQ(gDB->DBPath(), link) << boxTexts().toStdString();
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(testenv::RawCatalogue(real).count("SELECT Count(*) FROM tblCATEGORIES WHERE CID = 4711"), 0);
  EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System), (QStringList{"kat.qvk"}));
}

}  // namespace
