/*
 * Category commands on the open catalogue, built on the TableCategories readers: a category's
 * name, its ancestor chain, its descendants, moving it, and the volumes below it. fCatArrayParent
 * feeds fCatMove and fCatStringParent. fCatArraySub runs through fCatArraySubRecurse, and
 * fCatVolumeCount joins that result with the category itself. Every command except fCatName hands
 * any error to ErrReRaise under its own name.
 */
#include "catalogue/commands/mdlCommand_categories.h"

#include "catalogue/startup/mdlGlobals.h"
#include "catalogue/tables/TableCategories.h"
#include "catalogue/tables/TableVolumes.h"
#include "foundation/cuAppError.h"
#include "foundation/mdlQZLib51_records.h"
#include "foundation/mdlQZLib51_text.h"

#include <algorithm>

namespace {

const QString kSource = QStringLiteral("mdlCommand");
const QString kCategories = QStringLiteral("tblCATEGORIES");

// The direct children of a category, by ascending CID.
}  // namespace

QString fCatName(int32_t CID) {
  try {
    rt::Variant value;
    if (SeekFieldValue(CommandDB(), kCategories, QStringLiteral("PrimaryKey"), CID, value, QStringLiteral("CatName")))
      return value.toText();
  } catch (...) {
    // A reader for captions: no catalogue simply means no name.
  }
  return QString();
}

int32_t fCatArrayParent(int32_t CID, std::vector<CatItem>& list, jet::Database* db) {
  try {
    list.clear();
    const std::vector<CategoryRow> chain = CategoryParents(CommandDB(db), CID);
    // The chain is copied back to front, so the list holds its entries in the reverse of
    // CategoryParents' order.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) list.push_back({it->CID, it->CatName});
    return static_cast<int32_t>(list.size());
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("fCatArrayParent"));
  }
}

bool fCatMove(int32_t CID, const rt::Variant& Parent, jet::Database* db) {
  try {
    jet::Database& target = CommandDB(db);
    if (!Parent.isNull()) {
      std::vector<CatItem> above;
      fCatArrayParent(Parent.toInt(), above, &target);
      // The move is refused when the new parent is the category itself or has it among its
      // ancestors. Example: moving CID 5 under 9, whose ancestors are 1 and 5, returns false
      // before anything is written.
      if (Parent.toInt() == CID ||
          std::any_of(above.begin(), above.end(), [CID](const CatItem& c) { return c.CID == CID; }))
        return false;
    }
    CategoryParentSet(target, CID, Parent);
    return true;
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("fCatMove"));
  }
}

int32_t fCatArraySub(int32_t CID, std::vector<CatItem>& list, jet::Database* db) {
  try {
    list.clear();
    int32_t count = 0;
    // count starts at zero, so the result is just the number of descendants added to the freshly
    // cleared list.
    return fCatArraySubRecurse(CID, list, CommandDB(db), count);
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("fCatArraySub"));
  }
}

int32_t fCatArraySubRecurse(int32_t CID, std::vector<CatItem>& list, jet::Database& db, int32_t& count) {
  try {
    const size_t before = list.size();
    CategoryDescendants(db, CID, list);
    // Only the entries this call appends are counted. Entries already in list, and a count carried
    // in from an earlier call, are kept and added to.
    count += static_cast<int32_t>(list.size() - before);
    return count;
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("fCatArraySubRecurse"));
  }
}

QString fCatStringParent(int32_t CID) {
  try {
    std::vector<CatItem> parents;
    QString text;
    if (fCatArrayParent(CID, parents) < 1) return text;
    for (const CatItem& item : parents) AppendWithSeparator(text, item.CatName, QStringLiteral(" > "), false);
    return text;
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("fCatStringParent"));
  }
}

int32_t fCatVolumeCount(int32_t CID, std::vector<int32_t>& volumes) {
  try {
    volumes.clear();
    std::vector<CatItem> categories;
    fCatArraySub(CID, categories);
    // The category itself is appended after its descendants, so its volumes come last.
    categories.push_back({CID, fCatName(CID)});
    jet::Database& db = CommandDB();
    for (const CatItem& item : categories) {
      const std::vector<int32_t> own = VolumeIdsOfCategory(db, item.CID);
      volumes.insert(volumes.end(), own.begin(), own.end());
    }
    // The ids are the answer; their number is no second count of the catalogue.
    return static_cast<int32_t>(volumes.size());
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("fCatVolumeCount"));
  }
}
