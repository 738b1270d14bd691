/*
 * A frame that shows an optional Picture inside its contents rectangle. For icons it first picks
 * the image size nearest to the control. Drawing goes into an off-screen surface_, which
 * paintEvent copies onto the widget. The picture is either stretched or fitted with its aspect
 * ratio kept and centred, with bands of the back colour around it. With PaintAsync set, painting
 * waits on a single-shot timer that restarts on every request, so a burst of changes paints once.
 * Mouse and key events are re-emitted as signals carrying button and modifier bit masks.
 * Properties are read from and written to a QVariantMap, and only values that differ from their
 * defaults are written.
 */
#include "windows/maintenance/ThumbNail.h"

#include "foundation/MessageNumbers.h"
#include "foundation/cuAppError.h"
#include "platform/runtime/App.h"
#include "platform/runtime/FileReplacement.h"
#include "platform/runtime/RaisedError.h"
#include "platform/runtime/SystemError.h"
#include "platform/runtime/WholeFile.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

// Whole numbers of the drawing: to the nearest, halves to the even one.
int roundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// The control's errors go on with the program as their source and ": routine" after it.
const QString kSource = rt::App::exeName();

// Bit mask of the held modifiers: Shift 1, Ctrl 2, Alt 4; for example, Shift+Alt gives 5.
int shiftState(Qt::KeyboardModifiers m) {
  return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}

// Bit mask of the buttons: left 1, right 2, middle 4; any other button adds nothing.
int buttonState(Qt::MouseButtons b) {
  return (b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0) | (b & Qt::MiddleButton ? 4 : 0);
}

}  // namespace

// When the picture is relatively taller than the box (rp <= rc), it takes the full height and is
// centred across; otherwise it takes the full width and is centred down. Any non-positive size
// returns the default fit, which stays empty. Example: box 100×50 and picture 40×40 give rc 2 and
// rp 1, so h is 50, w is 50 and x is 25.
PictureFit FitPicture(double W, double H, double pw, double ph) {
  PictureFit fit;
  if (W <= 0 || H <= 0 || pw <= 0 || ph <= 0) return fit;
  fit.empty = false;
  const double rc = W / H;
  const double rp = pw / ph;
  if (rp <= rc) {
    fit.h = H;
    fit.w = pw / (ph / H);
    // Integer division by 2: an odd gap of 51 puts 25 on the left and 26 on the right.
    fit.x = roundEven(W - fit.w) / 2;
  } else {
    fit.w = W;
    fit.h = ph / (pw / W);
    fit.y = roundEven(H - fit.h) / 2;
  }
  return fit;
}

// With the high bit set, the low byte selects a palette role: 5, 8, 13, 14, 15 and 18 each map to
// a role, and any other value maps to Window. Without it, the bytes are red (lowest), green and
// blue, so 0x0000FF is pure red.
QColor OleColor(uint32_t colour, const QPalette& palette) {
  if (colour & 0x80000000u) {
    switch (colour & 0xFFu) {
      case 5:
        return palette.color(QPalette::Base);
      case 8:
        return palette.color(QPalette::Text);
      case 13:
        return palette.color(QPalette::Highlight);
      case 14:
        return palette.color(QPalette::HighlightedText);
      case 15:
        return palette.color(QPalette::Button);
      case 18:
        return palette.color(QPalette::ButtonText);
      default:
        return palette.color(QPalette::Window);
    }
  }
  return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                static_cast<int>((colour >> 16) & 0xFF));
}

ThumbNail::ThumbNail(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("ThumbNail"));
  // Default delay of 1 ms; each timeout paints the picture.
  tmr_.setSingleShot(true);
  tmr_.setInterval(1);
  connect(&tmr_, &QTimer::timeout, this, [this] {
    tmr_.stop();
    PaintPicture();
  });
  applyFrame();
}

ThumbNail::~ThumbNail() = default;

void ThumbNail::setAppearance(int16_t v) {
  appearance_ = v;
  applyFrame();
  emit propertyChanged(QStringLiteral("Appearance"));
}

