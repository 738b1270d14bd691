/*
 * Keeps user names and password hashes in a small text file. The file is a fixed header line
 * followed by one line per user: the name, a salt and a hex SHA-256 of salt plus password,
 * separated by tabs. checkWorkgroupUser reads the file whole and maps read failures and malformed
 * lines to its outcomes. createWorkgroupFile replaces the content with a file of one user.
 */
#include "platform/jet/Workgroup.h"

#include "platform/jet/JetError.h"
#include "platform/runtime/FileReplacement.h"
#include "platform/runtime/WholeFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>

namespace jet {

namespace {

constexpr const char* kHeader = "ZXWORKGROUP 1";
constexpr qint64 kMaxWorkgroupBytes = 1024 * 1024;

QByteArray hashOf(const QByteArray& salt, const QString& password) {
  // The salt is hashed as the hex text stored in the file, not as raw bytes; toHex gives 64
  // lower-case characters.
  return QCryptographicHash::hash(salt + password.toUtf8(), QCryptographicHash::Sha256).toHex();
}

// Compares without an early exit, so the time taken tells nothing about the hash.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

WorkgroupCheck checkWorkgroupUser(const QString& path, const QString& user, const QString& password) {
  // A workgroup file is tiny; anything large is not one.
  const rt::WholeFile file = rt::readWholeFile(QFile::encodeName(path), kMaxWorkgroupBytes);
  switch (file.outcome) {
    case rt::WholeFile::Outcome::Read:
      break;
    case rt::WholeFile::Outcome::TooLarge:
      return WorkgroupCheck::FileDamaged;
    case rt::WholeFile::Outcome::Directory:
    case rt::WholeFile::Outcome::NotRegular:
    case rt::WholeFile::Outcome::Failed:
      return WorkgroupCheck::FileMissing;
  }
  const QList<QByteArray> lines = file.bytes.split('\n');
  if (lines.isEmpty() || lines.front().trimmed() != kHeader) return WorkgroupCheck::FileDamaged;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    if (line.isEmpty()) continue;
    const QList<QByteArray> parts = line.split('\t');
    // Any malformed line marks the whole file damaged, even one before or after the user's, since
    // this check comes before the name match.
    if (parts.size() != 3 || parts[1].isEmpty() || parts[2].size() != 64) return WorkgroupCheck::FileDamaged;
    // Names match regardless of case, and the first matching line decides; later duplicates are
    // never read.
    if (QString::fromUtf8(parts[0]).compare(user, Qt::CaseInsensitive) != 0) continue;
    // The stored hash is lower-cased to match toHex output written in either case.
    return sameBytes(hashOf(parts[1], password), parts[2].toLower()) ? WorkgroupCheck::Ok
                                                                     : WorkgroupCheck::WrongPassword;
  }
  return WorkgroupCheck::UnknownUser;
}

void createWorkgroupFile(const QString& path, const QString& user, const QString& password) {
  // A tab or newline in the name would break the line format that checkWorkgroupUser splits on.
  if (user.isEmpty() || user.contains(QLatin1Char('\t')) || user.contains(QLatin1Char('\n')))
    raise(err::kWorkgroupFile, QStringLiteral("DBEngine"), user);
  quint32 raw[4];
  QRandomGenerator::system()->fillRange(raw);
  // 16 random bytes become a 32-character hex salt.
  const QByteArray salt = QByteArray(reinterpret_cast<const char*>(raw), sizeof raw).toHex();
  const QByteArray content =
      QByteArray(kHeader) + '\n' + user.toUtf8() + '\t' + salt + '\t' + hashOf(salt, password) + '\n';
  try {
    rt::replaceFileContent(path, content);
  } catch (const rt::RaisedError& e) {
    raise(err::kWorkgroupFile, QStringLiteral("DBEngine"), e.description);
  }
}

}  // namespace jet
