/*
 * Binds values to SQLite statements, reads column values back as typed variants, and converts
 * values for storage according to a column's declared type. Column types come from declared type
 * names through columnFromDecl, and tableColumns caches them per table. convertForField and
 * assignForField use these types to check and coerce a value before bindVariant or bindParam binds
 * it. Connection owns an SQLite handle with two statement caches: one keyed by plain SQLite text,
 * and one keyed by Jet SQL that is translated before it is prepared. Every statement lookup first
 * checks that the connection is open and that SQLite has not dropped the caller's transaction, and
 * close tears the pieces down in a fixed order ending with the file lock.
 */
#include "platform/jet/Connection.h"

#include "platform/jet/JetError.h"
#include "platform/jet/JetSql.h"
#include "platform/jet/Recordset.h"
#include "platform/runtime/TextCodec.h"

#include <QRegularExpression>

#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace jet::detail {

// sqlite3_finalize accepts a null pointer as a no-op, so an empty StmtPtr can be destroyed.
void StmtDeleter::operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }

// The reset runs in both modes, so a cached statement left in the middle of its rows is rewound
// for its next user.
StmtUse::~StmtUse() {
  sqlite3_reset(s_);
  if (bindings_ == Bindings::Clear) sqlite3_clear_bindings(s_);
}

// The order of the tests decides overlapping names: "LONGTEXT" is Text because TEXT is tested
// before LONG, "LONGBINARY" is LongBinary, "DATETIME" is Date, "BIGINT" is Long, and anything
// unmatched such as "REAL" or "DECIMAL(10,2)" is Double.
ColumnInfo columnFromDecl(const QString& name, const QString& declType) {
  ColumnInfo c;
  c.name = name;
  const QString t = declType.trimmed().toUpper();
  // A column with no declared type keeps the default Text with size 0, and declared stays false,
  // so convertForField passes its values through unchanged.
  c.declared = !t.isEmpty();
  if (t.isEmpty()) return c;
  if (t.contains(QLatin1String("BOOL")) || t.startsWith(QLatin1String("BIT")) || t.contains(QLatin1String("YESNO")))
    c.type = FieldType::Boolean;
  else if (t.contains(QLatin1String("DATE")))
    c.type = FieldType::Date;
  else if (t.contains(QLatin1String("MEMO")))
    c.type = FieldType::Memo;
  else if (t.contains(QLatin1String("BLOB")) || t.contains(QLatin1String("BINARY")))
    c.type = FieldType::LongBinary;
  else if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("TEXT")) || t.contains(QLatin1String("CLOB")))
    c.type = FieldType::Text;
  else if (t.contains(QLatin1String("INT")) || t.contains(QLatin1String("LONG")))
    c.type = FieldType::Long;
  else
    c.type = FieldType::Double;
  // Only Text gets a size. "VARCHAR(50)" yields 50, and a bare "TEXT" or "CHAR" without a
  // parenthesised number yields 255.
  if (c.type == FieldType::Text) {
    static const QRegularExpression size(QStringLiteral("\\(\\s*(\\d+)\\s*\\)"));
    const auto m = size.match(t);
    c.size = m.hasMatch() ? m.captured(1).toInt() : 255;
  }
  return c;
}

namespace {

// A text SQLite is told to be NUL-terminated (length -1) is read in place where a C string is
// needed, as by a CHECK of its length; one given by its length is copied there first, for each
// row. Texts with a NUL inside go by their length, so that nothing of them is cut off.
int bindUtf8(sqlite3_stmt* s, int index, const char* data, qsizetype size, bool terminated, void (*destructor)(void*)) {
  // The caller promises that data[size] is a NUL when terminated is true. The scan covers only the
  // size bytes before that NUL.
  if (terminated && std::memchr(data, 0, static_cast<size_t>(size)) == nullptr)
    return sqlite3_bind_text(s, index, data, -1, destructor);
  return sqlite3_bind_text64(s, index, data, static_cast<sqlite3_uint64>(size), destructor, SQLITE_UTF8);
}

}  // namespace

