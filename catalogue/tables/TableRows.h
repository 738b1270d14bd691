#pragma once

// What the table groups share: stored SQL texts with their ids as bound parameters, the one
// count of a table's rows, and a row read, written or deleted by its key. Errors of the engine
// reach the caller unchanged.

#include "platform/runtime/Variant.h"

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

namespace jet {
class Database;
class Recordset;
}  // namespace jet

// The stored SQL text sqlId (a kSql number) with every numeric placeholder, "##" or the named
// marker given (such as "#PathID#"), made a parameter "?": the caller binds the values in the
// order the placeholders stand, and no id ever becomes part of the text.
QString StoredSql(int32_t sqlId, const QString& marker = QStringLiteral("##"));

// The named fields of the first row that the stored SQL text sqlId gives with id bound to its
// placeholder; nothing when it gives no row.
std::optional<std::vector<rt::Variant>> StoredSqlFirstRow(jet::Database& db, int32_t sqlId, int32_t id,
                                                          std::initializer_list<const char*> fields);

// The field (a key) of every row the statement gives, in its order, its values bound from params.
std::vector<int32_t> KeysOf(jet::Database& db, const QString& sql, const QString& field,
                            const std::vector<rt::Variant>& params = {});

// The number of rows of a table (a name the program gives, never a user's text); with a
// criterion (a condition whose values are "?" parameters bound from params) only those that
// meet it.
int64_t TableRowCount(jet::Database& db, const QString& table, const QString& criterion = QString(),
                      const std::vector<rt::Variant>& params = {});

// The table as a record set on its primary key, sought on key (NoMatch when there is no such
// row), for the table routines that read or change that row. The caller closes it.
std::shared_ptr<jet::Recordset> SeekRow(jet::Database& db, const QString& table, int32_t key);

// The field of the row whose primary key is key; nothing when there is no such row.
std::optional<rt::Variant> RowFieldValue(jet::Database& db, const QString& table, int32_t key, const QString& field);
// Writes value into that field; false when there is no such row.
bool RowFieldWrite(jet::Database& db, const QString& table, int32_t key, const QString& field,
                   const rt::Variant& value);

// Deletes the rows whose keyField (bracketed, such as "[VID]") holds key.
void RowsDeleteByKey(jet::Database& db, const QString& table, const QString& keyField, int32_t key);

// The largest value of the key field (both names bracketed); Null for an empty table.
rt::Variant LargestKey(jet::Database& db, const QString& table, const QString& keyField);
