// The category and volume commands on the real main window: its tree, the dialogs they open
// (answered as a user would) and the catalogue behind them.
#include "catalogue/info/pInfoColl.h"
#include "catalogue/startup/mdlGlobals.h"
#include "catalogue/widgets/Tree.h"
#include "catalogue/widgets/TreeView.h"
#include "foundation/cuAppError.h"
#include "mainwindow/StructureCommands.h"
#include "mainwindow/frmMain.h"
#include "platform/ui/MousePointer.h"
#include "platform/ui/widgets/ItemKeys.h"
#include "tests/support/CatalogueChecks.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ModalScript.h"
#include "tests/support/SeamSwap.h"
#include "tests/support/TestHelpers.h"
#include "tests/support/TestRows.h"
#include "windows/capture/frmVolumeNew.h"
#include "windows/maintenance/frmCatNew.h"
#include "windows/maintenance/frmCatPicker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

// The main window as the commands see it, with a cache of its own and counts of the calls.
class Host : public StructureCommandsHost {
 public:
  // Stands in for the main window as the commands' host: it hands over the real window and its
  // tree, but keeps an info cache of its own and only counts the FormEnable, FindEnableUpdate and
  // EmptyAfterVolumeDelete calls, so the tests can check which of them a command makes.
  explicit Host(frmMain* w) : w_(w) {}
  QWidget* Window() override { return w_; }
  Tree* TreeControl() override { return w_->Tree1; }
  pInfoColl* InfoCache() override { return &cache; }
  void FormEnable(bool) override { ++formEnables; }
  void FindEnableUpdate() override { ++findUpdates; }
  void EmptyAfterVolumeDelete() override { ++emptied; }

  // Seeded in open() and read back through cached(), so a test sees which entries a command
  // dropped.
  pInfoColl cache;
  int formEnables = 0;
  int findUpdates = 0;
  int emptied = 0;

 private:
  frmMain* w_;
};

class StructureCommandsTest : public MainWindowFixture {
 protected:
  // Musik (3) holds Klassik (1) with "Bach" (3), and "Aria" (4) and "Zebra" (1); Filme (2) is
  // empty; "Alpha" (2) stands at the top level. Bach has two folders with a file each.
  QString filledCatalogue(const QString& name = QStringLiteral("archiv.qvk")) {
    const QString path = dir + QLatin1Char('/') + name;
    EXPECT_TRUE(testenv::copyTemplate(path));
    TestRows c(path);
    c.category(1, "Klassik", 3);
    c.category(2, "Filme");
    c.category(3, "Musik");
    c.volume(1, "Zebra", 3);
    c.volume(2, "Alpha");
    c.volume(3, "Bach", 1);
    c.volume(4, "Aria", 3);
    c.folder(10, 3, rt::Null, rt::Null);
    c.folder(11, 3, "Kantaten", 10);
    return path;
  }
  void open(const QString& path) {
    startExposed();
    gfrmMain->pubDBOpen(path);
    // Opening must show no message box, since the tests count the boxes shown afterwards from
    // zero.
    ASSERT_TRUE(boxes->shown.empty());
    host = std::make_unique<Host>(window);
    commands = std::make_unique<StructureCommands>(*host);
    // Replaces the typed-confirmation dialog: each prompt is recorded as "prompt | title" and
    // answered with inputAnswer, where an empty optional is the cancelled input of the cases
    // below.
    commands->InputBox = [this](QWidget*, const QString& prompt, const QString& title) {
      prompts << prompt + QStringLiteral(" | ") + title;
      return inputAnswer;
    };
    // Puts each of the ids 1, 2, 3, 4, 10 and 11 in under each of the three kinds, 18 entries in
    // all, whether or not such a row exists, so that removals show up as gaps in cached().
    for (int kind : {pInfoColl::Category, pInfoColl::Volume, pInfoColl::Folder})
      for (int id : {1, 2, 3, 4, 10, 11}) host->cache.Add(id, kind);
  }
  Tree* tree() const { return window->Tree1; }
  void select(const QString& key) { tree()->SelectItem(key); }
  QString selectedKey() const { return ui::itemKey(tree()->SelectedItem()); }
  bool hasNode(const QString& key) const { return tree()->TV()->node(key) != nullptr; }
  // Reads the first field of the first row as an integer; the tests pass only Count(*) queries,
  // which give exactly one row.
  int64_t count(const QString& sql) const {
    auto rs = gDB->DB()->OpenRecordset(sql, jet::RecordsetType::Snapshot);
    return rs->Fields(0).Value().toLong();
  }
  // Lists the ids left in the cache for one kind, in the order the collection enumerates them.
  std::vector<int> cached(int kind) const {
    std::vector<int> ids;
    for (const auto& r : host->cache.NewEnum(kind)) ids.push_back(r->ID);
    return ids;
  }

