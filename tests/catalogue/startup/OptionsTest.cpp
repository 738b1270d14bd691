/*
 * Tests of gRegOptions, which reads every option from the current user's registry key when built
 * and writes them back when destroyed. SetUp deletes the program key, so each test starts as a
 * first run. It also replaces the screen's font list with three fixed names, so font checks do not
 * depend on the machine. readWith recreates the key holding one value, so the object reads that
 * value and takes the existing-key fallback for all others. Rows of stored text against the value
 * read fix how each option treats empty, non-numeric, out-of-range and fractional input.
 */
#include "catalogue/startup/gRegOptions.h"
#include "foundation/MessageTable.h"
#include "foundation/mdlQZLib51_registry.h"
#include "platform/runtime/App.h"
#include "platform/runtime/RaisedError.h"
#include "platform/ui/FontFamilies.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

namespace {

const QString kProgramKey = QStringLiteral("Software\\Tolvarent\\Kerbolith");
// The options subkey, with the trailing backslash the registry helpers are given here.
const QString kOptionsKey = QStringLiteral("Software\\Tolvarent\\Kerbolith\\Options\\");
// The first entry serves as a font that counts as installed.
const QStringList kScreenFonts = {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Serif CJK JP"),
                                  QStringLiteral("Liberation Mono")};

// The program folder with a trailing slash, which is the fallback for LastDir and LastIconDir.
QString programFolder() { return rt::App::path() + QLatin1Char('/'); }

class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registry::deleteKey(registry::HKEY_CURRENT_USER, kProgramKey);
    // The screen's fonts, as the window layer would give them to the program.
    ui::setFontFamiliesSource([] { return kScreenFonts; });
  }
  // An empty source undoes the replacement made in SetUp.
  void TearDown() override { ui::setFontFamiliesSource({}); }

  static void put(const QString& name, const QString& text) {
    // ASSERT inside this helper returns only from put, but gtest still marks the test failed.
    ASSERT_TRUE(RegSetString(registry::HKEY_CURRENT_USER, kOptionsKey, name, text));
  }
  static QString stored(const QString& name) {
    // "<fehlt>" is returned only when the value is absent from the key.
    return RegGetString(registry::HKEY_CURRENT_USER, kOptionsKey, name, QStringLiteral("<fehlt>"));
  }
  // The key exists (no first run) and holds only this one value.
  static std::unique_ptr<gRegOptions> readWith(const QString& name, const QString& text) {
    // Deleting first ensures the key holds just this one value, yet exists, so the read is not a
    // first run.
    registry::deleteKey(registry::HKEY_CURRENT_USER, kProgramKey);
    put(name, text);
    return std::make_unique<gRegOptions>();
  }
};

