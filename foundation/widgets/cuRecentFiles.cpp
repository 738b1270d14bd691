/*
 * Keeps a most-recently-used file list, stored as values "File 1", "File 2" and onward under a key
 * in HKEY_CURRENT_USER, and shown as numbered actions in a menu after a marker action. Setting
 * RegKey loads the list. Add, Remove and the maximum setters change the vector of entries;
 * Renumber then renames the entries by position, ShortHand builds their display text, and Refresh
 * rebuilds the menu, or emits Change when there is no menu. Save and Terminate write the list back
 * as one batch, and the destructor terminates if that has not happened yet. Each public operation
 * runs inside tagged.
 */
#include "foundation/widgets/cuRecentFiles.h"

#include "foundation/MessageTable.h"
#include "platform/registry/Registry.h"
#include "platform/runtime/RaisedError.h"
#include "platform/runtime/TextCodec.h"
#include "platform/runtime/Variant.h"
#include "platform/ui/MousePointer.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSet>

#include <sys/stat.h>

#include <algorithm>
#include <utility>

namespace {

const QString kMaxEntriesValue = QStringLiteral("RFL Max Entries");
const QString kSep = QStringLiteral("/");

// Messages are numbered as RaiseError takes them; "##" is filled with the extra parameter and "@@"
// becomes a line break in FormatMessage.
QString GetErrorText(int n) {
  switch (n) {
    case 1:
      return QStringLiteral("Fehler beim Öffnen des Registryschlüssels - ##");
    case 2:
      return QStringLiteral("Fehler beim Speichern eines Wertes in der Registry - ##");
    case 3:
      return QStringLiteral("Terminate, Fehler beim Löschen eines Wertes aus der Registry - ##");
    case 4:
      return QStringLiteral("Ungültiger Pfad.");
    case 5:
      return QStringLiteral("Ungültiger Index.");
    case 6:
      return QStringLiteral("Für 'MaxEntires' muß eine positive Ganzzahl angegeben werden.!");
    case 7:
      return QStringLiteral("Der Name des Schlüssels muß zwischen 0 und 255 Zeichen lang sein.");
    case 8:
      return QStringLiteral("Fehler beim Öffnen des Registryschlüssels!");
    case 9:
      return QStringLiteral("Für MaxLength muß eine positive Ganzzahl angegeben werden.");
    case 10:
      return QStringLiteral("Falscher Parameter für 'Level'.");
    case 11:
      return QStringLiteral("Der Registryschlüssel fehlt.");
    case 12:
      return QStringLiteral("Ungültiger Index oder Indexgrenze überschritten.");
    case 13:
      return QStringLiteral("Die Datei '##' ist nicht Teil der RecentFile-Auflistung.");
    default:
      return QStringLiteral("Unbekannter Fehler.");
  }
}

// Registry return codes become text passed on as the message parameter or description; any
// unlisted code gives the generic text.
QString GetRegErrorText(int32_t code) {
  switch (code) {
    case 2:
      return QStringLiteral("Falscher Schlüssel- oder Wertname.");
    case 5:
      return QStringLiteral("Zugriff verweigert.");
    case 14:
      return QStringLiteral("Zu wenig Arbeitsspeicher.");
    case 87:
      return QStringLiteral("Falscher Parameter.");
    case 1009:
      return QStringLiteral("Falscher Datenpuffer.");
    case 1010:
      return QStringLiteral("Falscher Schlüssel.");
    case 1011:
      return QStringLiteral("Kann nicht öffnen.");
    case 1012:
      return QStringLiteral("Kann nicht lesen.");
    case 1013:
      return QStringLiteral("Kann nicht schreiben.");
    default:
      return QStringLiteral("Unbekannter Fehler.");
  }
}

void resetPointer() {
  if (ui::mousePointer() != ui::kPointerDefault) ui::setMousePointer(ui::kPointerDefault);
}

QString FormatMessage(int n, const rt::Variant& par) {
  QString text = FillPlaceholders(GetErrorText(n), {par.isNull() ? std::nullopt : std::optional(par.toText())});
  return text.replace(QStringLiteral("@@"), QStringLiteral("\n"));
}

// The number is offset by kLibraryErrorBase; a non-empty description replaces the formatted
// message.
[[noreturn]] void RaiseError(int n, const QString& proc, const rt::Variant& par = rt::Null,
                             const QString& description = QString()) {
  resetPointer();
  throw rt::RaisedError(rt::kLibraryErrorBase + n, QStringLiteral("clsRecentFiles: ") + proc,
                        description.isEmpty() ? FormatMessage(n, par) : description);
}

// Runs an operation; a failure leaves it with the tag in front of its source.
template <class F>
void tagged(F&& f) {
  try {
    f();
  } catch (...) {
    resetPointer();
    rt::reRaiseWithSource([](const QString& caught) { return QStringLiteral("RZVBA/") + caught; });
  }
}

// What a lookup for files finds: an existing file that is not a folder (links are followed),
// found by its bytes as a catalogued path is.
bool isFile(const QString& path) {
  struct stat st {};
  return !path.isEmpty() && ::stat(rt::findNativePath(path).bytes.constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Two paths name the same file when their canonical forms agree; a path whose file is gone
// stands for itself.
QString fileIdentity(const QString& path) {
  const QString canonical = rt::canonicalPath(path);
  return canonical.isEmpty() ? path : canonical;
}

// A literal '&' is doubled so it shows instead of making a mnemonic: entry 2 "a&b" becomes "&2
// a&&b", shown as "2 a&b" with 2 as the accelerator.
QString menuCaption(int i, const QString& text) {
  QString shown = text;
  shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return QStringLiteral("&%1 %2").arg(i).arg(shown);
}

}  // namespace

cuRecentFiles::cuRecentFiles(QObject* parent) : QObject(parent) {}

cuRecentFiles::~cuRecentFiles() {
  // Terminate sets terminated_, so after an explicit Terminate the destructor does not write
  // again.
  if (terminated_) return;
  try {
    Terminate();
  } catch (...) {
    // Releasing at shut-down: a list that cannot be stored is given up.
  }
}

void cuRecentFiles::setLastFolder(const QString& v) {
  tagged([&] {
    bool found = false;
    // A path ending in the separator names a folder, accepted only if it exists and holds at least
    // one file, hidden and system files included.
    if (v.endsWith(kSep)) {
      const QDir dir(v);
      found = !v.isEmpty() && dir.exists() &&
              !dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty();
    } else {
      found = isFile(v);
    }
    if (!found) RaiseError(4, QStringLiteral("LastFolder (Let)"));
    lastFolder_ = v;
  });
}

void cuRecentFiles::setMaxEntries(int16_t v) {
  tagged([&] {
    // Entries past the new maximum are then dropped from the bottom, one at a time.
    if (v < 1) RaiseError(6, QStringLiteral("MaxEntries (Let)"));
    while (Count() > v) RemoveEntry(Count());
    // Only a smaller maximum can have dropped entries, so only then is the menu rebuilt.
    if (v < maxEntries_) Refresh();
    maxEntries_ = v;
  });
}

void cuRecentFiles::setMaxLength(int16_t v) {
  tagged([&] {
    if (v < 1) RaiseError(9, QStringLiteral("MaxLength (Let)"));
    maxLength_ = v;
    // Every display text is rebuilt for the new length; entry 1 also resets lastFolder_.
    for (int p = 1; p <= Count(); ++p) ShortHand(p);
    Refresh();
  });
}

void cuRecentFiles::setMenu(QMenu* menu, QAction* element0) {
  menu_ = menu;
  element0_ = menu ? element0 : nullptr;
  items_.clear();
  if (element0_ && (element0_->isSeparator() || element0_->text() == QLatin1String("-"))) element0_->setVisible(false);
}

void cuRecentFiles::setRegKey(const QString& sNewKey) {
  tagged([&] {
    // The length is checked before the leading and trailing backslashes are stripped, so
    // "\Software\App\" passes and is stored as "Software\App".
    if (sNewKey.size() < 1 || sNewKey.size() > 255) RaiseError(7, QStringLiteral("RegKey (Let)"));
    QString name = sNewKey;
    if (name.startsWith(QLatin1Char('\\'))) name.remove(0, 1);
    if (name.endsWith(QLatin1Char('\\'))) name.chop(1);
    entries_.clear();
    OpenRegKey(name);

    registry::Value v;
    int32_t rc = registry::queryValue(registry::HKEY_CURRENT_USER, name, kMaxEntriesValue, v);
    if (rc == registry::kSuccess) {
      // A stored maximum that is no positive 16-bit number is treated as absent.
      bool ok = false;
      const int n = v.toText().trimmed().toInt(&ok);
      // Otherwise the previous maxEntries_ stays.
      if (v.type == registry::REG_SZ && ok && n >= 1 && n <= 32767) maxEntries_ = static_cast<int16_t>(n);
    } else if (rc != registry::kNotFound) {
      RaiseError(1, QStringLiteral("RegKey (Let)"), GetRegErrorText(rc));
    }

    entries_.clear();
    // Entries beyond the maximum are not loaded; they are dropped at the next write-back.
    for (int n = 1; n <= maxEntries_; ++n) {
      rc = registry::queryValue(registry::HKEY_CURRENT_USER, name, QStringLiteral("File %1").arg(n), v);
      if (rc == registry::kNotFound) break;
      if (rc != registry::kSuccess) RaiseError(1, QStringLiteral("RegKey (Let)"), rt::Null, GetRegErrorText(rc));
      if (v.type != registry::REG_SZ && v.type != registry::REG_EXPAND_SZ) break;
      QString path = v.toText();
      // Text after an embedded NUL is dropped.
      const qsizetype nul = path.indexOf(QChar(0));
      if (nul >= 0) path.truncate(nul);
      // n never exceeds maxEntries_ and Count() is n - 1 here, so InsertEntry appends and its
      // trimming branch does not trigger.
      InsertEntry(n, path);
    }
    regKey_ = name;
    Refresh();
  });
}

void cuRecentFiles::OpenRegKey(const QString& key) {
  if (key.isEmpty()) RaiseError(11, QStringLiteral("OpenRegKey"));
  int32_t rc = registry::openKey(registry::HKEY_CURRENT_USER, key);
  // A missing key is created.
  if (rc == registry::kNotFound) rc = registry::createKey(registry::HKEY_CURRENT_USER, key);
  if (rc != registry::kSuccess) RaiseError(1, QStringLiteral("OpenRegKey"), GetRegErrorText(rc));
  regKey_ = key;
}

void cuRecentFiles::Add(int position) {
  tagged([&] {
    SetTopItem(position);
    Refresh();
  });
}

void cuRecentFiles::Add(const QString& path) {
  tagged([&] {
    if (!path.endsWith(kSep) && !isFile(path)) RaiseError(4, QStringLiteral("Add"));
    // An entry naming the same file by canonical path moves to the top instead of being added
    // twice.
    if (const int found = FindPath(path); found > 0) {
      SetTopItem(found);
      Refresh();
      return;
    }
    // A full list keeps only maxEntries_ - 1 entries: with 4 of 4, the first three stay and the
    // new path becomes entry 1 of 4.
    if (Count() >= maxEntries_) entries_.resize(static_cast<size_t>(std::max<int>(maxEntries_ - 1, 0)));
    auto entry = std::make_unique<cuRecentFile>();
    entry->fullPath_ = path;
    entries_.insert(entries_.begin(), std::move(entry));
    Renumber();
    // ShortHand(1) also points lastFolder_ at the new entry's folder.
    ShortHand(1);
    Refresh();
  });
}

const cuRecentFile& cuRecentFiles::Item(int iTheItem) const {
  const cuRecentFile* found = nullptr;
  // A failed check throws out of tagged before found is dereferenced.
  tagged([&] {
    if (iTheItem < 1 || iTheItem > Count()) RaiseError(5, QStringLiteral("Item"));
    found = entries_[static_cast<size_t>(iTheItem - 1)].get();
  });
  return *found;
}

void cuRecentFiles::Remove(int position) {
  tagged([&] {
    RemoveEntry(position);
    Refresh();
  });
}

void cuRecentFiles::Remove(const QString& path) {
  tagged([&] {
    const int found = FindPath(path);
    if (found == 0) RaiseError(13, QStringLiteral("Remove"), path);
    RemoveEntry(found);
    Refresh();
  });
}

void cuRecentFiles::Refresh() {
  tagged([&] {
    if (!menu_) {
      emit Change();
      return;
    }
    // Actions deleted elsewhere are dropped first so that items_[i - 1] keeps matching entry i.
    std::erase_if(items_, [](const QPointer<QAction>& a) { return a.isNull(); });
    for (int i = 1; i <= Count(); ++i) {
      if (i > MenuCount() - 1) {
        // A new element goes directly after the array's last one.
        QAction* last = items_.empty() ? element0_.data() : items_.back().data();
        const QList<QAction*> actions = menu_->actions();
        const qsizetype at = last ? actions.indexOf(last) : -1;
        // The new action goes before the one that follows the last, or at the menu's end when
        // there is none or the last is not in the menu.
        QAction* before = (at >= 0 && at + 1 < actions.size()) ? actions[at + 1] : nullptr;
        auto* item = new QAction(menu_);
        item->setData(i);
        menu_->insertAction(before, item);
        items_.emplace_back(item);
      }
      QAction* item = items_[static_cast<size_t>(i - 1)];
      item->setText(menuCaption(i, entries_[static_cast<size_t>(i - 1)]->shortPath_));
      item->setVisible(true);
    }
    // Surplus actions are taken from the end and deleted.
    while (MenuCount() - 1 > Count()) {
      QAction* item = items_.back();
      items_.pop_back();
      menu_->removeAction(item);
      delete item;
    }
    // With an empty list element0_ keeps whatever visibility it had.
    if (Count() >= 1 && element0_) element0_->setVisible(!isSeparateMenu_);
  });
}

void cuRecentFiles::Save() const {
  tagged([&] { WriteList(QStringLiteral("Save")); });
}

// The entries, the deletion of the values after them up to the first gap, and the maximum go
// to the store as one change: thousands of stale values cost one write, not one each.
void cuRecentFiles::WriteList(const QString& proc) const {
  // Without a key nothing is written.
  if (regKey_.isEmpty()) return;
  int32_t rc = registry::openKey(registry::HKEY_CURRENT_USER, regKey_);
  if (rc != registry::kSuccess && rc != registry::kNotFound) RaiseError(1, proc, GetRegErrorText(rc));
  std::vector<registry::ValueChange> changes;
  for (const auto& e : entries_) changes.push_back({e->name_, registry::Value::text(e->fullPath_)});
  // sets decides whether a failed batch reports error 2 (saving) or error 3 (deleting).
  const bool sets = !changes.empty() || saveMaxEntries_;
  // The key's names are listed once: a lookup per stale value would cost time quadratic in
  // their number.
  QStringList names;
  rc = registry::enumValues(registry::HKEY_CURRENT_USER, regKey_, names);
  if (rc != registry::kSuccess && rc != registry::kNotFound) RaiseError(3, proc, GetRegErrorText(rc));
  QSet<QString> stored;
  stored.reserve(names.size());
  for (const QString& name : std::as_const(names)) stored.insert(name.toCaseFolded());
  // Deletion starts after the last entry and stops at the first number not stored, compared
  // case-folded: with 2 entries and File 3, File 4, File 5 and File 7 stored, File 3 to File 5 go
  // and File 7 stays.
  for (int n = Count() + 1;; ++n) {
    const QString name = QStringLiteral("File %1").arg(n);
    if (!stored.contains(name.toCaseFolded())) break;
    changes.push_back({name, std::nullopt});
  }
  if (saveMaxEntries_) changes.push_back({kMaxEntriesValue, registry::Value::text(QString::number(maxEntries_))});
  if (changes.empty()) return;
  rc = registry::changeValues(registry::HKEY_CURRENT_USER, regKey_, changes);
  if (rc != registry::kSuccess) RaiseError(sets ? 2 : 3, proc, GetRegErrorText(rc));
}

void cuRecentFiles::Terminate() {
  tagged([&] {
    // terminated_ is set before the write, so a failing write still keeps the destructor from
    // retrying.
    terminated_ = true;
    WriteList(QStringLiteral("Terminate"));
    // Only the references are dropped; the actions stay in the menu that owns them.
    entries_.clear();
    menu_ = nullptr;
    element0_ = nullptr;
    items_.clear();
  });
}

void cuRecentFiles::InsertEntry(int position, const QString& path) {
  tagged([&] {
    // Position may be one past the end, to append.
    if (position < 1 || position > Count() + 1) RaiseError(10, QStringLiteral("InsertEntry"));
    // A full list is trimmed to maxEntries_ - 1 first, after which a position beyond the maximum
    // is refused.
    if (Count() >= maxEntries_) {
      entries_.resize(static_cast<size_t>(std::max<int>(maxEntries_ - 1, 0)));
      if (position > maxEntries_) RaiseError(10, QStringLiteral("InsertEntry"));
    }
    auto entry = std::make_unique<cuRecentFile>();
    entry->fullPath_ = path;
    entries_.insert(entries_.begin() + (position - 1), std::move(entry));
    Renumber();
    ShortHand(position);
  });
}

void cuRecentFiles::RemoveEntry(int position) {
  tagged([&] {
    if (position < 1 || position > Count()) {
      resetPointer();
      throw rt::standardError(rt::kErrInvalidArgument, QStringLiteral("clsRecentFiles: RemoveEntry"));
    }
    entries_.erase(entries_.begin() + (position - 1));
    Renumber();
  });
}

void cuRecentFiles::SetTopItem(int position) {
  tagged([&] {
    if (position < 1 || position > Count()) RaiseError(12, QStringLiteral("SetTopItem"));
    // rotate moves the chosen entry to the front and shifts those before it down one: A B C D with
    // position 3 gives C A B D.
    std::rotate(entries_.begin(), entries_.begin() + (position - 1), entries_.begin() + position);
    Renumber();
  });
}

void cuRecentFiles::ShortHand(int position) {
  tagged([&] {
    if (position < 1 || position > Count()) RaiseError(5, QStringLiteral("ShortHand"));
    cuRecentFile& e = *entries_[static_cast<size_t>(position - 1)];
    const QString& p = e.fullPath_;
    const int m = maxLength_;
    const int len = static_cast<int>(p.size());
    // Paths that fit are shown whole, but entry 1 always goes through the split so that
    // lastFolder_ is set.
    if (len <= m && position != 1) {
      e.shortPath_ = p;
      return;
    }
    // l is the length of the folder part including its last separator, t the file name's length.
    const int l = static_cast<int>(p.lastIndexOf(kSep)) + 1;  // 1-based, 0 without a separator
    const int t = len - l;
    const QString file = p.mid(l);
    if (t > m) {
      // Below 3 characters there is no room for the dots.
      e.shortPath_ = m >= 3 ? file.left(m - 3) + QStringLiteral("...") : file.left(m);
    } else if (t == m) {
      e.shortPath_ = file;
    } else if (t == m - 1) {
      e.shortPath_ = kSep + file;
    } else if (t < m - 6) {
      for (int b = l > 1 ? static_cast<int>(p.lastIndexOf(kSep, l - 2)) + 1 : 0; b >= 1;
           b = b > 1 ? static_cast<int>(p.lastIndexOf(kSep, b - 2)) + 1 : 0) {
        if (b + t + 4 <= m) {
          e.shortPath_ = p.left(b) + QStringLiteral("...") + kSep + file;
          break;
        }
      }
    } else {
      // For t from m - 6 to m - 2, up to three dots fill the room: m 20 with t 18 gives one dot,
      // separator and name, 20 characters.
      e.shortPath_ = QString(std::min(m - t - 1, 3), QLatin1Char('.')) + kSep + file;
    }
    // A path that fits overrides whatever the split made for entry 1.
    if (len <= m) e.shortPath_ = p;
    // lastFolder_ keeps its trailing separator, and is empty for a path without one.
    if (position == 1) lastFolder_ = p.left(l);
  });
}

void cuRecentFiles::Renumber() {
  // Names follow vector position, so every insert, removal or move is followed by Renumber before
  // the list is written.
  for (size_t i = 0; i < entries_.size(); ++i) entries_[i]->name_ = QStringLiteral("File %1").arg(i + 1);
}

int cuRecentFiles::FindPath(const QString& path) const {
  // Returns the 1-based position of the first entry with the same identity, 0 when none matches.
  const QString wanted = fileIdentity(path);
  for (size_t i = 0; i < entries_.size(); ++i)
    if (fileIdentity(entries_[i]->fullPath_) == wanted) return static_cast<int>(i + 1);
  return 0;
}
