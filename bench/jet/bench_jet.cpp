// Record-set and prepared-statement paths of the engine against plain SQLite on the same data.
// Usage: bench_jet [rows [rounds]]   (defaults 1000000, 3; the best of the rounds of each path)

#include "bench/support/BenchArgs.h"
#include "platform/jet/Engine.h"
#include "platform/jet/JetSql.h"
#include "platform/jet/TransactionScope.h"
#include "platform/jet/Workgroup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>

namespace {

// As the catalogue schema declares it (the engine names the text collation in its statements).
const char* kJetSchema =
    "CREATE TABLE tblFILES (FID INTEGER PRIMARY KEY NOT NULL, PathID INTEGER NOT NULL, "
    "Filename TEXT(255) NOT NULL, DateTime DATE_REAL NOT NULL, Filesize DOUBLE NOT NULL, Desc TEXT(255))";

// The same table for SQLite on its own: no Jet functions, so its built-in LIKE does the scan.
const char* kPlainSchema =
    "CREATE TABLE tblFILES (FID INTEGER PRIMARY KEY NOT NULL, PathID INTEGER NOT NULL, "
    "Filename TEXT(255) NOT NULL, DateTime REAL NOT NULL, Filesize DOUBLE NOT NULL, Desc TEXT(255))";

// Accepts the three codes SQLite gives on success (OK, DONE after a finished step, ROW while rows
// remain), so one check serves open, exec, prepare and step. Any other code prints the message and
// ends the benchmark with status 1; with a null db, sqlite3_errstr supplies the code's own text.
void check(int rc, sqlite3* db, const char* what) {
  if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return;
  std::fprintf(stderr, "%s: %s\n", what, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
  std::exit(1);
}

// Creates the file with its table and closes the connection again, handing back only the path, so
// each path opens the file through its own connection. With jetFunctions the engine's functions
// are registered on this connection before the Jet schema runs.
QString makeDb(const QString& path, bool jetFunctions) {
  sqlite3* db = nullptr;
  check(sqlite3_open(QFile::encodeName(path).constData(), &db), db, "open");
  if (jetFunctions) jet::registerJetFunctions(db);
  check(sqlite3_exec(db, jetFunctions ? kJetSchema : kPlainSchema, nullptr, nullptr, nullptr), db, "create table");
  sqlite3_close(db);
  return path;
}

// Processor time of the whole process, all threads included, in seconds: tv_sec 2 and tv_nsec
// 500000000 give 2.5.
double cpuNow() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Wall and processor time of one run: on a loaded machine the second shows the work itself.
struct Timing {
  // Both times start at 1e9 seconds, so the first round's keepBest always replaces them.
  double wall = 1e9, cpu = 1e9;
  // Each minimum is kept on its own, so a Best's wall and processor figures may come from
  // different rounds.
  void keepBest(const Timing& t) {
    wall = std::min(wall, t.wall);
    cpu = std::min(cpu, t.cpu);
  }
};

// The processor clock is read before the wall clock starts and after it stops, so the processor
// interval spans the wall interval.
Timing timed(const std::function<void()>& f) {
  const double c0 = cpuNow();
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), cpuNow() - c0};
}

// Wall time only; used for the scans, which run once rather than once per round.
double seconds(const std::function<void()>& f) { return timed(f).wall; }

// One name in 20 contains "abc", so the pattern scan has rows to find.
QString nameOf(long i) {
  // With i running from 1 to rows, just the multiples of 20 carry "abc", and the digits never
  // spell it. So 1000000 rows hold 50000 matches, which main checks at the end.
  return (i % 20 == 0 ? QStringLiteral("datei_%1_abc.txt") : QStringLiteral("datei_%1.txt")).arg(i);
}

void report(const char* what, double engine, double plain) {
  std::printf("%-28s engine %8.3f s   sqlite3 %8.3f s   ratio %5.2f\n", what, engine, plain, engine / plain);
}

// Beside the wall ratio this prints the processor ratio; above 1 means the engine took longer.
void report(const char* what, const Timing& engine, const Timing& plain) {
  std::printf("%-28s engine %8.3f s   sqlite3 %8.3f s   ratio %5.2f   (processor %.3f s / %.3f s = %.2f)\n", what,
              engine.wall, plain.wall, engine.wall / plain.wall, engine.cpu, plain.cpu, engine.cpu / plain.cpu);
}

