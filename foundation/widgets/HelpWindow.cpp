#include "foundation/widgets/HelpWindow.h"

#include "platform/ui/BusyScope.h"
#include "platform/ui/ShellOpen.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStringDecoder>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace {

QPointer<HelpWindow>& helpWindowSlot() {
  static QPointer<HelpWindow> w;
  return w;
}

// How long a help window just shown waits for the desktop's frame before it checks without.
constexpr int kFrameWaitMs = 500;

// The frame the desktop gave the last help window (a new one is made for each showing).
QMargins& lastFrame() {
  static QMargins frame;
  return frame;
}

QUrl topicUrl(const QString& objectPath) {
  QUrl url;
  url.setScheme(QString::fromLatin1(HelpWindow::kScheme));
  url.setPath(objectPath);
  return url;
}

}  // namespace

HelpBrowser::HelpBrowser(const ChmArchive& archive, QWidget* parent) : QTextBrowser(parent), archive_(archive) {
  setOpenLinks(false);
}

QVariant HelpBrowser::loadResource(int type, const QUrl& name) {
  if (name.scheme() != QLatin1String(HelpWindow::kScheme)) return QTextBrowser::loadResource(type, name);
  const std::optional<QByteArray> page = archive_.read(name.path());
  if (!page) return QVariant();
  return *page;
}

HelpWindow& HelpWindow::instance() {
  if (!helpWindowSlot()) helpWindowSlot() = new HelpWindow();
  return *helpWindowSlot();
}

HelpWindow* HelpWindow::existing() { return helpWindowSlot().data(); }

HelpWindow::HelpWindow() : QWidget(nullptr) {
  static int32_t nextHandle = 0x4800;
  handle_ = ++nextHandle;
  setObjectName(QStringLiteral("HelpWindow"));
  // Read beside the dialog that asked for it, while that dialog's command still runs.
  ui::BusyScope::takesInputWhileBusy(this);
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Hilfe"));
  resize(900, 620);

  auto* side = new QWidget;
  auto* sideLayout = new QVBoxLayout(side);
  sideLayout->setContentsMargins(0, 0, 0, 0);
  filter_ = new QLineEdit;
  filter_->setPlaceholderText(QStringLiteral("Themen suchen"));
  contents_ = new QListWidget;
  sideLayout->addWidget(new QLabel(QStringLiteral("Inhalt")));
  sideLayout->addWidget(filter_);
  sideLayout->addWidget(contents_);

  browser_ = new HelpBrowser(archive_);
  auto* splitter = new QSplitter;
  splitter->addWidget(side);
  splitter->addWidget(browser_);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({220, 680});
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(splitter);

  connect(browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    if (url.scheme() == QLatin1String(kScheme))
      browser_->setSource(url);
    else
      ui::shellOpen(url.toString());
  });
  connect(contents_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
    if (item) showTopic(item->data(Qt::UserRole).toString());
  });
  connect(filter_, &QLineEdit::textChanged, this, [this](const QString& text) {
    for (int i = 0; i < contents_->count(); ++i)
      contents_->item(i)->setHidden(!text.isEmpty() && !contents_->item(i)->text().contains(text, Qt::CaseInsensitive));
  });
  // As in a desktop help viewer: Down goes from the filter into the topics found, Return opens
  // the chosen one (the first found when none is chosen), there and in the list.
  auto* down = new QShortcut(QKeySequence(Qt::Key_Down), filter_, nullptr, nullptr, Qt::WidgetShortcut);
  connect(down, &QShortcut::activated, this, [this] {
    if (QListWidgetItem* item = chosenTopic()) {
      contents_->setCurrentItem(item);
      contents_->setFocus(Qt::TabFocusReason);
    }
  });
  connect(filter_, &QLineEdit::returnPressed, this, [this] {
    if (QListWidgetItem* item = chosenTopic()) {
      contents_->setCurrentItem(item);
      showTopic(item->data(Qt::UserRole).toString());
    }
  });
  connect(contents_, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { showTopic(item->data(Qt::UserRole).toString()); });
}

QListWidgetItem* HelpWindow::chosenTopic() const {
  QListWidgetItem* current = contents_->currentItem();
  if (current && !current->isHidden()) return current;
  for (int i = 0; i < contents_->count(); ++i)
    if (!contents_->item(i)->isHidden()) return contents_->item(i);
  return nullptr;
}

bool HelpWindow::openFile(const QString& path) {
  if (archive_.isOpen() && archive_.path() == path) return true;
  contents_->clear();
  browser_->clear();
  if (!archive_.open(path)) return false;
  setWindowTitle(archive_.title().isEmpty() ? QStringLiteral("Hilfe") : archive_.title());
  loadContents();
  return true;
}