// Dates bind as their double serial, the same number columnVariant turns back into a date. Binary
// values are always copied by SQLite because `b` is a local copy.
void bindVariant(sqlite3_stmt* s, int index, const rt::Variant& v, const QString& object, QByteArray* utf8) {
  int rc = SQLITE_OK;
  switch (v.type()) {
    case rt::Variant::Type::Empty:
    case rt::Variant::Type::Null:
      rc = sqlite3_bind_null(s, index);
      break;
    case rt::Variant::Type::Boolean:
      rc = sqlite3_bind_int64(s, index, v.toBool() ? -1 : 0);
      break;
    case rt::Variant::Type::Long:
      rc = sqlite3_bind_int64(s, index, v.toLong());
      break;
    case rt::Variant::Type::Double:
    case rt::Variant::Type::Date:
      rc = sqlite3_bind_double(s, index, v.toDouble());
      break;
    case rt::Variant::Type::Text: {
      // An unpaired surrogate must not become "?", a wildcard of Like.
      QByteArray local;
      // With a caller's buffer, the bytes outlive this call, so SQLite may point at them
      // (SQLITE_STATIC). With the local buffer, which dies at the end of the case, SQLite must
      // copy them (SQLITE_TRANSIENT).
      QByteArray& u = utf8 ? *utf8 : local;
      u = rt::encodeUtf8(v.toText());
      rc = bindUtf8(s, index, u.constData(), u.size(), true, utf8 ? SQLITE_STATIC : SQLITE_TRANSIENT);
      break;
    }
    case rt::Variant::Type::Binary: {
      const QByteArray b = v.toBinary();
      rc = sqlite3_bind_blob64(s, index, b.constData(), static_cast<sqlite3_uint64>(b.size()), SQLITE_TRANSIENT);
      break;
    }
  }
  // A value SQLite refused leaves the parameter Null: the statement must not run with it.
  if (rc != SQLITE_OK) raiseSqlite(sqlite3_db_handle(s), rc, object);
}

// The binding slots are all or nothing. With 3 parameters and a span of 2 buffers, keep is false
// and every text is copied by SQLite.
void bindAll(sqlite3_stmt* s, const std::vector<rt::Variant>& params, const QString& object,
             std::span<QByteArray> utf8) {
  if (sqlite3_bind_parameter_count(s) != static_cast<int>(params.size()))
    raise(err::kSyntax, object, QStringLiteral("Anzahl der Parameter stimmt nicht"));
  const bool keep = utf8.size() >= params.size();
  for (size_t i = 0; i < params.size(); ++i)
    bindVariant(s, static_cast<int>(i) + 1, params[i], object, keep ? &utf8[i] : nullptr);
}

// Utf8 and Binary bind the caller's bytes in place. Text is first encoded into a local buffer, so
// it must be copied.
void bindParam(sqlite3_stmt* s, int index, const Param& p, const QString& object) {
  int rc = SQLITE_OK;
  switch (p.kind()) {
    case Param::Kind::Null:
      rc = sqlite3_bind_null(s, index);
      break;
    case Param::Kind::Long:
      rc = sqlite3_bind_int64(s, index, p.toLong());
      break;
    case Param::Kind::Double:
      rc = sqlite3_bind_double(s, index, p.toDouble());
      break;
    case Param::Kind::Utf8: {
      // An empty view may have no storage; SQLite would take a null pointer for Null.
      const std::string_view b = p.bytes();
      rc = b.data() ? bindUtf8(s, index, b.data(), static_cast<qsizetype>(b.size()), p.terminated(), SQLITE_STATIC)
                    : sqlite3_bind_text64(s, index, "", 0, SQLITE_STATIC, SQLITE_UTF8);
      break;
    }
    case Param::Kind::Text: {
      const QByteArray u = rt::encodeUtf8(p.textView());
      rc = bindUtf8(s, index, u.constData(), u.size(), true, SQLITE_TRANSIENT);
      break;
    }
    case Param::Kind::Binary: {
      const std::string_view b = p.bytes();
      // The "" stands in for a null data pointer because sqlite3_bind_blob with a null pointer
      // binds NULL rather than an empty blob.
      rc =
          sqlite3_bind_blob64(s, index, b.data() ? b.data() : "", static_cast<sqlite3_uint64>(b.size()), SQLITE_STATIC);
      break;
    }
  }
  if (rc != SQLITE_OK) raiseSqlite(sqlite3_db_handle(s), rc, object);
}

