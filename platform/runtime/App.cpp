/*
 * Keeps the program's folder, help file and arguments in function-local statics reached through
 * accessors in the unnamed namespace, so each is built on first use; names, title and key are
 * fixed literals. Setters overwrite those statics without any lock. Byte strings from the system,
 * argv and getcwd, go through decodeFileName so that bytes that are not UTF-8 survive.
 */
#include "platform/runtime/App.h"

#include "platform/runtime/TextCodec.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <unistd.h>

#include <cstdlib>

namespace rt {

namespace {
QString& helpFileSlot() {
  static QString file = QStringLiteral("zuvrax.chm");
  return file;
}
QString executablePath() {
  if (QCoreApplication::instance()) return QCoreApplication::applicationFilePath();
  // Without a QCoreApplication, Qt cannot give the path, so the process's own link under /proc is
  // resolved instead; canonicalFilePath yields an empty string if that fails.
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}
QStringList& argumentsSlot() {
  static QStringList arguments;
  return arguments;
}
QString& pathOverride() {
  static QString folder;
  return folder;
}
}  // namespace

QString App::path() {
  if (!pathOverride().isEmpty()) return pathOverride();
  return QFileInfo(executablePath()).absolutePath();
}

void App::setPath(const QString& folder) { pathOverride() = folder; }

// The program's name is fixed; tests run from executables with other names.
QString App::exeName() { return QStringLiteral("zuvrax"); }

QString App::title() { return QStringLiteral("Tolvarent Kerbolith"); }

QString App::registryKey() { return QStringLiteral("Software\\Tolvarent\\Kerbolith"); }

QString App::helpFile() { return helpFileSlot(); }

void App::setHelpFile(const QString& file) { helpFileSlot() = file; }

void App::setArguments(int argc, const char* const* argv) {
  QStringList arguments;
  for (int i = 0; i < argc && argv[i]; ++i) arguments << decodeFileName(QByteArray(argv[i]));
  argumentsSlot() = arguments;
}

QStringList App::arguments() { return argumentsSlot(); }

QString App::currentFolder() {
  char* folder = ::getcwd(nullptr, 0);
  if (!folder) return QString();
  const QString text = decodeFileName(QByteArray(folder));
  std::free(folder);
  return text;
}

}  // namespace rt
