/*
 * Tests the Linux volume layer. The mountinfo parser and its octal escapes are covered, along with
 * the udev and volume-id decoders, server names of network mount sources, and VolumeSystem's drive
 * type, root, facts, access errors and optical drive list. Most cases run against a fake system
 * whose file paths live in SystemRoots. The FakeVolumes fixture rebuilds those roots for each
 * test, so a test may redirect single files without affecting others. The last test runs against
 * the real machine and checks only properties every Linux system shares.
 */
#include "platform/volumes/MountTable.h"
#include "platform/volumes/VolumeSystem.h"
#include "tests/support/FakeSystem.h"
#include "tests/support/PipeWriter.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

using namespace volumes;

// Escapes are a backslash and three octal digits, so \040 is a blank and \134 a backslash, while
// raw UTF-8 bytes pass through as text.
TEST(MountTable, DecodesKernelEscapes) {
  EXPECT_EQ(decodeMountField("/media/usb\\040stick"), QStringLiteral("/media/usb stick"));
  EXPECT_EQ(decodeMountField("a\\011b\\012c\\134d"), QStringLiteral("a\tb\nc\\d"));
  EXPECT_EQ(decodeMountField("/m/M\xc3\xbcller"), QStringLiteral("/m/Müller"));
  // Not a complete escape: kept as written.
  EXPECT_EQ(decodeMountField("x\\04"), QStringLiteral("x\\04"));
  EXPECT_EQ(decodeMountField("x\\9zz"), QStringLiteral("x\\9zz"));
}

// The optional fields (shared:5 master:2) before "-" are skipped. Three lines are dropped: one
// without fields, one with a non-numeric device x:y, and one with a relative mount point.
TEST(MountTable, ParsesOptionalFieldsAndSkipsBadLines) {
  const MountTable t = MountTable::parse(
      "11 1 8:33 / /media/usbdisk rw shared:5 master:2 - ext4 /dev/sdc1 rw\n"
      "nonsense\n"
      "12 1 x:y / /bad rw - ext4 /dev/x rw\n"
      "13 1 0:5 / relative rw - ext4 /dev/x rw\n");
  ASSERT_EQ(t.entries().size(), 1u);
  const MountEntry& e = t.entries()[0];
  EXPECT_EQ(e.major, 8u);
  EXPECT_EQ(e.minor, 33u);
  EXPECT_EQ(e.mountPoint, QStringLiteral("/media/usbdisk"));
  EXPECT_EQ(e.fsType, QStringLiteral("ext4"));
  EXPECT_EQ(e.source, QStringLiteral("/dev/sdc1"));
}

// find picks the last matching entry, so the ext4 mount stacked on the tmpfs one wins. Matching
// stops at component boundaries, so /tmpx falls back to the / entry.
TEST(MountTable, StackedMountsTheLastIsVisible) {
  const MountTable t = MountTable::parse(
      "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "2 1 0:22 / /tmp rw - tmpfs tmpfs rw\n"
      "3 2 8:2 / /tmp rw - ext4 /dev/sda2 rw\n");
  ASSERT_NE(t.find("/tmp/a"), nullptr);
  EXPECT_EQ(t.find("/tmp/a")->source, QStringLiteral("/dev/sda2"));
  EXPECT_EQ(t.find("/tmpx")->mountPoint, QStringLiteral("/"));
  EXPECT_EQ(t.find("relative"), nullptr);
  EXPECT_EQ(t.find(""), nullptr);
}

// A path, the drive type expected for it, and the root expected from driveRoot.
struct TypeCase {
  const char* path;
  int type;
  const char* root;
};

// SetUp runs for every test, so each one gets fresh roots that it may change before building a
// VolumeSystem.
class FakeVolumes : public ::testing::Test {
 protected:
  void SetUp() override { roots = fakesys::build(); }
  SystemRoots roots;
};

