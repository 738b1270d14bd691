/*
 * Tests cuAppError, the reporter that raises, re-raises, stores and shows errors, together with
 * its message table. A negative number is read as a message number and raised as a program error
 * with the table text. Number 0 inside a catch passes the caught error on and appends 'module:
 * procedure' to its source chain, joined by ' | '. ErrStore keeps the caught error so that
 * ErrRaiseStored can raise it later, outside the catch. ErrMsg and MsgShow go through the
 * BoxRecorder, which records each box so tests can assert its title, text and style.
 */
#include "foundation/MessageTable.h"
#include "foundation/cuAppError.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MousePointer.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using testenv::raised;

// A fresh fixture per test, so the error level, stored error and message array never carry over
// between tests.
class ReporterTest : public ::testing::Test {
 protected:
  cuAppError err;
  testenv::BoxRecorder recorder;
};

}  // namespace

// Number 0 outside any catch has nothing to pass on, so the call simply returns.
TEST_F(ReporterTest, NothingToRaiseReturns) { EXPECT_NO_THROW(err.ErrRaise(0, "mod", "proc")); }

TEST_F(ReporterTest, ProgramErrorFromMessageNumber) {
  // A program error built from a message number carries an empty source.
  const auto e = raised([&] { err.ErrRaise(-113); });
  EXPECT_EQ(e.number, -2147221617);
  EXPECT_EQ(e.description, "Klasse konnte nicht initialisiert werden.");
  EXPECT_EQ(e.source, "");
  // ErrRaise(-n) raises the same number as ProgramErrorNumber(n), as the chain test below checks
  // with 117.
  EXPECT_EQ(err.ProgramErrorNumber(196), -2147221700);
}

TEST_F(ReporterTest, ParametersFillTheMessage) {
  // The fourth argument is empty, so the table text for 196 is used, and the fifth and sixth
  // arguments fill its two '##' slots in order.
  const auto e = raised([&] { err.ErrRaise(-196, "", "", "", "/x/zuvrax.mdw", "Tolvarent Kerbolith"); });
  EXPECT_EQ(e.description,
            "Die Datei '/x/zuvrax.mdw' ist nicht vorhanden.\r\nOhne diese Datei kann 'Tolvarent Kerbolith' nicht "
            "ausgeführt werden.");
}

TEST_F(ReporterTest, SourceChainGrowsOutward) {
  // Each catch level appends its own part, so the innermost caller comes first. The program error
  // adds no source part of its own.
  const auto e = raised([&] {
    try {
      try {
        err.ErrRaise(-117);
      } catch (...) {
        err.ErrRaise(0, "mdlGlobals", "CheckFiles");
      }
    } catch (...) {
      err.ErrRaise(0, "mdlGlobals", "Main");
    }
  });
  EXPECT_EQ(e.number, err.ProgramErrorNumber(117));
  EXPECT_EQ(e.source, "mdlGlobals: CheckFiles | mdlGlobals: Main");
  EXPECT_EQ(e.description, "Die Datenbank ist inkompatibel.");
}

TEST_F(ReporterTest, ReRaiseExtendsTheChainAndNeverReturns) {
  auto e = raised([&] {
    try {
      throw rt::RaisedError(3021, "DAO.Recordset", "Kein aktueller Datensatz.");
    } catch (...) {
      // ErrReRaise extends the source like ErrRaise(0, ...) but takes no number, so it can only
      // pass an error on.
      err.ErrReRaise("pReader", "SavePath");
    }
  });
  EXPECT_EQ(e.number, 3021);
  EXPECT_EQ(e.source, "DAO.Recordset | pReader: SavePath");
  EXPECT_EQ(e.description, "Kein aktueller Datensatz.");
  // An error numbered 0 has nothing to extend: it goes on as it was.
  e = raised([&] {
    try {
      throw rt::RaisedError(0, "x", "ohne Nummer");
    } catch (...) {
      err.ErrReRaise("m", "p");
    }
  });
  EXPECT_EQ(e.source, "x");
  EXPECT_EQ(e.description, "ohne Nummer");
}

