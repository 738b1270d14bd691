/*
 * Fills and drives window controls from the catalogue: a properties window made through an
 * exchangeable factory, combo boxes of categories and locations, list rows copied to the
 * clipboard, a form font set across a window, and the opening of the web address and the help.
 * OpenProperties needs a factory installed through SetPropertiesWindowFactory first; otherwise it
 * raises a no-object error that its own catch shows. The fill and help functions pass failures on
 * through ErrReRaise, OpenProperties and GoWeb show them through ErrMsg, and the clipboard and
 * font helpers swallow them.
 */
#include "catalogue/widgets/mdlCommand_otherw.h"

#include "catalogue/commands/mdlCommand_categories.h"
#include "catalogue/tables/TableCategories.h"
#include "catalogue/tables/TableLocations.h"
#include "foundation/MessageNumbers.h"
#include "foundation/MessageTable.h"
#include "foundation/cuAppError.h"
#include "foundation/mdlQZLib51_registry.h"
#include "foundation/mdlQZLib51_text.h"
#include "foundation/widgets/Help.h"
#include "foundation/widgets/mdlQZLib51_window.h"
#include "platform/runtime/App.h"
#include "platform/ui/MessageBox.h"

#include <QClipboard>
#include <QComboBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QTreeWidget>
#include <QWidget>

namespace {

const QString kSource = QStringLiteral("mdlCommand");
const QString kWebAddress = QStringLiteral("www.tolvarent.de");
constexpr int32_t kMsgHelpContext = 315;
// The message table has no entry 315; this is its text.
const QString kHelpContextText = QStringLiteral("Die Hilfe zum Thema ## konnte in '##' nicht geöffnet werden.");

// A function-local static, so the factory exists on first use whatever order static objects start
// in.
PropertiesWindowFactory& propertiesFactory() {
  static PropertiesWindowFactory factory;
  return factory;
}

void selectFirst(QComboBox* combo) { combo->setCurrentIndex(0); }

}  // namespace

// The old factory is moved out before the new one moves in, so the caller gets it back and can put
// it back later.
PropertiesWindowFactory SetPropertiesWindowFactory(PropertiesWindowFactory factory) {
  PropertiesWindowFactory previous = std::move(propertiesFactory());
  propertiesFactory() = std::move(factory);
  return previous;
}

void OpenProperties(const QString& caption, const std::vector<PropItem>& list, QWidget* owner,
                    const rt::Variant& /*unused*/) {
  try {
    // An empty std::function means no factory was installed; the throw lands in the catch below
    // and is shown there.
    if (!propertiesFactory())
      throw rt::RaisedError(rt::kErrNoObject, kSource, gErr->MsgLoad(kMsgPropertiesWindowMissing));
    std::unique_ptr<PropertiesWindow> window = propertiesFactory()();
    window->setCaption(caption);
    QTreeWidget* lv = window->LV();
    // Each item is parented to lv as it is built, so the window's list owns it: column 0 holds the
    // name, column 1 the value.
    for (const PropItem& item : list) new QTreeWidgetItem(lv, {item.Name, item.Value});
    FitListViewColumn(lv, 2, true);
    window->showModal(owner);
  } catch (...) {
    gErr->ErrMsg(kSource, QStringLiteral("OpenProperties"));
  }
}

void fCatFillCombo(QComboBox* combo, const std::optional<std::vector<int32_t>>& exclusions) {
  try {
    combo->clear();
    combo->addItem(QStringLiteral("(Keine)"), 0);
    for (const CategoryRow& row : CategoryRows(CommandDB(), CategoryOrder::ByName)) {
      const int32_t cid = row.CID;
      bool excluded = false;
      // With no exclusions given, nothing is left out; otherwise each category is checked against
      // the whole list, and a CID listed twice is simply excluded.
      if (exclusions)
        for (int32_t x : *exclusions) excluded = excluded || x == cid;
      if (!excluded) {
        // A category without a parent path shows its bare name; one whose path is P shows as "P >
        // name".
        const QString path = fCatStringParent(cid);
        combo->addItem(path.isEmpty() ? row.CatName : path + QStringLiteral(" > ") + row.CatName, cid);
      }
    }
    // Index 0 is the "(Keine)" entry with data 0, so a freshly filled combo stands for no
    // category.
    selectFirst(combo);
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("fCatFillCombo"));
  }
}

