#include "platform/ui/CdTray.h"

#include "platform/runtime/UniqueFd.h"
#include "platform/volumes/VolumeSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>

#include <algorithm>

namespace ui {

namespace {

std::unique_ptr<CdTray>& slot() {
  static std::unique_ptr<CdTray> t = std::make_unique<IoctlCdTray>();
  return t;
}

// A device path resolved through links; the path as given when it does not exist.
QString resolvedDevice(const QString& path) {
  const QString canonical = QFileInfo(path).canonicalFilePath();
  return canonical.isEmpty() ? path : canonical;
}

QString opticalOrEmpty(const QString& device) {
  const QString dev = resolvedDevice(device);
  if (!dev.startsWith(QLatin1String("/dev/"))) return QString();
  return volumes::isOpticalName(QFileInfo(dev).fileName()) ? dev : QString();
}

QString firstOpticalDrive(const QString& blockDir) {
  QStringList names = QDir(blockDir).entryList(QDir::Dirs | QDir::System | QDir::NoDotAndDotDot);
  names.erase(std::remove_if(names.begin(), names.end(), [](const QString& n) { return !volumes::isOpticalName(n); }),
              names.end());
  if (names.isEmpty()) return QString();
  std::sort(names.begin(), names.end(),
            [](const QString& a, const QString& b) { return a.mid(2).toInt() < b.mid(2).toInt(); });
  return QStringLiteral("/dev/") + names.first();
}

}  // namespace

QString opticalDeviceFor(const QString& drive, const QString& mountInfoFile, const QString& blockDir) {
  if (drive.isEmpty()) return firstOpticalDrive(blockDir);
  if (drive.startsWith(QLatin1String("/dev/"))) return opticalOrEmpty(drive);
  // The mount on top is the one a disc in the drive shows at.
  const volumes::MountTable mounts = volumes::MountTable::fromFile(mountInfoFile);
  const volumes::MountEntry* mount = mounts.at(drive);
  return mount ? opticalOrEmpty(mount->source) : QString();
}

void IoctlCdTray::move(const QString& drive, TrayAction action) noexcept {
  try {
    const QString device = opticalDeviceFor(drive);
    if (device.isEmpty()) return;
    const rt::UniqueFd fd(::open(QFile::encodeName(device).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return;
    // A drive without a tray, a locked tray or a mounted disc refuses; that is no error here.
    (void)::ioctl(fd.get(), action == TrayAction::Open ? CDROMEJECT : CDROMCLOSETRAY, 0);
  } catch (...) {
    // Moving a tray is a courtesy: whatever fails, nothing is reported.
  }
}

CdTray& cdTray() { return *slot(); }

std::unique_ptr<CdTray> setCdTray(std::unique_ptr<CdTray> tray) {
  std::unique_ptr<CdTray> old = std::move(slot());
  slot() = tray ? std::move(tray) : std::make_unique<IoctlCdTray>();
  return old;
}

}  // namespace ui
