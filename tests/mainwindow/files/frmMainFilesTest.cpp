/*
 * Tests the folder memo, file description, copy-line and Info commands against a catalogue holding
 * one category, volume "Platte", a root folder, folder "Noten" with ID 2 and file "brief.txt" with
 * FID 1. Editor and Info windows are handled by whenModal callbacks registered before each command
 * runs. Message boxes go to the fixture's boxes, which record each box's text and style and hand
 * back answers queued with script in advance. SetUp builds the options, window positions and a
 * recording main window, and TearDown releases them in reverse order.
 */
#include "catalogue/commands/mdlCommand_files.h"
#include "catalogue/info/pInfoColl.h"
#include "foundation/cuAppError.h"
#include "foundation/widgets/RichText.h"
#include "foundation/widgets/cuFormPos.h"
#include "mainwindow/frmMainFiles.h"
#include "platform/ui/MousePointer.h"
#include "tests/support/CommandsFixture.h"
#include "tests/support/ModalWindows.h"
#include "tests/support/RecordingMainWindow.h"
#include "windows/capture/frmEditor.h"
#include "windows/capture/frmProperties.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

namespace {

bool boldAt(const QTextDocument& doc, const QString& word) {
  QTextCursor c = doc.find(word);
  if (c.isNull()) return false;
  // charFormat reports the character before the cursor, so placing it one past the match start
  // reads the word's first character; a word that is not found counts as not bold.
  c.setPosition(c.selectionStart() + 1);
  return c.charFormat().fontWeight() >= QFont::Bold;
}

// Types into the editor; with a word given, selects it and makes it bold with the keys.
void typeInEditor(frmEditor& w, const QString& text, const QString& boldWord = QString()) {
  QTextEdit* box = w.RichTextBox1();
  // The keys of the styles reach the box when it has the focus, as it has for the user.
  QApplication::setActiveWindow(&w);
  box->setFocus();
  // Focus may arrive only after the activation is processed, so it is polled before any key is
  // sent.
  QTRY_VERIFY(box->hasFocus());
  box->moveCursor(QTextCursor::End);
  typeText(box, text);
  if (!boldWord.isEmpty()) {
    // find selects the first occurrence of the word, and Ctrl+B then bolds exactly that selection.
    box->setTextCursor(box->document()->find(boldWord));
    QTest::keyClick(box, Qt::Key_B, Qt::ControlModifier);
  }
}

class FilesTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    // Each test gets a fresh registry folder; the variable is set before the options and form
    // positions are created from it.
    qputenv("ZUVRAX_REGISTRY_DIR", testenv::freshTempDir().toUtf8());
    gOptions = std::make_unique<gRegOptions>();
    gFormPos = std::make_unique<cuFormPos>();
    gFormPos->Init(registry::HKEY_CURRENT_USER, QStringLiteral("Software\\Tolvarent\\Kerbolith\\WindowPos"), true);
    auto main = std::make_unique<RecordingMainWindow>();
    // A raw pointer is kept so the tests can read the recorded statuses while gfrmMain owns the
    // window.
    mainWindow = main.get();
    gfrmMain = std::move(main);
    RegisterPropertiesWindow();
    addCategory(1, "Musik");
    addVolume(1, "Platte", "/mnt/d/", 1);
    addPath(1, 1, rt::Null, rt::Null);
    addPath(2, 1, "Noten", 1);
    // The file lies in folder 2, the same folder whose memo and Info the tests use.
    addFile(1, 2, "brief.txt", 1536);
  }
  void TearDown() override {
    // Released in the reverse order of SetUp, the properties factory first.
    SetPropertiesWindowFactory(nullptr);
    gfrmMain.reset();
    gFormPos.reset();
    gOptions.reset();
    CommandsTest::TearDown();
  }
  void reopenCatalogue() {
    // A fresh database object opened on the same path means storedMemo reads what reached the
    // file, not state left from the edit.
    gDB = std::make_unique<cuDAODatabase>();
    ASSERT_TRUE(DBOpen(path, 0));
  }
  QString storedMemo() {
    QString text;
    // EXPECT rather than ASSERT, because the helper returns a value; on failure the test goes on
    // with empty text.
    EXPECT_TRUE(PathMemoGet(2, "Memo", text));
    return text;
  }
  QStringList boxTexts() const {
    QStringList r;
    for (const auto& b : boxes->shown) r << b.text;
    return r;
  }

  RecordingMainWindow* mainWindow = nullptr;
  pInfoColl cache;
};

}  // namespace

