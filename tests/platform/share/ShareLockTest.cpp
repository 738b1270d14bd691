#include "tests/platform/share/SshfsShare.h"

#include <QFile>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

namespace {

using sharetest::SshfsShare;

class ShareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString why = SshfsShare::unavailableReason();
    if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
    QString error;
    ASSERT_TRUE(share.start(&error)) << error.toStdString();
  }
  SshfsShare share;
};

bool byteLock(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// What the engine's locking builds on: the two clients see one folder, a file made with
// O_CREAT | O_EXCL through one of them stops the other from making it, and byte-range locks
// hold only within one client.
TEST_F(ShareTest, TwoClientsShareFilesAndExclusiveCreatesButNotByteRangeLocks) {
  const QByteArray a = QFile::encodeName(share.clientA() + QStringLiteral("/marke"));
  const QByteArray b = QFile::encodeName(share.clientB() + QStringLiteral("/marke"));
  const int made = ::open(a.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(made, 0) << errno;
  ASSERT_EQ(::write(made, "A", 1), 1);
  ::close(made);
  EXPECT_TRUE(QFile::exists(share.exportDir() + QStringLiteral("/marke")));
  errno = 0;
  EXPECT_LT(::open(b.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644), 0);
  EXPECT_EQ(errno, EEXIST);

  const int fa = ::open(a.constData(), O_RDWR | O_CLOEXEC);
  const int fa2 = ::open(a.constData(), O_RDWR | O_CLOEXEC);
  const int fb = ::open(b.constData(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fa, 0);
  ASSERT_GE(fa2, 0);
  ASSERT_GE(fb, 0);
  EXPECT_TRUE(byteLock(fa));
  EXPECT_FALSE(byteLock(fa2)) << "within one client the lock holds";
  EXPECT_TRUE(byteLock(fb)) << "the other client gets the same lock";
  ::close(fa);
  ::close(fa2);
  ::close(fb);
}

}  // namespace
