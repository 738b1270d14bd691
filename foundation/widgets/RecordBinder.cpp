#include "foundation/widgets/RecordBinder.h"

#include "foundation/MessageNumbers.h"
#include "foundation/cuAppError.h"
#include "foundation/widgets/TextLength.h"
#include "platform/jet/Field.h"
#include "platform/jet/JetError.h"
#include "platform/runtime/RaisedError.h"

#include <QLineEdit>
#include <QScopedValueRollback>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

namespace {

const QString kSource = QStringLiteral("RecordBinder");
// A line edit's own default: as good as no limit.
constexpr int kLineEditMaxLength = 32767;

[[noreturn]] void raiseNoCurrentRecord() {
  throw rt::RaisedError(jet::err::kNoCurrentRecord, kSource, jet::errorText(jet::err::kNoCurrentRecord));
}

}  // namespace

BoundField::BoundField(RecordBinder& binder, QWidget* widget, QString field, QString caption)
    : binder_(&binder), widget_(widget), field_(std::move(field)), caption_(std::move(caption)) {}

QString BoundField::Text() const {
  if (auto* line = qobject_cast<QLineEdit*>(widget_.data())) return line->text();
  if (auto* text = qobject_cast<QTextEdit*>(widget_.data())) return text->toPlainText();
  return hiddenText_;
}

void BoundField::setText(const QString& text) {
  // A stored text longer than its column (written by another program) is shown whole.
  limit_ = maxLength_ > 0 ? std::max<qsizetype>(maxLength_, text.size()) : 0;
  if (auto* line = qobject_cast<QLineEdit*>(widget_.data())) {
    line->setMaxLength(limit_ > 0 ? static_cast<int>(std::min<qsizetype>(limit_, kLineEditMaxLength))
                                  : kLineEditMaxLength);
    line->setText(text);
    line->setCursorPosition(0);
  } else if (auto* edit = qobject_cast<QTextEdit*>(widget_.data())) {
    if (textLimit_) textLimit_->setMost(limit_);
    edit->setPlainText(text);
  } else {
    hiddenText_ = text;
  }
}

// Takes effect with the next text shown, as the binder shows each row right after it opens.
// A line edit stops typing and pasting there itself; a text box has its TextLengthLimit.
void BoundField::setMaxLength(int most) { maxLength_ = std::max(most, 0); }

void BoundField::setEditable(bool editable) {
  const bool ro = readOnly_ || !editable;
  if (auto* line = qobject_cast<QLineEdit*>(widget_.data())) line->setReadOnly(ro);
  if (auto* edit = qobject_cast<QTextEdit*>(widget_.data())) edit->setReadOnly(ro);
}

RecordBinder::~RecordBinder() = default;

BoundField& RecordBinder::add(QWidget* widget, const QString& field, const QString& caption, bool readOnly) {
  fields_.push_back(std::make_unique<BoundField>(*this, widget, field, caption));
  BoundField& bound = *fields_.back();
  bound.readOnly_ = readOnly;
  bound.setEditable(false);
  return bound;
}

BoundField& RecordBinder::Bind(QLineEdit* box, const QString& field, const QString& caption, bool readOnly) {
  BoundField& bound = add(box, field, caption, readOnly);
  // textEdited comes from the user only, never from setText.
  connect(box, &QLineEdit::textEdited, this, [this, box, &bound] {
    // The box cuts what is put in at its most characters, even between the two halves of a
    // character: that half goes too (the backspace is an edit of its own, reported as well).
    const QString text = box->text();
    const int at = box->cursorPosition();
    if (at > 0 && at <= text.size() && text.at(at - 1).isHighSurrogate() &&
        (at == text.size() || !text.at(at).isLowSurrogate())) {
      box->backspace();
      if (bound.DataChanged()) return;
    }
    bound.setDataChanged(true);
    emit edited(bound);
  });
  return bound;
}

BoundField& RecordBinder::Bind(QTextEdit* box, const QString& field, const QString& caption) {
  BoundField& bound = add(box, field, caption, false);
  bound.textLimit_ = new TextLengthLimit(box);
  // Text put in by the program (setPlainText) leaves nothing to undo; the user's typing,
  // pasting and dropping does.
  connect(box, &QTextEdit::textChanged, this, [this, box, &bound] {
    if (filling_ || !box->document()->isUndoAvailable()) return;
    bound.setDataChanged(true);
    emit edited(bound);
  });
  return bound;
}

BoundField& RecordBinder::BindHidden(const QString& field, const QString& caption) {
  return add(nullptr, field, caption, false);
}

bool RecordBinder::Open(jet::Database& db, const QString& table, const rt::Variant& key) {
  Close();
  table_ = table;
  key_ = key;
  rs_ = db.OpenRecordset(table, jet::RecordsetType::Table);
  rs_->SetIndex(QStringLiteral("PrimaryKey"));
  applyFieldLengths();
  Reload();
  return HasCurrent();
}

void RecordBinder::applyFieldLengths() {
  for (const auto& f : fields_) {
    if (!f->Widget()) continue;
    const jet::Field field = rs_->Fields(f->DataField());
    f->setMaxLength(field.Type() == jet::FieldType::Text ? field.Size() : 0);
  }
}