TEST_F(OptionsTest, FirstRunTakesDefaultsAndWritesEveryOptionButTheSplitter) {
  // SetUp removed the key, so constructing below takes the first-run branch.
  ASSERT_FALSE(RegKeyExists(registry::HKEY_CURRENT_USER, kOptionsKey));
  {
    // The object lives in its own block so its destructor writes the options before the registry
    // is read.
    gRegOptions o;
    EXPECT_EQ(o.AutoMemo(), QStringLiteral("readme.txt|liesmich.txt"));
    EXPECT_EQ(o.AutoMemoCol(), QStringList({"readme.txt", "liesmich.txt"}));
    EXPECT_EQ(o.IconMode(), 1);
    EXPECT_FALSE(o.AutoOpen());
    EXPECT_EQ(o.DragDelay(), 500);
    EXPECT_EQ(o.EditorFileFilter(), LoadResString(151));
    EXPECT_EQ(o.EditorFontsize(), QStringLiteral("10"));
    EXPECT_TRUE(o.ExtendedWarnings());
    EXPECT_TRUE(o.LastDB().isEmpty());
    EXPECT_EQ(o.LastDir(), programFolder());
    EXPECT_EQ(o.LastIconDir(), programFolder());
    EXPECT_EQ(o.MaxLocksPerFile, 1000000);
    EXPECT_FALSE(o.OnReadSkipHidden());
    EXPECT_TRUE(o.OnReadSkipSystem());
    EXPECT_TRUE(o.ViewFolderInfo());
    EXPECT_FALSE(o.ViewCategoryInfo());
    EXPECT_TRUE(o.ViewVolumeInfo());
    EXPECT_EQ(o.TreeFontsize(), QStringLiteral("8"));
    EXPECT_EQ(o.ListFontsize(), QStringLiteral("8"));
    EXPECT_EQ(o.CatDescFontsize(), QStringLiteral("8"));
    EXPECT_TRUE(o.Exclusive());
    EXPECT_EQ(o.ReadingBreakDuration(), 2000);
    EXPECT_EQ(o.ReadingBreakFiles(), 10000);
    EXPECT_EQ(o.MainformSplit(), 0);
  }
  // Booleans are stored as "-1" or "0", every font name gets the same default, and MainformSplit
  // is never written on a first run. The file-count option is stored as ReadingBreakFileCount.
  const struct {
    const char* name;
    QString text;
  } written[] = {{"AutoMemo", "readme.txt|liesmich.txt"},
                 {"AutoOpen", "0"},
                 {"DragDelay", "500"},
                 {"ExtendedWarnings", "-1"},
                 {"LastDir", programFolder()},
                 {"LastDB", ""},
                 {"LastIconDir", programFolder()},
                 {"EditorFileFilter", LoadResString(151)},
                 {"EditorFontName", "Tahoma"},
                 {"EditorFontSize", "10"},
                 {"EditorFontBold", "0"},
                 {"EditorFontItalic", "0"},
                 {"IconMode", "1"},
                 {"MaxLocksPerFile", "1000000"},
                 {"OnReadSkipHidden", "0"},
                 {"OnReadSkipSystem", "-1"},
                 {"ViewFolderInfo", "-1"},
                 {"ViewCategoryInfo", "0"},
                 {"ViewVolumeInfo", "-1"},
                 {"ListFontName", "Tahoma"},
                 {"TreeFontName", "Tahoma"},
                 {"ListFontSize", "8"},
                 {"TreeFontSize", "8"},
                 {"CatDescFontName", "Tahoma"},
                 {"CatDescFontSize", "8"},
                 {"Exclusive", "-1"},
                 {"ReadingBreakDuration", "2000"},
                 {"ReadingBreakFileCount", "10000"},
                 {"MainformSplit", "<fehlt>"}};
  // Streaming w.name names the option that failed.
  for (const auto& w : written) EXPECT_EQ(stored(QString::fromLatin1(w.name)), w.text) << w.name;

  // The key exists now: the next run is no first run.
  gRegOptions again;
  // The second object finds the key and reads back the written values, including the two AutoMemo
  // parts.
  EXPECT_EQ(again.IconMode(), 1);
  EXPECT_EQ(again.AutoMemoCol().size(), 2);
}

TEST_F(OptionsTest, ExistingKeyWithoutAutoMemoGivesAnEmptyList) {
  // With an existing key, a missing AutoMemo has no default, so it reads empty, and IconMode falls
  // back to 0 instead of the first-run 1.
  auto o = readWith(QStringLiteral("DragDelay"), QStringLiteral("250"));
  EXPECT_TRUE(o->AutoMemo().isEmpty());
  EXPECT_TRUE(o->AutoMemoCol().isEmpty());
  EXPECT_EQ(o->IconMode(), 0);
}