  std::unique_ptr<Host> host;
  std::unique_ptr<StructureCommands> commands;
  QStringList prompts;
  std::optional<QString> inputAnswer;
};

TEST_F(StructureCommandsTest, DeletedVolumeGivesWayToItsNeighbour) {
  open(filledCatalogue());
  // No: nothing happens.
  select(QStringLiteral("V1"));
  // The first box is answered No, so the volume must stay both in the tree and among the
  // catalogue's four volumes.
  boxes->script(ui::kAnswerNo);
  commands->DeleteVolume();
  ASSERT_EQ(boxes->shown.size(), 1u);
  EXPECT_EQ(boxes->shown[0].text, QStringLiteral("Soll das Volume 'Zebra' wirklich unwiderruflich gelöscht werden?"));
  EXPECT_EQ(boxes->shown[0].style, ui::kYesNo + ui::kExclamation + ui::kDefaultButton2);
  EXPECT_TRUE(hasNode(QStringLiteral("V1")));
  EXPECT_EQ(count(QStringLiteral("SELECT Count(*) FROM tblVOLUMES")), 4);

  // The previous sibling, else the next one, else the parent.
  const struct {
    const char* key;
    const char* then;
  } cases[] = {{"V1", "C1"}, {"V4", "C1"}, {"V3", "C1"}, {"V2", "C2"}};
  // The cases run in order on the same catalogue, so each deletion sees the tree as the one before
  // left it; once V1 and V4 are gone, Bach (V3) is the only volume below Klassik and falls back to
  // its parent C1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    select(QString::fromLatin1(c.key));
    boxes->script(ui::kAnswerYes);
    commands->DeleteVolume();
    EXPECT_FALSE(hasNode(QString::fromLatin1(c.key))) << boxes->shown.back().text.toStdString();
    EXPECT_EQ(selectedKey(), QString::fromLatin1(c.then));
    // The volume id is the key without its leading V, so V3 is looked up as VID 3.
    EXPECT_EQ(
        count(QStringLiteral("SELECT Count(*) FROM tblVOLUMES WHERE VID = %1").arg(QString::fromLatin1(c.key).mid(1))),
        0);
    // Each deletion must leave the mouse pointer at the default shape again.
    EXPECT_EQ(ui::mousePointer(), ui::kPointerDefault);
  }
  // Bach's folders went with it; the categories above it lost their totals.
  EXPECT_EQ(count(QStringLiteral("SELECT Count(*) FROM tblPATHS")), 0);
  // Of the six seeded category ids, 1 (Klassik) and 3 (Musik) are dropped, the two categories that
  // held Zebra, Aria and Bach; Alpha at the top level takes none along.
  EXPECT_EQ(cached(pInfoColl::Category), (std::vector<int>{2, 4, 10, 11}));
  EXPECT_TRUE(cached(pInfoColl::Folder).empty());
  // The tree still holds categories, so the host's empty-view call must not come.
  EXPECT_EQ(host->emptied, 0);
  EXPECT_EQ(testenv::RawCatalogue(gDB->DBPath()).orphanRows(), 0);
}

TEST_F(StructureCommandsTest, LastVolumeDeletedEmptiesTheView) {
  const QString path = dir + QStringLiteral("/eins.qvk");
  ASSERT_TRUE(testenv::copyTemplate(path));
  // The catalogue holds a single top-level volume (7) and no category.
  TestRows(path).volume(7, "Einzig");
  open(path);
  select(QStringLiteral("V7"));
  boxes->script(ui::kAnswerYes);
  commands->DeleteVolume();
  EXPECT_EQ(tree()->TV()->topLevelItemCount(), 0);
  // Deleting the only node leaves no top-level item, and EmptyAfterVolumeDelete is called exactly
  // once.
  EXPECT_EQ(host->emptied, 1);
}