void HelpWindow::loadContents() {
  if (archive_.contentsFile().isEmpty()) return;
  const std::optional<QByteArray> page = archive_.read(archive_.contentsFile());
  if (!page) return;
  QStringDecoder decoder = QStringDecoder::decoderForHtml(*page);
  const QString html = decoder.isValid() ? QString(decoder(*page)) : QString::fromUtf8(*page);
  // Each entry of the sitemap is an object with a "Name" and a "Local" parameter.
  static const QRegularExpression object(
      QStringLiteral("<object[^>]*>(.*?)</object>"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression param(
      QStringLiteral("<param\\s+name\\s*=\\s*\"([^\"]*)\"\\s+value\\s*=\\s*\"([^\"]*)\""),
      QRegularExpression::CaseInsensitiveOption);
  QSignalBlocker block(contents_);
  for (auto it = object.globalMatch(html); it.hasNext();) {
    const QString body = it.next().captured(1);
    QString name, local;
    for (auto p = param.globalMatch(body); p.hasNext();) {
      const auto m = p.next();
      if (m.captured(1).compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0) name = m.captured(2);
      if (m.captured(1).compare(QLatin1String("Local"), Qt::CaseInsensitive) == 0) local = m.captured(2);
    }
    if (name.isEmpty() || local.isEmpty()) continue;
    auto* item = new QListWidgetItem(name, contents_);
    item->setData(Qt::UserRole, local.startsWith(QLatin1Char('/')) ? local : QLatin1Char('/') + local);
  }
}

bool HelpWindow::event(QEvent* e) {
  if (e->type() == QEvent::WindowBlocked) joinModalWindow();
  const bool handled = QWidget::event(e);
  // The desktop frames the window a moment after it shows, and moves it then.
  if (e->type() == QEvent::Move || e->type() == QEvent::Resize) checkFrame(false);
  return handled;
}

void HelpWindow::joinModalWindow() {
  QWindow* own = windowHandle();
  QWindow* modal = QGuiApplication::modalWindow();
  if (!own || modal == own || own->transientParent() == modal) return;
  // A box the help window opened itself blocks it, as its owner.
  if (modal && own->isAncestorOf(modal, QWindow::IncludeTransients)) return;
  disconnect(joinedGone_);
  // None left: a window of its own again.
  own->setTransientParent(modal);
  if (!modal) return;
  // Once it has gone the list of modal windows is up to date.
  joinedGone_ = connect(modal, &QWindow::visibleChanged, this, [this](bool visible) {
    if (!visible) QTimer::singleShot(0, this, [this] { joinModalWindow(); });
  });
}

namespace {

// The screen of the window that asks for help, else the one under the pointer.
QScreen* askingScreen() {
  if (const QWidget* asking = QApplication::activeWindow())
    if (QScreen* screen = asking->screen()) return screen;
  if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos())) return screen;
  return QGuiApplication::primaryScreen();
}

// The rectangle moved (and, when larger, shrunk) into the area.
QRect within(QRect rect, const QRect& area) {
  rect.setSize(rect.size().boundedTo(area.size()));
  rect.moveLeft(std::clamp(rect.left(), area.left(), area.right() + 1 - rect.width()));
  rect.moveTop(std::clamp(rect.top(), area.top(), area.bottom() + 1 - rect.height()));
  return rect;
}

}  // namespace

void HelpWindow::placeOnScreen() {
  QScreen* screen = askingScreen();
  if (!screen) return;
  // The desktop's frame is known only once a window has shown: the last help window's, else
  // room for a title bar.
  QMargins frame = lastFrame();
  if (frame.isNull()) frame.setTop(style()->pixelMetric(QStyle::PM_TitleBarHeight));
  const QRect area = screen->availableGeometry().marginsRemoved(frame);
  QRect rect = geometry();
  const QWidget* asking = QApplication::activeWindow();
  rect.moveCenter(asking && asking != this ? asking->frameGeometry().center() : area.center());
  setGeometry(within(rect, area));
}

void HelpWindow::keepFrameOnScreen() {
  if (!isVisible() || isMinimized() || isMaximized() || isFullScreen()) return;
  QScreen* screen = this->screen();
  if (!screen) return;
  const QRect inner = geometry();
  const QRect frame = frameGeometry();
  const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                         frame.bottom() - inner.bottom());
  if (!margins.isNull()) lastFrame() = margins;
  const QRect area = screen->availableGeometry();
  if (area.contains(frame)) return;
  setGeometry(within(frame, area).marginsRemoved(margins));
}

void HelpWindow::checkFrame(bool last) {
  if (!framePending_ || !isVisible() || (!last && frameGeometry() == geometry())) return;
  framePending_ = false;
  keepFrameOnScreen();
}

void HelpWindow::present() {
  if (!isVisible()) {
    placeOnScreen();
    // Checked again once the desktop has framed it, or soon without a frame.
    framePending_ = true;
    QTimer::singleShot(0, this, [this] { checkFrame(false); });
    QTimer::singleShot(kFrameWaitMs, this, [this] { checkFrame(true); });
  }
  // A minimized help window comes back as it was before (maximized or not).
  if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
}

bool HelpWindow::showTopic(const QString& objectPath) {
  const QString path = objectPath.section(QLatin1Char('#'), 0, 0);
  if (!archive_.contains(path)) return false;
  QUrl url = topicUrl(path);
  const QString fragment = objectPath.section(QLatin1Char('#'), 1);
  if (!fragment.isEmpty()) url.setFragment(fragment);
  browser_->setSource(url);
  QSignalBlocker block(contents_);
  for (int i = 0; i < contents_->count(); ++i)
    if (contents_->item(i)->data(Qt::UserRole).toString() == path) contents_->setCurrentRow(i);
  present();
  return true;
}

bool HelpWindow::showStartPage() {
  if (!archive_.defaultTopic().isEmpty()) return showTopic(archive_.defaultTopic());
  if (contents_->count() > 0) return showTopic(contents_->item(0)->data(Qt::UserRole).toString());
  return false;
}

bool HelpWindow::showContext(int32_t context) {
  const QString topic = archive_.contextTopic(context);
  return !topic.isEmpty() && showTopic(topic);
}

void HelpWindow::setFilter(const QString& keyword) {
  filter_->setText(keyword);
  present();
  filter_->setFocus();
}

QString HelpWindow::currentTopic() const { return browser_->source().path(); }

QString HelpWindow::pageText() const { return browser_->toPlainText(); }
