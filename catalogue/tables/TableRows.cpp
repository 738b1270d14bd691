/*
 * Provides the helpers the table groups share: stored SQL loaded by number with its placeholders
 * turned into "?" parameters, a first-row reader and a key lister on forward-only record sets, a
 * row count, and a row found by primary key for reading, writing or deleting. Each record set
 * opened here, except the one SeekRow returns, is handed to a RecordsetCloser as soon as it is
 * open. SeekRow underlies RowFieldValue and RowFieldWrite, which check NoMatch before they touch
 * any field.
 */
#include "catalogue/tables/TableRows.h"

#include "foundation/cuAppError.h"
#include "foundation/mdlQZLib51_records.h"
#include "foundation/mdlQZLib51_sql.h"
#include "platform/jet/Database.h"
#include "platform/jet/Recordset.h"

// QString::replace changes every occurrence of marker, so a text holding "##" twice gets two
// parameters; with marker "#PathID#", "... WHERE PathID=#PathID#" becomes "... WHERE PathID=?".
QString StoredSql(int32_t sqlId, const QString& marker) {
  QString sql = gErr->MsgLoad(sqlId);
  sql.replace(marker, QStringLiteral("?"));
  return sql;
}

// Only the default "##" marker is turned into a parameter, and only the one value id is bound; the
// values come back in the order fields lists them, so the caller reads them as [0], [1] and so on.
std::optional<std::vector<rt::Variant>> StoredSqlFirstRow(jet::Database& db, int32_t sqlId, int32_t id,
                                                          std::initializer_list<const char*> fields) {
  auto rs = db.OpenRecordset(StoredSql(sqlId), jet::RecordsetType::ForwardOnly, {rt::Variant(id)});
  const RecordsetCloser closer(rs);
  // Only the first row is read; any later rows are ignored.
  if (rs->IsEOF()) return std::nullopt;
  std::vector<rt::Variant> values;
  for (const char* field : fields) values.push_back(rs->Fields(QString::fromLatin1(field)).Value());
  return values;
}

std::vector<int32_t> KeysOf(jet::Database& db, const QString& sql, const QString& field,
                            const std::vector<rt::Variant>& params) {
  auto rs = db.OpenRecordset(sql, jet::RecordsetType::ForwardOnly, params);
  const RecordsetCloser closer(rs);
  std::vector<int32_t> keys;
  while (!rs->IsEOF()) {
    // Each key is converted with toInt as it is read.
    keys.push_back(rs->Fields(field).Value().toInt());
    rs->MoveNext();
  }
  return keys;
}

int64_t TableRowCount(jet::Database& db, const QString& table, const QString& criterion,
                      const std::vector<rt::Variant>& params) {
  // For example, table "tblVOLUMES" with criterion "[LocID]=?" gives "SELECT Count(*) FROM
  // tblVOLUMES WHERE [LocID]=?".
  QString sql = QStringLiteral("SELECT Count(*) FROM ") + table;
  if (!criterion.isEmpty()) sql += QStringLiteral(" WHERE ") + criterion;
  auto rs = db.OpenRecordset(sql, jet::RecordsetType::Snapshot, params);
  const RecordsetCloser closer(rs);
  // Count(*) always yields exactly one row, even for an empty table, so field 0 is read without an
  // EOF check.
  return rs->Fields(0).Value().toLong();
}

// The record set is left open and positioned, and it is not handed to a closer here; callers must
// test NoMatch before reading.
std::shared_ptr<jet::Recordset> SeekRow(jet::Database& db, const QString& table, int32_t key) {
  auto rs = db.OpenRecordset(table, jet::RecordsetType::Table);
  rs->SetIndex(QStringLiteral("PrimaryKey"));
  rs->Seek(QStringLiteral("="), {rt::Variant(key)});
  return rs;
}

std::optional<rt::Variant> RowFieldValue(jet::Database& db, const QString& table, int32_t key, const QString& field) {
  auto rs = SeekRow(db, table, key);
  const RecordsetCloser closer(rs);
  if (rs->NoMatch()) return std::nullopt;
  return rs->Fields(field).Value();
}

bool RowFieldWrite(jet::Database& db, const QString& table, int32_t key, const QString& field,
                   const rt::Variant& value) {
  auto rs = SeekRow(db, table, key);
  const RecordsetCloser closer(rs);
  if (rs->NoMatch()) return false;
  // Edit, SetValue and Update must come in this order; the new value is written by Update.
  rs->Edit();
  rs->Fields(field).SetValue(value);
  rs->Update();
  return true;
}

void RowsDeleteByKey(jet::Database& db, const QString& table, const QString& keyField, int32_t key) {
  // With dbFailOnError, a failing delete raises instead of passing silently.
  db.Execute(BuildDeleteSql(table, keyField + QStringLiteral("=?")), jet::dbFailOnError, {rt::Variant(key)});
}

rt::Variant LargestKey(jet::Database& db, const QString& table, const QString& keyField) {
  // For example, "[tblPATHS]" and "[PID]" give the column "[tblPATHS].[PID]".
  const QString column = table + QLatin1Char('.') + keyField;
  const QString sql = QStringLiteral("SELECT Max(") + column + QStringLiteral(") AS [TempSchlüssel] FROM ") + table +
                      QStringLiteral(" ORDER BY Last(") + column + QStringLiteral(");");
  auto rs = db.OpenRecordset(sql, jet::RecordsetType::Snapshot);
  const RecordsetCloser closer(rs);
  // The value is read through its alias; Max over no rows is Null, which is why an empty table
  // gives Null.
  return rs->Fields(QStringLiteral("TempSchlüssel")).Value();
}