TEST_F(StructureCommandsTest, EmptyCategoryIsAskedOnceAndNeverTyped) {
  open(filledCatalogue());
  // Extended warnings are on to show that an empty category still asks for no typed "JA", which is
  // why prompts stays empty.
  gOptions->setExtendedWarnings(true);
  select(QStringLiteral("C2"));
  boxes->script(ui::kAnswerYes);
  commands->DeleteCat();
  ASSERT_EQ(boxes->shown.size(), 1u);
  EXPECT_EQ(boxes->shown[0].text, QStringLiteral("Soll die Kategorie 'Filme' wirklich gelöscht werden?"));
  EXPECT_EQ(boxes->shown[0].style, ui::kYesNo + ui::kExclamation + ui::kDefaultButton2);
  EXPECT_TRUE(prompts.isEmpty());
  EXPECT_FALSE(hasNode(QStringLiteral("C2")));
  // With Filme gone the selection moves to Alpha (V2), a node at the same top level.
  EXPECT_EQ(selectedKey(), QStringLiteral("V2"));
  EXPECT_EQ(count(QStringLiteral("SELECT Count(*) FROM tblCATEGORIES")), 2);
}

// With content, the question counts what goes along and the typed "JA" is asked as well.
TEST_F(StructureCommandsTest, CategoryWithContentNeedsTheTypedConfirmation) {
  // Each case gives whether extended warnings are on, what is typed (no value for a cancelled
  // input) and whether Musik is deleted; "jA" passes, so letter case does not matter, while "ja "
  // with a trailing space fails.
  const struct {
    bool warnings;
    std::optional<QString> typed;
    bool deleted;
  } cases[] = {{true, QStringLiteral("jA"), true},
               {true, QStringLiteral("ja "), false},
               {true, std::nullopt, false},
               {false, std::nullopt, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.value_or(QStringLiteral("<Abbrechen>")).toStdString());
    // Each case works on a copy of its own, archiv0.qvk to archiv3.qvk, numbered by the case's
    // index, because a passing case removes Musik.
    open(filledCatalogue(QStringLiteral("archiv%1.qvk").arg(&c - cases)));
    gOptions->setExtendedWarnings(c.warnings);
    inputAnswer = c.typed;
    select(QStringLiteral("C3"));
    boxes->script(ui::kAnswerYes);
    commands->DeleteCat();
    ASSERT_EQ(boxes->shown.size(), 1u);
    // "3 Volumes" counts Bach as well, which sits in Klassik below Musik, next to Zebra and Aria
    // directly in Musik.
    EXPECT_EQ(boxes->shown[0].text,
              QStringLiteral("Die Kategorie 'Musik' enthält 1 Unterkategorien und 3 Volumes.\r\n\r\n"
                             "Soll Sie wirklich mit sämtlichen untergeordneten Daten gelöscht werden?"));
    EXPECT_EQ(prompts.size(), c.warnings ? 1 : 0);
    if (c.warnings) {
      // Asserted again so that reading prompts[0] cannot run past the end.
      ASSERT_EQ(prompts.size(), 1);
      EXPECT_EQ(prompts[0], QStringLiteral("Bitte bestätigen Sie, dass Sie die Warnung nicht überlesen haben, indem "
                                           "Sie 'JA' eingeben. | Tolvarent Kerbolith"));
    }
    EXPECT_EQ(hasNode(QStringLiteral("C3")), !c.deleted);
    // A deleted Musik takes Zebra, Aria and Bach along, leaving Alpha as 1 of 4 volumes and Filme
    // as 1 of 3 categories.
    EXPECT_EQ(count(QStringLiteral("SELECT Count(*) FROM tblVOLUMES")), c.deleted ? 1 : 4);
    EXPECT_EQ(count(QStringLiteral("SELECT Count(*) FROM tblCATEGORIES")), c.deleted ? 1 : 3);
    if (c.deleted) {
      EXPECT_EQ(selectedKey(), QStringLiteral("C2"));
      EXPECT_EQ(count(QStringLiteral("SELECT Count(*) FROM tblPATHS")), 0);
      EXPECT_EQ(cached(pInfoColl::Category), (std::vector<int>{2, 4, 10, 11}));
      // Volume ids 1, 3 and 4 leave the cache; 2 (Alpha) stays, as do 10 and 11, which match no
      // volume.
      EXPECT_EQ(cached(pInfoColl::Volume), (std::vector<int>{2, 10, 11}));
    }
    EXPECT_EQ(testenv::RawCatalogue(gDB->DBPath()).orphanRows(), 0);
    // The window is closed and a fresh recording presenter installed, so the next case starts with
    // no shown boxes and opens its own catalogue.
    closeWindow();
    boxes = installRecordingPresenter();
    prompts.clear();
  }
}

