#include "platform/jet/Database.h"

#include "platform/jet/Connection.h"
#include "platform/jet/Cursor.h"
#include "platform/jet/JetError.h"
#include "platform/jet/ReadConnectionVfs.h"
#include "platform/jet/Workspace.h"
#include "platform/runtime/SystemError.h"

#include <QVarLengthArray>

#include <sqlite3.h>

namespace jet {

namespace {
const QString kObject = QStringLiteral("Database");
}

Database::Database(std::shared_ptr<detail::Connection> connection, Workspace* workspace)
    : connection_(std::move(connection)), workspace_(workspace) {}

Database::~Database() { Close(); }

QString Database::Name() const { return connection_->path(); }
bool Database::IsOpen() const { return connection_->isOpen(); }
bool Database::IsExclusive() const { return connection_->exclusive(); }
bool Database::IsReadOnly() const { return connection_->readOnly(); }

std::shared_ptr<Recordset> Database::OpenRecordset(const QString& source, RecordsetType type,
                                                   const std::vector<rt::Variant>& params) {
  connection_->requireOpen(kObject);
  auto cursor = std::make_unique<detail::Cursor>(*connection_, type, source, params);
  auto rs = std::make_shared<Recordset>(connection_, std::move(cursor));
  connection_->addRecordset(rs);
  return rs;
}

namespace {

// Runs a cached statement whose markers `bind` binds, every one of them.
template <typename Bind>
int64_t executeCached(detail::Connection& connection, const QString& sql, const Bind& bind) {
  sqlite3_stmt* s = connection.cachedJet(sql, kObject);
  detail::StmtUse use(s, detail::StmtUse::Bindings::AllRebound);
  bind(s);
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) raiseSqlite(connection.db(), rc, kObject);
  return sqlite3_changes64(connection.db());
}

}  // namespace

int64_t Database::Execute(const QString& sql, int /*options*/, const std::vector<rt::Variant>& params) {
  // The texts' UTF-8, bound in place until the statement has run.
  QVarLengthArray<QByteArray, 16> utf8(static_cast<qsizetype>(params.size()));
  return executeCached(*connection_, sql, [&](sqlite3_stmt* s) {
    detail::bindAll(s, params, kObject, std::span<QByteArray>(utf8.data(), static_cast<size_t>(utf8.size())));
  });
}

int64_t Database::executeParams(const QString& sql, std::span<const Param> params) {
  return executeCached(*connection_, sql, [&](sqlite3_stmt* s) { detail::bindAll(s, params, kObject); });
}

std::unique_ptr<NativeQuery> Database::OpenNativeQuery(const QString& sql, const std::vector<rt::Variant>& params) {
  connection_->requireOpen(kObject);
  detail::StmtPtr s = connection_->prepare(sql, kObject);
  detail::bindAll(s.get(), params, kObject);
  return std::make_unique<NativeQuery>(connection_, std::move(s), sql);
}

std::shared_ptr<Database> Database::OpenReadConnection() {
  connection_->requireOpen(kObject);
  if (sqlite3_txn_state(connection_->db(), "main") == SQLITE_TXN_WRITE) return nullptr;
  const QByteArray native = detail::nativeFilePath(connection_->path(), kObject);
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(native.constData(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                      detail::readConnectionVfs()) != SQLITE_OK ||
      !connection_->lockedFileNamedBy(native)) {
    sqlite3_close_v2(raw);
    return nullptr;
  }
  auto conn = std::make_shared<detail::Connection>(raw, connection_->path(), false, true, nullptr);
  detail::configureConnection(raw);
  return std::make_shared<Database>(conn, nullptr);
}

std::vector<std::shared_ptr<Database>> Database::ReadConnections(size_t n) {
  connection_->requireOpen(kObject);
  std::vector<std::shared_ptr<Database>> free;
  if (sqlite3_txn_state(connection_->db(), "main") == SQLITE_TXN_WRITE) return free;
  // Held by no one but this database: no thread reads on it now.
  for (const std::shared_ptr<Database>& kept : readConnections_)
    if (free.size() < n && kept.use_count() == 1) free.push_back(kept);
  while (free.size() < n) {
    std::shared_ptr<Database> db;
    try {
      db = OpenReadConnection();
      // A reader passes most pages once: a small cache of its own, so that the connections take
      // little room beside what their reads are for.
      if (db) db->OpenNativeQuery(QStringLiteral("PRAGMA cache_size = -256"))->Run();
    } catch (const rt::RaisedError&) {
      // No connection beside this one now: those there are, or none.
      db.reset();
    }
    if (!db) break;
    readConnections_.push_back(db);
    free.push_back(std::move(db));
  }
  return free;
}

void Database::AttachReadOnly(const QString& path, const QString& schema) {
  connection_->requireOpen(kObject);
  const QByteArray native = detail::nativeFilePath(path, kObject);
  if (const int e = rt::statPath(native); e != 0) raiseFileFailure(err::kFileNotFound, e, kObject, path);
  // As a URI, so that SQLite opens it read-only; the path itself is never read as one. The
  // escapes carry the name's bytes, UTF-8 or not.
  const QByteArray uri = QByteArrayLiteral("file:") + native.toPercentEncoding("/") + QByteArrayLiteral("?mode=ro");
  detail::StmtPtr s =
      connection_->prepare(QStringLiteral("ATTACH DATABASE ?1 AS ") + detail::quoteName(schema), kObject);
  sqlite3_bind_text(s.get(), 1, uri.constData(), static_cast<int>(uri.size()), SQLITE_TRANSIENT);
  if (const int rc = sqlite3_step(s.get()); rc != SQLITE_DONE) raiseSqlite(connection_->db(), rc, kObject);
}

void Database::Detach(const QString& schema) {
  connection_->exec(QStringLiteral("DETACH DATABASE ") + detail::quoteName(schema), kObject);
}

std::vector<std::shared_ptr<Recordset>> Database::Recordsets() const {
  connection_->requireOpen(kObject);
  return connection_->recordsets();
}

void Database::Close() {
  // A thread still reading keeps its connection until it ends.
  readConnections_.clear();
  connection_->close();
  if (workspace_) {
    Workspace* ws = workspace_;
    workspace_ = nullptr;
    ws->forgetClosed();
  }
}

}  // namespace jet
