// Times the main window and the search window on one chain of folders, DEPTH levels deep below
// a volume's root, written straight into the tables (a read cannot make one deeper than the
// path limit, an import refuses one): a folder search listing every folder of the chain, the
// hit list sorted by path, the deepest hit shown in the tree ("Auswählen", as the search window
// does it), and the tree opened again level by level down to the deepest folder. Each step
// gives its time and its peak memory above what the process held before it; beside them stand
// the time of a plain SQLite scan of the chain's rows and the limits of a step that stays
// linear in the depth: at most 100 µs and 8 kB per level (names of a few bytes). Opening level
// by level is as many clicks as levels, each showing a path as long as its depth: its total
// grows with the square of the depth, its slowest click is given beside a limit of its own.
//
//   bench_deep [DEPTH [NAME_BYTES [SECONDS]]]   (defaults: 2048 levels, names of 1 byte, 120 s)
//
// Opening level by level stops after SECONDS, with the level it reached.
//
// The catalogue is made in a temporary folder of its own (TMPDIR), removed at the end. Runs on
// the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "bench/support/BenchArgs.h"
#include "bench/support/BenchMainWindow.h"
#include "bench/support/BenchTree.h"
#include "catalogue/commands/mdlCommand_open.h"
#include "catalogue/startup/mdlGlobals.h"
#include "catalogue/widgets/Tree.h"
#include "catalogue/widgets/TreeNode.h"
#include "catalogue/widgets/TreeView.h"
#include "catalogue/widgets/mdlGlobals_main.h"
#include "mainwindow/frmMain.h"
#include "platform/jet/Engine.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/widgets/ItemKeys.h"
#include "windows/capture/FindResultModel.h"
#include "windows/capture/frmFind.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

using benchtree::seconds;

namespace {

long statusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(in, line))
    if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
  return 0;
}

struct Step {
  double seconds = 0;
  long peakKb = 0;  // above the memory held before the step
};

// The step's time and peak memory; the kernel's peak is reset first.
Step measured(const std::function<void()>& f) {
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = statusKb("VmRSS");
  const auto t0 = std::chrono::steady_clock::now();
  f();
  Step s;
  s.seconds = seconds(t0);
  s.peakKb = std::max(0L, statusKb("VmHWM") - before);
  return s;
}