void ThumbNail::setAsyncInterval(int32_t ms) {
  tmr_.setInterval(ms);
  emit propertyChanged(QStringLiteral("AsyncInterval"));
}

QImage ThumbNail::TransparentImage() const {
  QImage img(surface_.size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  drawPicture(img);
  // The picture is drawn onto transparency rather than the back colour, so the bands and the
  // picture's transparent parts stay see-through; the result is converted from premultiplied to
  // straight alpha.
  return img.convertToFormat(QImage::Format_ARGB32);
}

void ThumbNail::setBackColor(uint32_t colour) {
  backColor_ = colour;
  update();
  // update() shows the new colour around the current surface at once; Paint refills the surface,
  // which is deferred when PaintAsync is set.
  Paint();
  emit propertyChanged(QStringLiteral("BackColor"));
}

void ThumbNail::setBorderStyle(int16_t v) {
  borderStyle_ = v;
  applyFrame();
  emit propertyChanged(QStringLiteral("BorderStyle"));
}

void ThumbNail::setPaintAsync(bool on) {
  paintAsync_ = on;
  if (!on) tmr_.stop();
  emit propertyChanged(QStringLiteral("PaintAsync"));
}

void ThumbNail::setSquare(bool on) {
  // Setting the same value neither resizes nor emits.
  if (on == square_) return;
  square_ = on;
  Resized();
  emit propertyChanged(QStringLiteral("Square"));
}

void ThumbNail::setStretch(bool on) {
  if (on == stretch_) return;
  stretch_ = on;
  Paint();
  emit propertyChanged(QStringLiteral("Stretch"));
}

// BorderStyle 0 means no frame whatever the appearance. Otherwise appearance 1 gives a sunken
// 2-pixel panel and any other value a plain 1-pixel box. Resized follows because the frame width
// changes contentsRect and with it the surface size.
void ThumbNail::applyFrame() {
  if (borderStyle_ == 0) {
    setFrameStyle(QFrame::NoFrame);
  } else if (appearance_ == 1) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
  } else {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
  }
  Resized();
}

void ThumbNail::SetPicture(const std::optional<::Picture>& picture) {
  try {
    // An empty picture is stored as none, so later code only needs to test whether a picture is
    // present.
    picture_ = picture && !picture->isEmpty() ? picture : std::nullopt;
    chooseFrame();
    Paint();
    emit propertyChanged(QStringLiteral("Picture"));
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("SetPicture"));
  }
}

void ThumbNail::chooseFrame() {
  frame_ = QImage();
  if (!picture_) return;
  // Every picture type starts with its own image; only icons go on to the size search below.
  frame_ = picture_->image();
  if (picture_->type() != PictureType::Icon) return;
  // An icon file holds several sizes: draw the one nearest to the control, the larger of two
  // equally near.
  QByteArray bytes;
  PictureToBytes(*picture_, bytes);
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "ICO");
  // For example, with want 40, images of 32 and 48 are both 8 away, and 48 wins. The first
  // readable image always replaces the default image.
  const int want = std::max(contentsRect().width(), contentsRect().height());
  int best = -1;
  for (int i = 0; i < reader.imageCount(); ++i) {
    // The search stops at the first image that cannot be reached; images that cannot be decoded
    // are skipped.
    if (!reader.jumpToImage(i)) break;
    const QImage image = reader.read();
    if (image.isNull()) continue;
    const int size = std::max(image.width(), image.height());
    const int distance = std::abs(size - want);
    const int bestSize = std::max(frame_.width(), frame_.height());
    if (best < 0 || distance < best || (distance == best && size > bestSize)) {
      best = distance;
      frame_ = image;
    }
  }
}

