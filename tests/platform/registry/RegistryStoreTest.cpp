/*
 * Tests the registry store. User values live in a JSON hive file inside the folder named by
 * ZUVRAX_REGISTRY_DIR, and SetUp points that at a fresh folder so each test starts with no hive.
 * The tests go through the free functions (setValue, queryValue, enumKeys, changeValues and the
 * rest), and some open HiveFile objects directly on userHiveFile() to act as a second reader or
 * writer. They check case-insensitive names that keep the first spelling written, faithful round
 * trips, whole-file rewrites that merge other writers' changes, and damaged or non-regular hive
 * files being moved to ".damaged" and then started anew. They also check that the local-machine
 * hive is read-only and that the classes root is answered from the MIME database.
 */
#include "platform/registry/HiveFile.h"
#include "platform/registry/Registry.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <vector>

using namespace registry;

namespace {

// Each test gets its own folder. Other variables changed by tests (XDG_CONFIG_HOME,
// ZUVRAX_HKLM_FILE) are not reset here and stay set for later tests.
class RegistryStore : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testenv::freshTempDir();
    // The store reads this variable when a call is made (see TheFolderFollowsTheEnvironment), so
    // setting it here before any registry call is enough.
    qputenv("ZUVRAX_REGISTRY_DIR", dir.toUtf8());
  }
  // Any failed lookup becomes "<missing>", which lets a single string comparison tell a missing
  // value apart from an empty one.
  static QString text(HKEY hive, const QString& key, const QString& name) {
    Value v;
    if (queryValue(hive, key, name, v) != kSuccess) return QStringLiteral("<missing>");
    return v.toText();
  }
  // A file that cannot be opened reads as empty, so an absent file and an empty file look the same
  // to this helper.
  static QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // An ASSERT inside a void helper only returns from the helper. The calling test carries on after
  // a failed open.
  static void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  QString dir;
};

// Leading and trailing backslashes and letter case are ignored when a path is resolved.
// Enumeration returns the spelling from the first write: "Tolvarent" and "LastDB", even though the
// second write spelled them differently.
TEST_F(RegistryStore, NamesIgnoreCaseAndKeepTheFirstWrittenCase) {
  ASSERT_EQ(setValue(HKEY_CURRENT_USER, "Software\\Tolvarent\\Kerbolith\\Options", "LastDB", Value::text("a")),
            kSuccess);
  EXPECT_EQ(setValue(HKEY_CURRENT_USER, "\\SOFTWARE\\tolvarent\\KERBOLITH\\options\\", "lastdb", Value::text("b")),
            kSuccess);
  EXPECT_EQ(text(HKEY_CURRENT_USER, "software\\TOLVARENT\\kerbolith\\Options", "LASTDB"), "b");

  QStringList names;
  // Asking for "software" in lower case still finds the key created as "Software".
  ASSERT_EQ(enumKeys(HKEY_CURRENT_USER, "software", names), kSuccess);
  EXPECT_EQ(names, QStringList{"Tolvarent"});
  ASSERT_EQ(enumValues(HKEY_CURRENT_USER, "Software\\Tolvarent\\Kerbolith\\Options", names), kSuccess);
  EXPECT_EQ(names, QStringList{"LastDB"});
  // Opening a missing key reports kNotFound and does not create the key.
  EXPECT_EQ(openKey(HKEY_CURRENT_USER, "Software\\Missing"), kNotFound);
}

