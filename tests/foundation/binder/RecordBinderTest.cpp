// The record binder on a real catalogue: what it shows, which edits count as changes, what a
// flush writes (only the changed fields, values bound), and what stays when a write fails.
#include "foundation/widgets/RecordBinder.h"
#include "foundation/widgets/mdlQZLib51_window.h"
#include "platform/jet/Engine.h"
#include "platform/jet/JetError.h"
#include "platform/jet/Workspace.h"
#include "tests/support/TestCatalogue.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <map>

namespace {

class RecordBinderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = testenv::freshTempDir() + "/binder.qvk";
    ASSERT_TRUE(testenv::copyTemplate(path));
    ws = testenv::catalogueWorkspace(engine);
    db = ws->OpenDatabase(path, false);
    db->Execute(
        "INSERT INTO tblVOLUMES (VID, VolumeName, Description, Memo, VolumePath, VolumeType, EditDate) "
        "VALUES (7, 'Urlaub', 'Fotos', 'Kiste 3', '/media/usb/', 2, 45000.5)");
    auto* layout = new QVBoxLayout(&form);
    for (QWidget* w : {static_cast<QWidget*>(name), static_cast<QWidget*>(desc), static_cast<QWidget*>(date),
                       static_cast<QWidget*>(memo)})
      layout->addWidget(w);
    nameField = &binder.Bind(name, "VolumeName", "Name des Volumes");
    descField = &binder.Bind(desc, "Description", "Beschreibung");
    binder.Bind(date, "EditDate", "Einlesedatum", true);
    memoField = &binder.Bind(memo, "Memo", "Memo");
    form.show();
  }
  void TearDown() override {
    binder.Close();
    db->Close();
  }

  rt::Variant stored(const QString& field) {
    auto rs = db->OpenRecordset("SELECT " + field + " FROM tblVOLUMES WHERE VID = 7", jet::RecordsetType::Snapshot);
    return rs->IsEOF() ? rt::Variant() : rs->Fields(0).Value();
  }
  void type(QLineEdit* box, const QString& text) {
    box->selectAll();
    QTest::keyClicks(box, text);
  }
  // Pastes text over the box's whole content, as the user does with Ctrl+V.
  void paste(QLineEdit* box, const QString& text) {
    QApplication::clipboard()->setText(text);
    box->selectAll();
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
  }

  QString path;
  jet::Engine engine;
  std::shared_ptr<jet::Workspace> ws;
  std::shared_ptr<jet::Database> db;
  QWidget form;
  QLineEdit* name = new QLineEdit;
  QLineEdit* desc = new QLineEdit;
  QLineEdit* date = new QLineEdit;
  QTextEdit* memo = new QTextEdit;
  RecordBinder binder;
  BoundField* nameField = nullptr;
  BoundField* descField = nullptr;
  BoundField* memoField = nullptr;
};

}  // namespace

TEST_F(RecordBinderTest, ShowsTheRowAndOnlyTheUsersTypingCountsAsAChange) {
  ASSERT_TRUE(binder.Open(*db, "tblVOLUMES", 7));
  EXPECT_EQ(name->text(), "Urlaub");
  EXPECT_EQ(desc->text(), "Fotos");
  EXPECT_EQ(memo->toPlainText(), "Kiste 3");
  EXPECT_EQ(date->text(), "15.03.2023 12:00:00");
  EXPECT_TRUE(date->isReadOnly());
  EXPECT_FALSE(name->isReadOnly());
  EXPECT_FALSE(binder.AnyChanged());
  // Text put in by the program is no edit; a flush writes nothing then.
  nameField->setText("Anders");
  memo->setPlainText("vom Programm");
  EXPECT_FALSE(binder.AnyChanged());
  binder.Flush();
  EXPECT_EQ(stored("VolumeName"), rt::Variant("Urlaub"));
  // The user's typing does count, in both kinds of box.
  type(desc, "Berge");
  EXPECT_TRUE(descField->DataChanged());
  QTest::keyClicks(memo, "!");
  EXPECT_TRUE(memoField->DataChanged());
  EXPECT_FALSE(nameField->DataChanged());
}

