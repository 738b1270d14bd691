/*
 * Builds parameterised SQL from stored query text and counts a table's rows, optionally filtered.
 */
#include "catalogue/TableRows.h"

#include "foundation/cuAppError.h"
#include "foundation/mdlQZLib51_records.h"
#include "platform/jet/Database.h"
#include "platform/jet/Recordset.h"

// Every occurrence of marker in the text loaded for sqlId becomes a positional "?" parameter.
QString StoredSql(int32_t sqlId, const QString& marker) {
  QString sql = gErr->MsgLoad(sqlId);
  sql.replace(marker, QStringLiteral("?"));
  return sql;
}

int64_t TableRowCount(jet::Database& db, const QString& table, const QString& criterion,
                      const std::vector<rt::Variant>& params) {
  // An empty criterion counts all rows; otherwise it is appended unchanged, with params passed
  // alongside.
  QString sql = QStringLiteral("SELECT Count(*) FROM ") + table;
  if (!criterion.isEmpty()) sql += QStringLiteral(" WHERE ") + criterion;
  auto rs = db.OpenRecordset(sql, jet::RecordsetType::Snapshot, params);
  const RecordsetCloser closer(rs);
  return rs->Fields(0).Value().toLong();
}
