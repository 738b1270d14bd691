/*
 * Checks the German-locale texts that the info records give for byte and file counts, and the
 * keyed cache pInfoColl. The cache keeps a separate key space for each kind: Category, Volume and
 * Folder, or a plain number. Adding creates a record of the type that belongs to the kind. A
 * missing key or a duplicate key raises a numbered runtime error. Remove and Clear affect only the
 * kind they are given.
 */
#include "catalogue/info/pCatInfo.h"
#include "catalogue/info/pInfoColl.h"
#include "catalogue/info/pPathInfo.h"
#include "catalogue/info/pVolumeInfo.h"
#include "platform/runtime/RaisedError.h"

#include <gtest/gtest.h>

namespace {

TEST(InfoTexts, BytesAndCountsInTheGermanLocale) {
  pPathInfo p;
  EXPECT_EQ(p.ByteString(), QStringLiteral("0"));
  EXPECT_EQ(p.FilesString(), QStringLiteral("0"));
  p.Bytes = 1023;
  p.TotalBytes = 1536;
  p.TotalFiles = 1234567;
  // 1023 is below one KB, so the bracket keeps the plain byte count. 1536 / 1024 gives 1,5 KB,
  // written with a decimal comma.
  EXPECT_EQ(p.ByteString(), QStringLiteral("1.023 Bytes (1023 Byte)"));
  EXPECT_EQ(p.TotalByteString(), QStringLiteral("1.536 Bytes (1,5 KB)"));
  EXPECT_EQ(p.TotalFilesString(), QStringLiteral("1.234.567"));
  pVolumeInfo v;
  v.Bytes = 5e9;  // beyond 32 bits
  // 5e9 / 1024³ ≈ 4.66, which rounds to 4,7 GB.
  EXPECT_EQ(v.ByteString(), QStringLiteral("5.000.000.000 Bytes (4,7 GB)"));
  pCatInfo c;
  c.Bytes = -3;
  // A negative count is shown as "0", the same as an unset one.
  EXPECT_EQ(c.ByteString(), QStringLiteral("0"));
}

TEST(InfoColl, KindsKeepTheirOwnKeys) {
  pInfoColl cache;
  auto r = cache.Add(17, pInfoColl::Category);
  EXPECT_NE(std::dynamic_pointer_cast<pCatInfo>(r), nullptr);
  EXPECT_EQ(r->ID, 17);
  EXPECT_TRUE(cache.IDExists(17, 0));
  EXPECT_FALSE(cache.IDExists(17, 1));
  EXPECT_EQ(cache.Item(17, 0), r);
  // The key also matches when it is given as its decimal text.
  EXPECT_EQ(cache.Item(QStringLiteral("17"), 0), r);
  // The same number under another kind is a separate entry, and that entry gets the record type of
  // its own kind.
  EXPECT_NE(std::dynamic_pointer_cast<pPathInfo>(cache.Add(17, pInfoColl::Folder)), nullptr);
  EXPECT_EQ(cache.Count(0), 1);
  EXPECT_EQ(cache.Count(2), 1);
}

TEST(InfoColl, MissingAndDuplicateKeysRaiseTheCollectionErrors) {
  pInfoColl cache;
  cache.Add(3, pInfoColl::Volume);
  try {
    cache.Item(4, 1);
    FAIL();
  } catch (const rt::RaisedError& e) {
    // A missing key raises error 5.
    EXPECT_EQ(e.number, 5);
  }
  // Adding by number and adding a record built by the caller both refuse a key that is already
  // taken.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      if (attempt == 0)
        cache.Add(3, 1);
      else {
        auto mine = std::make_shared<pVolumeInfo>();
        mine->ID = 3;
        cache.AddInfo(mine, 1);
      }
      FAIL();
    } catch (const rt::RaisedError& e) {
      EXPECT_EQ(e.number, 457);
    }
  }
  // Neither failed add changed the count.
  EXPECT_EQ(cache.Count(1), 1);
}

TEST(InfoColl, RemoveAndClearTouchOnlyWhatTheyName) {
  pInfoColl cache;
  for (int id : {5, 6, 7}) cache.Add(id, 2);
  cache.Add(5, 0);
  cache.Add(5, 1);
  cache.Remove(99, 2);  // not cached: nothing happens
  cache.Remove(6, 2);
  std::vector<int32_t> ids;
  for (const auto& r : cache.NewEnum(2)) ids.push_back(r->ID);
  EXPECT_EQ(ids, (std::vector<int32_t>{5, 7}));
  cache.Add(6, 2);  // the removed key is free again, and comes last
  EXPECT_EQ(cache.NewEnum(2).back()->ID, 6);
  cache.Clear(2);
  EXPECT_EQ(cache.Count(2), 0);
  // Clearing one kind leaves the same key in the other kinds untouched.
  EXPECT_TRUE(cache.IDExists(5, 0));
  EXPECT_TRUE(cache.IDExists(5, 1));
}

}  // namespace