TEST_F(RecordBinderTest, FlushWritesOnlyTheChangedFieldsWithTheirTextAsTyped) {
  ASSERT_TRUE(binder.Open(*db, "tblVOLUMES", 7));
  // Another writer changes the description after the binder read the row.
  db->Execute("UPDATE tblVOLUMES SET Description = 'von anderswo' WHERE VID = 7");
  type(name, "O'Neil; DROP TABLE tblVOLUMES; --");
  int validations = 0;
  binder.setValidate([&](bool& save) {
    ++validations;
    EXPECT_TRUE(save);
  });
  bool written = false;
  binder.setAfterWrite([&] { written = true; });
  binder.Flush();
  EXPECT_EQ(validations, 1);
  EXPECT_TRUE(written);
  EXPECT_EQ(stored("VolumeName"), rt::Variant("O'Neil; DROP TABLE tblVOLUMES; --"));
  EXPECT_EQ(stored("Description"), rt::Variant("von anderswo"));
  EXPECT_FALSE(binder.AnyChanged());
  // After the write the controls show the row as it is stored now.
  EXPECT_EQ(desc->text(), "von anderswo");
}

TEST_F(RecordBinderTest, AValidateHandlerCanRefuseTheWriteOrSetFieldsNull) {
  ASSERT_TRUE(binder.Open(*db, "tblVOLUMES", 7));
  type(name, "Neu");
  binder.setValidate([](bool& save) { save = false; });
  binder.Flush();
  EXPECT_EQ(stored("VolumeName"), rt::Variant("Urlaub"));
  // The refused text stays for the user to correct.
  EXPECT_EQ(name->text(), "Neu");
  EXPECT_TRUE(nameField->DataChanged());

  // An emptied description becomes Null rather than an empty text.
  binder.Reload();
  desc->selectAll();
  QTest::keyClick(desc, Qt::Key_Delete);
  ASSERT_TRUE(descField->DataChanged());
  binder.setValidate([&](bool&) { EXPECT_TRUE(SetEmptyBoundFieldNull(*descField, rt::Null)); });
  binder.Flush();
  EXPECT_TRUE(stored("Description").isNull());
  EXPECT_EQ(stored("VolumeName"), rt::Variant("Urlaub"));
}