TEST_F(ReporterTest, ProjectSourceInAnyCaseContributesNothing) {
  // A caught source equal to the project name 'zuvrax' is dropped rather than kept as the first
  // part. The number and text pass through unchanged.
  const auto e = raised([&] {
    try {
      throw rt::RaisedError(5, "zuvrax", "kaputt");
    } catch (...) {
      err.ErrRaise(0, "mdlCommand", "DBOpen");
    }
  });
  EXPECT_EQ(e.source, "mdlCommand: DBOpen");
  EXPECT_EQ(e.number, 5);
  EXPECT_EQ(e.description, "kaputt");
}

TEST_F(ReporterTest, LineOnlyWithProcedure) {
  struct Case {
    QString proc;
    QString expected;
  };
  for (const Case& c : {Case{"P", "inner | mod: P (12)"}, Case{"", "inner | mod"}}) {
    const auto e = raised([&] {
      try {
        throw rt::RaisedError(5, "inner", "d", "", 0, 12);
      } catch (...) {
        err.ErrRaise(0, "mod", c.proc);
      }
    });
    EXPECT_EQ(e.source, c.expected);
  }
}

TEST_F(ReporterTest, EmptyDescriptionGetsTheStandardText) {
  // 1234 is not negative, so it is kept as given and only the missing description is filled with
  // the standard text.
  const auto e = raised([&] { err.ErrRaise(1234, "m", "p"); });
  EXPECT_EQ(e.number, 1234);
  EXPECT_EQ(e.description, "Keine Fehlerbeschreibung verfügbar.");
  EXPECT_EQ(e.source, "m: p");
}

TEST_F(ReporterTest, RaiseResetsThePointer) {
  ui::setMousePointer(ui::kPointerHourglass);
  // Raising sets the pointer back to the default, so an hourglass set before the failure does not
  // stay.
  raised([&] { err.ErrRaise(-130); });
  EXPECT_EQ(ui::mousePointer(), ui::kPointerDefault);
}