void RecordBinder::Close() {
  if (rs_) {
    try {
      rs_->Close();
    } catch (const rt::RaisedError&) {
      // A set whose database has gone is let go all the same.
    }
  }
  rs_.reset();
  showNoRecord();
}

bool RecordBinder::HasCurrent() const {
  return rs_ && rs_->IsOpen() && !rs_->NoMatch() && !rs_->IsEOF() && !rs_->IsBOF();
}

jet::Recordset& RecordBinder::Recordset() const {
  if (!HasCurrent()) raiseNoCurrentRecord();
  return *rs_;
}

jet::EditMode RecordBinder::EditMode() const { return rs_ && rs_->IsOpen() ? rs_->GetEditMode() : jet::EditMode::None; }

rt::Variant RecordBinder::Value(const QString& field) const { return Recordset().Fields(field).Value(); }

bool RecordBinder::AnyChanged() const {
  for (const auto& f : fields_)
    if (f->DataChanged()) return true;
  return false;
}

void RecordBinder::Reload() {
  if (!rs_ || !rs_->IsOpen()) {
    showNoRecord();
    return;
  }
  if (rs_->GetEditMode() != jet::EditMode::None) rs_->CancelUpdate();
  rs_->Seek(QStringLiteral("="), {key_});
  if (HasCurrent())
    show();
  else
    showNoRecord();
}

void RecordBinder::reloadKeepingEdits() {
  if (rs_->GetEditMode() != jet::EditMode::None) rs_->CancelUpdate();
  rs_->Seek(QStringLiteral("="), {key_});
  if (!HasCurrent()) {
    showNoRecord();
    return;
  }
  QScopedValueRollback<bool> quiet(filling_, true);
  for (const auto& f : fields_) {
    if (f->DataChanged()) continue;
    const rt::Variant v = rs_->Fields(f->DataField()).Value();
    f->setText(v.isNull() ? QString() : v.toText());
  }
  emit shown(true);
}

void RecordBinder::show() {
  QScopedValueRollback<bool> quiet(filling_, true);
  for (const auto& f : fields_) {
    const rt::Variant v = rs_->Fields(f->DataField()).Value();
    f->setText(v.isNull() ? QString() : v.toText());
    f->setDataChanged(false);
    f->setEditable(true);
  }
  emit shown(true);
}

void RecordBinder::showNoRecord() {
  QScopedValueRollback<bool> quiet(filling_, true);
  for (const auto& f : fields_) {
    f->setText(QString());
    f->setDataChanged(false);
    f->setEditable(false);
  }
  emit shown(false);
}

void RecordBinder::Flush() {
  if (!HasCurrent()) {
    // Nothing to write into; what was typed cannot be kept.
    if (AnyChanged()) Reload();
    return;
  }
  bool save = AnyChanged() || EditMode() != jet::EditMode::None;
  if (validate_) validate_(save);
  if (!save) {
    if (EditMode() == jet::EditMode::InProgress) rs_->CancelUpdate();
    return;
  }
  if (!AnyChanged() && EditMode() == jet::EditMode::None) return;
  write();
}

BoundField* RecordBinder::firstTooLong() const {
  for (const auto& f : fields_) {
    if (!f->DataChanged()) continue;
    const jet::Field field = rs_->Fields(f->DataField());
    if (field.Type() != jet::FieldType::Text || field.Size() <= 0) continue;
    if (f->Text().size() > field.Size()) return f.get();
  }
  return nullptr;
}

void RecordBinder::refuseTooLong(BoundField& tooLong) {
  const int size = rs_->Fields(tooLong.DataField()).Size();
  // Nothing was written: what was typed stays for the user to shorten, the focus back in it
  // once the message has gone (a focus change may be under way), the rest shows what is stored.
  try {
    reloadKeepingEdits();
  } catch (...) {
    // The store itself failed: that is the error to tell.
    showNoRecord();
    throw;
  }
  if (QWidget* widget = tooLong.Widget())
    QTimer::singleShot(0, widget, [widget] { widget->setFocus(Qt::OtherFocusReason); });
  throw rt::RaisedError(jet::err::kValueTooLarge, kSource,
                        gErr->MsgLoad(kMsgFieldTextTooLong, tooLong.Caption(), size));
}

void RecordBinder::write() {
  if (BoundField* tooLong = firstTooLong()) refuseTooLong(*tooLong);
  try {
    if (EditMode() == jet::EditMode::None) rs_->Edit();
    for (const auto& f : fields_)
      if (f->DataChanged()) rs_->Fields(f->DataField()).SetValue(rt::Variant(f->Text()));
    rs_->Update();
  } catch (...) {
    // Another user wrote a field meanwhile: what was typed here stays, and the rest shows
    // what is stored now; saving again then writes it deliberately.
    const bool conflict = rt::currentError().number == jet::err::kWriteConflict;
    try {
      if (conflict)
        reloadKeepingEdits();
      else
        Reload();
    } catch (...) {
      // The store itself failed; the first error says why.
      showNoRecord();
    }
    throw;
  }
  show();
  if (afterWrite_) afterWrite_();
}