TEST_F(FilesTest, MemoWithBoldAndUmlautsIsThereAfterReopening) {
  whenModal<frmEditor>([](frmEditor& w) {
    EXPECT_EQ(w.windowTitle(), "Editor <Memo>");
    EXPECT_FALSE(w.Locked());
    typeInEditor(w, QString::fromUtf8("Brücke über Öl"), QString::fromUtf8("über"));
    w.close();
  });
  // Yes is queued before the editor closes; the next lines check that the change question was the
  // only box.
  boxes->script(ui::kAnswerYes);
  EXPECT_TRUE(PathShowEditor(nullptr, 2, "Memo", "Memo"));
  ASSERT_EQ(boxTexts(), QStringList{"Sollen die Änderungen gespeichert werden?"});
  EXPECT_EQ(boxes->shown[0].style, ui::kYesNo + ui::kQuestion);

  reopenCatalogue();
  const QString stored = storedMemo();
  // The memo is stored as RTF, and converting it back gives the typed text with only "über" bold.
  EXPECT_TRUE(IsRtfText(stored));
  QTextDocument doc;
  RtfToDocument(stored, doc);
  EXPECT_EQ(doc.toPlainText(), QString::fromUtf8("Brücke über Öl"));
  EXPECT_TRUE(boldAt(doc, QString::fromUtf8("über")));
  EXPECT_FALSE(boldAt(doc, QString::fromUtf8("Brücke")));
  // A folder with a memo gets "(!)" in its memo caption; after the memo is emptied the caption
  // returns to plain "Memo".
  EXPECT_EQ(FolderMemoCaption(2), "Memo (!)");

  // Shown again as written; emptied and saved it is gone.
  bool shownBold = false;
  whenModal<frmEditor>([&](frmEditor& w) {
    // The last argument of PathShowEditor is the name shown in the title's angle brackets.
    EXPECT_EQ(w.windowTitle(), "Editor <Ordner-Memo>");
    shownBold = boldAt(*w.RichTextBox1()->document(), QString::fromUtf8("über"));
    w.RichTextBox1()->selectAll();
    QTest::keyClick(w.RichTextBox1(), Qt::Key_Delete);
    // This pass closes through the File menu's Close action; the Yes queued below answers its
    // question.
    w.mFile_Close()->trigger();
  });
  boxes->script(ui::kAnswerYes);
  EXPECT_TRUE(PathShowEditor(nullptr, 2, "Memo", "Ordner-Memo"));
  EXPECT_TRUE(shownBold);
  // An emptied memo that is saved leaves Null in the table rather than an empty text.
  EXPECT_TRUE(value("SELECT Memo FROM tblPATHS WHERE PID = 2").isNull());
  EXPECT_EQ(FolderMemoCaption(2), "Memo");
}

TEST_F(FilesTest, MemoFromAMemoFileOrAnotherProgramIsShownAndKept) {
  // Plain text as the reader takes it from a memo file, and RTF of another editor.
  const QString memos[] = {QString::fromUtf8("Aus liesmich.txt: Grüße\nZeile 2"),
                           QString::fromUtf8("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\*\\generator X}\\f0\\fs20 "
                                             "Fremd \\'e4\\par zwei\\par}")};
  // The text the editor is expected to show for each memo in turn.
  const QString plains[] = {QString::fromUtf8("Aus liesmich.txt: Grüße\nZeile 2"), QString::fromUtf8("Fremd ä\nzwei")};
  for (int i = 0; i < 2; ++i) {
    PathMemoSet(2, "Memo", memos[i]);
    QString shown;
    whenModal<frmEditor>([&](frmEditor& w) {
      shown = w.RichTextBox1()->toPlainText();
      w.close();
    });
    EXPECT_FALSE(PathShowEditor(nullptr, 2, "Memo", "Memo"));  // not changed: nothing asked, nothing stored
    EXPECT_EQ(shown, plains[i]);
    EXPECT_TRUE(boxes->shown.empty());
    // Closing unchanged leaves the stored text byte for byte, so foreign RTF is not rewritten.
    EXPECT_EQ(storedMemo(), memos[i]);
  }
}

TEST_F(FilesTest, ChangedMemoAnsweredNoStaysAsItWas) {
  PathMemoSet(2, "Memo", "alt");
  whenModal<frmEditor>([](frmEditor& w) {
    typeInEditor(w, "neu");
    w.close();
  });
  boxes->script(ui::kAnswerNo);
  // Answering No returns false and keeps the old text.
  EXPECT_FALSE(PathShowEditor(nullptr, 2, "Memo", "Memo"));
  EXPECT_EQ(boxes->shown.size(), 1u);
  EXPECT_EQ(storedMemo(), "alt");
}