bool makeChain(const QString& path, long depth, int nameBytes) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK) return false;
  const std::string name(static_cast<size_t>(nameBytes), 'd');
  sqlite3_stmt* q = nullptr;
  bool ok = sqlite3_exec(db,
                         "BEGIN; INSERT INTO tblVOLUMES (VID, VolumeName, VolumePath, VolumeType, EditDate) "
                         "VALUES (1, 'Kette', '/media/kette/', 3, 46000.5)",
                         nullptr, nullptr, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db,
                               "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < ?1) "
                               "INSERT INTO tblPATHS (PID, VolumeID, Path, Parent, Files, Size, TotalDirs, "
                               "TotalFiles, TotalSize) SELECT n, 1, CASE WHEN n = 1 THEN NULL ELSE ?2 END, "
                               "CASE WHEN n = 1 THEN NULL ELSE n - 1 END, 0, 0, 0, 0, 0 FROM c",
                               -1, &q, nullptr) == SQLITE_OK;
  if (ok) {
    sqlite3_bind_int64(q, 1, depth);
    sqlite3_bind_text(q, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    ok = sqlite3_step(q) == SQLITE_DONE;
  }
  sqlite3_finalize(q);
  ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

double plainScan(const QString& path) {
  const auto t0 = std::chrono::steady_clock::now();
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(db, "SELECT PID, Path, Parent FROM tblPATHS WHERE VolumeID = 1", -1, &q, nullptr);
  long long sum = 0;
  while (sqlite3_step(q) == SQLITE_ROW) sum += sqlite3_column_int64(q, 0) + sqlite3_column_bytes(q, 1);
  sqlite3_finalize(q);
  sqlite3_close(db);
  if (sum == -1) std::printf("\n");
  return seconds(t0);
}

// A step that did not end where it should is no figure: the run fails.
bool allDone = true;

void report(const char* what, const Step& s, long depth, bool done) {
  const double usPerLevel = 1e6 * s.seconds / static_cast<double>(depth);
  const double kbPerLevel = static_cast<double>(s.peakKb) / static_cast<double>(depth);
  const bool within = done && usPerLevel <= 100 && kbPerLevel <= 8;
  allDone = allDone && done;
  std::printf("%-22s %8.3f s %8ld kB  = %7.1f us, %6.2f kB per level  [<= 100 us, 8 kB: %s]\n", what, s.seconds,
              s.peakKb, usPerLevel, kbPerLevel,
              !done    ? "NOT DONE"
              : within ? "ok"
                       : "MISSED");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto end = benchargs::check(argc, argv, "[DEPTH [NAME_BYTES [SECONDS]]]")) return *end;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir work(QDir::tempPath() + QStringLiteral("/bench-deep-XXXXXX"));
  qputenv("ZUVRAX_REGISTRY_DIR", QFile::encodeName(work.path()));
  QApplication app(argc, argv);
  const long depth = argc > 1 ? std::atol(argv[1]) : 2048;
  const int nameBytes = argc > 2 ? std::atoi(argv[2]) : 1;
  const double mostSeconds = argc > 3 ? std::atof(argv[3]) : 120;
  if (depth < 2 || nameBytes < 1 || nameBytes > 255) {
    std::fprintf(stderr, "usage: %s [DEPTH [NAME_BYTES [SECONDS]]]  (DEPTH >= 2, 1 <= NAME_BYTES <= 255)\n", argv[0]);
    return 2;
  }
  auto recorder = std::make_unique<ui::RecordingPresenter>();
  ui::RecordingPresenter* boxes = recorder.get();
  ui::setPresenter(std::move(recorder));

  frmMain* window = benchtree::startMainWindow();
  if (!window) return 1;
  const QString catalogue = work.filePath(QStringLiteral("kette.qvk"));
  if (!QFile::copy(TemplatePath(), catalogue) ||
      !QFile::setPermissions(catalogue, QFile::ReadOwner | QFile::WriteOwner) ||
      !makeChain(catalogue, depth, nameBytes)) {
    std::fprintf(stderr, "cannot make %s\n", qPrintable(catalogue));
    return 1;
  }
  double scan = 1e9;
  for (int i = 0; i < 3; ++i) scan = std::min(scan, plainScan(catalogue));
  std::printf("chain of %ld folders, names of %d bytes; plain scan of its rows %.4f s\n", depth, nameBytes, scan);
  std::fflush(stdout);

  window->pubDBOpen(catalogue);
  Tree* tree = window->Tree1;
  tree->setUseNodeClickTimer(false);
  QCoreApplication::processEvents();
  const QString deepKey = QStringLiteral("V1|") + QString::number(depth);

  auto findWindow = std::make_unique<frmFind>(window);
  frmFind& find = *findWindow;
  find.show();
  QCoreApplication::processEvents();
  find.txtFileFind->setText(QStringLiteral("\\") + QString(nameBytes, QLatin1Char('d')) + QStringLiteral("\\"));
  const Step search = measured([&] { find.cmdFileFind->click(); });
  FindResultModel* results = find.Results();
  report("folder search", search, depth, results->count() == depth - 1);
  const Step sorted = measured([&] {
    emit find.LVFiles->header()->sectionClicked(2);
    QCoreApplication::processEvents();
  });
  report("sorted by path", sorted, depth, results->count() == depth - 1 && results->row(0).ID == 2);

  // The deepest hit, chosen and shown in the tree as "Auswählen" does.
  int row = -1;
  for (int r = 0; r < results->count() && row < 0; ++r)
    if (results->row(r).ID == depth) row = r;
  // The view is given the rows as it scrolls; the deepest is the last.
  while (results->canFetchMore(QModelIndex())) results->fetchMore(QModelIndex());
  const Step shown = measured([&] {
    find.LVFiles->setCurrentIndex(results->index(row, 0));
    find.LVFiles->selectionModel()->select(results->index(row, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    find.kLV_Select->trigger();
    QCoreApplication::processEvents();
  });
  report("deepest folder shown", shown, depth, ui::itemKey(tree->SelectedItem()) == deepKey);
  for (const auto& box : boxes->shown) std::printf("box: %s\n", qPrintable(box.text));
  find.close();
  findWindow.reset();

  // The tree filled anew and opened level by level, each level as a click on its button.
  tree->Populate();
  QCoreApplication::processEvents();
  QTreeWidgetItem* at = tree->TV()->node(QStringLiteral("V1"));
  long levels = 0;
  double slowest = 0;
  long slowestLevel = 0;
  const auto t0 = std::chrono::steady_clock::now();
  const Step opened = measured([&] {
    for (; at && seconds(t0) < mostSeconds; ++levels) {
      const auto click = std::chrono::steady_clock::now();
      at->setExpanded(true);
      QCoreApplication::processEvents();
      if (seconds(click) > slowest) {
        slowest = seconds(click);
        slowestLevel = levels;
      }
      at = at->childCount() > 0 ? at->child(0) : nullptr;
      if (at && ui::itemKey(at) == deepKey) break;
    }
  });
  if (!at || ui::itemKey(at) != deepKey)
    std::printf("opened level by level: stopped after %.0f s on level %ld of %ld\n", opened.seconds, levels, depth);
  report("opened level by level", opened, depth, at && ui::itemKey(at) == deepKey);
  // Each click shows the folder's path and measures the rows around it: linear in its depth.
  std::printf("%-22s %8.3f s on level %ld  [one click <= 0.1 s: %s]\n", "  slowest level", slowest, slowestLevel,
              levels == 0      ? "NOT DONE"
              : slowest <= 0.1 ? "ok"
                               : "MISSED");
  window->close();
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return allDone ? 0 : 1;
}