void fLocFillCombo(QComboBox* combo) {
  try {
    combo->clear();
    combo->addItem(QStringLiteral("(Keiner)"), 0);
    for (const LocationRow& row : LocationRows(CommandDB(), LocationOrder::ByName))
      combo->addItem(row.LocName, row.lID);
    selectFirst(combo);
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("fLocFillCombo"));
  }
}

QString ListItemToText(const QTreeWidgetItem* item) { return ListItemToText(item->text(0), item->text(1)); }

void ListViewToClipboard(QTreeWidget* listView, bool selectedOnly) {
  try {
    QString text;
    if (selectedOnly) {
      const QList<QTreeWidgetItem*> selected = listView->selectedItems();
      // Returning before the clipboard is touched keeps its previous contents.
      if (selected.isEmpty()) return;
      QTreeWidgetItem* current = listView->currentItem();
      // The current item is used when it is itself selected; otherwise the first entry of
      // selectedItems.
      text = ListItemToText(current && current->isSelected() ? current : selected.first());
    } else {
      // Only top-level rows are taken, joined with CR LF through AppendWithSeparator; child rows
      // are left out.
      for (int i = 0; i < listView->topLevelItemCount(); ++i)
        AppendWithSeparator(text, ListItemToText(listView->topLevelItem(i)), QStringLiteral("\r\n"), false);
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
  } catch (...) {
    // Copying is a convenience; a failure leaves the clipboard as it was.
  }
}

QString FormFontName() {
  // The lambda runs on the first call only, so the font database is asked once per run and a font
  // installed later is not seen.
  static const QString name = [] {
    for (const QString& family : QFontDatabase::families())
      if (family.compare(QStringLiteral("Tahoma"), Qt::CaseInsensitive) == 0) return QStringLiteral("Tahoma");
    return QStringLiteral("MS Sans Serif");
  }();
  return name;
}

void SetFormFont(QWidget* window) {
  try {
    if (!window) return;
    const QString name = FormFontName();
    QFont font = window->font();
    font.setFamily(name);
    window->setFont(font);
    // findChildren searches recursively, so nested controls get the family too; only the family
    // changes, and each control keeps its own size and style.
    for (QWidget* control : window->findChildren<QWidget*>()) {
      QFont f = control->font();
      f.setFamily(name);
      control->setFont(f);
    }
  } catch (...) {
    // The font is cosmetic.
  }
}

void GoWeb(QWidget* owner) {
  try {
    // The registry key, "2.0" and "Options" are joined, each ensured to end in a backslash.
    const QString key = AddTrailingChar(rt::App::registryKey(), QStringLiteral("\\")) +
                        AddTrailingChar(QStringLiteral("2.0"), QStringLiteral("\\")) +
                        AddTrailingChar(QStringLiteral("Options"), QStringLiteral("\\"));
    QString address = RegGetString(registry::HKEY_LOCAL_MACHINE, key, QStringLiteral("URLQZ"), QString());
    // A missing or empty URLQZ value falls back to the built-in address through MakeURL.
    if (address.isEmpty()) address = MakeURL(kWebAddress, true);
    // A browser that cannot be started is told, not passed over in silence.
    const int32_t result = ShellOpenFile(owner, address, false);
    // Any nonzero result of ShellOpenFile is shown together with that result and the address.
    if (result != 0) gErr->MsgShow(kMsgShellOpenFailed, ui::kExclamation, result, address);
  } catch (...) {
    gErr->ErrMsg(kSource, QStringLiteral("GoWeb"));
  }
}

void fHelpOpen(QWidget* owner, int32_t context) {
  try {
    Help help;
    const QString helpFile = rt::App::helpFile();
    // A context of 0 or below opens the help at its start, and the outcome of that call is not
    // checked.
    if (context < 1) {
      help.HTMLHelpOpen(owner, helpFile);
    } else if (help.HTMLHelpContext(owner, helpFile, context) == 0) {
      // A return of 0 from HTMLHelpContext counts as failure; when the message table has no such
      // entry, the built-in text is passed along.
      gErr->MsgShow(kMsgHelpContext, ui::kCritical, context, helpFile,
                    HasResString(kMsgHelpContext) ? QString() : kHelpContextText);
    }
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("fHelpOpen"));
  }
}
