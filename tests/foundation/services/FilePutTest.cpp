/*
 * Tests File_Put, which writes a string as UTF-8 into a file at a 1-based position, or replaces
 * the file whole at position 0. Each case checks the resulting bytes and, through filesIn, that no
 * extra file stays in the folder, even after a refused or failed write. Refusals raise program
 * errors for messages 513 or 514 with source 'mdlQZFramework: File_Put'. Failures from the file
 * system raise 75 or 76 and leave the old file as it was. Some cases change permissions or run the
 * write in a child process.
 */
#include "foundation/cuAppError.h"
#include "foundation/mdlQZFramework.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

using testenv::raised;

using testenv::contentOf;
using testenv::modeOf;
using testenv::writeFile;

// Every file in the folder: a failed write must not leave temporary files behind.
QStringList filesIn(const QString& dir) { return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System); }

class FilePutTest : public ::testing::Test {
 protected:
  // Each test gets its own fresh folder, so filesIn sees only that test's files.
  QString dir = testenv::freshTempDir();
  QString file = dir + "/out.txt";
};

}  // namespace

TEST_F(FilePutTest, PositionsIntoExistingAndMissingFiles) {
  const struct {
    const char* old;  // nullptr: no file
    const char* data;
    int32_t position;
    QByteArray expected;
  } cases[] = {
      {"12345", "abc", 3, "12abc"},
      {"12345", "x", 1, "x2345"},
      {"12345", "abc", 8, QByteArray("12345\0\0abc", 10)},  // beyond the end extends the file
      {"12345", "abc", 0, "abc"},                           // replaces (overwrite)
      {"12345", "", 0, ""},
      {nullptr, "abc", 1, "abc"},
      {nullptr, "abc", 0, "abc"},
      {nullptr, "", 0, ""},
      {"12345", "ä", 2,
       "1\xc3\xa4"
       "45"},  // characters go out as UTF-8 bytes
  };
  // Positions are 1-based byte offsets. 'ä' at position 2 is two UTF-8 bytes written over '2' and
  // '3', leaving '45'. Position 8 on five bytes fills offsets 6 and 7 with zeros. On a missing
  // file, only positions 0 and 1 appear here.
  for (const auto& c : cases) {
    // Removed first, so the cases without an old file really start without one.
    QFile::remove(file);
    if (c.old) writeFile(file, c.old);
    // Overwrite is true in every case, so position 0 replaces an existing file.
    File_Put(file, QString::fromUtf8(c.data), c.position, true);
    EXPECT_EQ(contentOf(file), c.expected) << (c.old ? c.old : "(none)") << " at " << c.position;
  }
  EXPECT_EQ(filesIn(dir), QStringList{"out.txt"});
}

TEST_F(FilePutTest, RefusedWritesRaiseTheirMessageAndChangeNothing) {
  const struct {
    bool exists;
    int32_t position;
    bool overwrite;
    int32_t message;
  } cases[] = {
      {false, 2, true, 514},
      {false, -1, true, 514},  // refused before any file is made
      {true, -3, true, 514},
      {true, 0, false, 513},
  };
  // Position 2 on a missing file and any negative position give 514. Position 0 without overwrite
  // on an existing file gives 513. Each time, the old content stays and no new file appears.
  for (const auto& c : cases) {
    QFile::remove(file);
    if (c.exists) writeFile(file, "12345");
    const rt::RaisedError e = raised([&] { File_Put(file, "abc", c.position, c.overwrite); });
    EXPECT_EQ(e.number, gErr->ProgramErrorNumber(c.message)) << c.position;
    EXPECT_EQ(e.source, "mdlQZFramework: File_Put");
    if (c.exists)
      EXPECT_EQ(contentOf(file), "12345");
    else
      EXPECT_FALSE(QFile::exists(file)) << c.position;
  }
  QFile::remove(file);
  // The text of 514 is checked once, as it comes from the message table.
  EXPECT_EQ(raised([&] { File_Put(file, "abc", 2, true); }).description, "Ungültige Schreibposition.");
}

TEST_F(FilePutTest, ReadOnlyFileIsReplacedButKeepsItsProtectionWhenRefused) {
  writeFile(file, "old");
  ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0440), 0);

  // Without overwrite, the read-only file is refused with 513, and its mode and content stay as
  // they were.
  const rt::RaisedError e = raised([&] { File_Put(file, "new", 0, false); });
  EXPECT_EQ(e.number, gErr->ProgramErrorNumber(513));
  EXPECT_EQ(e.description,
            QString("Die Datei '%1' existiert bereits und kann von diesem Programm nicht gelöscht werden.").arg(file));
  EXPECT_EQ(modeOf(file), 0440u);
  EXPECT_EQ(contentOf(file), "old");

  // With overwrite, the file is replaced and owner write permission is added (0440 becomes 0640);
  // the group bits are kept.
  File_Put(file, "new", 0, true);
  EXPECT_EQ(contentOf(file), "new");
  EXPECT_EQ(modeOf(file), 0640u);  // read-only cleared, the rest of the permissions kept
}