// Best of the rounds of each path, each round on fresh files, the paths taking turns.
struct Best {
  // plain is the SQLite insert; recordset, execute and params are the engine paths (a), (b) and
  // (c).
  Timing plain, recordset, execute, params;
};

}  // namespace

int main(int argc, char** argv) {
  // When benchargs::check gives a value, main returns it at once.
  if (const auto end = benchargs::check(argc, argv, "[ROWS [ROUNDS]]")) return *end;
  // A row count that is not a number becomes 0; the round count is held to at least 1.
  const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  QTemporaryDir dir;
  const QString mdw = dir.filePath(QStringLiteral("b.mdw"));
  // The workspace below logs on with the same user and password that this workgroup file is made
  // with.
  jet::createWorkgroupFile(mdw, QStringLiteral("Admin"), QStringLiteral("x"));
  jet::Engine engine;
  engine.SetSystemDB(mdw);
  auto ws = engine.CreateWorkspace(QStringLiteral("b"), QStringLiteral("Admin"), QStringLiteral("x"));
  const QString insertSql =
      QStringLiteral("INSERT INTO tblFILES (FID, PathID, Filename, DateTime, Filesize) VALUES (?,?,?,?,?)");

  Best best;
  sqlite3* plain = nullptr;
  // plain and dbB outlive the loop because the scans after it read the last round's plain.db and
  // b.db.
  std::shared_ptr<jet::Database> dbB;
  for (int round = 0; round < rounds; ++round) {
    // The previous round's connections are closed before their files are removed; a and c are
    // closed within their own round.
    if (plain) sqlite3_close(plain);
    plain = nullptr;
    if (dbB) dbB->Close();
    // Fresh files give each round empty tables, so the same FIDs can be inserted again without
    // primary-key clashes.
    for (const char* name : {"plain.db", "a.db", "b.db", "c.db"})
      QFile::remove(dir.filePath(QString::fromLatin1(name)));

    // Plain SQLite: one prepared insert in one transaction.
    const QString plainPath = makeDb(dir.filePath(QStringLiteral("plain.db")), false);
    // The open happens outside the timed call, so only BEGIN, the inserts and COMMIT are counted.
    check(sqlite3_open(QFile::encodeName(plainPath).constData(), &plain), plain, "open");
    best.plain.keepBest(timed([&] {
      check(sqlite3_exec(plain, "BEGIN", nullptr, nullptr, nullptr), plain, "begin");
      sqlite3_stmt* s = nullptr;
      check(sqlite3_prepare_v2(plain,
                               "INSERT INTO tblFILES (FID, PathID, Filename, DateTime, Filesize) VALUES (?,?,?,?,?)",
                               -1, &s, nullptr),
            plain, "prepare insert");
      for (long i = 1; i <= rows; ++i) {
        sqlite3_bind_int64(s, 1, i);
        // PathID is i / 100 + 1: rows 1 to 99 get 1 and rows 100 to 199 get 2, so about 100 files
        // share a path.
        sqlite3_bind_int64(s, 2, i / 100 + 1);
        const QByteArray n = nameOf(i).toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the name, since n is gone after this iteration.
        sqlite3_bind_text(s, 3, n.constData(), static_cast<int>(n.size()), SQLITE_TRANSIENT);
        // Day 45000 plus one second per row: i / 86400 is the fraction of a day.
        sqlite3_bind_double(s, 4, 45000.0 + i / 86400.0);
        sqlite3_bind_double(s, 5, static_cast<double>(i * 13));
        check(sqlite3_step(s), plain, "insert");
        // reset lets the statement step again; the next row rebinds all five parameters.
        sqlite3_reset(s);
      }
      sqlite3_finalize(s);
      check(sqlite3_exec(plain, "COMMIT", nullptr, nullptr, nullptr), plain, "commit");
    }));

    // (a) record set AddNew/Update.
    auto dbA = ws->OpenDatabase(makeDb(dir.filePath(QStringLiteral("a.db")), true), true);
    best.recordset.keepBest(timed([&] {
      // All rows go into one transaction, as on the plain path, committed before the scope ends.
      jet::TransactionScope transaction(*ws);
      auto rs = dbA->OpenRecordset(QStringLiteral("tblFILES"), jet::RecordsetType::Table);
      // The fields are looked up once, so each row pays only for AddNew, the five SetValue calls
      // and Update.
      jet::Field fid = rs->Fields("FID"), pid = rs->Fields("PathID"), fn = rs->Fields("Filename"),
                 dt = rs->Fields("DateTime"), fs = rs->Fields("Filesize");
      for (long i = 1; i <= rows; ++i) {
        rs->AddNew();
        fid.SetValue(rt::Variant(static_cast<long long>(i)));
        pid.SetValue(rt::Variant(static_cast<long long>(i / 100 + 1)));
        fn.SetValue(nameOf(i));
        dt.SetValue(rt::Variant::date(45000.0 + i / 86400.0));
        fs.SetValue(static_cast<double>(i * 13));
        rs->Update();
      }
      rs->Close();
      transaction.Commit();
    }));
    dbA->Close();

    // (b) prepared statement through the engine, values as variants.
    dbB = ws->OpenDatabase(makeDb(dir.filePath(QStringLiteral("b.db")), true), true);
    best.execute.keepBest(timed([&] {
      jet::TransactionScope transaction(*ws);
      // The SQL text is made again for every row; Desc is left out here, as on every path.
      for (long i = 1; i <= rows; ++i)
        dbB->Execute(
            QStringLiteral("INSERT INTO tblFILES (FID, PathID, Filename, DateTime, Filesize) VALUES (?,?,?,?,?)"), 0,
            {rt::Variant(static_cast<long long>(i)), rt::Variant(static_cast<long long>(i / 100 + 1)), nameOf(i),
             rt::Variant::date(45000.0 + i / 86400.0), static_cast<double>(i * 13)});
      transaction.Commit();
    }));

    // (c) the same with values bound as they are, the name as its UTF-8 bytes.
    auto dbC = ws->OpenDatabase(makeDb(dir.filePath(QStringLiteral("c.db")), true), true);
    best.params.keepBest(timed([&] {
      jet::TransactionScope transaction(*ws);
      for (long i = 1; i <= rows; ++i) {
        const QByteArray n = nameOf(i).toUtf8();
        // The UTF-8 view points into n, which lives until Execute has returned.
        const jet::Param params[] = {jet::Param(int64_t{i}), jet::Param(int64_t{i / 100 + 1}),
                                     jet::Param::utf8(std::string_view(n.constData(), n.size())),
                                     jet::Param::date(45000.0 + i / 86400.0), jet::Param(static_cast<double>(i * 13))};
        dbC->Execute(insertSql, 0, params);
      }
      transaction.Commit();
    }));
    dbC->Close();
  }

  // Full-table scan with a pattern.
  long plainHits = 0, engineHits = 0;
  // Runs once, not best of rounds, on the tables the last round filled.
  const double tPlainScan = seconds([&] {
    sqlite3_stmt* s = nullptr;
    // SQLite's LIKE takes % as its wildcard; the engine's query below writes the same pattern with
    // *.
    check(sqlite3_prepare_v2(plain, "SELECT FID, Filename FROM tblFILES WHERE Filename LIKE '%abc%'", -1, &s, nullptr),
          plain, "prepare scan");
    while (sqlite3_step(s) == SQLITE_ROW) ++plainHits;
    sqlite3_finalize(s);
  });
  const double tScan = seconds([&] {
    auto rs = dbB->OpenRecordset(QStringLiteral("SELECT FID, Filename FROM tblFILES WHERE Filename Like '*abc*'"),
                                 jet::RecordsetType::ForwardOnly);
    // A forward-only record set counts each row by stepping until EOF.
    while (!rs->IsEOF()) {
      ++engineHits;
      rs->MoveNext();
    }
  });
  sqlite3_close(plain);

  std::printf("rows: %ld, best of %d rounds\n", rows, rounds);
  report("insert, record set", best.recordset, best.plain);
  report("insert, prepared Execute", best.execute, best.plain);
  report("insert, Execute with Params", best.params, best.plain);
  report("scan Like *abc*", tScan, tPlainScan);
  std::printf("scan hits: engine %ld, sqlite3 %ld\n", engineHits, plainHits);
  // Both counts must equal rows / 20 (50000 for 1000000 rows); the timings are already printed
  // when a mismatch exits with 1.
  const long expected = rows / 20;
  if (engineHits != plainHits || plainHits != expected) {
    std::fprintf(stderr, "scan hits differ: expected %ld\n", expected);
    return 1;
  }
  // The closing line repeats the wall-time ratios of the three insert paths only.
  std::printf("ratio to plain sqlite3: record set %.2f, Execute %.2f, Execute with Params %.2f\n",
              best.recordset.wall / best.plain.wall, best.execute.wall / best.plain.wall,
              best.params.wall / best.plain.wall);
  return 0;
}