// Roots always end in a slash, and paths that are not absolute give kTypeNoRoot with an empty
// root.
TEST_F(FakeVolumes, ClassifiesDriveTypesAndRoots) {
  const TypeCase cases[] = {
      {"/home/u/docs", kTypeFixed, "/"},                                 // ext4 on a SATA disk
      {"/media/usb stick/Fotos/", kTypeRemovable, "/media/usb stick/"},  // vfat on a USB stick, escaped blank
      {"/media/cdrom/x", kTypeCdRom, "/media/cdrom/"},                   // iso9660 on /dev/sr0
      {"/media/cd/x", kTypeFixed, "/media/cd/"},                         // no prefix of /media/cdrom
      {"/mnt/nfs/a/b", kTypeRemote, "/mnt/nfs/"},
      {"/mnt/share", kTypeRemote, "/mnt/share/"},
      {"/home/u/remote/x", kTypeRemote, "/home/u/remote/"},  // sshfs
      {"/mnt/9p", kTypeRemote, "/mnt/9p/"},
      {"/tmp/x", kTypeRamDisk, "/tmp/"},
      {"/mnt/zram/x", kTypeRamDisk, "/mnt/zram/"},
      {"/var/lib/docker/overlay2/x/merged/etc", kTypeFixed, "/var/lib/docker/overlay2/x/merged/"},
      {"/mnt/bind/sub", kTypeFixed, "/mnt/bind/"},  // bind mount of a folder of sda1
      {"/proc/1", kTypeUnknown, "/proc/"},
      {"/proc/sys/fs/binfmt_misc", kTypeUnknown, "/proc/sys/fs/binfmt_misc/"},
      {"/media/sd/DCIM", kTypeRemovable, "/media/sd/"},       // mmc card
      {"/media/usbdisk", kTypeRemovable, "/media/usbdisk/"},  // USB disk with removable=0
      {"/mnt/pool/x", kTypeRemovable, "/mnt/pool/"},          // btrfs: anonymous major, device by name
      {"/srv/data", kTypeFixed, "/srv/data/"},                // zfs
      {"/media/cdrom1", kTypeCdRom, "/media/cdrom1/"},        // optical drive without a disc
      {"/media/cdrom1/Daten", kTypeCdRom, "/media/cdrom1/"},
      {"relative/x", kTypeNoRoot, ""},
      {"", kTypeNoRoot, ""},
  };
  const VolumeSystem vs(roots);
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(vs.driveType(QString::fromUtf8(c.path)), c.type);
    EXPECT_EQ(vs.driveRoot(QString::fromUtf8(c.path)), QString::fromUtf8(c.root));
  }
}

// The serial comes from the id's hex digits: 1A2B-3C4D gives 0x1A2B3C4D. The bind mount reports
// the id of the file system it came from but no label.
TEST_F(FakeVolumes, LabelAndSerialFromUdevLinks) {
  const VolumeSystem vs(roots);
  const auto stick = vs.volumeFacts("/media/usb stick/Fotos");
  ASSERT_TRUE(stick);
  EXPECT_EQ(stick->fileSystem, QStringLiteral("vfat"));
  EXPECT_EQ(stick->label, QStringLiteral("USB STICK"));
  EXPECT_EQ(stick->id, QStringLiteral("1A2B-3C4D"));
  EXPECT_EQ(stick->serial, 0x1A2B3C4Du);

  const auto bind = vs.volumeFacts("/mnt/bind");
  ASSERT_TRUE(bind);
  EXPECT_EQ(bind->id, QLatin1String(fakesys::kRootUuid));
  EXPECT_EQ(bind->serial, 0x0f3c5e2au);
  EXPECT_EQ(bind->label, QString());

  const auto sd = vs.volumeFacts("/media/sd");
  ASSERT_TRUE(sd);
  EXPECT_EQ(sd->label, QStringLiteral("Kamera Müller"));
}

// The NFS id is the mount source, and its serial is whatever serialFromId makes of that text. Two
// exports of one server therefore get different serials.
TEST_F(FakeVolumes, SerialWithoutIdIsStable) {
  const VolumeSystem vs(roots);
  const auto nfs = vs.volumeFacts("/mnt/nfs/a");
  ASSERT_TRUE(nfs);
  EXPECT_EQ(nfs->id, QStringLiteral("srv:/export"));
  EXPECT_EQ(nfs->serial, serialFromId(QStringLiteral("srv:/export")));
  // Two shares of one server are different media.
  EXPECT_NE(nfs->serial, vs.volumeFacts("/mnt/share")->serial);
  // An empty optical drive has no facts.
  EXPECT_FALSE(vs.volumeFacts("/media/cdrom1"));
  EXPECT_FALSE(vs.volumeFacts("relative"));
}