void ThumbNail::LoadPicture(const QString& fileName) {
  try {
    // The pending timer is stopped and all state is cleared before reading, so a failed load
    // leaves the control empty instead of drawing the old picture.
    tmr_.stop();
    clearSurface();
    picture_.reset();
    frame_ = QImage();
    update();
    // An empty file name only clears the control.
    if (fileName.isEmpty()) return;
    const rt::WholeFile file = rt::readWholeFile(QFile::encodeName(fileName), rt::kAnyFileSize);
    // A read failure keeps its system error code, and a directory is reported as EISDIR. A file
    // that is not regular, or is too large, raises a path/file access error with the
    // unreadable-file message.
    switch (file.outcome) {
      case rt::WholeFile::Outcome::Read:
        break;
      case rt::WholeFile::Outcome::Failed:
        throw rt::fileSystemError(file.error, fileName, rt::SystemCall::OpenFile);
      case rt::WholeFile::Outcome::Directory:
        throw rt::fileSystemError(EISDIR, fileName, rt::SystemCall::OpenFile);
      case rt::WholeFile::Outcome::NotRegular:
      case rt::WholeFile::Outcome::TooLarge:
        throw rt::RaisedError(rt::kErrPathFileAccess, QString(), gErr->MsgLoad(kMsgFileUnreadable, fileName));
    }
    const QByteArray& bytes = file.bytes;
    // A zero-byte file is rejected as an invalid picture.
    if (bytes.isEmpty()) raiseInvalidPicture();
    // A picture file of the loader's formats; its bytes are kept as they are.
    SetPicture(PictureFromFileBytes(bytes));
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("LoadPicture"));
  }
}

void ThumbNail::SavePicture(const QString& fileName) const {
  try {
    // Without a picture nothing is written and an invalid-picture error is raised.
    if (!picture_) raiseInvalidPicture();
    QByteArray bytes;
    PictureToBytes(*picture_, bytes);
    // A write that fails leaves the old file whole.
    rt::replaceFileContent(fileName, bytes);
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("SavePicture"));
  }
}

// Paints at once, even when PaintAsync is set.
void ThumbNail::Refresh() { PaintPicture(); }

void ThumbNail::Paint() {
  try {
    if (paintAsync_) {
      // Stop and start restart the countdown, so each request pushes the paint back by the
      // interval.
      tmr_.stop();
      tmr_.start();
    } else {
      PaintPicture();
    }
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("Paint"));
  }
}

void ThumbNail::clearSurface() {
  // expandedTo keeps the size from going negative when the frame is wider than the widget. The
  // surface is rebuilt only when its size changes, but it is refilled every time.
  const QSize size = contentsRect().size().expandedTo(QSize(0, 0));
  if (surface_.size() != size) surface_ = QImage(size, QImage::Format_RGB32);
  // The surface is null when either side is 0, and then nothing is filled.
  if (!surface_.isNull()) surface_.fill(OleColor(backColor_, palette()));
}

void ThumbNail::PaintPicture() {
  try {
    // The whole surface takes the back colour first: the bands around the picture, and what
    // shows through a picture's transparent parts.
    clearSurface();
    drawPicture(surface_);
    update();
    emit painted();
  } catch (...) {
    gErr->ErrReRaise(kSource, QStringLiteral("PaintPicture"));
  }
}

void ThumbNail::drawPicture(QImage& target) const {
  const double W = target.width();
  const double H = target.height();
  if (!picture_ || frame_.isNull() || W <= 0 || H <= 0) return;
  QPainter p(&target);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (stretch_) {
    p.drawImage(QRectF(0, 0, W, H), frame_);
  } else {
    // Example: a 200×100 image in an 80×80 surface gives rp 2 > rc 1, so it is drawn at 80×40 with
    // y 20.
    const PictureFit fit = FitPicture(W, H, roundEven(frame_.width()), roundEven(frame_.height()));
    if (!fit.empty) p.drawImage(QRectF(fit.x, fit.y, fit.w, fit.h), frame_);
  }
}

void ThumbNail::Resized() {
  // The resize() below can deliver a resize event that re-enters here; the flag makes that call
  // return at once.
  if (resizing_) return;
  resizing_ = true;
  // In square mode the width sets the side.
  if (square_ && height() != width()) resize(width(), width());
  resizing_ = false;
  // chooseFrame follows the resize because the best icon size depends on the new contents size.
  chooseFrame();
  Paint();
}