TEST_F(RegistryStore, TextsOfAnyLengthAndCharactersSurviveAReload) {
  // 300000 copies of a non-ASCII letter, followed by a quote, a backslash, a newline, a tab and a
  // trailing space, all of which need escaping in JSON text.
  const QString longText = QString(300000, QChar(u'ä')) + QStringLiteral("\"\\\n\t end ");
  // The explicit length of 8 keeps the embedded NUL, so the text has both parts.
  const QString withNul = QString::fromUtf8("vor\0nach", 8);
  ASSERT_EQ(setValue(HKEY_CURRENT_USER, "K", "long", Value::text(longText)), kSuccess);
  ASSERT_EQ(setValue(HKEY_CURRENT_USER, "K", "nul", Value::text(withNul)), kSuccess);
  ASSERT_EQ(setValue(HKEY_CURRENT_USER, "K", "expand", Value::text("%HOME%/x", REG_EXPAND_SZ)), kSuccess);
  // 0xFFFFFFFE has its top bit set, and comparing the raw data bytes shows the bit survives
  // without a change of sign.
  ASSERT_EQ(setValue(HKEY_CURRENT_USER, "K", "n", Value::dword(0xFFFFFFFEu)), kSuccess);
  ASSERT_EQ(setValue(HKEY_CURRENT_USER, "K", "bin", Value{REG_BINARY, QByteArray("\x00\x01\xff", 3)}), kSuccess);

  // A fresh reader of the same file sees everything as written.
  HiveFile other(userHiveFile(), false);
  // The reader is a separate HiveFile on the same file. It looks up key "k" and name "LONG" in a
  // different case from the writes, so the reload also checks case-insensitive lookup.
  Value v;
  const QStringList key{"k"};
  ASSERT_EQ(other.queryValue(key, "LONG", v), kSuccess);
  EXPECT_EQ(v.type, REG_SZ);
  EXPECT_EQ(v.toText(), longText);
  ASSERT_EQ(other.queryValue(key, "nul", v), kSuccess);
  EXPECT_EQ(v.toText(), withNul);
  ASSERT_EQ(other.queryValue(key, "expand", v), kSuccess);
  EXPECT_EQ(v.type, REG_EXPAND_SZ);
  EXPECT_EQ(v.toText(), "%HOME%/x");
  ASSERT_EQ(other.queryValue(key, "n", v), kSuccess);
  EXPECT_EQ(v.type, REG_DWORD);
  EXPECT_EQ(v.data, Value::dword(0xFFFFFFFEu).data);
  ASSERT_EQ(other.queryValue(key, "bin", v), kSuccess);
  EXPECT_EQ(v.type, REG_BINARY);
  EXPECT_EQ(v.data, QByteArray("\x00\x01\xff", 3));

  // The file is readable text.
  EXPECT_TRUE(readFile(userHiveFile()).contains("%HOME%/x"));
}

// a and b are two open HiveFile writers on one file. Each write rereads the file and replaces it
// whole, so a's third write keeps b's "two", and the names come back in the order they were
// written.
TEST_F(RegistryStore, WritesReplaceTheFileWholeAndKeepOthersChanges) {
  HiveFile a(userHiveFile(), true);
  HiveFile b(userHiveFile(), true);
  ASSERT_EQ(a.setValue({"K"}, "one", Value::text("1")), kSuccess);
  ASSERT_EQ(b.setValue({"K"}, "two", Value::text("2")), kSuccess);  // another process
  ASSERT_EQ(a.setValue({"K"}, "three", Value::text("3")), kSuccess);
  QStringList names;
  ASSERT_EQ(b.enumValues({"K"}, names), kSuccess);
  EXPECT_EQ(names, (QStringList{"one", "two", "three"}));
  // No temporary file is left beside the hive.
  EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"hkcu.json"});
  // The rewritten file must still parse as a single JSON document.
  QJsonParseError err{};
  QJsonDocument::fromJson(readFile(userHiveFile()), &err);
  EXPECT_EQ(err.error, QJsonParseError::NoError);
}

TEST_F(RegistryStore, AFailedWriteReportsAnErrorAndChangesNothing) {
  ASSERT_EQ(setValue(HKEY_CURRENT_USER, "K", "v", Value::text("old")), kSuccess);
  // The folder can no longer be written: it is replaced by a plain file.
  const QString moved = dir + "-moved";
  // The hive folder is renamed away and a plain file takes its path, so the store cannot create
  // the hive there.
  ASSERT_TRUE(QDir().rename(dir, moved));
  writeFile(dir, "not a folder");
  // The write must report kCantWrite. The read that follows finds no value, which shows the old
  // value is not served from memory.
  EXPECT_EQ(setValue(HKEY_CURRENT_USER, "K", "v", Value::text("new")), kCantWrite);
  EXPECT_EQ(text(HKEY_CURRENT_USER, "K", "v"), "<missing>");
  QFile::remove(dir);
  ASSERT_TRUE(QDir().rename(moved, dir));
  // Once the folder is restored, "old" is back: the failed write changed nothing on disk.
  EXPECT_EQ(text(HKEY_CURRENT_USER, "K", "v"), "old");
}

