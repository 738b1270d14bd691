/*
 * Reads and writes the category rows of tblCATEGORIES through the engine's recordsets: full lists,
 * a category's children, its chain of parents, new rows, a new parent, stored totals and the icon
 * field. Look-ups by key go through seekCategory, and every caller tests NoMatch before it reads a
 * field. CategoryDescendants is built on CategoryChildren and runs one query for each category it
 * reaches, so its cost grows with the size of the branch. Every function holds its recordset in a
 * RecordsetCloser for its whole body.
 */
#include "catalogue/tables/TableCategories.h"

#include "catalogue/tables/TableRows.h"
#include "foundation/MessageNumbers.h"
#include "foundation/mdlQZLib51_records.h"
#include "foundation/mdlQZLib51_sql.h"
#include "foundation/mdlQZLib51_text.h"
#include "platform/jet/Database.h"
#include "platform/jet/Recordset.h"

#include <algorithm>
#include <unordered_set>

namespace {

const QString kTable = QStringLiteral("tblCATEGORIES");

// The table on its primary key, sought on CID (NoMatch when there is no such category).
std::shared_ptr<jet::Recordset> seekCategory(jet::Database& db, int32_t CID) { return SeekRow(db, kTable, CID); }

}  // namespace

std::vector<CategoryRow> CategoryRows(jet::Database& db, CategoryOrder order) {
  // Stored reads the table directly in its own order; ByName reads a SELECT over the whole table
  // sorted on CatName, forward only.
  auto rs = order == CategoryOrder::Stored
                ? db.OpenRecordset(kTable, jet::RecordsetType::Table)
                : db.OpenRecordset(BuildSelectSql(kTable, QString(), QStringLiteral("CatName"), false),
                                   jet::RecordsetType::ForwardOnly);
  const RecordsetCloser closer(rs);
  std::vector<CategoryRow> rows;
  while (!rs->IsEOF()) {
    // A Null CatName is read as empty text through NzValue, while Parent stays a Variant so that
    // Null still marks the top level.
    rows.push_back({rs->Fields(QStringLiteral("CID")).Value().toInt(),
                    NzValue(rs->Fields(QStringLiteral("CatName")).Value(), QString()).toText(),
                    rs->Fields(QStringLiteral("Parent")).Value()});
    rs->MoveNext();
  }
  return rows;
}

std::vector<CategoryRow> CategoryChildren(jet::Database& db, int32_t CID) {
  // GROUP BY makes each CID and CatName pair appear once; the query has no ORDER BY, so the sort
  // below gives the CID order. Parent is filled from the argument rather than read back.
  auto rs =
      db.OpenRecordset(QStringLiteral("SELECT CID, CatName FROM tblCATEGORIES WHERE (Parent=?) GROUP BY CID, CatName;"),
                       jet::RecordsetType::Snapshot, {rt::Variant(CID)});
  const RecordsetCloser closer(rs);
  std::vector<CategoryRow> children;
  while (!rs->IsEOF()) {
    children.push_back({rs->Fields(QStringLiteral("CID")).Value().toInt(),
                        rs->Fields(QStringLiteral("CatName")).Value().toText(), rt::Variant(CID)});
    rs->MoveNext();
  }
  // The stable sort keeps rows that share a CID in the order the query gave them.
  std::stable_sort(children.begin(), children.end(),
                   [](const CategoryRow& a, const CategoryRow& b) { return a.CID < b.CID; });
  return children;
}

// Seeks the category, then repeatedly reads Parent and seeks that parent on the same recordset.
// Example: 5 has parent 3 and 3 has Null, giving [3]. A loop 5→3→5 also gives [3], because 5 is
// already in seen.
std::vector<CategoryRow> CategoryParents(jet::Database& db, int32_t CID) {
  auto rs = seekCategory(db, CID);
  const RecordsetCloser closer(rs);
  std::vector<CategoryRow> chain;
  std::unordered_set<int32_t> seen{CID};
  while (!rs->NoMatch()) {
    const rt::Variant parent = rs->Fields(QStringLiteral("Parent")).Value();
    if (parent.isNull()) break;
    // Parent starts Null, so a parent with no row ends the chain with a nameless row, and the
    // NoMatch test at the top of the loop stops it.
    CategoryRow row{parent.toInt(), QString(), rt::Null};
    if (!seen.insert(row.CID).second) break;
    rs->Seek(QStringLiteral("="), {rt::Variant(row.CID)});
    if (!rs->NoMatch()) {
      row.CatName = rs->Fields(QStringLiteral("CatName")).Value().toText();
      row.Parent = rs->Fields(QStringLiteral("Parent")).Value();
    }
    chain.push_back(row);
  }
  return chain;
}

