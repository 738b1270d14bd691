/*
 * Turns catalogue reads into the lists the category tree shows, holding the database by reference.
 * Categories must run before Ancestors, because it fills names_, the id-to-name map that Ancestors
 * reads; until it has run, Ancestors gives an empty list.
 */
#include "catalogue/tables/TreeSource.h"

#include "catalogue/tables/TableFolders.h"

std::vector<IconRow> TreeSource::SystemIcons() { return IconRows(db_, IconOrder::Stored); }

std::vector<CategoryRow> TreeSource::Categories() {
  std::vector<CategoryRow> rows = CategoryRows(db_, CategoryOrder::Stored);
  names_.clear();
  // The map is rebuilt from scratch on each call, so a category deleted since the last call drops
  // out of the ancestor chains.
  for (const CategoryRow& row : rows) names_.insert(row.CID, row.CatName);
  return rows;
}

std::vector<CatItem> TreeSource::Ancestors(int32_t CID) {
  const std::vector<CategoryRow> chain = CategoryParents(db_, CID);
  std::vector<CatItem> existing;
  // The chain is walked from its end, so the result comes out in the reverse of CategoryParents'
  // order, and ids missing from names_ are skipped.
  for (auto ancestor = chain.rbegin(); ancestor != chain.rend(); ++ancestor) {
    const auto it = names_.constFind(ancestor->CID);
    if (it != names_.constEnd()) existing.push_back({ancestor->CID, it.value()});
  }
  return existing;
}

std::vector<VolumeRow> TreeSource::Volumes() { return VolumeRows(db_, VolumeOrder::ByName); }

std::vector<int32_t> TreeSource::CategoriesWithIcon() { return ::CategoriesWithIcon(db_); }

std::optional<QByteArray> TreeSource::CategoryIcon(int32_t CID) { return CategoryIconBytes(db_, CID); }

std::vector<FolderRow> TreeSource::VolumeFolders(int32_t VID, const QString& RootText,
                                                 const std::function<void()>& beforeRow) {
  std::vector<FolderRow> rows;
  ForEachFolderOfVolume(db_, VID, [&](const FolderRecord& record) {
    // An empty beforeRow is skipped; a set one runs once for each folder, before that folder's row
    // is built.
    if (beforeRow) beforeRow();
    FolderRow row;
    row.pid = record.PID;
    // A Null Path marks the root folder. A Null Parent leaves row.parent at its default. With
    // RootText "D:", the root's text is "D: [Root]".
    row.root = record.Path.isNull();
    if (!record.Parent.isNull()) row.parent = record.Parent.toInt();
    row.text = row.root ? RootText + QStringLiteral(" [Root]") : record.Path.toText();
    rows.push_back(std::move(row));
  });
  return rows;
}