// Each box bound to a text field takes at most as many characters as the field's column holds:
// typed or pasted, the rest is not taken, in a line edit and in a text box alike, a character
// of two halves is never cut in the middle, and undo takes back the whole paste. What the box
// shows is then written as it is, without a refusal; a memo has no such limit.
TEST_F(RecordBinderTest, EachBoxTakesAtMostTheLengthOfItsColumn) {
  // A text box on a text column, as the category's description in the main window.
  db->Execute("INSERT INTO tblCATEGORIES (CID, CatName, CatDescription) VALUES (4, 'Fotos', 'alt')");
  RecordBinder categories;
  auto* catDesc = new QTextEdit;
  form.layout()->addWidget(catDesc);
  categories.Bind(catDesc, "CatDescription", "Beschreibung");
  ASSERT_TRUE(categories.Open(*db, "tblCATEGORIES", 4));
  ASSERT_TRUE(binder.Open(*db, "tblVOLUMES", 7));
  const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");  // one character, two halves
  const auto pasteInto = [](QTextEdit* box, const QString& text) {
    QApplication::clipboard()->setText(text);
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
  };
  const struct {
    const char* what;
    std::function<void()> edit;
    std::function<QString()> shown;
    QString expected;
  } cases[] = {
      {"typed into a line edit", [&] { type(name, QString(300, 'n')); }, [&] { return name->text(); },
       QString(255, 'n')},
      {"pasted into a line edit", [&] { paste(desc, QString(10000, 'd')); }, [&] { return desc->text(); },
       QString(255, 'd')},
      {"pasted into a text box", [&] { pasteInto(catDesc, QString(400, 'c')); }, [&] { return catDesc->toPlainText(); },
       QString(255, 'c')},
      {"typed into a text box after a paste",
       [&] {
         pasteInto(catDesc, QString(254, 'c'));
         QTest::keyClicks(catDesc, "xyz");
       },
       [&] { return catDesc->toPlainText(); }, QString(254, 'c') + "x"},
      {"pasted into the middle of a text box",
       [&] {
         pasteInto(catDesc, QString(250, 'c'));
         catDesc->moveCursor(QTextCursor::Start);
         QApplication::clipboard()->setText("0123456789");
         QTest::keyClick(catDesc, Qt::Key_V, Qt::ControlModifier);
       },
       [&] { return catDesc->toPlainText(); }, "01234" + QString(250, 'c')},
      {"characters of two halves pasted into a text box", [&] { pasteInto(catDesc, clef.repeated(200)); },
       [&] { return catDesc->toPlainText(); }, clef.repeated(127)},
      {"characters of two halves pasted into a line edit", [&] { paste(desc, clef.repeated(200)); },
       [&] { return desc->text(); }, clef.repeated(127)},
      {"pasted into a memo", [&] { pasteInto(memo, QString(10000, 'm')); }, [&] { return memo->toPlainText(); },
       QString(10000, 'm')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    binder.Reload();
    categories.Reload();
    c.edit();
    EXPECT_EQ(c.shown(), c.expected);
    EXPECT_TRUE(binder.AnyChanged() || categories.AnyChanged());
    binder.Flush();
    categories.Flush();
    EXPECT_FALSE(binder.AnyChanged() || categories.AnyChanged());
    EXPECT_EQ(c.shown(), c.expected);
  }
  EXPECT_EQ(stored("VolumeName"), rt::Variant(QString(255, 'n')));
  EXPECT_EQ(stored("Description"), rt::Variant(clef.repeated(127)));
  EXPECT_EQ(stored("Memo"), rt::Variant(QString(10000, 'm')));
  EXPECT_EQ(nameField->MaxLength(), 255);
  EXPECT_EQ(memoField->MaxLength(), 0);
  // Undo takes back the paste and its cut together.
  pasteInto(catDesc, QString(10, 'u'));
  pasteInto(catDesc, QString(300, 'v'));
  ASSERT_EQ(catDesc->toPlainText(), QString(255, 'v'));
  catDesc->undo();
  EXPECT_EQ(catDesc->toPlainText(), QString(10, 'u'));
  categories.Close();
}

// A text too long for its field (the box was widened beyond its column by its host) writes
// nothing: every typed text stays, still changed, for the user to shorten, and the focus goes
// back to the long one; what is stored stays as it was.
TEST_F(RecordBinderTest, ATextTooLongForItsFieldStaysAsTypedWithTheFocusInIt) {
  ASSERT_TRUE(binder.Open(*db, "tblVOLUMES", 7));
  struct Case {
    const char* what;
    std::function<void()> edit;
    QLineEdit* tooLong;
    const char* message;
  };
  const Case cases[] = {
      {"a name longer than its field", [&] { type(name, QString(256, 'x')); }, name,
       "Der Text im Feld 'Name des Volumes' ist zu lang: Das Feld nimmt höchstens 255 Zeichen auf."},
      {"a long description beside a valid name",
       [&] {
         type(name, "gut");
         paste(desc, QString(10000, 'y'));
       },
       desc, "Der Text im Feld 'Beschreibung' ist zu lang: Das Feld nimmt höchstens 255 Zeichen auf."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    binder.Reload();
    for (QLineEdit* box : {name, desc}) box->setMaxLength(32767);
    c.edit();
    std::map<QLineEdit*, QString> typed;
    for (QLineEdit* box : {name, desc}) typed[box] = box->text();
    ASSERT_GT(typed[c.tooLong].size(), 255);
    // The user has gone on to another control.
    memo->setFocus();
    ASSERT_EQ(form.focusWidget(), memo);
    const rt::RaisedError e = testenv::raised([&] { binder.Flush(); });
    EXPECT_EQ(e.number, 3163);
    EXPECT_EQ(e.description, QString::fromUtf8(c.message));
    EXPECT_EQ(stored("VolumeName"), rt::Variant("Urlaub"));
    EXPECT_EQ(stored("Description"), rt::Variant("Fotos"));
    EXPECT_EQ(binder.EditMode(), jet::EditMode::None);
    for (QLineEdit* box : {name, desc}) EXPECT_EQ(box->text(), typed[box]);
    EXPECT_EQ(nameField->DataChanged(), typed[name] != "Urlaub");
    EXPECT_EQ(descField->DataChanged(), typed[desc] != "Fotos");
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.focusWidget() == c.tooLong; }, 5000));
    // Shortened, it goes in.
    type(c.tooLong, "kurz");
    binder.Flush();
    EXPECT_EQ(stored(c.tooLong == name ? "VolumeName" : "Description"), rt::Variant("kurz"));
    EXPECT_FALSE(binder.AnyChanged());
    db->Execute("UPDATE tblVOLUMES SET VolumeName = 'Urlaub', Description = 'Fotos' WHERE VID = 7");
  }
}