// The caller supplies CID; nothing here generates or checks it. When Parent is Null the field is
// not set and keeps whatever the table gives a new row.
void CategoryAdd(jet::Database& db, int32_t CID, const QString& name, const QString& description,
                 const rt::Variant& Parent) {
  auto rs = db.OpenRecordset(kTable, jet::RecordsetType::Table);
  const RecordsetCloser closer(rs);
  rs->AddNew();
  rs->Fields(QStringLiteral("CID")).SetValue(CID);
  rs->Fields(QStringLiteral("CatName")).SetValue(name);
  rs->Fields(QStringLiteral("CatDescription")).SetValue(NullIfEmpty(description, false));
  if (!Parent.isNull()) rs->Fields(QStringLiteral("Parent")).SetValue(Parent.toInt());
  rs->Update();
}

bool CategoryParentSet(jet::Database& db, int32_t CID, const rt::Variant& Parent) {
  return RowFieldWrite(db, kTable, CID, QStringLiteral("Parent"), Parent);
}

// Two stored queries, each bound to CID. A total whose query returns no row keeps its
// default-constructed Variant.
CategoryTotals CategoryTotalsOf(jet::Database& db, int32_t CID) {
  CategoryTotals totals;
  if (const auto row = StoredSqlFirstRow(db, kSqlCategoryVolumeCount, CID, {"VolCount"})) totals.Volumes = (*row)[0];
  if (const auto row = StoredSqlFirstRow(db, kSqlCategoryFileTotals, CID, {"FileCount", "SumFileSize"})) {
    totals.Files = (*row)[0];
    totals.Bytes = (*row)[1];
  }
  return totals;
}

std::vector<int32_t> CategoriesWithIcon(jet::Database& db) {
  // Only rows whose Icon is not Null; no sort is given.
  return KeysOf(db, BuildSelectSql(kTable, QStringLiteral("[Icon] Is Not Null"), QString(), false),
                QStringLiteral("CID"));
}

std::optional<QByteArray> CategoryIconBytes(jet::Database& db, int32_t CID) {
  auto rs = seekCategory(db, CID);
  const RecordsetCloser closer(rs);
  if (rs->NoMatch()) return std::nullopt;
  return LongBinaryValue(rs->Fields(QStringLiteral("Icon")));
}

// Returns false before Edit when the category has no row, so nothing is written; an empty optional
// writes Null rather than zero bytes.
bool CategoryIconStore(jet::Database& db, int32_t CID, const std::optional<QByteArray>& bytes) {
  auto rs = seekCategory(db, CID);
  const RecordsetCloser closer(rs);
  if (rs->NoMatch()) return false;
  rs->Edit();
  if (bytes)
    SetLongBinaryValue(rs->Fields(QStringLiteral("Icon")), *bytes);
  else
    rs->Fields(QStringLiteral("Icon")).SetValue(rt::Null);
  rs->Update();
  return true;
}

// Depth first with a stack of Levels, each holding one category's children and the index of the
// next one to visit. seen starts with CID and every entry already in list. Example: 1 has children
// 2 and 4, and 2 has child 3; the walk appends 2, 3, 4.
void CategoryDescendants(jet::Database& db, int32_t CID, std::vector<CatItem>& list) {
  const auto children = [&db](int32_t parent) {
    std::vector<CatItem> items;
    for (const CategoryRow& row : CategoryChildren(db, parent)) items.push_back({row.CID, row.CatName});
    return items;
  };
  struct Level {
    std::vector<CatItem> children;
    size_t next = 0;
  };
  std::unordered_set<int32_t> seen{CID};
  for (const CatItem& item : list) seen.insert(item.CID);
  std::vector<Level> stack;
  stack.push_back({children(CID)});
  while (!stack.empty()) {
    Level& top = stack.back();
    if (top.next == top.children.size()) {
      stack.pop_back();
      continue;
    }
    // item is copied out before push_back, which may reallocate the stack and leave top dangling.
    const CatItem item = top.children[top.next++];
    // A category already seen is skipped together with its whole branch, which is what ends a loop
    // of parents.
    if (!seen.insert(item.CID).second) continue;
    list.push_back(item);
    stack.push_back({children(item.CID)});
  }
}
