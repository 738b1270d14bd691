// The rows a volume read writes: several folders by one statement go in all or none, file keys
// at the top of their range go in up to the last one and then overflow, and names that are not
// UTF-8 go in as their decoded text.

#include "catalogue/tables/TableRows.h"
#include "catalogue/tables/VolumeRowWriter.h"
#include "platform/jet/Database.h"
#include "platform/runtime/RaisedError.h"
#include "tests/support/CommandsFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

namespace {

constexpr int32_t kMaxKey = std::numeric_limits<int32_t>::max();

class VolumeRowWriterTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    addVolume(7, QStringLiteral("Medium"), QStringLiteral("/medium/"));
  }
  std::vector<int32_t> keys(const QString& sql) { return KeysOf(*gDB->DB(), sql, QStringLiteral("K")); }
};

TEST_F(VolumeRowWriterTest, FoldersTogetherGoInAllOrNone) {
  // A key the second of three folders would take is someone else's.
  addPath(101, 7, QStringLiteral("fremd"), rt::Null);
  VolumeRowWriter w(gDB->DB());
  ASSERT_TRUE(w.isOpen());
  w.start(7, 100, 500);
  VolumeFolderRow a, b, c;
  a.rawName = "a";
  b.rawName = "b";
  c.rawName = "c";
  const std::array<const VolumeFolderRow*, 3> three = {&a, &b, &c};
  EXPECT_EQ(w.insertFolders(three), 0u);
  EXPECT_EQ(w.nextFolderKey(), 100);
  EXPECT_EQ(keys(QStringLiteral("SELECT PID AS K FROM tblPATHS ORDER BY PID")), std::vector<int32_t>({101}));
  // One alone takes the free key; the next group starts after the taken one.
  EXPECT_EQ(w.insertFolder(a), 100);
  EXPECT_THROW(w.insertFolder(b), rt::RaisedError);
  EXPECT_EQ(w.nextFolderKey(), 101);
}

TEST_F(VolumeRowWriterTest, FileKeysAtTheTopOfTheirRangeGoInUpToTheLastAndThenOverflow) {
  VolumeRowWriter w(gDB->DB());
  ASSERT_TRUE(w.isOpen());
  w.start(7, 100, kMaxKey - 3);
  VolumeFolderRow root;
  const int32_t pid = w.insertFolder(root);
  const char latin1[] = "gr\xf6\xdf";  // "größ" in Windows-1252
  const std::array<VolumeFileRow, 5> rows = {
      VolumeFileRow{"eins", false, true, 40000, 1}, VolumeFileRow{"zwei", false, true, 40000, 2},
      VolumeFileRow{std::string_view(latin1, 4), false, false, 40000, 3}, VolumeFileRow{"vier", false, true, 40000, 4},
      VolumeFileRow{"fünf", false, true, 40000, 5}};
  const std::array<int32_t, 5> pids = {pid, pid, pid, pid, pid};
  int statements = 0;
  const auto count = [&] { ++statements; };
  // Five rows would pass the last key: none goes in by one statement.
  EXPECT_EQ(w.insertFiles(rows, pids, count), 0u);
  EXPECT_EQ(statements, 1);
  // Three leave room for the next key.
  EXPECT_EQ(w.insertFiles(std::span(rows).first(3), std::span(pids).first(3), count), 3u);
  // The last key goes to a row on its own, and then there is none left.
  EXPECT_THROW(w.insertFile(rows[3], pid), rt::RaisedError);
  EXPECT_EQ(keys(QStringLiteral("SELECT FID AS K FROM tblFILES ORDER BY FID")),
            std::vector<int32_t>({kMaxKey - 3, kMaxKey - 2, kMaxKey - 1, kMaxKey}));
  const std::optional<rt::Variant> name =
      RowFieldValue(*gDB->DB(), QStringLiteral("tblFILES"), kMaxKey - 1, QStringLiteral("Filename"));
  ASSERT_TRUE(name);
  EXPECT_EQ(name->toText(), QStringLiteral("größ"));
}

}  // namespace