void bindAll(sqlite3_stmt* s, std::span<const Param> params, const QString& object) {
  if (sqlite3_bind_parameter_count(s) != static_cast<int>(params.size()))
    raise(err::kSyntax, object, QStringLiteral("Anzahl der Parameter stimmt nicht"));
  for (size_t i = 0; i < params.size(); ++i) bindParam(s, static_cast<int>(i) + 1, params[i], object);
}

// The stored SQLite type decides first, and the column type only refines it. An integer 1 in a
// Boolean column gives True, and an integer in a Date column gives a date serial. An integer in a
// Text column stays Long, and a float in a Long column stays Double.
rt::Variant columnVariant(sqlite3_stmt* s, int i, const ColumnInfo& col) {
  switch (sqlite3_column_type(s, i)) {
    case SQLITE_NULL:
      return rt::Null;
    case SQLITE_INTEGER: {
      const int64_t n = sqlite3_column_int64(s, i);
      if (col.type == FieldType::Boolean) return rt::Variant(n != 0);
      if (col.type == FieldType::Date) return rt::Variant::date(static_cast<double>(n));
      if (col.type == FieldType::Double) return rt::Variant(static_cast<double>(n));
      return rt::Variant(static_cast<long long>(n));
    }
    case SQLITE_FLOAT: {
      const double d = sqlite3_column_double(s, i);
      if (col.type == FieldType::Date) return rt::Variant::date(d);
      if (col.type == FieldType::Boolean) return rt::Variant(d != 0);
      return rt::Variant(d);
    }
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
      const int n = sqlite3_column_bytes(s, i);
      if (col.type == FieldType::LongBinary) return rt::Variant(QByteArray(p, n));
      return rt::Variant(QString::fromUtf8(p, n));
    }
    // Covers SQLITE_BLOB. The bytes are copied before the next step or reset can invalidate the
    // pointer.
    default: {
      const auto* p = static_cast<const char*>(sqlite3_column_blob(s, i));
      const int n = sqlite3_column_bytes(s, i);
      return rt::Variant(QByteArray(p, n));
    }
  }
}

namespace {

// Numeric variants are taken as they are. A text is trimmed and parsed in the current locale, and
// when that fails it is parsed in the C locale with '.' as the decimal sign. Every other type
// gives false.
bool numberFrom(const rt::Variant& v, double& out) {
  if (v.isNumeric()) {
    out = v.toDouble();
    return true;
  }
  if (v.isText()) {
    bool ok = false;
    const QString t = v.toText().trimmed();
    out = QLocale().toDouble(t, &ok);
    if (!ok) out = QLocale::c().toDouble(t, &ok);
    return ok;
  }
  return false;
}

}  // namespace