TEST_F(RegistryStore, ADamagedFileIsKeptAsideAndReadsAsEmpty) {
  // The damaged inputs are: text that is not JSON, a JSON array, an object with a different format
  // field, the expected format with a number as the data of an "sz" value, and 100 NUL bytes.
  const QList<QByteArray> damaged = {
      "{ this is not json", "[1,2,3]", "{\"format\":\"other\",\"root\":{\"name\":\"\"}}",
      "{\"format\":\"zuvrax-registry "
      "1\",\"root\":{\"name\":\"\",\"values\":[{\"name\":\"x\",\"type\":\"sz\",\"data\":5}]}}",
      QByteArray(100, '\0')};
  for (const QByteArray& bytes : damaged) {
    // Only the first 40 bytes go into the trace, to keep the failure message short.
    SCOPED_TRACE(bytes.left(40).toStdString());
    writeFile(userHiveFile(), bytes);
    // Reading a damaged hive gives kNotFound rather than an error, and it moves the file aside as
    // a side effect.
    EXPECT_EQ(openKey(HKEY_CURRENT_USER, "K"), kNotFound);
    EXPECT_FALSE(QFile::exists(userHiveFile()));
    EXPECT_EQ(readFile(userHiveFile() + ".damaged"), bytes);
    // The hive starts anew.
    ASSERT_EQ(setValue(HKEY_CURRENT_USER, "K", "v", Value::text("x")), kSuccess);
    EXPECT_EQ(text(HKEY_CURRENT_USER, "K", "v"), "x");
  }
}

// What is no regular file of a hive's size is never read: a FIFO would block the start for
// ever, a link to /dev/zero would be read until memory runs out. It is set aside as a damaged
// file is, and the hive starts anew. Each case runs in a child that a hang or a flood of
// memory ends.
TEST_F(RegistryStore, WhatIsNoHiveSizedFileIsSetAsideUnread) {
  // make creates the object at the hive path and returns false when this machine cannot make it.
  // kind is the file type expected at ".damaged", checked with lstat so that a link counts as a
  // link and not as its target.
  struct Case {
    const char* name;
    std::function<bool(const QByteArray& path)> make;
    mode_t kind;  // of what is set aside
  };
  const std::vector<Case> cases = {
      {"FIFO", [](const QByteArray& p) { return mkfifo(p.constData(), 0600) == 0; }, S_IFIFO},
      {"link to /dev/zero", [](const QByteArray& p) { return symlink("/dev/zero", p.constData()) == 0; }, S_IFLNK},
      {"link to a FIFO",
       [](const QByteArray& p) {
         // The FIFO sits beside the hive under the ".fifo" suffix, and the hive path becomes a
         // link to it.
         return mkfifo((p + ".fifo").constData(), 0600) == 0 && symlink((p + ".fifo").constData(), p.constData()) == 0;
       },
       S_IFLNK},
      {"socket",
       [](const QByteArray& p) {
         sockaddr_un addr{};
         addr.sun_family = AF_UNIX;
         // sun_path has a fixed size, and addr is zeroed, so a path with no room left for its
         // closing NUL counts as unmakeable and the case is skipped.
         if (static_cast<size_t>(p.size()) >= sizeof addr.sun_path) return false;
         std::memcpy(addr.sun_path, p.constData(), static_cast<size_t>(p.size()));
         const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         return fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
       },
       S_IFSOCK},
      {"file far beyond a hive's size",
       [](const QByteArray& p) {
         QFile f(QFile::decodeName(p));
         // 65 << 20 is 68157440 bytes (65 MiB). The file is extended with resize, so nothing is
         // written into it.
         return f.open(QIODevice::WriteOnly) && f.resize(qint64(65) << 20);
       },
       S_IFREG},
  };
  // Collects the names of cases this machine could not make, for the skip message at the end.
  QStringList unmade;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    // Each case gets its own folder, so nothing left over from one case can affect another.
    const QString own = dir + QStringLiteral("/case%1").arg(i);
    ASSERT_TRUE(QDir().mkpath(own));
    // Return codes 10 to 14 each name the check that failed, so the EXPECT_EQ below shows which
    // one it was.
    const int code = testenv::inChild([&] {
      // SIGALRM ends the child after 30 seconds, so a read that blocks on a FIFO fails this case
      // instead of hanging the whole run.
      alarm(30);
#ifndef __SANITIZE_ADDRESS__
      // A hive read whole would not fit. AddressSanitizer's shadow alone takes far more address
      // space, so there the checks below stand without the cap.
      const rlimit memory{rlim_t(1) << 30, rlim_t(1) << 30};
      // Both the soft and hard limits are set to 1 << 30 bytes (1 GiB) of address space, so
      // reading /dev/zero into memory fails inside the child rather than using up the machine.
      setrlimit(RLIMIT_AS, &memory);
#endif
      // The variable is set only in the child and points at this case's own folder.
      qputenv("ZUVRAX_REGISTRY_DIR", own.toUtf8());
      const QByteArray hive = QFile::encodeName(userHiveFile());
      if (!c.make(hive)) return testenv::kSkipCode;
      if (openKey(HKEY_CURRENT_USER, "K") != kNotFound) return 10;
      struct stat st {};
      // Nothing may remain at the hive path, not even a dangling link.
      if (lstat(hive.constData(), &st) == 0) return 11;  // still in the hive's place
      // The object moved aside must be found at ".damaged" and have the expected kind.
      if (lstat((hive + ".damaged").constData(), &st) != 0 || (st.st_mode & S_IFMT) != c.kind) return 12;
      if (setValue(HKEY_CURRENT_USER, "K", "v", Value::text("x")) != kSuccess) return 13;
      if (text(HKEY_CURRENT_USER, "K", "v") != "x") return 14;
      return 0;
    });
    // A skipped case is recorded by name, and every other exit code must be 0.
    if (code == testenv::kSkipCode)
      unmade << QString::fromUtf8(c.name);
    else
      EXPECT_EQ(code, 0);
  }
  // A kind of file this machine cannot make is not checked: the test says which.
  if (!unmade.isEmpty()) GTEST_SKIP() << "cannot make: " << unmade.join(", ").toStdString();
}