TEST_F(FilesTest, MemoOfAFolderThatIsGoneIsTold) {
  // PID 4711 does not exist: the result is one critical box and no editor left open.
  EXPECT_FALSE(PathShowEditor(nullptr, 4711, "Memo", "Memo"));
  EXPECT_EQ(boxTexts(), QStringList{"Der Pfad mit der ID 4711 wurde nicht in der Pfade-Tabelle gefunden."});
  EXPECT_EQ(boxes->shown[0].style, ui::kCritical);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(FilesTest, DescriptionTypedInTheListIsStored) {
  // The cases run in order and build on each other: a case that stores nothing expects the value
  // the case before it left in the table. For example, 256 'y' answered Yes then No stores
  // nothing, so the table still holds the 255 'x' from the case before. The emoji row is 254 + 2 =
  // 256 units, and cutting at 255 would split the pair, so 254 'z' remain. An empty description
  // shows "-" and stores Null.
  const struct {
    QString typed;
    std::vector<int> answers;  // 109, then 153
    bool stored;
    QString shown;
    QString inTable;  // "(null)" for Null
  } cases[] = {
      {"Brief an Oma", {ui::kAnswerYes}, true, "Brief an Oma", "Brief an Oma"},
      {QString(255, 'x'), {ui::kAnswerYes}, true, QString(255, 'x'), QString(255, 'x')},  // no question
      {QString(256, 'y'), {ui::kAnswerYes, ui::kAnswerNo}, false, "", QString(255, 'x')},
      {QString(256, 'y'), {ui::kAnswerYes, ui::kAnswerYes}, true, QString(255, 'y'), QString(255, 'y')},
      {"egal", {ui::kAnswerNo}, false, "", QString(255, 'y')},
      // The cut does not split a character made of two UTF-16 units.
      {QString(254, 'z') + QString::fromUtf8("😀"),
       {ui::kAnswerYes, ui::kAnswerYes},
       true,
       QString(254, 'z'),
       QString(254, 'z')},
      {"", {ui::kAnswerYes}, true, "-", "(null)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.left(20).toStdString());
    // Cleared for each case, so the box count compares with that case's answers alone.
    boxes->shown.clear();
    for (int a : c.answers) boxes->script(a);
    QString caption;
    whenModal<frmEditor>([&](frmEditor& w) {
      caption = w.windowTitle();
      EXPECT_EQ(w.TextMode(), 0);
      w.RichTextBox1()->selectAll();
      QTest::keyClick(w.RichTextBox1(), Qt::Key_Delete);
      // The case text is inserted as plain text in one step rather than typed key by key.
      w.RichTextBox1()->insertPlainText(c.typed);
      w.close();
    });
    QString shown;
    // FileDescEdit returns whether it stored anything and fills shown with the text for the list.
    EXPECT_EQ(FileDescEdit(nullptr, 1, "brief.txt", shown), c.stored);
    EXPECT_EQ(caption, "Editor <brief.txt>");
    EXPECT_EQ(boxes->shown.size(), c.answers.size());
    // Only the over-long cases raise the second box, the one that offers to cut.
    if (c.answers.size() == 2) {
      EXPECT_EQ(boxes->shown[1].text,
                "Es sind maximal 255 Zeichen zugelassen, Ihre Angaben sind aber 256 Zeichen lang.\r\n\r\nSoll die "
                "Eingabe entsprechend gekürzt (JA) oder das Speichern abgebrochen werden (NEIN)?");
    }
    EXPECT_EQ(shown, c.shown);
    const rt::Variant v = value("SELECT [Desc] FROM tblFILES WHERE FID = 1");
    EXPECT_EQ(v.isNull() ? QString("(null)") : v.toText(), c.inTable);
  }
  QString shown;
  EXPECT_FALSE(FileDescEdit(nullptr, 4711, "weg.txt", shown));
  EXPECT_TRUE(boxTexts().contains("Die Datei mit der ID 4711 wurde nicht in der Datei-Tabelle gefunden."));
}

TEST_F(FilesTest, CopyLineTakesTheSelectedRow) {
  QTreeWidget list;
  list.setColumnCount(4);
  list.setHeaderLabels({"Name", "Größe", "Datum", "Beschreibung"});
  new QTreeWidgetItem(&list, {"a.txt", "1 KB", "01.02.03", "-"});
  auto* second = new QTreeWidgetItem(&list, {"b.txt", "", "04.05.06", "Brief"});
  QGuiApplication::clipboard()->setText("vorher");
  list.clearSelection();
  list.setCurrentItem(nullptr);
  // With no current row, nothing is copied and the clipboard keeps its old text.
  kLV_Folder_CopyLine_Click(&list);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "vorher");
  list.setCurrentItem(second);
  kLV_Folder_CopyLine_Click(&list);
  // Each column becomes "header: text", joined by CRLF; an empty cell still gives its header line.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "Name: b.txt\r\nGröße: \r\nDatum: 04.05.06\r\nBeschreibung: Brief");
}

TEST_F(FilesTest, InfoCommandsShowTheirRowsFromTheTimer) {
  QLabel panel;
  panel.resize(120, 20);
  // Without a parent window, each command only fills the pending rows and starts Timer1, and the
  // window appears on the timer's tick.
  PendingProperties pending(nullptr);
  const struct {
    std::function<void()> command;
    QString caption;
    QString firstRow;
    bool status;
  } cases[] = {
      {[&] { kTV_Category_Properties_Click(pending, cache, 1); }, "Kategorie-Info", "Kategorie=Musik", false},
      {[&] { kTV_Volume_Properties_Click(pending, cache, 1, &panel); }, "Volume-Info", "Name=Platte", true},
      {[&] { kTV_Folder_Properties_Click(pending, cache, 2, &panel); }, "Ordner-Info", "Pfad=/mnt/d/Noten/", true},
      {[&] { kLV_Folder_FileProperties_Click(pending, 1); }, "Datei-Info", "Datei=brief.txt", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption.toStdString());
    mainWindow->statuses.clear();
    QString caption;
    QString firstRow;
    bool seen = false;
    whenModal<frmProperties>([&](frmProperties& w) {
      caption = w.windowTitle();
      // The first row is read as column 0 and column 1 joined by "=".
      firstRow = w.LV()->topLevelItem(0)->text(0) + "=" + w.LV()->topLevelItem(0)->text(1);
      seen = true;
      w.accept();
    });
    c.command();
    // Not from inside the command: the timer's tick opens the window.
    EXPECT_FALSE(seen);
    EXPECT_TRUE(pending.Timer1().isActive());
    QTRY_VERIFY_WITH_TIMEOUT(seen, 60000);
    EXPECT_EQ(caption, c.caption);
    EXPECT_EQ(firstRow, c.firstRow);
    EXPECT_EQ(ui::mousePointer(), ui::kPointerDefault);
    // Only the volume and folder commands get a panel: the first status is cut to fit its 120
    // pixels and ends in " ...", and the second clears it.
    if (c.status) {
      ASSERT_EQ(mainWindow->statuses.size(), 2u);
      EXPECT_TRUE(mainWindow->statuses[0].endsWith(" ...")) << mainWindow->statuses[0].toStdString();
      EXPECT_LE(QFontMetrics(panel.font()).horizontalAdvance(mainWindow->statuses[0]), 120);
      EXPECT_EQ(mainWindow->statuses[1], "");
    } else {
      EXPECT_TRUE(mainWindow->statuses.empty());
    }
  }
  EXPECT_TRUE(boxes->shown.empty());
}

TEST_F(FilesTest, SecondInfoBeforeTheTickShowsOneWindowWithItsRows) {
  PendingProperties pending(nullptr);
  int windows = 0;
  QString caption;
  whenModal<frmProperties>([&](frmProperties& w) {
    ++windows;
    caption = w.windowTitle();
    w.accept();
  });
  // The second command runs before the tick, so its rows replace the first ones and only one
  // window opens, titled "Datei-Info".
  kTV_Category_Properties_Click(pending, cache, 1);
  kLV_Folder_FileProperties_Click(pending, 1);
  QTRY_COMPARE_WITH_TIMEOUT(windows, 1, 60000);
  EXPECT_EQ(caption, "Datei-Info");
  EXPECT_FALSE(pending.Timer1().isActive());
  // The rows left pending are those of the file Info.
  EXPECT_EQ(pending.Rows().size(), 6u);
}

TEST_F(FilesTest, InfoWithoutACatalogueIsOneErrorBoxAndNoWindow) {
  // An empty database path makes the folder Info fail: one error box naming FolderProperties, no
  // timer, the pointer restored and an empty last status.
  gDB->setDBPath(QString());
  PendingProperties pending(nullptr);
  QLabel panel;
  kTV_Folder_Properties_Click(pending, cache, 2, &panel);
  ASSERT_EQ(boxes->shown.size(), 1u);
  EXPECT_TRUE(boxes->shown[0].text.contains("FolderProperties")) << boxes->shown[0].text.toStdString();
  EXPECT_FALSE(pending.Timer1().isActive());
  EXPECT_EQ(ui::mousePointer(), ui::kPointerDefault);
  ASSERT_FALSE(mainWindow->statuses.empty());
  EXPECT_EQ(mainWindow->statuses.back(), "");
}
