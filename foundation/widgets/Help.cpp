/*
 * Opens the program's help window for files, topics and keywords, and installs an application-wide
 * F1 handler. Each Help command checks and opens the file through openOrRaise, asks the shared
 * HelpWindow for a page, and re-raises whatever was thrown through RaiseHelpError, which puts kTag
 * and the procedure into the source. The HTMLHelp variants report failure as 0 instead and return
 * the window's handle on success. InstallHelpKey puts one HelpKeyFilter on the application; it
 * finds the focused control's topic with HelpContextOf and hands window and topic to the stored
 * opener.
 */
#include "foundation/widgets/Help.h"

#include "foundation/MessageNumbers.h"
#include "foundation/MessageTable.h"
#include "foundation/cuAppError.h"
#include "foundation/widgets/HelpWindow.h"
#include "platform/runtime/RaisedError.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/MousePointer.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace {
// Source tag put before every help error's source.
const QString kTag = QStringLiteral("RZVBA");

// Unlike HelpContextOf, a control without the HelpContextID property raises the no-such-property
// error instead of reading as 0.
int32_t contextIdOf(const QObject* object) {
  const QVariant v = object->property("HelpContextID");
  if (!v.isValid()) throw rt::standardError(rt::kErrNoSuchProperty);
  return v.toInt();
}
}  // namespace

// Blanks are trimmed first. Quotes come off only when both ends carry one, so a lone leading quote
// stays.
QString Help::Unquote(const QString& text) {
  const QString t = text.trimmed();
  if (t.size() >= 2 && t.startsWith(QLatin1Char('"')) && t.endsWith(QLatin1Char('"'))) return t.mid(1, t.size() - 2);
  return t;
}

// Quotes around the path are ignored; an empty path or a folder does not count.
bool Help::HelpFileExists(const QString& path) {
  const QFileInfo info(Unquote(path));
  return !info.filePath().isEmpty() && info.exists() && !info.isDir();
}

QString Help::HelpErrorText(int32_t code) {
  switch (code) {
    case kErrFileNotFound:
      return LoadResString(kMsgHelpFileMissing);
    case kErrNoContext:
      return QStringLiteral("Kein KontextID angegeben.");
    default:
      return QStringLiteral("Unbekannter Fehler.");
  }
}

QString Help::GetHelpErrorText(int32_t code, const rt::Variant& p1, const rt::Variant& p2) {
  return cuAppError::MsgParse(HelpErrorText(code), p1, p2);
}

void Help::RaiseHelpError(int32_t code, QString source, const QString& procedure, QString description,
                          const rt::Variant& p1, const rt::Variant& p2) {
  const auto withProcedure = [&](QString s) {
    if (!procedure.isEmpty()) s += QStringLiteral(": ") + procedure;
    return s;
  };
  // The pointer is reset before either kind of raise.
  if (ui::mousePointer() != ui::kPointerDefault) ui::setMousePointer(ui::kPointerDefault);
  // A code of 0 or more stands for the error being handled: rt::reRaiseWithSource gets the mapping
  // that turns its source into "RZVBA/source: procedure".
  if (code >= 0)
    rt::reRaiseWithSource([&](const QString& caught) { return withProcedure(kTag + QLatin1Char('/') + caught); },
                          description);
  // Negative codes are help errors. For example, -kErrNoContext gives the number
  // rt::kLibraryErrorBase + kErrNoContext and, without a description, "Kein KontextID angegeben.".
  const int32_t n = -code;
  if (description.isEmpty()) description = GetHelpErrorText(n, p1, p2);
  if (source.isEmpty()) source = kTag;
  throw rt::RaisedError(rt::kLibraryErrorBase + n, withProcedure(source), description);
}

void Help::openOrRaise(const QString& helpFile) {
  // The name is shown as passed: on this system its case is part of the name.
  if (!HelpFileExists(helpFile)) RaiseHelpError(-kErrFileNotFound, QString(), QString(), QString(), helpFile, rt::Null);
  // A file that exists but cannot be opened by the window raises a path/file access error with its
  // own message.
  if (!HelpWindow::instance().openFile(Unquote(helpFile)))
    throw rt::RaisedError(rt::kErrPathFileAccess, QString(), gErr->MsgLoad(kMsgHelpFileUnreadable, helpFile));
}

