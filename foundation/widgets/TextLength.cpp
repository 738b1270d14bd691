/*
 * Caps the character count of a QTextEdit or QPlainTextEdit on two paths. An event filter on the
 * box swallows a key that would insert text while the document is full. A slot on the document's
 * contentsChanged trims whatever excess came in any other way. The private constructor installs
 * both hooks, then the public constructor sets the one guarded pointer that matches the box. A
 * limit of zero or less turns both paths off.
 */
#include "foundation/widgets/TextLength.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

TextLengthLimit::TextLengthLimit(QTextEdit* box) : TextLengthLimit(box, box->document()) { textEdit_ = box; }

TextLengthLimit::TextLengthLimit(QPlainTextEdit* box) : TextLengthLimit(box, box->document()) { plainTextEdit_ = box; }

TextLengthLimit::TextLengthLimit(QWidget* box, QTextDocument* document) : QObject(box) {
  box->installEventFilter(this);
  // The box reports the change first, then the cut as a change of its own.
  connect(document, &QTextDocument::contentsChanged, this, &TextLengthLimit::cut);
}

int TextLengthLimit::cursorPosition() const {
  if (textEdit_) return textEdit_->textCursor().position();
  return plainTextEdit_ ? plainTextEdit_->textCursor().position() : 0;
}

bool TextLengthLimit::hasSelection() const {
  if (textEdit_) return textEdit_->textCursor().hasSelection();
  return plainTextEdit_ && plainTextEdit_->textCursor().hasSelection();
}

bool TextLengthLimit::tabChangesFocus() const {
  if (textEdit_) return textEdit_->tabChangesFocus();
  return plainTextEdit_ && plainTextEdit_->tabChangesFocus();
}

bool TextLengthLimit::eventFilter(QObject* watched, QEvent* event) {
  // A key typed at the limit is not taken: cutting typed characters afterwards would leave
  // undo steps that each put one back.
  if (event->type() != QEvent::KeyPress || most_ <= 0) return QObject::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  const QString text = key->text();
  if (text.isEmpty() || hasSelection()) return false;
  const QChar first = text.at(0);
  const bool inserts = first.isPrint() || first == QLatin1Char('\r') || first == QLatin1Char('\n') ||
                       (first == QLatin1Char('\t') && !tabChangesFocus());
  if (!inserts) return false;
  QTextDocument* document = textEdit_ ? textEdit_->document() : plainTextEdit_ ? plainTextEdit_->document() : nullptr;
  // characterCount includes the final paragraph separator, hence the minus one: with most_ 5 and
  // "abcde" it gives 6 - 1 = 5, so returning true swallows the key.
  return document && document->characterCount() - 1 >= most_;
}

void TextLengthLimit::cut() {
  QTextDocument* document = textEdit_ ? textEdit_->document() : plainTextEdit_ ? plainTextEdit_->document() : nullptr;
  if (!document || most_ <= 0) return;
  const QString text = document->toPlainText();
  const qsizetype excess = text.size() - most_;
  if (excess <= 0) return;
  // The excess is cut just before the cursor, at the end of what went in: pasting "xyz" into
  // "ab|cd" with most_ 5 gives "abxyz|cd", excess 2 and cursor 5, so positions 3 to 5 go, leaving
  // "abxcd".
  qsizetype end = cursorPosition();
  qsizetype start = end - excess;
  if (start < 0 || end > text.size()) {
    start = most_;
    end = text.size();
  }
  if (start > 0 && text.at(start - 1).isHighSurrogate()) --start;
  QTextCursor cut(document);
  cut.setPosition(static_cast<int>(start));
  cut.setPosition(static_cast<int>(end), QTextCursor::KeepAnchor);
  // The removal raises contentsChanged again; that call finds no excess and returns.
  cut.joinPreviousEditBlock();
  cut.removeSelectedText();
  cut.endEditBlock();
}

void LimitTextLength(QPlainTextEdit* box, int most) { (new TextLengthLimit(box))->setMost(most); }