// Empty and Null both become Null before any type check, so a NOT NULL check must happen
// elsewhere.
rt::Variant convertForField(const rt::Variant& v, const ColumnInfo& col, const QString& object) {
  if (v.isEmpty() || v.isNull()) return rt::Null;
  if (!col.declared) return v;
  double d = 0;
  switch (col.type) {
    case FieldType::Boolean:
      if (!numberFrom(v, d)) raise(err::kTypeConversion, object, col.name);
      return rt::Variant(d != 0);
    case FieldType::Long: {
      if (!numberFrom(v, d)) raise(err::kTypeConversion, object, col.name);
      // nearbyint uses the current rounding mode, which by default rounds halves to even: 2.5
      // gives 2 and 3.5 gives 4. The negated range test also sends NaN to the too-large error,
      // since every comparison with NaN is false.
      const double r = std::nearbyint(d);
      if (!(r >= std::numeric_limits<int32_t>::min() && r <= std::numeric_limits<int32_t>::max()))
        raise(err::kValueTooLarge, object, col.name);
      return rt::Variant(static_cast<long long>(r));
    }
    case FieldType::Double:
      if (!numberFrom(v, d)) raise(err::kTypeConversion, object, col.name);
      return rt::Variant(d);
    case FieldType::Date:
      // Only a Text is parsed as a date-time. Numbers, including Long and Boolean, are taken as
      // the serial itself.
      if (v.type() == rt::Variant::Type::Text) {
        const QDateTime dt = v.toDateTime();
        if (!dt.isValid()) raise(err::kTypeConversion, object, col.name);
        return rt::Variant::date(rt::oleDateFromDateTime(dt));
      }
      if (!numberFrom(v, d)) raise(err::kTypeConversion, object, col.name);
      return rt::Variant::date(d);
    case FieldType::Text:
    case FieldType::Memo: {
      if (v.type() == rt::Variant::Type::Binary) raise(err::kTypeConversion, object, col.name);
      const QString t = v.toText();
      // The limit counts UTF-16 code units of the QString. With size 50, a 51-character text
      // raises 3163, while Memo has no limit.
      if (col.type == FieldType::Text && col.size > 0 && t.size() > col.size)
        raise(err::kValueTooLarge, object, col.name);
      return rt::Variant(t);
    }
    case FieldType::LongBinary:
      if (v.type() == rt::Variant::Type::Binary) return v;
      // A text stored in a binary column becomes its UTF-8 bytes.
      if (v.isText()) return rt::Variant(v.toText().toUtf8());
      raise(err::kTypeConversion, object, col.name);
  }
  return v;
}

// Only values whose type already satisfies the column are copied straight. Examples are a Long of
// 5 in a Long column, or a 10-character Text in a Text(50) column. A Long of 3000000000 or a Text
// longer than the column size goes through convertForField and raises there. Boolean and
// LongBinary columns always convert.
void assignForField(const rt::Variant& v, const ColumnInfo& col, const QString& object, rt::Variant& out) {
  using T = rt::Variant::Type;
  // Undeclared columns take any value unchanged except Empty, which convertForField turns into
  // Null.
  bool asItIs = !col.declared && !v.isEmpty();
  if (!asItIs) {
    switch (col.type) {
      case FieldType::Long:
        asItIs = v.type() == T::Long && v.toLong() >= std::numeric_limits<int32_t>::min() &&
                 v.toLong() <= std::numeric_limits<int32_t>::max();
        break;
      case FieldType::Double:
        asItIs = v.type() == T::Double;
        break;
      case FieldType::Date:
        asItIs = v.type() == T::Date;
        break;
      case FieldType::Text:
        asItIs = v.type() == T::Text && (col.size <= 0 || v.toText().size() <= col.size);
        break;
      case FieldType::Memo:
        asItIs = v.type() == T::Text;
        break;
      default:
        break;
    }
  }
  if (asItIs || v.isNull())
    out = v;
  else
    out = convertForField(v, col, object);
}

// Takes ownership of the SQLite handle and the file lock, and close releases both.
Connection::Connection(sqlite3* db, QString path, bool exclusive, bool readOnly, std::unique_ptr<FileLock> lock)
    : db_(db), path_(std::move(path)), exclusive_(exclusive), readOnly_(readOnly), lock_(std::move(lock)) {}

Connection::~Connection() { close(); }

void Connection::requireOpen(const QString& object) const {
  if (!db_) raise(err::kObjectInvalid, object);
}