// Hex ids lose their dash, a 16-digit id keeps its low 32 bits, a UUID keeps its first group, and
// text that is not hex is hashed.
TEST(VolumeSerial, FromIdTexts) {
  const struct {
    const char* id;
    uint32_t serial;
  } cases[] = {
      {"1A2B-3C4D", 0x1A2B3C4Du},
      {"0000-abcd", 0x0000ABCDu},
      {"FFFF-FFFF", 0xFFFFFFFFu},
      {"01D2A3B4C5D6E7F8", 0xC5D6E7F8u},  // NTFS: low 32 bits
      {"0f3c5e2a-1b2c-4d5e-8f90-123456789abc", 0x0f3c5e2au},
      {"1a2b3c", 0x1a2b3cu},
      {"iso", 0x9d09dd0eu},  // not hex: FNV-1a
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(serialFromId(QString::fromUtf8(c.id)), c.serial);
  }
  // ISO 9660 dates are hashed, the same every time.
  EXPECT_EQ(serialFromId("2021-05-01-12-00-00-00"), serialFromId("2021-05-01-12-00-00-00"));
  EXPECT_NE(serialFromId("2021-05-01-12-00-00-00"), serialFromId("2021-05-01-12-00-00-01"));
}

// \xHH escapes are byte values joined as UTF-8, so \xc3\xbc gives ü and \x2f a slash. An escape
// with a single digit is kept as written.
TEST(VolumeSerial, DecodesUdevNames) {
  EXPECT_EQ(decodeUdevName("USB\\x20STICK"), QStringLiteral("USB STICK"));
  EXPECT_EQ(decodeUdevName("M\\xc3\\xbcller\\x2fx"), QStringLiteral("Müller/x"));
  EXPECT_EQ(decodeUdevName("plain\\x2"), QStringLiteral("plain\\x2"));
}

