#pragma once

// The main window opened on a small catalogue for the tools tests: the rows they start from,
// the nodes and menu items they reach, and the text windows the listings open.

#include "catalogue/startup/mdlGlobals.h"
#include "catalogue/widgets/Tree.h"
#include "catalogue/widgets/TreeNode.h"
#include "catalogue/widgets/mdlCommand_otherw.h"
#include "catalogue/widgets/mdlGlobals_main.h"
#include "foundation/cuAppError.h"
#include "foundation/mdlQZLib51_text.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmMainPanes.h"
#include "platform/jet/Recordset.h"
#include "platform/runtime/Variant.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/widgets/ItemKeys.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ModalScript.h"
#include "tests/support/TestCatalogue.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"
#include "tests/support/TestRows.h"
#include "windows/capture/frmEditor.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

// Rows beyond what TestRows writes: files, locations, volumes filed at one.
class ToolsWriter {
 public:
  explicit ToolsWriter(const QString& path) : ws_(testenv::catalogueWorkspace(engine_)) {
    db_ = ws_->OpenDatabase(path, false);
  }
  ~ToolsWriter() { ws_->Close(); }
  void exec(const QString& sql, const std::vector<rt::Variant>& params = {}) { db_->Execute(sql, 0, params); }
  void begin() { ws_->BeginTrans(); }
  void commit() { ws_->CommitTrans(); }
  void file(int fid, int pid, const QString& name, double date, double size) {
    exec(QStringLiteral("INSERT INTO tblFILES (FID, PathID, Filename, DateTime, Filesize) VALUES (?, ?, ?, ?, ?)"),
         {fid, pid, name, date, size});
  }
  void location(int lid, const QString& name) {
    exec(QStringLiteral("INSERT INTO tblLOCATIONS (lID, LocName) VALUES (?, ?)"), {lid, name});
  }

 private:
  jet::Engine engine_;
  std::shared_ptr<jet::Workspace> ws_;
  std::shared_ptr<jet::Database> db_;
};

class MainToolsTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    chooser = installScriptedChooser();
  }

  // Musik (1) holds "Bach" (VID 1: root 10 with two files, Kantaten 11 with one, below it
  // Arien 12 with one); "Leer" (VID 2) has no folders; "Alpha" (VID 3) lies at the top with a
  // root folder. Two locations, Bach filed at "Regal".
  QString filledCatalogue(const QString& name = QStringLiteral("archiv.qvk")) {
    const QString path = dir + "/" + name;
    EXPECT_TRUE(testenv::copyTemplate(path));
    {
      TestRows c(path);
      c.category(1, "Musik");
      c.volume(1, "Bach", 1);
      c.volume(2, "Leer", 1);
      c.volume(3, "Alpha");
      c.folder(10, 1, rt::Null, rt::Null);
      c.folder(11, 1, "Kantaten", 10);
      c.folder(12, 1, "Arien", 11);
      c.folder(20, 3, rt::Null, rt::Null);
    }
    ToolsWriter t(path);
    t.file(1, 10, "zwei.txt", 40000.5, 2048);
    t.file(2, 10, "eins.txt", 40001.25, 100);
    t.file(3, 11, "bwv140.mp3", 40002.0, 3145728);
    t.file(4, 12, "aria.flac", 40003.0, 5);
    t.location(1, "Regal");
    t.location(2, "Keller");
    t.exec("UPDATE tblVOLUMES SET LocID = 1 WHERE VID = 1");
    return path;
  }

  void open(const QString& path) {
    gfrmMain->pubDBOpen(path);
    ASSERT_EQ(gDB->DBPath(), path) << boxTexts().toStdString();
  }
  Tree* tree() const { return window->Tree1; }
  QTreeWidgetItem* node(const QString& key) const { return tree()->TV()->node(key); }
  QAction* item(const char* name) const { return window->findChild<QAction*>(name); }
  QString selectedKey() const { return ui::itemKey(tree()->SelectedItem()); }
  // Selects the node and waits for the tree's deferred click to show its pane.
  void select(const QString& key) {
    ASSERT_TRUE(tree()->SelectItem(key, true));
    const QString text = node(key)->text(0);
    const QString id = QString::number(ui::itemTag(node(key)).toInt());
    std::function<bool()> shown;
    switch (Tree::NodeTypeOfKey(key)) {
      case Tree::kNodeCategory:
        shown = [&] { return window->picCategory->isVisible() && window->picCategory->CatName->text() == text; };
        break;
      case Tree::kNodeVolume:
        shown = [&] { return window->picVolume->isVisible() && window->picVolume->VID->text() == id; };
        break;
      default:
        shown = [&] { return window->picFolder->isVisible(); };
    }
    ASSERT_TRUE(QTest::qWaitFor(shown, 5000)) << key.toStdString();
  }
  QString boxTexts() const {
    QStringList t;
    for (const auto& b : boxes->shown) t << b.text;
    return t.join(" | ");
  }

  // Every row of every table of the open catalogue, table by table.
  QStringList dumpAll() const {
    QStringList out;
    for (const char* table :
         {"tblCATEGORIES", "tblLOCATIONS", "tblVOLUMES", "tblPATHS", "tblFILES", "tblICONS", "tblVERSION"}) {
      auto rs = gDB->DB()->OpenRecordset(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(table),
                                         jet::RecordsetType::ForwardOnly);
      for (; !rs->IsEOF(); rs->MoveNext()) {
        QStringList row{QString::fromLatin1(table)};
        for (int i = 0; i < rs->FieldCount(); ++i) {
          const rt::Variant v = rs->Fields(i).Value();
          row << (v.isNull() ? QStringLiteral("<null>") : v.toText());
        }
        out << row.join('|');
      }
      rs->Close();
    }
    return out;
  }

  // Runs the command and hands the text window it opens (caption, text) back.
  std::pair<QString, QString> listing(const std::function<void()>& command) {
    std::pair<QString, QString> shown;
    {
      ModalScript script;
      script.then("frmEditor", [&](QWidget* w) {
        auto* e = static_cast<frmEditor*>(w);
        // Lines end in CR LF; the box may show them either way.
        shown = {e->windowTitle(), e->RichTextBox1()->toPlainText().remove('\r')};
        e->close();
      });
      command();
    }
    return shown;
  }

  ScriptedChooser* chooser = nullptr;
};