// Statements are keyed by the exact text and stay prepared until close. The cache owns the raw
// pointer released from StmtPtr and finalizes it in close.
sqlite3_stmt* Connection::cached(const QString& sql, const QString& object) {
  requireOpen(object);
  checkTransaction(object);
  auto it = cache_.constFind(sql);
  if (it != cache_.constEnd()) return it.value();
  StmtPtr s = prepare(sql, object);
  sqlite3_stmt* raw = s.release();
  cache_.insert(sql, raw);
  return raw;
}

// Lookup runs in three stages. The ring of recent texts is compared by data pointer and length,
// with no hashing. Next comes the hash cache. Only a miss in both translates the text with
// textColumns and prepares it.
sqlite3_stmt* Connection::cachedJet(const QString& jetSql, const QString& object) {
  requireOpen(object);
  checkTransaction(object);
  for (const RecentJet& r : recentJet_)
    if (r.statement && r.sql.constData() == jetSql.constData() && r.sql.size() == jetSql.size()) return r.statement;
  sqlite3_stmt* raw = nullptr;
  if (auto it = jetCache_.constFind(jetSql); it != jetCache_.constEnd()) {
    raw = it.value();
  } else {
    // The new statement is prepared before any flush, so it survives the flush and becomes the
    // first entry of the emptied cache.
    StmtPtr s = prepare(translateJetSql(jetSql, textColumns()), object);
    // Statements and criteria carry values and keep coming; a long session must not keep every
    // one of them prepared.
    constexpr qsizetype kMaxJetStatements = 256;
    if (jetCache_.size() >= kMaxJetStatements) {
      // The ring is cleared before the finalizing, so no ring entry can hand out a finalized
      // statement.
      forgetRecentJet();
      for (sqlite3_stmt* old : std::as_const(jetCache_)) sqlite3_finalize(old);
      jetCache_.clear();
    }
    raw = s.release();
    jetCache_.insert(jetSql, raw);
  }
  // Both fresh preparations and hash hits are written round-robin into the ring, and slot 7 wraps
  // to 0. A ring hit returns early and does not rewrite its entry.
  recentJet_[nextRecentJet_] = {jetSql, raw};
  nextRecentJet_ = (nextRecentJet_ + 1) % recentJet_.size();
  return raw;
}

void Connection::forgetRecentJet() {
  // Emptying each entry also drops its reference to the text's storage.
  recentJet_.fill({});
  nextRecentJet_ = 0;
}

// Depth above zero while SQLite reports autocommit means SQLite itself rolled the transaction
// back.
bool Connection::transactionLost() const { return txDepth_ > 0 && db_ && sqlite3_get_autocommit(db_); }

void Connection::checkTransaction(const QString& object) const {
  // The store drops a transaction whose file it could not write: where the share went away
  // that is what the user is told, not a full disk.
  if (transactionLost()) raise(fileUnreachable(db_) ? err::kUnreachable : err::kTransactionLost, object);
}

// SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be kept and reused.
StmtPtr Connection::prepare(const QString& sql, const QString& object) {
  requireOpen(object);
  checkTransaction(object);
  const QByteArray u = sql.toUtf8();
  sqlite3_stmt* s = nullptr;
  const char* tail = nullptr;
  const int rc =
      sqlite3_prepare_v3(db_, u.constData(), static_cast<int>(u.size()), SQLITE_PREPARE_PERSISTENT, &s, &tail);
  // Ownership is taken before rc is checked, so a statement handed back alongside an error is
  // still finalized.
  StmtPtr owned(s);
  if (rc != SQLITE_OK) raiseSqlite(db_, rc, object);
  // A null statement with SQLITE_OK means the text held only whitespace or comments.
  if (!s) raise(err::kSyntax, object, QStringLiteral("leerer SQL-Text"));
  // One statement per text: anything after it would be silently dropped otherwise.
  if (tail && QByteArray(tail).trimmed().replace(';', "").size() > 0)
    raise(err::kSyntax, object, QStringLiteral("mehrere Anweisungen"));
  return owned;
}