// What goes along is read from the catalogue: a volume added after the tree was filled (the
// node shows no child) goes with its category instead of staying behind without it.
TEST_F(StructureCommandsTest, CategoryTakesAlongWhatTheTreeDoesNotShowYet) {
  open(filledCatalogue());
  gOptions->setExtendedWarnings(false);
  // The volume goes straight into the database, so the tree built by open() has no node for it
  // below Filme (2).
  gDB->DB()->Execute(
      QStringLiteral("INSERT INTO tblVOLUMES (VID, VolumeName, VolumePath, VolumeType, EditDate, "
                     "CatID) VALUES (9, 'Neu', '/x/', 3, 45000, 2)"));
  select(QStringLiteral("C2"));
  ASSERT_EQ(tree()->SelectedItem()->childCount(), 0);
  boxes->script(ui::kAnswerYes);
  commands->DeleteCat();
  ASSERT_EQ(boxes->shown.size(), 1u);
  EXPECT_TRUE(boxes->shown[0].text.startsWith(
      QStringLiteral("Die Kategorie 'Filme' enthält 0 Unterkategorien und 1 Volumes.")));
  EXPECT_EQ(count(QStringLiteral("SELECT Count(*) FROM tblVOLUMES WHERE VID = 9")), 0);
  EXPECT_EQ(testenv::RawCatalogue(gDB->DBPath()).orphanRows(), 0);
}

TEST_F(StructureCommandsTest, LastCategoryDeletedEmptiesTheView) {
  const QString path = dir + QStringLiteral("/eins.qvk");
  ASSERT_TRUE(testenv::copyTemplate(path));
  {
    TestRows c(path);
    c.category(5, "Alles");
    c.volume(7, "Drin", 5);
  }
  open(path);
  gOptions->setExtendedWarnings(false);
  select(QStringLiteral("C5"));
  boxes->script(ui::kAnswerYes);
  commands->DeleteCat();
  EXPECT_EQ(tree()->TV()->topLevelItemCount(), 0);
  // Deleting the last category, together with its one volume, calls the host's FindEnableUpdate
  // exactly once.
  EXPECT_EQ(host->findUpdates, 1);
  EXPECT_EQ(count(QStringLiteral("SELECT Count(*) FROM tblVOLUMES")), 0);
}

// The new category goes below the selected one when asked, else beside it; without a
// selected category the choice is not offered and it goes to the top level.
TEST_F(StructureCommandsTest, NewCategoryIsFiledWhereTheUserSaid) {
  open(filledCatalogue());
  const struct {
    const char* selected;
    bool sub;
    bool offered;
    rt::Variant parent;
  } cases[] = {
      {"C1", true, true, 1}, {"C1", false, true, 3}, {"C3", false, true, rt::Null}, {"V2", false, false, rt::Null}};
  // New categories take the ids after the three existing ones, one per case: 4, 5, 6 and 7.
  int32_t next = 4;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selected);
    select(QString::fromLatin1(c.selected));
    bool offered = false;
    QString caption;
    {
      ModalScript script;
      // Answers the dialog as a user would: records whether the sub-category frame is visible and
      // what its checkbox says, sets the box, name and description, then clicks OK.
      script.then(QStringLiteral("frmCatNew"), [&](QWidget* w) {
        auto* d = static_cast<frmCatNew*>(w);
        offered = d->fraSubCat()->isVisible();
        caption = d->chkSub()->text();
        d->chkSub()->setChecked(c.sub);
        d->CatName()->setText(QStringLiteral("Neu %1").arg(next));
        d->CatDescription()->setPlainText(QStringLiteral("Beschreibung"));
        QTest::mouseClick(d->cmdOK(), Qt::LeftButton);
      });
      commands->NewCat();
    }
    EXPECT_TRUE(boxes->shown.empty());
    EXPECT_EQ(offered, c.offered);
    if (c.offered) {
      // The caption names the selected category: Klassik for C1, Musik for C3.
      EXPECT_EQ(caption, QStringLiteral("Als Unterkategorie von '%1'").arg(c.selected[1] == '1' ? "Klassik" : "Musik"));
    }
    const QString key = QStringLiteral("C%1").arg(next);
    EXPECT_EQ(selectedKey(), key);
    auto rs = gDB->DB()->OpenRecordset(
        QStringLiteral("SELECT CatName, CatDescription, Parent FROM tblCATEGORIES WHERE CID = %1").arg(next),
        jet::RecordsetType::Snapshot);
    ASSERT_FALSE(rs->IsEOF());
    EXPECT_EQ(rs->Fields(0).Value().toText(), QStringLiteral("Neu %1").arg(next));
    EXPECT_EQ(rs->Fields(1).Value().toText(), QStringLiteral("Beschreibung"));
    // Below C1 the parent is 1; beside Klassik it is Klassik's own parent 3; beside the top-level
    // Musik, and with a volume selected, it is null.
    EXPECT_EQ(rs->Fields(2).Value().isNull(), c.parent.isNull());
    if (!c.parent.isNull()) {
      EXPECT_EQ(rs->Fields(2).Value().toInt(), c.parent.toInt());
    }
    rs->Close();
    ++next;
  }
  // Cancelled: nothing stored.
  ModalScript script;
  script.then(QStringLiteral("frmCatNew"), [](QWidget* w) { static_cast<frmCatNew*>(w)->cmdCancel()->click(); });
  commands->NewCat();
  // Seven categories: the three of the catalogue plus the four added above, and none from the
  // cancelled dialog.
  EXPECT_EQ(count(QStringLiteral("SELECT Count(*) FROM tblCATEGORIES")), 7);
}