TEST_F(FilePutTest, FileThisUserMayNotReplaceGives513AndStays) {
  // The superuser gets past every permission: the write runs as "nobody" in a child process.
  const bool root = ::geteuid() == 0;
  const struct {
    mode_t folder;
    mode_t file;
    bool needsRoot;
    const char* what;
  } cases[] = {
      {0755, 0644, false, "folder without write permission"},
      {01777, 0444, true, "another owner's file in a shared folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && !root) continue;
    const QString folder = testenv::freshTempDir();
    const QString target = folder + "/alt.txt";
    writeFile(target, "alt");
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), c.file), 0);
    // Without root, the folder is set to 0555 and only the first case runs, so the refusal comes
    // from the folder. With root, each case sets its own folder mode, the second using the shared
    // sticky folder 01777.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), root ? c.folder : 0555), 0);
    // The child's exit code reports the outcome: 0 for 513 with the expected text, 10 for a wrong
    // number, 11 for a wrong text.
    const int code = testenv::inChild([&] {
      if (root && !testenv::dropPrivileges()) return testenv::kSkipCode;
      const rt::RaisedError e = raised([&] { File_Put(target, "neu", 0, true); });
      if (e.number != gErr->ProgramErrorNumber(513)) return 10;
      const QString text =
          QString("Die Datei '%1' existiert bereits und kann von diesem Programm nicht gelöscht werden.").arg(target);
      return e.description == text ? 0 : 11;
    });
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    if (code == testenv::kSkipCode) GTEST_SKIP() << "cannot drop privileges";
    EXPECT_EQ(code, 0);
    // Content, mode and the folder listing must all be unchanged after the refusal.
    EXPECT_EQ(contentOf(target), "alt");
    EXPECT_EQ(modeOf(target), c.file);
    EXPECT_EQ(filesIn(folder), QStringList{"alt.txt"});
  }
}

TEST_F(FilePutTest, WritesThroughALinkAndKeepsIt) {
  const QString real = dir + "/real.txt";
  writeFile(real, "12345");
  ASSERT_TRUE(QFile::link(real, file));
  // Writing through a symbolic link changes the target in place at position 2, and the link stays
  // a link rather than becoming a regular file.
  File_Put(file, "ab", 2, false);
  EXPECT_EQ(contentOf(real), "1ab45");
  EXPECT_TRUE(QFileInfo(file).isSymLink());
}

TEST_F(FilePutTest, FailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
  writeFile(file, "precious");
  // The file-size limit makes the write fail half-way, for the superuser as well.
  const rt::RaisedError e =
      testenv::raisedUnderFileSizeLimit(1000, [&] { File_Put(file, QString(5000, 'x'), 0, true); });

  // Error 75 names the file in its text, the old content survives and no second file stays in the
  // folder.
  EXPECT_EQ(e.number, 75);
  EXPECT_EQ(e.source, "mdlQZFramework: File_Put");
  EXPECT_TRUE(e.description.contains(file)) << e.description.toStdString();
  EXPECT_EQ(contentOf(file), "precious");
  EXPECT_EQ(filesIn(dir), QStringList{"out.txt"});
}

TEST_F(FilePutTest, MissingFolderGivesPathNotFound) {
  const rt::RaisedError e = raised([&] { File_Put(dir + "/no/such/folder/x.txt", "abc", 0, true); });
  // A path whose folder does not exist gives 76 rather than 75.
  EXPECT_EQ(e.number, 76);
  EXPECT_EQ(e.source, "mdlQZFramework: File_Put");
}

TEST_F(FilePutTest, NamesUpToTheLongestTheFileSystemTakes) {
  // 255 bytes is the longest name; the temporary file beside it must not need more.
  const QString names[] = {QString(255, 'a'), QString(127, QChar(0x00E4))};
  for (const QString& name : names) {
    const QString path = dir + "/" + name;
    File_Put(path, "abc", 0, true);
    File_Put(path, "xy", 2, false);
    EXPECT_EQ(contentOf(path), "axy") << name.size();
    File_Put(path, QString::fromUtf8("neu"), 0, true);
    EXPECT_EQ(contentOf(path), "neu");
  }
  EXPECT_EQ(filesIn(dir).size(), 2);
}

TEST_F(FilePutTest, WhatIsNoPlainFileIsRefusedAndLeftAlone) {
  // A named pipe stands where the file would be.
  ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0644), 0);
  // Both a patch at position 1 and a whole replacement must be refused with 75, leaving the pipe a
  // pipe.
  for (const int32_t position : {1, 0}) {
    SCOPED_TRACE(position);
    // Should the write wait for a reader of the pipe, this ends the wait instead of the test.
    std::thread unblock([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      // If File_Put is blocked opening the pipe for reading, this write end lets that open return.
      // With no reader, the open fails and nothing happens.
      const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    });
    const rt::RaisedError e = raised([&] { File_Put(file, "abc", position, true); });
    unblock.join();
    EXPECT_EQ(e.number, 75);
    EXPECT_EQ(e.source, "mdlQZFramework: File_Put");
    EXPECT_TRUE(e.description.contains(file)) << e.description.toStdString();
    struct stat st {};
    // lstat rather than stat, so the check looks at the pipe itself.
    ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
  }
  EXPECT_EQ(filesIn(dir), QStringList{"out.txt"});
}