// Result rows are stepped past and discarded. Any final code other than SQLITE_DONE is raised.
void Connection::exec(const QString& sql, const QString& object) {
  StmtPtr s = prepare(sql, object);
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) raiseSqlite(db_, rc, object);
}

// The stored spelling is returned, so "KUNDEN" finds a table named "Kunden". The text is read
// before StmtUse resets the statement.
QString Connection::tableName(const QString& name) {
  sqlite3_stmt* s = cached(QStringLiteral("SELECT name FROM sqlite_schema WHERE type IN ('table','view') "
                                          "AND name = ?1 COLLATE NOCASE"),
                           QStringLiteral("Database"));
  StmtUse use(s);
  bindVariant(s, 1, rt::Variant(name), QStringLiteral("Database"));
  if (sqlite3_step(s) != SQLITE_ROW) return QString();
  return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
}

// The scan runs at the first call after opening. close resets it, so a reopened connection reads
// the columns again.
const TextColumns& Connection::textColumns() {
  requireOpen(QStringLiteral("Database"));
  if (!textColumns_) textColumns_ = textColumnsOf(db_);
  return *textColumns_;
}

// The cache is keyed by the name exactly as passed, so differently cased spellings of one table
// are looked up and stored separately. SQLite tables always have at least one column, so an empty
// result means no such table or view.
const std::vector<ColumnInfo>& Connection::tableColumns(const QString& table, const QString& object) {
  auto it = tables_.constFind(table);
  if (it != tables_.constEnd()) return it.value();
  sqlite3_stmt* s = cached(QStringLiteral("SELECT name, type, \"notnull\" FROM pragma_table_info(?1)"), object);
  StmtUse use(s);
  bindVariant(s, 1, rt::Variant(table), object);
  std::vector<ColumnInfo> cols;
  while (sqlite3_step(s) == SQLITE_ROW) {
    ColumnInfo c = columnFromDecl(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))),
                                  QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 1))));
    c.notNull = sqlite3_column_int(s, 2) != 0;
    cols.push_back(c);
  }
  if (cols.empty()) raise(err::kUnknownTable, object, table);
  return tables_.insert(table, cols).value();
}

void Connection::addRecordset(const std::shared_ptr<Recordset>& rs) {
  // Dead entries are pruned on every add, so the list does not grow with record sets that were
  // already destroyed. Weak references leave the record sets' lifetime to their owners.
  std::erase_if(recordsets_, [](const auto& w) { return w.expired(); });
  recordsets_.push_back(rs);
}

// Holding strong references in the result keeps each record set alive while the caller, such as
// close, works on it.
std::vector<std::shared_ptr<Recordset>> Connection::recordsets() {
  std::vector<std::shared_ptr<Recordset>> open;
  for (const auto& w : recordsets_)
    if (auto rs = w.lock(); rs && rs->IsOpen()) open.push_back(rs);
  return open;
}

// A second call returns at once. Record sets close first because they step statements of their
// own. The ring is forgotten before the Jet statements are finalized. sqlite3_close_v2 defers the
// actual close while any statement is still unfinalized.
void Connection::close() {
  if (!db_) return;
  for (auto& rs : recordsets()) rs->Close();
  recordsets_.clear();
  for (sqlite3_stmt* s : std::as_const(cache_)) sqlite3_finalize(s);
  cache_.clear();
  forgetRecentJet();
  for (sqlite3_stmt* s : std::as_const(jetCache_)) sqlite3_finalize(s);
  jetCache_.clear();
  tables_.clear();
  textColumns_.reset();
  sqlite3_close_v2(db_);
  db_ = nullptr;
  // Only after SQLite let go of the file (see FileLock).
  lock_.reset();
}

void configureConnection(sqlite3* db) {
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  registerJetFunctions(db);
}

}  // namespace jet::detail