void Help::HelpClose(QWidget* /*lHwnd*/, const QString& sHelpFile) {
  HelpWindow* w = HelpWindow::existing();
  // Only a window that shows this very file, compared after unquoting, is closed.
  if (w && w->filePath() == Unquote(sHelpFile)) w->close();
}

void Help::HelpSearch(QWidget* /*lHwnd*/, const QString& sHelpFile) {
  try {
    openOrRaise(sHelpFile);
    HelpWindow::instance().setFilter(QString());
  } catch (...) {
    // Every failure, from openOrRaise or from the window, is re-raised with code 0, so its source
    // gains the help tag; the other commands below do the same.
    RaiseHelpError(0, QString(), QString(), QString(), rt::Null, rt::Null);
  }
}

void Help::HelpOpen(QWidget* /*lHwnd*/, const QString& sHelpFile, int32_t lContext) {
  try {
    openOrRaise(sHelpFile);
    if (!HelpWindow::instance().showContext(lContext))
      throw rt::RaisedError(rt::kErrInvalidArgument, QString(), gErr->MsgLoad(kMsgHelpTopicMissing, lContext));
  } catch (...) {
    RaiseHelpError(0, QString(), QString(), QString(), rt::Null, rt::Null);
  }
}

void Help::HelpPopup(QWidget* /*lHwnd*/, const QString& sHelpFile, int32_t lContextID) {
  try {
    openOrRaise(sHelpFile);
    int32_t id = lContextID;
    // Context 0 means the focused control's topic, then the active window's. A missing property
    // raises on the control but reads as 0 on the window.
    if (id == 0) {
      const QWidget* control = QApplication::focusWidget();
      if (!control) throw rt::standardError(rt::kErrNoObject);
      id = contextIdOf(control);
      if (id == 0) {
        const QWidget* active = QApplication::activeWindow() ? QApplication::activeWindow() : control->window();
        const QVariant v = active->property("HelpContextID");
        id = v.isValid() ? v.toInt() : 0;
      }
    }
    // Only 1 to 32766 are topics. A 0 left after both lookups raises the no-context error, which
    // the catch block below re-raises with the tag.
    if (id < 1 || id >= 32767) RaiseHelpError(-kErrNoContext, QString(), QString(), QString(), rt::Null, rt::Null);
    if (!HelpWindow::instance().showContext(id))
      throw rt::RaisedError(rt::kErrInvalidArgument, QString(), gErr->MsgLoad(kMsgHelpTopicMissing, id));
  } catch (...) {
    RaiseHelpError(0, QString(), QString(), QString(), rt::Null, rt::Null);
  }
}

void Help::HelpContents(QWidget* /*lHwnd*/, const QString& sHelpFile) {
  // The contents stand beside every page of the help window: one command serves both forms.
  try {
    openOrRaise(sHelpFile);
    HelpWindow::instance().showStartPage();
  } catch (...) {
    RaiseHelpError(0, QString(), QString(), QString(), rt::Null, rt::Null);
  }
}

void Help::HelpFind(QWidget* /*lHwnd*/, const QString& sHelpFile, const QString& sKeyword) {
  try {
    openOrRaise(sHelpFile);
    HelpWindow::instance().setFilter(sKeyword);
  } catch (...) {
    RaiseHelpError(0, QString(), QString(), QString(), rt::Null, rt::Null);
  }
}

int32_t Help::HTMLHelpOpen(QWidget* /*lHwnd*/, const QString& sCHMFile) {
  // An empty name, a missing file, or a window that cannot open or show it gives 0 rather than an
  // error.
  if (sCHMFile.isEmpty()) return 0;
  try {
    const QString file = Unquote(sCHMFile);
    if (!QFileInfo(file).isFile()) return 0;
    HelpWindow& w = HelpWindow::instance();
    if (!w.openFile(file) || !w.showStartPage()) return 0;
    return w.handle();
  } catch (...) {
    return 0;
  }
}

int32_t Help::HTMLHelpContext(QWidget* /*lHwnd*/, const QString& sCHMFile, int32_t lContextID) {
  if (sCHMFile.isEmpty()) return 0;
  try {
    const QString file = Unquote(sCHMFile);
    if (!QFileInfo(file).isFile()) return 0;
    HelpWindow& w = HelpWindow::instance();
    if (!w.openFile(file) || !w.showContext(lContextID)) return 0;
    return w.handle();
  } catch (...) {
    return 0;
  }
}