TEST(MsgParse, Table) {
  struct Case {
    QString in;
    rt::Variant p1, p2;
    QString out;
  };
  // '@@' becomes a line break before filling, so '@@' inside an argument survives. An argument's
  // own '##' is never filled by the next argument. A Null first argument leaves every slot, even
  // when a second is given. A number fills a slot in decimal.
  const Case cases[] = {
      {"Erwartet: ##, Ist: ##", "1.0.011", "2.0.001", "Erwartet: 1.0.011, Ist: 2.0.001"},
      {"Erwartet: ##, Ist: ##", rt::Null, "2.0.001", "Erwartet: ##, Ist: ##"},
      {"a@@@@b", rt::Null, rt::Null, "a\r\n\r\nb"},
      {"x ## y ##", "@@", rt::Null, "x @@ y ##"},
      {"x ## y", "##", "z", "x ## y"},
      {"Volume '##' (##)", "Disc ##1", "7", "Volume 'Disc ##1' (7)"},
      {"## Dateien", 42, rt::Null, "42 Dateien"},
      {"", "a", "b", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(cuAppError::MsgParse(c.in, c.p1, c.p2), c.out) << c.in.toStdString();
}

TEST(MessageTable, EntriesAreExact) {
  EXPECT_EQ(LoadResString(144), "Tolvarent Kerbolith");
  // The stored entry keeps its raw '@@' and '##' markers; MsgLoad below expands them.
  EXPECT_EQ(LoadResString(176), "Lese Datei:@@## ... ##%");
  EXPECT_EQ(LoadResString(507),
            "SELECT Filename, DateTime, Filesize, Desc, FID FROM tblFILES WHERE (PathID=#PathID# ) ORDER BY Filename;");
  EXPECT_TRUE(HasResString(515));
  EXPECT_FALSE(HasResString(194));
  EXPECT_TRUE(HasResString(516));
  EXPECT_TRUE(HasResString(519));
  EXPECT_TRUE(HasResString(520));
  EXPECT_FALSE(HasResString(521));
  EXPECT_TRUE(HasResString(601));
  EXPECT_TRUE(HasResString(621));
  EXPECT_FALSE(HasResString(622));
  int count = 0;
  for (int i = 0; i < 700; ++i) count += HasResString(i) ? 1 : 0;
  // The table holds exactly 152 entries below 700; the gaps at 194 and 521 and the end after 621
  // are checked one by one above.
  EXPECT_EQ(count, 152);
  // A missing entry raises here, unlike LibMessage's unknown code, which gives an empty string.
  EXPECT_THROW(LoadResString(99), rt::RaisedError);
}

TEST_F(ReporterTest, MsgLoadFillsAndMissingNumberRaises) {
  EXPECT_EQ(err.MsgLoad(115, "/k.qvk", "2.0.000"),
            "Die Datenbank '/k.qvk' hat eine höhere Version als erwartet (2.0.000).\r\n\r\nWenn Sie diese Datenbank "
            "verwenden, kann es zu Fehlern im Programmablauf kommen.\r\nMöchten Sie die Datenbank trotzdem verwenden?");
  // The leading '@@' of message 176 becomes the line break, and the number 50 fills the second
  // slot.
  EXPECT_EQ(err.MsgLoad(176, "a.txt", 50), "Lese Datei:\r\na.txt ... 50%");
  EXPECT_THROW(err.MsgLoad(99), rt::RaisedError);
  // After setMsgArray, MsgLoad(1, ...) reads index 1 of the given list.
  err.setMsgArray(std::vector<QString>{"", "eins ##"});
  EXPECT_EQ(err.MsgLoad(1, 7), "eins 7");
}

TEST_F(ReporterTest, ErrMsgTitleAndLevels) {
  try {
    throw rt::RaisedError(-2147221617, "cuDAODatabase: OpenDB", "Klasse konnte nicht initialisiert werden.", "", 0, 7);
  } catch (...) {
    // Three calls at the default level, then level 1, then level 0 yield two boxes: a full one
    // with line, chain and description, and one with the description alone.
    err.ErrMsg("frmMain", "Form_Load");
    err.setErrLevel(1);
    err.ErrMsg("frmMain", "Form_Load");
    err.setErrLevel(0);
    err.ErrMsg("frmMain", "Form_Load");
  }
  ASSERT_EQ(recorder->shown.size(), 2u);
  EXPECT_EQ(recorder->shown[0].title, "Tolvarent Kerbolith <Fehler Nr. -2147221617>");
  EXPECT_EQ(recorder->shown[0].text,
            "Zeile: 7\r\ncuDAODatabase: OpenDB | frmMain: Form_Load\r\n\r\nKlasse konnte nicht initialisiert werden.");
  EXPECT_EQ(recorder->shown[0].style, 16);
  EXPECT_EQ(recorder->shown[1].text, "Klasse konnte nicht initialisiert werden.");
  EXPECT_EQ(recorder->shown[1].title, "Tolvarent Kerbolith <Fehler Nr. -2147221617>");
}

TEST_F(ReporterTest, HelpButtonOnlyWithAContext) {
  try {
    throw rt::RaisedError(5, "", "d");
  } catch (...) {
    // The help flag 0x4000 is added only when a help context is passed (12 here, 5 to MsgShow
    // below), and the box then points at the program's help file.
    err.ErrMsg("m", "p", "", 12);
  }
  // With no title argument, message 129 takes the program name as its title.
  err.MsgShow(129, 64);
  err.MsgShow(129, 64, rt::Null, rt::Null, "", "", "", 5);
  ASSERT_EQ(recorder->shown.size(), 3u);
  EXPECT_EQ(recorder->shown[0].style, 16 + 0x4000);
  EXPECT_TRUE(recorder->shown[0].helpFile.endsWith("/zuvrax.chm"));
  EXPECT_EQ(recorder->shown[1].style, 64);
  EXPECT_EQ(recorder->shown[1].title, "Tolvarent Kerbolith");
  EXPECT_EQ(recorder->shown[1].text, "Das Einlesen ist abgeschlossen.");
  EXPECT_EQ(recorder->shown[2].style, 64 + 0x4000);
}

TEST_F(ReporterTest, MsgShowReturnsTheAnswerAndRestoresThePointer) {
  recorder->script(ui::kAnswerYes);
  ui::setMousePointer(ui::kPointerHourglass);
  // The scripted answer is returned. The pointer stays as the caller set it, unlike ErrRaise,
  // which resets it.
  EXPECT_EQ(err.MsgShow(104, 292, "CD 1"), ui::kAnswerYes);
  EXPECT_EQ(ui::mousePointer(), ui::kPointerHourglass);
  EXPECT_EQ(recorder->shown.back().text, "Soll das Volume 'CD 1' wirklich unwiderruflich gelöscht werden?");
  // Unscripted, the recorder returns the default button. Message 0 takes the fifth argument as its
  // text and fills it with 'x'.
  EXPECT_EQ(err.MsgShow(0, 292, "x", rt::Null, "Frage ##?"), ui::kAnswerNo);  // default button 2
  EXPECT_EQ(recorder->shown.back().text, "Frage x?");
  ui::setMousePointer(ui::kPointerDefault);
}

TEST_F(ReporterTest, StoreAndRaiseStored) {
  const auto e = raised([&] {
    try {
      throw rt::RaisedError(3021, "DAO.Recordset", "Kein aktueller Datensatz.", "", 0, 3);
    } catch (...) {
      err.ErrStore();
    }
    err.ErrRaiseStored("pReader", "Read");
  });
  EXPECT_EQ(e.number, 3021);
  EXPECT_EQ(e.source, "DAO.Recordset | pReader: Read (3)");
  EXPECT_EQ(e.description, "Kein aktueller Datensatz.");
  try {
    throw rt::RaisedError(1, "", "x", "", 0, 4);
  } catch (...) {
    err.ErrStore();
  }
  // With neither module nor procedure and no stored source, only the line remains, written as
  // 'Zeile 4'.
  EXPECT_EQ(raised([&] { err.ErrRaiseStored("", ""); }).source, "Zeile 4");
}

TEST_F(ReporterTest, RaiseStoredWithoutAStoredSourceStartsWithTheCaller) {
  // A program error carries no source, a runtime error the project's name: neither adds a part.
  for (const char* stored : {"", "zuvrax"}) {
    SCOPED_TRACE(stored);
    try {
      throw rt::RaisedError(err.ProgramErrorNumber(514), stored, "Ungültige Schreibposition.");
    } catch (...) {
      err.ErrStore();
    }
    const auto e = raised([&] { err.ErrRaiseStored("mdlQZFramework", "File_Put"); });
    EXPECT_EQ(e.source, "mdlQZFramework: File_Put");
    EXPECT_EQ(e.number, err.ProgramErrorNumber(514));
    // With only a procedure given, the part is the procedure name alone.
    EXPECT_EQ(raised([&] { err.ErrRaiseStored("", "File_Put"); }).source, "File_Put");
  }
}

TEST_F(ReporterTest, ErrStringJoinsTitleAndText) {
  try {
    throw rt::RaisedError(5, "inner", "d");
  } catch (...) {
    // ErrString builds a title and text of the same form ErrMsg shows and joins them with one line
    // break, without showing a box.
    EXPECT_EQ(err.ErrString("m", "p"), "Tolvarent Kerbolith <Fehler Nr. 5>\r\ninner | m: p\r\n\r\nd");
  }
}