// A non-empty folder occupies the ".damaged" path, so the damaged hive cannot be moved aside.
// Reads then give kNotFound, every write and key creation fails, and the hive keeps its original
// bytes.
TEST_F(RegistryStore, ADamagedFileThatCannotBeMovedAsideIsNeverOverwritten) {
  // A folder (with a file in it) holds the place of the kept copy, so the rename fails.
  ASSERT_TRUE(QDir().mkpath(userHiveFile() + ".damaged"));
  writeFile(userHiveFile() + ".damaged/keep", "x");
  const QByteArray bytes = "{ damaged, but the only copy of the settings";
  writeFile(userHiveFile(), bytes);
  EXPECT_EQ(openKey(HKEY_CURRENT_USER, "K"), kNotFound);
  EXPECT_NE(setValue(HKEY_CURRENT_USER, "K", "v", Value::text("x")), kSuccess);
  EXPECT_NE(createKey(HKEY_CURRENT_USER, "K"), kSuccess);
  EXPECT_EQ(readFile(userHiveFile()), bytes);
}

// A folder at the hive path cannot be read. Writes report kAccessDenied, and the folder is neither
// moved aside nor replaced.
TEST_F(RegistryStore, AnUnreadableFileIsNeitherReplacedNorMovedAside) {
  // A folder in the file's place cannot be read as a file.
  ASSERT_TRUE(QDir().mkpath(userHiveFile()));
  EXPECT_EQ(openKey(HKEY_CURRENT_USER, "K"), kNotFound);
  EXPECT_EQ(setValue(HKEY_CURRENT_USER, "K", "v", Value::text("x")), kAccessDenied);
  EXPECT_TRUE(QFileInfo(userHiveFile()).isDir());
}