void Help::HTMLHelpCloseAll(QWidget* /*lHwnd*/) {
  // Only the one help window is closed, if it exists; pending messages are pumped afterwards in
  // either case.
  if (HelpWindow* w = HelpWindow::existing()) w->close();
  ui::pumpMessages();
}

void Help::HelpWindowClose(const QString& sHelpWindowTitle) {
  // Only the program's own windows: another program's window of that title is none of ours.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    // Only the first visible top-level window with exactly that title is closed.
    if (w->isVisible() && w->windowTitle() == sHelpWindowTitle) {
      w->close();
      break;
    }
  }
  ui::pumpMessages();
}

namespace {

// Up from a widget to the window it belongs to: a popup (a menu, a completer's list) hands on to
// the widget it opened from.
QWidget* nextUp(const QWidget* w) {
  // A top-level window ends the climb, except a popup, which goes on to the widget it opened from.
  if (w->isWindow() && w->windowType() != Qt::Popup) return nullptr;
  return w->parentWidget();
}

QWidget* windowOf(const QWidget* control) {
  const QWidget* w = control;
  while (const QWidget* up = nextUp(w)) w = up;
  // Gives the top-level window of the last widget reached; for a popup without a parent, that is
  // the popup itself.
  return w->window();
}

class HelpKeyFilter : public QObject {
 public:
  explicit HelpKeyFilter(QObject* parent) : QObject(parent) {}
  // Called with the window and its topic; while it is empty the filter passes every event on.
  HelpOpener open;

 protected:
  bool eventFilter(QObject* target, QEvent* event) override {
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride) || !open) return false;
    // A widget's native window hands its key events on to the widget, which is judged then: the
    // busy scope's own filter has seen it by that time.
    if (!target->isWidgetType()) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Only a bare F1 counts; Shift+F1 or Ctrl+F1 pass through.
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return false;
    auto* control = static_cast<QWidget*>(target);
    QWidget* window = windowOf(control);
    // F1 inside the help window is left to that window.
    if (window == HelpWindow::existing()) return false;
    // Claimed before any shortcut of a window can take it; the press follows.
    if (type == QEvent::ShortcutOverride) {
      event->accept();
      return true;
    }
    // A held F1 opens help once, because repeats are swallowed.
    if (key->isAutoRepeat()) return true;
    // The key goes to the focused control, or to the popup open over it.
    const QString source =
        window->objectName().isEmpty() ? QString::fromLatin1(window->metaObject()->className()) : window->objectName();
    // A failing opener is reported through gErr, with the window's object name or else its class
    // name as source. The key is consumed either way.
    try {
      open(window, HelpContextOf(control));
    } catch (...) {
      if (gErr) gErr->ErrMsg(source, QStringLiteral("HelpKey"));
    }
    return true;
  }
};

QPointer<HelpKeyFilter>& helpKeyFilter() {
  // The QPointer empties itself if the filter, owned by qApp, is deleted, so InstallHelpKey then
  // makes a new one.
  static QPointer<HelpKeyFilter> filter;
  return filter;
}

}  // namespace

int32_t HelpContextOf(const QWidget* control) {
  // The nearest widget with a positive HelpContextID wins, climbing through popups. For example, a
  // button with 0 inside a dialog with 120 gives 120.
  for (const QWidget* w = control; w; w = nextUp(w)) {
    const int32_t id = w->property("HelpContextID").toInt();
    if (id > 0) return id;
  }
  // A dialog without a topic of its own (a font or file dialog) is part of the window it was
  // opened from.
  const QWidget* window = control ? windowOf(control) : nullptr;
  // Without a match, the search goes on from the window's parent widget, so a dialog takes its
  // owner's topic. A window without a parent gives 0.
  const QWidget* owner = window ? window->parentWidget() : nullptr;
  return owner ? HelpContextOf(owner) : 0;
}

void InstallHelpKey(HelpOpener open) {
  // Later calls replace only the opener while the filter lives.
  if (!helpKeyFilter()) {
    helpKeyFilter() = new HelpKeyFilter(qApp);
    qApp->installEventFilter(helpKeyFilter());
  }
  helpKeyFilter()->open = std::move(open);
}