TEST_F(OptionsTest, ReadingRules) {
  using Get = std::function<QString(const gRegOptions&)>;
  // Booleans become text so that every row compares strings.
  const auto b = [](bool v) { return v ? QStringLiteral("wahr") : QStringLiteral("falsch"); };
  const Get dragDelay = [](const gRegOptions& o) { return QString::number(o.DragDelay()); };
  const Get exclusive = [&](const gRegOptions& o) { return b(o.Exclusive()); };
  const Get viewFolder = [&](const gRegOptions& o) { return b(o.ViewFolderInfo()); };
  const Get autoOpen = [&](const gRegOptions& o) { return b(o.AutoOpen()); };
  const Get maxLocks = [](const gRegOptions& o) { return QString::number(o.MaxLocksPerFile); };
  const Get listSize = [](const gRegOptions& o) { return o.ListFontsize(); };
  const Get treeFont = [](const gRegOptions& o) { return o.TreeFontname(); };
  const Get iconMode = [](const gRegOptions& o) { return QString::number(o.IconMode()); };
  const Get breakDuration = [](const gRegOptions& o) { return QString::number(o.ReadingBreakDuration()); };
  const Get breakFiles = [](const gRegOptions& o) { return QString::number(o.ReadingBreakFiles()); };
  const Get filter = [](const gRegOptions& o) { return o.EditorFileFilter(); };
  const QString installed = kScreenFonts.value(0);
  ASSERT_FALSE(installed.isEmpty());
  // DragDelay keeps 250 but gives 500 for 0, a negative, text or a number too large. Exclusive
  // gives true when empty, false for text and true for any non-zero number, even 1E+20. AutoOpen
  // gives false for 1E+20, so the two booleans read the same text differently. ViewFolderInfo
  // gives true for text and false for "0,4".
  const struct {
    const char* value;
    QString text;
    Get get;
    // MaxLocksPerFile gives 1000000 when empty or too large and 0 for -1 or text. ListFontSize
    // gives "8" for text or 1E+20 and cuts "10,5" to "10". A tree font name is kept only when it
    // is on the screen list, compared without case and kept as stored. A negative IconMode or
    // ReadingBreakDuration is kept, and a ReadingBreakFiles value is ignored in favour of
    // ReadingBreakFileCount.
    QString expected;
  } rows[] = {
      {"DragDelay", "0", dragDelay, "500"},
      {"DragDelay", "-5", dragDelay, "500"},
      {"DragDelay", "abc", dragDelay, "500"},
      {"DragDelay", "250", dragDelay, "250"},
      {"DragDelay", "99999999999", dragDelay, "500"},
      {"Exclusive", "", exclusive, "wahr"},
      {"Exclusive", "abc", exclusive, "falsch"},
      {"Exclusive", "0", exclusive, "falsch"},
      {"Exclusive", "1", exclusive, "wahr"},
      {"Exclusive", "1E+20", exclusive, "wahr"},
      {"ViewFolderInfo", "abc", viewFolder, "wahr"},
      {"ViewFolderInfo", "0,4", viewFolder, "falsch"},
      {"ViewFolderInfo", "0", viewFolder, "falsch"},
      {"AutoOpen", "-1", autoOpen, "wahr"},
      {"AutoOpen", "1E+20", autoOpen, "falsch"},
      {"MaxLocksPerFile", "", maxLocks, "1000000"},
      {"MaxLocksPerFile", "-1", maxLocks, "0"},
      {"MaxLocksPerFile", "abc", maxLocks, "0"},
      {"MaxLocksPerFile", "5000", maxLocks, "5000"},
      {"MaxLocksPerFile", "99999999999", maxLocks, "1000000"},
      {"ListFontSize", "abc", listSize, "8"},
      {"ListFontSize", "11", listSize, "11"},
      {"ListFontSize", "1E+20", listSize, "8"},
      {"ListFontSize", "10,5", listSize, "10"},
      {"TreeFontName", "Keine Solche Schrift", treeFont, "Tahoma"},
      {"TreeFontName", "", treeFont, "Tahoma"},
      {"TreeFontName", installed.toLower(), treeFont, installed.toLower()},
      {"IconMode", "-3", iconMode, "-3"},
      {"IconMode", "x", iconMode, "0"},
      {"ReadingBreakDuration", "-5", breakDuration, "-5"},
      {"ReadingBreakFileCount", "500", breakFiles, "500"},
      {"ReadingBreakFiles", "500", breakFiles, "10000"},
      {"EditorFileFilter", "", filter, LoadResString(151)},
      {"EditorFileFilter", "Alles|*", filter, "Alles|*"},
  };
  for (const auto& r : rows) {
    // The trace names the value and its text, so a failing row can be found.
    SCOPED_TRACE(std::string(r.value) + " = '" + r.text.toStdString() + "'");
    auto o = readWith(QString::fromLatin1(r.value), r.text);
    EXPECT_EQ(r.get(*o), r.expected);
  }
}

TEST_F(OptionsTest, AutoMemoList) {
  const struct {
    QString text;
    QStringList parts;
  } rows[] = {{" readme.txt | liesmich.txt |", {"readme.txt", "liesmich.txt"}},
              {"a||b", {"a", "", "b"}},
              {"|info.txt", {"info.txt"}},
              {"*.nfo", {"*.nfo"}}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text.toStdString());
    auto o = readWith(QStringLiteral("AutoMemo"), r.text);
    EXPECT_EQ(o->AutoMemoCol(), r.parts);
  }
  auto o = readWith(QStringLiteral("AutoMemo"), QStringLiteral("readme.txt|liesmich.txt"));
  // setAutoMemo stores the text lower-cased, and an empty text gives an empty list.
  o->setAutoMemo(QStringLiteral("README.TXT|LIESMICH.TXT"));
  EXPECT_EQ(o->AutoMemo(), QStringLiteral("readme.txt|liesmich.txt"));
  o->setAutoMemo(QStringLiteral("memo.txt"));
  EXPECT_EQ(o->AutoMemoCol(), QStringList{"memo.txt"});
  o->setAutoMemo(QString());
  EXPECT_TRUE(o->AutoMemoCol().isEmpty());
}

