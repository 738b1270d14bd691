/*
 * Builds catalogue copies for the reader tests and produces two maps keyed alike by folder path
 * below the volume root, so a test can compare them entry by entry. referenceWalk gets its map
 * from a direct readdir and lstat walk of a real tree. storedFolders gets its map from the
 * tblPATHS and tblFILES rows the reader wrote for one volume. Catalogue::create must run before
 * addVolume or count, since both use the db it opens.
 */
#include "tests/support/ReaderTestSupport.h"

#include "platform/jet/Engine.h"
#include "platform/jet/Recordset.h"
#include "platform/runtime/TextCodec.h"
#include "tests/support/TestCatalogue.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>

#include <dirent.h>
#include <sys/stat.h>

#include <stdexcept>

namespace readertest {

void Catalogue::create(const QString& dir, bool shared) {
  path = dir + QStringLiteral("/Katalog.qvk");
  // 0x6666 is read and write for owner, user, group and others.
  if (!testenv::copyTemplate(path, shared ? QFileDevice::Permissions(0x6666) : QFile::ReadOwner | QFile::WriteOwner))
    throw std::runtime_error("no template");
  ws = testenv::catalogueWorkspace(jet::Engine::DBEngine());
  // Opened non-exclusively, so other handles in the test can reach the same file.
  db = ws->OpenDatabase(path, false);
}

void Catalogue::addVolume(int32_t vid, const QString& volumePath) {
  // The name is derived from vid: vid 7 gives "Volume 7".
  db->Execute(QStringLiteral("INSERT INTO tblVOLUMES (VID, VolumeName, VolumePath, VolumeType, EditDate) "
                             "VALUES (?, ?, ?, 3, 40000)"),
              0, {rt::Variant(vid), rt::Variant(QStringLiteral("Volume %1").arg(vid)), rt::Variant(volumePath)});
}

int64_t Catalogue::count(const QString& sql) const {
  auto rs = db->OpenRecordset(sql, jet::RecordsetType::Snapshot);
  // Takes the first column of the first row, so sql should be a single-value query such as SELECT
  // COUNT(*).
  return rs->Fields(0).Value().toLong();
}

namespace {

// Writes entries for rel and every folder below it into out, and returns rel's entry so the caller
// can add its totals.
ExpectedFolder walkInto(const QByteArray& dir, const QString& rel, bool skipHidden, const QStringList& noEnter,
                        QMap<QString, ExpectedFolder>& out) {
  ExpectedFolder f;
  // An entry with zero counts, so a folder in noEnter still appears in out without being listed.
  out[rel] = f;
  if (noEnter.contains(rel)) return f;
  DIR* d = opendir(dir.constData());
  if (!d) throw std::runtime_error("cannot list " + dir.toStdString());
  QList<QByteArray> subs;
  while (dirent* e = readdir(d)) {
    const QByteArray name(e->d_name);
    if (name == "." || name == "..") continue;
    struct stat st;
    // lstat does not follow links, so a link to a folder is counted as a file; entries that vanish
    // before lstat are skipped.
    if (lstat((dir + name).constData(), &st) != 0) continue;
    const bool hidden = name.startsWith('.');
    if (S_ISDIR(st.st_mode)) {
      if (!(skipHidden && hidden)) subs << name;
      continue;
    }
    // A link's size is that of the link itself; other non-regular entries count 0.
    const int64_t size = S_ISREG(st.st_mode) || S_ISLNK(st.st_mode) ? st.st_size : 0;
    f.allFiles[rt::decodeFileName(name)] = ExpectedFile{size, st.st_mtim.tv_sec};
    if (skipHidden && hidden) continue;
    ++f.files;
    f.size += size;
  }
  closedir(d);
  // Totals start from this folder's own counts and its direct subfolders. For example, a root with
  // a and b, where a holds c, gets totalDirs 2 + 1 + 0 = 3.
  f.totalFiles = f.files;
  f.totalSize = f.size;
  f.totalDirs = static_cast<int32_t>(subs.size());
  for (const QByteArray& s : subs) {
    const QString childRel = rel.isEmpty() ? rt::decodeFileName(s) : rel + QLatin1Char('/') + rt::decodeFileName(s);
    const ExpectedFolder c = walkInto(dir + s + '/', childRel, skipHidden, noEnter, out);
    f.totalFiles += c.totalFiles;
    f.totalSize += c.totalSize;
    f.totalDirs += c.totalDirs;
  }
  // Written again because the first write held zeros.
  out[rel] = f;
  return f;
}

}  // namespace

QMap<QString, ExpectedFolder> referenceWalk(const QByteArray& root, bool skipHidden, const QStringList& noEnter) {
  QMap<QString, ExpectedFolder> out;
  // Names are appended to dir without a separator, so the root needs a trailing slash.
  walkInto(root.endsWith('/') ? root : root + '/', QString(), skipHidden, noEnter, out);
  return out;
}

QMap<QString, StoredFolder> storedFolders(jet::Database& db, int32_t vid) {
  struct Row {
    QString name;
    int32_t parent = 0;
    StoredFolder s;
  };
  QMap<int32_t, Row> rows;
  auto rs = db.OpenRecordset(QStringLiteral("SELECT PID, Path, Parent, Memo, Files, Size, TotalDirs, TotalFiles, "
                                            "TotalSize FROM tblPATHS WHERE VolumeID = ? ORDER BY PID"),
                             jet::RecordsetType::Snapshot, {rt::Variant(vid)});
  for (; !rs->IsEOF(); rs->MoveNext()) {
    Row r;
    r.s.pid = rs->Fields(0).Value().toInt();
    r.name = rs->Fields(1).Value().isNull() ? QString() : rs->Fields(1).Value().toText();
    // The raw Parent value is kept so tests can tell a null from a number.
    r.s.parent = rs->Fields(2).Value();
    r.parent = r.s.parent.isNull() ? 0 : r.s.parent.toInt();
    r.s.memo = rs->Fields(3).Value();
    r.s.values.files = rs->Fields(4).Value().toInt();
    // Sizes are read as doubles and truncated to whole bytes.
    r.s.values.size = static_cast<int64_t>(rs->Fields(5).Value().toDouble());
    r.s.values.totalDirs = rs->Fields(6).Value().toInt();
    r.s.values.totalFiles = rs->Fields(7).Value().toInt();
    r.s.values.totalSize = static_cast<int64_t>(rs->Fields(8).Value().toDouble());
    rows[r.s.pid] = r;
  }
  auto files = db.OpenRecordset(QStringLiteral("SELECT tblFILES.PathID, Filename, DateTime, Filesize FROM tblFILES "
                                               "INNER JOIN tblPATHS ON tblFILES.PathID = tblPATHS.PID "
                                               "WHERE tblPATHS.VolumeID = ?"),
                                jet::RecordsetType::Snapshot, {rt::Variant(vid)});
  for (; !files->IsEOF(); files->MoveNext()) {
    const int32_t pid = files->Fields(0).Value().toInt();
    if (!rows.contains(pid)) throw std::runtime_error("file row without folder row");
    ExpectedFile f;
    f.size = static_cast<int64_t>(files->Fields(3).Value().toDouble());
    // Stored as local OLE date; turn it back into seconds since 1970 (UTC).
    const QDateTime local = rt::dateTimeFromOleDate(files->Fields(2).Value().toDouble());
    f.mtime = QDateTime(local.date(), local.time(), Qt::LocalTime).toSecsSinceEpoch();
    rows[pid].s.values.allFiles[files->Fields(1).Value().toText()] = f;
  }
  QMap<QString, StoredFolder> out;
  // Rebuilds each path by climbing Parent links, prefixing only non-empty names. It stops at
  // parent 0, a missing row, or 1000 steps. Row "b" under "a", under a root with an empty name,
  // gives "a/b"; the root itself gives "", as referenceWalk does.
  for (const Row& r : rows) {
    QString rel = r.name;
    int32_t up = r.parent;
    int guard = 0;
    while (up != 0 && rows.contains(up) && ++guard < 1000) {
      if (!rows[up].name.isEmpty()) rel = rows[up].name + QLatin1Char('/') + rel;
      up = rows[up].parent;
    }
    // rows iterates in ascending PID, so when two rows rebuild to the same path, the higher PID
    // wins.
    out[rel] = r.s;
  }
  return out;
}

}  // namespace readertest