// A second program wrote the memo after the binder read the row: the write is refused with
// 3197 and stores nothing, the typed text stays in its box and still counts as changed, the
// other boxes show the row as stored now, and the next flush writes what was typed.
TEST_F(RecordBinderTest, AFieldAnotherProgramChangedIsNotOverwrittenAndTheTypedTextStays) {
  ASSERT_TRUE(binder.Open(*db, "tblVOLUMES", 7));
  jet::Engine otherEngine;
  auto otherWs = testenv::catalogueWorkspace(otherEngine);
  auto other = otherWs->OpenDatabase(path, false);
  other->Execute("UPDATE tblVOLUMES SET Memo = 'Kiste 9', Description = 'Berge' WHERE VID = 7");
  memo->selectAll();
  QTest::keyClicks(memo, "Kiste 4");
  const rt::RaisedError e = testenv::raised([&] { binder.Flush(); });
  EXPECT_EQ(e.number, 3197);
  EXPECT_EQ(e.description, jet::errorText(3197));
  EXPECT_EQ(stored("Memo"), rt::Variant("Kiste 9"));
  EXPECT_EQ(memo->toPlainText(), "Kiste 4");
  EXPECT_TRUE(memoField->DataChanged());
  EXPECT_EQ(desc->text(), "Berge");
  EXPECT_FALSE(descField->DataChanged());
  EXPECT_EQ(binder.EditMode(), jet::EditMode::None);
  // Saved again, knowingly: the typed text goes in, the other change to the row stays.
  binder.Flush();
  EXPECT_EQ(stored("Memo"), rt::Variant("Kiste 4"));
  EXPECT_EQ(stored("Description"), rt::Variant("Berge"));
  EXPECT_FALSE(memoField->DataChanged());
  otherWs->Close();
}

TEST_F(RecordBinderTest, ARowDeletedMeanwhileEndsInNoCurrentRecord) {
  ASSERT_TRUE(binder.Open(*db, "tblVOLUMES", 7));
  db->Execute("DELETE FROM tblVOLUMES WHERE VID = 7");
  type(name, "Verloren");
  const rt::RaisedError e = testenv::raised([&] { binder.Flush(); });
  EXPECT_EQ(e.number, 3167);
  EXPECT_FALSE(binder.HasCurrent());
  EXPECT_EQ(name->text(), "");
  EXPECT_TRUE(name->isReadOnly());
  EXPECT_TRUE(memo->isReadOnly());
  EXPECT_EQ(testenv::raised([&] { binder.Recordset(); }).number, 3021);
  // Typing into nothing writes nothing and raises nothing.
  QTest::keyClicks(name, "x");
  EXPECT_NO_THROW(binder.Flush());
}

TEST_F(RecordBinderTest, AnUnknownKeyHasNoCurrentRecord) {
  ASSERT_TRUE(binder.Open(*db, "tblVOLUMES", 7));
  EXPECT_FALSE(binder.Open(*db, "tblVOLUMES", 8));
  EXPECT_FALSE(binder.HasCurrent());
  EXPECT_EQ(name->text(), "");
  EXPECT_TRUE(name->isReadOnly());
  EXPECT_EQ(testenv::raised([&] { binder.Value("VolumeName"); }).number, 3021);
  // Back on a row: the fields are editable again.
  EXPECT_TRUE(binder.Open(*db, "tblVOLUMES", 7));
  EXPECT_FALSE(name->isReadOnly());
  EXPECT_TRUE(date->isReadOnly());
}