// Names are matched without regard to case, so deleting "W" removes "w" and a second delete
// reports kNotFound. Deleting "a\\b" also removes C below it but keeps A. The root "" cannot be
// deleted, and createKey makes the missing parent X as well.
TEST_F(RegistryStore, DeletingKeysAndValues) {
  ASSERT_EQ(setValue(HKEY_CURRENT_USER, "A\\B\\C", "v", Value::text("x")), kSuccess);
  ASSERT_EQ(setValue(HKEY_CURRENT_USER, "A", "w", Value::text("y")), kSuccess);
  EXPECT_EQ(deleteValue(HKEY_CURRENT_USER, "a", "W"), kSuccess);
  EXPECT_EQ(deleteValue(HKEY_CURRENT_USER, "a", "w"), kNotFound);
  EXPECT_EQ(deleteKey(HKEY_CURRENT_USER, "a\\b"), kSuccess);
  EXPECT_EQ(openKey(HKEY_CURRENT_USER, "A\\B\\C"), kNotFound);
  EXPECT_EQ(openKey(HKEY_CURRENT_USER, "A"), kSuccess);
  EXPECT_EQ(deleteKey(HKEY_CURRENT_USER, "A\\B"), kNotFound);
  EXPECT_EQ(deleteKey(HKEY_CURRENT_USER, ""), kAccessDenied);
  EXPECT_EQ(createKey(HKEY_CURRENT_USER, "X\\Y"), kSuccess);
  EXPECT_EQ(openKey(HKEY_CURRENT_USER, "x\\y"), kSuccess);
}

TEST_F(RegistryStore, ChangesToOneKeyGoTogether) {
  ASSERT_EQ(setValue(HKEY_CURRENT_USER, "K", "a", Value::text("1")), kSuccess);
  ASSERT_EQ(setValue(HKEY_CURRENT_USER, "K", "b", Value::text("2")), kSuccess);
  // In order: set, delete, set again; a value that is not there is no error; the key of a
  // missing path is made.
  EXPECT_EQ(changeValues(HKEY_CURRENT_USER, "k",
                         {{"A", Value::text("neu")},
                          {"b", std::nullopt},
                          {"fehlt", std::nullopt},
                          {"c", Value::text("x")},
                          {"C", std::nullopt},
                          {"c", Value::text("y")}}),
            kSuccess);
  QStringList names;
  ASSERT_EQ(enumValues(HKEY_CURRENT_USER, "K", names), kSuccess);
  EXPECT_EQ(names, (QStringList{"a", "c"}));
  EXPECT_EQ(text(HKEY_CURRENT_USER, "K", "a"), "neu");
  EXPECT_EQ(text(HKEY_CURRENT_USER, "K", "c"), "y");
  // A key path that does not exist yet is created, intermediate key included.
  EXPECT_EQ(changeValues(HKEY_CURRENT_USER, "Neu\\Tief", {{"v", Value::text("1")}}), kSuccess);
  EXPECT_EQ(text(HKEY_CURRENT_USER, "Neu\\Tief", "v"), "1");
  // changeValues is refused for both the classes root and the local-machine hive.
  EXPECT_EQ(changeValues(HKEY_CLASSES_ROOT, ".txt", {{"v", Value::text("1")}}), kAccessDenied);
  EXPECT_EQ(changeValues(HKEY_LOCAL_MACHINE, "K", {{"v", Value::text("1")}}), kAccessDenied);
}

// Without ZUVRAX_REGISTRY_DIR, the hive is hkcu.json in a "zuvrax" folder under XDG_CONFIG_HOME,
// and the first write creates that folder. After switching back to the fixture folder, K is not
// found, which shows the location is looked up on every call.
TEST_F(RegistryStore, TheFolderFollowsTheEnvironment) {
  qunsetenv("ZUVRAX_REGISTRY_DIR");
  const QString config = testenv::freshTempDir();
  qputenv("XDG_CONFIG_HOME", config.toUtf8());
  EXPECT_EQ(userHiveFile(), config + "/zuvrax/hkcu.json");
  ASSERT_EQ(setValue(HKEY_CURRENT_USER, "K", "v", Value::text("x")), kSuccess);
  EXPECT_TRUE(QFile::exists(config + "/zuvrax/hkcu.json"));
  qputenv("ZUVRAX_REGISTRY_DIR", dir.toUtf8());
  EXPECT_EQ(openKey(HKEY_CURRENT_USER, "K"), kNotFound);
}