TEST_F(OptionsTest, FontSizesTakeTextAndRefuseNonNumbers) {
  gRegOptions o;
  o.setListFontsize(QStringLiteral("11"));
  EXPECT_EQ(o.ListFontsize(), QStringLiteral("11"));
  // Non-numeric, empty or too-large text raises 13 or 6, and the earlier size is kept.
  for (const QString& bad : {QStringLiteral("abc"), QString(), QStringLiteral("1E+20")}) {
    try {
      o.setListFontsize(bad);
      ADD_FAILURE() << "accepted " << bad.toStdString();
    } catch (const rt::RaisedError& e) {
      EXPECT_TRUE(e.number == 13 || e.number == 6) << e.number;
    }
    EXPECT_EQ(o.ListFontsize(), QStringLiteral("11"));
  }
}

TEST_F(OptionsTest, PathsThatNoLongerExist) {
  const QString dir = testenv::freshTempDir();
  const QString file = dir + QStringLiteral("/kat.qvk");
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  // A stored LastDB is kept only while its file exists; otherwise it reads empty.
  EXPECT_EQ(readWith(QStringLiteral("LastDB"), file)->LastDB(), file);
  EXPECT_EQ(readWith(QStringLiteral("LastDB"), dir + QStringLiteral("/weg.qvk"))->LastDB(), QString());
  EXPECT_EQ(readWith(QStringLiteral("LastDir"), dir)->LastDir(), dir);
  // A LastDir or LastIconDir naming a missing folder falls back to the program folder.
  EXPECT_EQ(readWith(QStringLiteral("LastDir"), dir + QStringLiteral("/weg"))->LastDir(), programFolder());
  EXPECT_EQ(readWith(QStringLiteral("LastIconDir"), dir + QStringLiteral("/weg"))->LastIconDir(), programFolder());
}

TEST_F(OptionsTest, InitDir) {
  const QString dir = testenv::freshTempDir();
  gRegOptions o;
  // InitDir with an existing folder stores it as LastDir and returns it, and without an argument
  // it returns LastDir.
  EXPECT_EQ(o.InitDir(dir), dir);
  EXPECT_EQ(o.LastDir(), dir);
  EXPECT_EQ(o.InitDir(), dir);
  // A missing folder makes InitDir store and return the program folder instead.
  EXPECT_EQ(o.InitDir(dir + QStringLiteral("/weg")), programFolder());
  EXPECT_EQ(o.LastDir(), programFolder());
}

TEST_F(OptionsTest, ReleaseWritesChangesBack) {
  // A stored split of 300 is read, but setting it to 0 below writes nothing, so 300 stays.
  put(QStringLiteral("MainformSplit"), QStringLiteral("300"));
  {
    gRegOptions o;
    EXPECT_EQ(o.MainformSplit(), 300);
    o.setMainformSplit(0);
    o.setReadingBreakFiles(500);
    o.setAutoOpen(true);
    o.setExclusive(false);
    o.setTreeFontsize(QStringLiteral("12"));
    o.setLastDB(QStringLiteral("/nirgends/kat.qvk"));
    // MaxLocksPerFile is a public field, and the destructor writes it like the setter-backed
    // options.
    o.MaxLocksPerFile = 42;
  }
  EXPECT_EQ(stored(QStringLiteral("MainformSplit")), QStringLiteral("300"));
  EXPECT_EQ(stored(QStringLiteral("ReadingBreakFileCount")), QStringLiteral("500"));
  // The file count is written only under ReadingBreakFileCount.
  EXPECT_EQ(stored(QStringLiteral("ReadingBreakFiles")), QStringLiteral("<fehlt>"));
  EXPECT_EQ(stored(QStringLiteral("AutoOpen")), QStringLiteral("-1"));
  EXPECT_EQ(stored(QStringLiteral("Exclusive")), QStringLiteral("0"));
  EXPECT_EQ(stored(QStringLiteral("TreeFontSize")), QStringLiteral("12"));
  EXPECT_EQ(stored(QStringLiteral("LastDB")), QStringLiteral("/nirgends/kat.qvk"));
  EXPECT_EQ(stored(QStringLiteral("MaxLocksPerFile")), QStringLiteral("42"));
  gRegOptions again;
  EXPECT_EQ(again.ReadingBreakFiles(), 500);
  EXPECT_TRUE(again.AutoOpen());
  EXPECT_FALSE(again.Exclusive());
  EXPECT_EQ(again.TreeFontsize(), QStringLiteral("12"));
  EXPECT_TRUE(again.LastDB().isEmpty());  // the file does not exist
}

}  // namespace