TEST_F(StructureCommandsTest, PickerOffersTheProposedCategory) {
  open(filledCatalogue());
  const struct {
    int32_t proposed;
    bool cancel;
    int32_t result;
  } cases[] = {{1, false, 1}, {0, false, 0}, {3, true, -1}};
  for (const auto& c : cases) {
    QString shown;
    {
      ModalScript script;
      script.then(QStringLiteral("frmCatPicker"), [&](QWidget* w) {
        auto* p = static_cast<frmCatPicker*>(w);
        shown = p->cmbCat()->currentText();
        QTest::mouseClick(c.cancel ? p->cmdCancel() : p->cmdNext(), Qt::LeftButton);
      });
      EXPECT_EQ(commands->CatPick(c.proposed), c.result);
    }
    // The combo shows the proposed category with its path, so Klassik reads "Musik > Klassik", and
    // 0 shows "(Keine)".
    EXPECT_EQ(shown, c.proposed == 1   ? QStringLiteral("Musik > Klassik")
                     : c.proposed == 0 ? QStringLiteral("(Keine)")
                                       : QStringLiteral("Musik"));
  }
}

// From an empty catalogue: no picker, the wizard reads the folder, and the new volume is
// selected in the refilled tree.
TEST_F(StructureCommandsTest, NewVolumeFromAnEmptyCatalogue) {
  const QString path = dir + QStringLiteral("/leer.qvk");
  ASSERT_TRUE(testenv::copyTemplate(path));
  open(path);
  // The medium is a folder with one subfolder holding one file, in a temporary folder apart from
  // the catalogue's.
  const QString medium = testenv::freshTempDir() + QStringLiteral("/Urlaub");
  ASSERT_TRUE(QDir().mkpath(medium + QStringLiteral("/Tag 1")));
  testenv::writeFile(medium + QStringLiteral("/Tag 1/bild.jpg"), "jpg");
  auto chooser = std::make_unique<ScriptedChooser>();
  chooser->answers = {medium};
  QString lbl1, caption;
  {
    // For as long as this scope lasts, the file chooser answers with the medium's folder.
    SeamSwap chooserSwap(ui::setFileChooser, std::move(chooser));
    ModalScript script;
    script.then(QStringLiteral("frmVolumeNew"), [&](QWidget* w) {
      auto* v = static_cast<frmVolumeNew*>(w);
      lbl1 = v->lbl1()->text();
      caption = v->windowTitle();
      v->VolumeName()->setText(QStringLiteral("Urlaub"));
      // Only the name is typed; the wizard jumps to its third page and Next completes it.
      v->GotoPage(3);
      QTest::mouseClick(v->cmdNext(), Qt::LeftButton);
    });
    int32_t cat = 0;
    // The category handed in stays 0, as none was chosen.
    commands->NewVolume(cat);
    EXPECT_EQ(cat, 0);
  }
  EXPECT_EQ(caption, QStringLiteral("Neues Volume"));
  EXPECT_EQ(lbl1,
            QStringLiteral("Damit sind alle Informationen erfasst, die nötig sind, um das neue Volume anzulegen."));
  EXPECT_EQ(selectedKey(), QStringLiteral("V1"));
  EXPECT_EQ(tree()->SelectedItem()->text(0), QStringLiteral("Urlaub"));
  // FormEnable is called once, the medium's single file is stored, and its volume has no category.
  EXPECT_EQ(host->formEnables, 1);
  EXPECT_EQ(count(QStringLiteral("SELECT Count(*) FROM tblFILES")), 1);
  EXPECT_TRUE(count(QStringLiteral("SELECT Count(*) FROM tblVOLUMES WHERE CatID Is Null")) == 1);
}

}  // namespace
