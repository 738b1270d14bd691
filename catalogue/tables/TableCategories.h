#pragma once

// The categories (tblCATEGORIES) as plain rows, and their icons as the bytes the field holds.
// Errors of the engine reach the caller unchanged.

#include "platform/runtime/Variant.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace jet {
class Database;
}

struct CategoryRow {
  int32_t CID = 0;
  QString CatName;
  rt::Variant Parent;  // Null on the top level
};

// A category as a list of them names it: its key and name.
struct CatItem {
  int32_t CID = 0;
  QString CatName;
};

// Stored: the table's own row order.
enum class CategoryOrder { Stored, ByName };

std::vector<CategoryRow> CategoryRows(jet::Database& db, CategoryOrder order);

// The direct children of a category, by ascending CID (Parent holds the CID asked for).
std::vector<CategoryRow> CategoryChildren(jet::Database& db, int32_t CID);

// Appends every category below CID to list, depth first: each child (by ascending CID) directly
// followed by its own descendants. CID and the categories list holds already are not walked
// into again, so a loop of parents in a damaged catalogue ends the walk. Works with an explicit
// stack, so deep trees cannot overflow the call stack.
void CategoryDescendants(jet::Database& db, int32_t CID, std::vector<CatItem>& list);

// The category's parents, the direct parent first and the top-most last. A parent that is
// missing ends the chain as a row with its CID and no name; a category met a second time (a loop
// in a damaged catalogue) ends it before that category.
std::vector<CategoryRow> CategoryParents(jet::Database& db, int32_t CID);

// A new category; Parent is written only when it is not Null, an empty description as Null.
void CategoryAdd(jet::Database& db, int32_t CID, const QString& name, const QString& description,
                 const rt::Variant& Parent);

// Files the category below Parent (Null: the top level); false when there is no such category.
bool CategoryParentSet(jet::Database& db, int32_t CID, const rt::Variant& Parent);

// The category's own volumes (not those of its sub-categories), their files and the files'
// bytes; Null where the catalogue holds none to sum.
struct CategoryTotals {
  rt::Variant Volumes, Files, Bytes;
};
CategoryTotals CategoryTotalsOf(jet::Database& db, int32_t CID);

// The categories that have an icon of their own, in the table's row order.
std::vector<int32_t> CategoriesWithIcon(jet::Database& db);

// The category's icon field; nothing when it is Null or there is no such category.
std::optional<QByteArray> CategoryIconBytes(jet::Database& db, int32_t CID);
// Stores the bytes as the category's icon (nothing: Null); false when there is no such category.
bool CategoryIconStore(jet::Database& db, int32_t CID, const std::optional<QByteArray>& bytes);
