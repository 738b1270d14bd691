#pragma once

#include "platform/jet/NativeQuery.h"
#include "platform/jet/Param.h"
#include "platform/jet/Recordset.h"
#include "platform/runtime/Variant.h"

#include <QString>

#include <concepts>
#include <memory>
#include <span>
#include <vector>

namespace jet {

namespace detail {
class Connection;
}

class Workspace;

// DAO's execute option: fail on any error. Execute always fails on errors (a partial change
// reported as success would hide lost data), so the option is accepted for its callers' sake.
inline constexpr int dbFailOnError = 128;

// One open catalogue file.
class Database {
 public:
  Database(std::shared_ptr<detail::Connection> connection, Workspace* workspace);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // The file path as it was opened.
  QString Name() const;
  bool IsOpen() const;
  bool IsExclusive() const;
  bool IsReadOnly() const;

  // `source` is a table name or an SQL text (Jet dialect). Values in `params` are bound to the
  // `?` markers in order. Table type needs a table name (3251 otherwise).
  std::shared_ptr<Recordset> OpenRecordset(const QString& source, RecordsetType type = RecordsetType::Dynaset,
                                           const std::vector<rt::Variant>& params = {});

  // Runs one action statement (Jet dialect) with `params` bound to its `?` markers; returns the
  // number of rows changed. Any failure raises.
  int64_t Execute(const QString& sql, int options = 0, const std::vector<rt::Variant>& params = {});
  // The same with values bound as they are (see Param.h): for statements run many times. Takes
  // an array, a vector or a span of them; a braced list `{}` still means no variants.
  template <typename Params>
  requires std::convertible_to<const Params&, std::span<const Param>> int64_t Execute(const QString& sql,
                                                                                      int /*options*/,
                                                                                      const Params& params) {
    return executeParams(sql, std::span<const Param>(params));
  }

  // A statement in SQLite's dialect (not translated) with `params` bound to ?1..?n; see
  // NativeQuery.h. For the temporary tables and the texts that name the collation.
  std::unique_ptr<NativeQuery> OpenNativeQuery(const QString& sql, const std::vector<rt::Variant>& params = {});

  // Makes the catalogue file `path` readable as the schema `schema` of this database's
  // statements in SQLite's dialect, read-only: rows then go from one file to the other in one
  // statement. A transaction reads the attached file as one state of it, and the file cannot be
  // detached while a transaction that read it runs; see AttachScope.h.
  void AttachReadOnly(const QString& path, const QString& schema);
  void Detach(const QString& schema);

  // Another connection to this database's file, read-only, for reading on another thread while
  // this connection keeps a read open: no one can change the file meanwhile, so both read the
  // same rows. Its reads begin only while this connection's read is open: they leave looking for
  // a journal or a log to this one (ReadConnectionVfs.h). It takes no engine lock of its own (this database's holds for
  // the process) and waits for no one. Nullptr where it cannot read what this connection reads: this connection is
  // writing (a write transaction), the path names another file now, or SQLite refused.
  std::shared_ptr<Database> OpenReadConnection();
  // Up to n connections from OpenReadConnection for threads that read beside this connection,
  // each used by one thread at a time. The database keeps them until it is closed and hands
  // them out again (a network share may drop what it cached of a file each time the file is
  // opened); those someone else still holds are not handed out. Fewer where no more can be
  // opened now; none while this connection writes.
  std::vector<std::shared_ptr<Database>> ReadConnections(size_t n);

  // The record sets still open on this database.
  std::vector<std::shared_ptr<Recordset>> Recordsets() const;

  // Lets go of the read connections, closes every record set of the database, then the file. Closing
  // twice is harmless.
  void Close();

 private:
  int64_t executeParams(const QString& sql, std::span<const Param> params);

  std::shared_ptr<detail::Connection> connection_;
  Workspace* workspace_;
  std::vector<std::shared_ptr<Database>> readConnections_;

  friend class Workspace;
};

}  // namespace jet