// The server is taken from the text after // or \\, the text before the colon (without any user@
// or [ ] around it), the first name of a comma list, or the host of a URL. A source with neither
// form gives an empty server.
TEST(NetworkServer, FromTheMountSource) {
  const struct {
    const char* source;
    const char* server;
  } cases[] = {
      {"//srv/share", "srv"},
      {"//nas.local/Musik/Alben", "nas.local"},
      {"\\\\srv\\share", "srv"},
      {"srv:/export", "srv"},
      {"10.0.0.2:/srv/nfs", "10.0.0.2"},
      {"[fe80::1]:/export", "fe80::1"},
      {"u@host:/", "host"},
      {"user@host.example:path/below", "host.example"},
      {"host:", "host"},
      {"mon1,mon2:/", "mon1"},
      {"https://dav.example/remote.php", "dav.example"},
      {"host0", ""},  // a 9p channel names no server
      {"tmpfs", ""},
      {"/dev/sda1", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(serverOfSource(QString::fromUtf8(c.source)), c.server) << c.source;
}

// Only remote mounts name a server, and the 9p mount is remote but its source names none.
TEST_F(FakeVolumes, NetworkServerOfAPathOnlyOnNetworkMounts) {
  const VolumeSystem vs(roots);
  const struct {
    const char* path;
    const char* server;
  } cases[] = {
      {"/mnt/nfs/a/b", "srv"}, {"/mnt/share", "srv"}, {"/home/u/remote/x", "host"},
      {"/mnt/9p/x", ""},       {"/home/u/docs", ""},  {"/tmp/x", ""},
      {"relative", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(vs.networkServer(QString::fromUtf8(c.path)), c.server) << c.path;
}

// The path under the empty drive from fstab yields ENOMEDIUM, while a relative path yields ENOENT.
TEST_F(FakeVolumes, AccessOfEmptyOpticalDriveAndMissingPath) {
  const VolumeSystem vs(roots);
  EXPECT_EQ(vs.accessError("/media/cdrom1/x"), ENOMEDIUM);
  EXPECT_EQ(vs.accessError("relative"), ENOENT);
}

TEST_F(FakeVolumes, AMissingFolderOnAnInsertedDiscIsNoMissingDisc) {
  // Real folders stand for the mount points, so paths are checked for existence.
  const QString base = testenv::freshTempDir();
  ASSERT_TRUE(QDir().mkpath(base + "/cd/Daten"));
  ASSERT_TRUE(QDir().mkpath(base + "/leer"));
  auto write = [](const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  };
  // The temp folder's bytes are spliced into both files, so the mount points are real folders that
  // can be checked for existence.
  const QByteArray b = base.toUtf8();
  write(base + "/mountinfo",
        "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "2 1 11:0 / " +
            b + "/cd ro - iso9660 /dev/sr0 ro\n");
  write(base + "/fstab", "/dev/sr0 " + b +
                             "/cd udf,iso9660 user,noauto 0 0\n"
                             "/dev/sr1 " +
                             b + "/leer udf,iso9660 user,noauto 0 0\n");
  // Only the mount table, fstab and the existence check are redirected; the other fake roots stay
  // as built.
  roots.mountInfo = base + "/mountinfo";
  roots.fstab = base + "/fstab";
  roots.pathsMustExist = true;
  const VolumeSystem vs(roots);

  EXPECT_EQ(vs.accessError(base + "/cd/Daten"), 0);
  // Like any missing path: not found, not "no medium".
  EXPECT_EQ(vs.accessError(base + "/cd/Fehlt"), ENOENT);
  EXPECT_EQ(vs.driveType(base + "/cd/Fehlt"), kTypeNoRoot);
  // The drive without a disc still says so.
  EXPECT_EQ(vs.accessError(base + "/leer/x"), ENOMEDIUM);
  EXPECT_EQ(vs.driveType(base + "/leer/x"), kTypeCdRom);
}

// A FIFO in the place of a system file reads as no file at once; it is not waited on for a
// writer.
TEST_F(FakeVolumes, SystemFilesThatAreNoPlainFilesAreNotWaitedFor) {
  const QString pipe = testenv::freshTempDir() + "/pipe";
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  const struct {
    const char* file;
    // A pointer to a SystemRoots member lets one loop put the pipe in place of either file.
    QString SystemRoots::*root;
    const char* path;
    int type;
  } cases[] = {
      {"mount table", &SystemRoots::mountInfo, "/home/u/docs", kTypeNoRoot},
      {"fstab", &SystemRoots::fstab, "/media/cdrom1/x", kTypeFixed},  // the drive is not known
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // A copy is changed so that the fixture's roots stay intact for the next case.
    SystemRoots piped = roots;
    piped.*c.root = pipe;
    int type = -1;
    // The lambda is expected to finish with no writer on the pipe, leaving the type it computed in
    // type.
    EXPECT_TRUE(testenv::returnsWithoutAWriter(pipe, [&] { type = VolumeSystem(piped).driveType(c.path); }))
        << "waited for a writer";
    EXPECT_EQ(type, c.type);
  }
}

// The three drives come back in this order: sr0 mounted, sr1 known from fstab but empty, and a
// third with no mount point anywhere.
TEST_F(FakeVolumes, ListsOpticalDrivesWithAndWithoutDisc) {
  const std::vector<OpticalDrive> drives = VolumeSystem(roots).opticalDrives();
  ASSERT_EQ(drives.size(), 3u);
  EXPECT_EQ(drives[0].device, QStringLiteral("/dev/sr0"));
  EXPECT_EQ(drives[0].root, QStringLiteral("/media/cdrom/"));
  EXPECT_TRUE(drives[0].mounted);
  EXPECT_EQ(drives[1].device, QStringLiteral("/dev/sr1"));
  EXPECT_EQ(drives[1].root, QStringLiteral("/media/cdrom1/"));  // from fstab through /dev/cdrom1
  EXPECT_FALSE(drives[1].mounted);
  EXPECT_EQ(drives[2].root, QString());
}

// Runs on the live system, so it checks only what every Linux machine shares: / is mounted, /proc
// is not storage, and a missing path has no root.
TEST(RealVolumes, ClassifiesThisMachine) {
  const VolumeSystem vs;
  ASSERT_NE(vs.entryFor("/"), nullptr);
  EXPECT_EQ(vs.driveRoot("/"), QStringLiteral("/"));
  EXPECT_NE(vs.driveType("/"), kTypeNoRoot);
  EXPECT_EQ(vs.driveType("/proc"), kTypeUnknown);
  EXPECT_EQ(vs.driveRoot("/proc/self/status"), QStringLiteral("/proc/"));
  EXPECT_EQ(vs.driveType("/no/such/folder/zx"), kTypeNoRoot);
  EXPECT_EQ(vs.driveRoot("/no/such/folder/zx"), QString());

  const auto facts = vs.volumeFacts("/");
  ASSERT_TRUE(facts);
  EXPECT_FALSE(facts->fileSystem.isEmpty());
  EXPECT_FALSE(facts->id.isEmpty());
  // A second, fresh VolumeSystem must give the same serial for /, so the serial does not depend on
  // the instance.
  EXPECT_EQ(facts->serial, VolumeSystem().volumeFacts("/")->serial);

  const auto space = vs.space("/");
  ASSERT_TRUE(space);
  EXPECT_GT(space->totalBytes, 0u);
  EXPECT_LE(space->freeBytes, space->totalBytes);
  EXPECT_FALSE(vs.space("/no/such/folder/zx"));

  EXPECT_EQ(vs.accessError("/"), 0);
  EXPECT_EQ(vs.accessError("/no/such/folder/zx"), ENOENT);
  EXPECT_NO_THROW(vs.opticalDrives());
  // hostName is expected to be the short name, without a domain part.
  EXPECT_FALSE(hostName().contains(QLatin1Char('.')));
}