TEST_F(RegistryStore, LocalMachineIsReadFromTheSystemFileAndNeverWritten) {
  const QString file = testenv::freshTempDir() + "/hklm.json";
  // A valid hive in the format the store accepts, with one text value under Software\\Web.
  const QByteArray content =
      "{\"format\":\"zuvrax-registry 1\",\"root\":{\"name\":\"\",\"keys\":[{\"name\":\"Software\",\"keys\":[{\"name\":"
      "\"Web\",\"values\":[{\"name\":\"URLQZ\",\"type\":\"sz\",\"data\":\"https://example.org/\"}]}]}]}}";
  writeFile(file, content);
  qputenv("ZUVRAX_HKLM_FILE", file.toUtf8());
  // Lookups here are case-insensitive and accept a trailing backslash, just as they do for the
  // user hive.
  EXPECT_EQ(text(HKEY_LOCAL_MACHINE, "software\\web\\", "urlqz"), "https://example.org/");
  EXPECT_EQ(setValue(HKEY_LOCAL_MACHINE, "Software\\Web", "URLQZ", Value::text("x")), kAccessDenied);
  EXPECT_EQ(createKey(HKEY_LOCAL_MACHINE, "Software\\New"), kAccessDenied);
  EXPECT_EQ(deleteValue(HKEY_LOCAL_MACHINE, "Software\\Web", "URLQZ"), kAccessDenied);
  EXPECT_EQ(deleteKey(HKEY_LOCAL_MACHINE, "Software"), kAccessDenied);
  // None of the four refused calls may touch the system file.
  EXPECT_EQ(readFile(file), content);

  // A damaged or missing system file reads as empty and stays where it is.
  writeFile(file, "garbage");
  // Unlike a damaged user hive, a damaged system file reads as empty and stays where it is, byte
  // for byte.
  EXPECT_EQ(openKey(HKEY_LOCAL_MACHINE, "Software"), kNotFound);
  EXPECT_EQ(readFile(file), "garbage");
  qputenv("ZUVRAX_HKLM_FILE", (file + ".missing").toUtf8());
  EXPECT_EQ(openKey(HKEY_LOCAL_MACHINE, "Software"), kNotFound);
  // Once the override is removed, the default system path is used.
  qunsetenv("ZUVRAX_HKLM_FILE");
  EXPECT_EQ(machineHiveFile(), "/etc/zuvrax/hklm.json");
}

TEST_F(RegistryStore, ClassesRootComesFromTheMimeDatabase) {
  // The default value "" of a ".ext" key is the MIME type, and the extension is matched without
  // regard to case.
  EXPECT_EQ(text(HKEY_CLASSES_ROOT, ".txt", ""), "text/plain");
  EXPECT_EQ(text(HKEY_CLASSES_ROOT, ".TXT", ""), "text/plain");
  EXPECT_EQ(text(HKEY_CLASSES_ROOT, ".png", ""), "image/png");
  // The DefaultIcon key under a MIME type gives the icon name, which is the type with its slash
  // turned into a dash.
  EXPECT_EQ(text(HKEY_CLASSES_ROOT, "text/plain\\DefaultIcon", ""), "text-plain");
  EXPECT_EQ(text(HKEY_CLASSES_ROOT, "image/png\\defaulticon", ""), "image-png");
  // An unknown extension, an extension without its dot, and any value name other than "" all read
  // as missing.
  EXPECT_EQ(text(HKEY_CLASSES_ROOT, ".zzqqxxunknown", ""), "<missing>");
  EXPECT_EQ(text(HKEY_CLASSES_ROOT, "txt", ""), "<missing>");
  EXPECT_EQ(text(HKEY_CLASSES_ROOT, ".txt", "other"), "<missing>");
  EXPECT_EQ(openKey(HKEY_CLASSES_ROOT, ".zzqqxxunknown"), kNotFound);
  EXPECT_EQ(openKey(HKEY_CLASSES_ROOT, "text/plain"), kSuccess);
  EXPECT_EQ(openKey(HKEY_CLASSES_ROOT, "no/such-type"), kNotFound);
  // The classes root cannot be written, and the value is unchanged afterwards.
  EXPECT_EQ(setValue(HKEY_CLASSES_ROOT, ".txt", "", Value::text("x")), kAccessDenied);
  EXPECT_EQ(text(HKEY_CLASSES_ROOT, ".txt", ""), "text/plain");
  // A handle value that is not one of the hives used above is rejected with kInvalidHandle.
  EXPECT_EQ(openKey(0x80000009u, ""), kInvalidHandle);
}

}  // namespace