void ThumbNail::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  Resized();
}

void ThumbNail::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter p(this);
  const QRect inner = contentsRect();
  // The back colour is filled first, so it covers any part of the contents that the surface does
  // not, for example before the first paint.
  p.fillRect(inner, OleColor(backColor_, palette()));
  if (!surface_.isNull()) p.drawImage(inner.topLeft(), surface_);
}

void ThumbNail::mousePressEvent(QMouseEvent* event) {
  // Press and release report the one button that changed; move reports all the buttons held.
  emit MouseDown(buttonState(event->button()), shiftState(event->modifiers()), event->position().x(),
                 event->position().y());
}

void ThumbNail::mouseMoveEvent(QMouseEvent* event) {
  emit MouseMove(buttonState(event->buttons()), shiftState(event->modifiers()), event->position().x(),
                 event->position().y());
}

void ThumbNail::mouseReleaseEvent(QMouseEvent* event) {
  emit MouseUp(buttonState(event->button()), shiftState(event->modifiers()), event->position().x(),
               event->position().y());
  // Click fires only when the release lies inside the control's rectangle.
  if (rect().contains(event->position().toPoint())) emit Click();
}

void ThumbNail::mouseDoubleClickEvent(QMouseEvent*) { emit DblClick(); }

void ThumbNail::keyPressEvent(QKeyEvent* event) {
  emit KeyDown(event->key(), shiftState(event->modifiers()));
  // KeyPress carries only the first UTF-16 unit of the text; keys without text raise no KeyPress.
  if (!event->text().isEmpty()) emit KeyPress(event->text().at(0).unicode());
}

void ThumbNail::keyReleaseEvent(QKeyEvent* event) { emit KeyUp(event->key(), shiftState(event->modifiers())); }

void ThumbNail::ReadProperties(const QVariantMap& bag) {
  // These defaults match those of WriteProperties, so a missing entry and an omitted default read
  // back the same.
  appearance_ = static_cast<int16_t>(bag.value(QStringLiteral("Appearance"), 1).toInt());
  backColor_ = bag.value(QStringLiteral("BackColor"), kWindowBackground).toUInt();
  borderStyle_ = static_cast<int16_t>(bag.value(QStringLiteral("BorderStyle"), 1).toInt());
  tmr_.setInterval(bag.value(QStringLiteral("AsyncInterval"), 1).toInt());
  paintAsync_ = bag.value(QStringLiteral("PaintAsync"), false).toBool();
  const QByteArray bytes = bag.value(QStringLiteral("Picture")).toByteArray();
  picture_ = bytes.isEmpty() ? std::nullopt : std::optional<::Picture>(PictureFromFileBytes(bytes));
  square_ = bag.value(QStringLiteral("Square"), false).toBool();
  stretch_ = bag.value(QStringLiteral("Stretch"), false).toBool();
  // Surface, border and timer take the values; the picture is kept without painting.
  const bool wasResizing = resizing_;
  resizing_ = true;
  applyFrame();
  resizing_ = wasResizing;
  chooseFrame();
}

void ThumbNail::WriteProperties(QVariantMap& bag) const {
  auto put = [&bag](const char* name, const QVariant& value, const QVariant& byDefault) {
    // A value equal to its default is not stored; no picture gives empty bytes, which count as the
    // default.
    if (value != byDefault) bag.insert(QString::fromLatin1(name), value);
  };
  put("Appearance", int(appearance_), 1);
  put("BackColor", backColor_, kWindowBackground);
  put("BorderStyle", int(borderStyle_), 1);
  put("AsyncInterval", tmr_.interval(), 1);
  put("PaintAsync", paintAsync_, false);
  QByteArray bytes;
  if (picture_) PictureToBytes(*picture_, bytes);
  put("Picture", bytes, QByteArray());
  put("Square", square_, false);
  put("Stretch", stretch_, false);
}
