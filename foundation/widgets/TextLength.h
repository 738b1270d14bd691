#pragma once

// The most characters a text box takes, as a line edit's maxLength is for one line, so that what
// the box shows is what its field can store. Typing stops at the limit; what a paste, a drop or
// an input method puts in beyond it is cut right after: the end of what went in last goes, as a
// line edit drops the end of a paste, and a character made of two halves goes whole. The cut
// is undone with the edit that made the text too long.

#include <QObject>
#include <QPointer>

class QPlainTextEdit;
class QTextEdit;
class QTextDocument;
class QWidget;

class TextLengthLimit : public QObject {
 public:
  // Lives as long as the box (its parent); no limit until setMost.
  explicit TextLengthLimit(QTextEdit* box);
  explicit TextLengthLimit(QPlainTextEdit* box);

  // 0: no limit.
  void setMost(qsizetype most) { most_ = most; }
  qsizetype most() const { return most_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TextLengthLimit(QWidget* box, QTextDocument* document);
  void cut();
  int cursorPosition() const;
  bool hasSelection() const;
  bool tabChangesFocus() const;

  QPointer<QTextEdit> textEdit_;
  QPointer<QPlainTextEdit> plainTextEdit_;
  qsizetype most_ = 0;
};

// A plain text box that takes at most most characters.
void LimitTextLength(QPlainTextEdit* box, int most);
