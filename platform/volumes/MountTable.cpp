/*
 * Parses a Linux mountinfo file into MountEntry records and answers which entry holds a path or
 * sits at a given mount point. Lines are split on spaces and their octal escapes decoded. Mount
 * points are normalised by cleanAbsolutePath, so lookups compare cleaned strings with
 * isPathPrefix. Lines that do not fit the layout are skipped rather than failing the table.
 */
#include "platform/volumes/MountTable.h"

#include "platform/runtime/WholeFile.h"

#include <QDir>
#include <QFile>

namespace volumes {

namespace {

// The kernel allows 100,000 mounts in a namespace, a few hundred bytes each.
constexpr qint64 kMaxMountTableBytes = 64 * 1024 * 1024;

}  // namespace

QString decodeMountField(const QByteArray& field) {
  QByteArray out;
  out.reserve(field.size());
  for (qsizetype i = 0; i < field.size(); ++i) {
    const char c = field[i];
    // mountinfo writes some characters as a backslash and three octal digits. "\040" gives 040 in
    // base 8, which is 32, a space. A backslash not followed by three octal digits is copied as it
    // is.
    if (c == '\\' && i + 3 < field.size()) {
      const QByteArray digits = field.mid(i + 1, 3);
      bool ok = digits.size() == 3;
      for (char d : digits) ok = ok && d >= '0' && d <= '7';
      if (ok) {
        out.append(static_cast<char>(digits.toInt(nullptr, 8)));
        i += 3;
        continue;
      }
    }
    out.append(c);
  }
  // The bytes are collected first and decoded as UTF-8 once, so escaped bytes of one multibyte
  // character join up again.
  return QString::fromUtf8(out);
}

QString cleanAbsolutePath(const QString& path) {
  // An empty path stays empty rather than becoming "."; "//mnt" cleans to "/mnt".
  if (path.isEmpty()) return QString();
  QString p = QDir::cleanPath(path);
  // cleanPath keeps a leading "//"; Linux treats it as "/".
  while (p.startsWith(QLatin1String("//"))) p.remove(0, 1);
  return p;
}

// "/mnt" is a prefix of "/mnt" and "/mnt/x" but not of "/mnt2"; "/" is a prefix of every absolute
// path.
bool isPathPrefix(const QString& prefix, const QString& path) {
  if (prefix == QLatin1String("/")) return path.startsWith(QLatin1Char('/'));
  if (!path.startsWith(prefix)) return false;
  return path.size() == prefix.size() || path.at(prefix.size()) == QLatin1Char('/');
}

QString rootWithSlash(const QString& mountPoint) {
  if (mountPoint.endsWith(QLatin1Char('/'))) return mountPoint;
  return mountPoint + QLatin1Char('/');
}

MountTable MountTable::parse(const QByteArray& text) {
  std::vector<MountEntry> entries;
  for (const QByteArray& line : text.split('\n')) {
    const QList<QByteArray> f = line.split(' ');
    // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
    qsizetype dash = -1;
    // The separator is searched from field 6 on, past the six fixed fields, because the number of
    // optional fields varies.
    for (qsizetype i = 6; i < f.size(); ++i) {
      if (f[i] == "-") {
        dash = i;
        break;
      }
    }
    // A line without "-", or without both fstype and source after it (such as the empty last
    // line), is skipped.
    if (dash < 0 || dash + 2 >= f.size()) continue;
    MountEntry e;
    bool okId = false, okParent = false;
    e.mountId = f[0].toInt(&okId);
    e.parentId = f[1].toInt(&okParent);
    const QList<QByteArray> mm = f[2].split(':');
    if (!okId || !okParent || mm.size() != 2) continue;
    bool okMajor = false, okMinor = false;
    e.major = mm[0].toUInt(&okMajor);
    e.minor = mm[1].toUInt(&okMinor);
    if (!okMajor || !okMinor) continue;
    e.root = decodeMountField(f[3]);
    e.mountPoint = cleanAbsolutePath(decodeMountField(f[4]));
    // An entry whose mount point does not clean to an absolute path is dropped.
    if (!e.mountPoint.startsWith(QLatin1Char('/'))) continue;
    e.fsType = decodeMountField(f[dash + 1]);
    e.source = decodeMountField(f[dash + 2]);
    if (dash + 3 < f.size()) e.superOptions = decodeMountField(f[dash + 3]);
    entries.push_back(std::move(e));
  }
  return MountTable(std::move(entries));
}

MountTable MountTable::fromFile(const QString& path) {
  // /proc files report size 0: the reader reads until the end.
  const rt::WholeFile file = rt::readWholeFile(QFile::encodeName(path), kMaxMountTableBytes);
  // A missing file, one that is not regular, one over 64 MiB or a failed read gives an empty
  // table, so every lookup then finds nothing.
  if (file.outcome != rt::WholeFile::Outcome::Read) return MountTable();
  return parse(file.bytes);
}

const MountEntry* MountTable::find(const QString& path) const {
  if (!path.startsWith(QLatin1Char('/'))) return nullptr;
  const QString p = cleanAbsolutePath(path);
  const MountEntry* best = nullptr;
  for (const MountEntry& e : entries_) {
    if (!isPathPrefix(e.mountPoint, p)) continue;
    // The longest mount point wins: with "/" and "/home", a path "/home/a" gives "/home". Because
    // the test is ">=", a later entry of equal length replaces an earlier one, so of several
    // mounts on one point the one listed last is chosen.
    if (!best || e.mountPoint.size() >= best->mountPoint.size()) best = &e;
  }
  return best;
}

const MountEntry* MountTable::at(const QString& mountPoint) const {
  const QString p = cleanAbsolutePath(mountPoint);
  const MountEntry* found = nullptr;
  // As in find, the last entry listed at that point wins.
  for (const MountEntry& e : entries_)
    if (e.mountPoint == p) found = &e;
  return found;
}

}  // namespace volumes
