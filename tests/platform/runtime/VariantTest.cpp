/*
 * Tests the runtime's Variant conversions, the conversion between date-times and OLE date numbers,
 * and how RaisedError values are made. The error tests cover mapping any caught exception,
 * building descriptions from the standard text table, and passing an error on with a new source.
 */
#include "platform/runtime/RaisedError.h"
#include "platform/runtime/Variant.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

using rt::Variant;

TEST(Variant, ConversionsFollowTheRuntimeRules) {
  // A true Boolean converts to -1, not 1, as a long.
  EXPECT_EQ(Variant(true).toLong(), -1);
  EXPECT_EQ(Variant("42").toLong(), 42);
  EXPECT_EQ(Variant(" 1.5 ").toDouble(), 1.5);
  EXPECT_EQ(Variant("1,5").toDouble(), 1.5);  // the user's (German) locale
  EXPECT_EQ(Variant(int64_t{5'000'000'000}).toText(), "5000000000");
  EXPECT_TRUE(rt::Null.isNull());
  EXPECT_EQ(rt::Null.toText(), "");
  EXPECT_EQ(Variant().toLong(), 0);
  // Equality compares the kind as well as the value, so a number and a string holding the same
  // digits differ.
  EXPECT_NE(Variant(1), Variant("1"));
  EXPECT_EQ(Variant::null(), rt::Null);
}

TEST(Variant, OleDatesRoundTrip) {
  const QDateTime dt(QDate(2024, 2, 29), QTime(13, 45, 30));
  const double ole = rt::oleDateFromDateTime(dt);
  // The whole part counts days from the zero date checked below, and the fraction is the time of
  // day: 13:45:30 is 49530 s, and 49530 / 86400 = 0.5732638889.
  EXPECT_NEAR(ole, 45351.5732638889, 1e-9);
  EXPECT_EQ(rt::dateTimeFromOleDate(ole), dt);
  EXPECT_EQ(rt::oleDateFromDateTime(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 0.0);
  EXPECT_EQ(Variant::fromDateTime(dt).toText(), "29.02.2024 13:45:30");
}

TEST(RaisedError, CurrentErrorMapsForeignExceptions) {
  // With no exception in flight, currentError yields an error numbered 0.
  EXPECT_EQ(rt::currentError().number, 0);
  try {
    throw rt::RaisedError(-2147221617, "src", "desc");
  } catch (...) {
    const rt::RaisedError e = rt::currentError();
    EXPECT_EQ(e.number, -2147221617);
    EXPECT_EQ(e.source, "src");
  }
  try {
    throw std::runtime_error("boom");
  } catch (...) {
    const rt::RaisedError e = rt::currentError();
    // A non-RaisedError exception maps to kErrInternal and keeps its what() text in the
    // description.
    EXPECT_EQ(e.number, rt::kErrInternal);
    EXPECT_TRUE(e.description.contains("boom"));
  }
}

TEST(RaisedError, StandardTextsComeFromOneTable) {
  const struct {
    int32_t number;
    QString detail;
    QString text;
  } cases[] = {
      {rt::kErrInvalidArgument, "", "Ungültiger Prozeduraufruf oder ungültiges Argument"},
      {rt::kErrOverflow, "", "Überlauf"},
      {rt::kErrTypeMismatch, "", "Typen unverträglich"},
      {rt::kErrKeyInUse, "/a/b", "Dieser Schlüssel ist bereits einem Element dieser Auflistung zugeordnet: /a/b"},
      {rt::kErrResourceNotFound, "99", "Ressource mit der Kennung '99' nicht gefunden"},
      {rt::kErrInvalidPattern, "\"[x\"", "Ungültige Musterzeichenfolge: \"[x\""},
      {rt::kErrPathNotFound, "", "Pfad nicht gefunden"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    // standardError takes the text for the number from the table and puts the detail into the
    // texts that take one.
    const rt::RaisedError e = rt::standardError(c.number, "quelle", c.detail);
    EXPECT_EQ(e.number, c.number);
    EXPECT_EQ(e.source, "quelle");
    EXPECT_EQ(e.description, c.text);
  }
  // The texts that quote a description ("Fehler Nr. ##: ##.") put the period.
  for (int32_t n = 1; n < 40000; ++n) EXPECT_FALSE(rt::standardText(n).endsWith('.')) << n;
  // A number with no entry in the table gives an empty text.
  EXPECT_EQ(rt::standardText(12345), "");
}

TEST(RaisedError, ReRaiseWithSourceKeepsNumberAndDescription) {
  // Calls raise, lets reRaiseWithSource rethrow from inside the catch, and returns the RaisedError
  // that escapes, or a default one if nothing was thrown.
  const auto passedOn = [](const std::function<void()>& raise, const QString& description) {
    try {
      try {
        raise();
      } catch (...) {
        // A caught RaisedError keeps its number, description and line, and only its source goes
        // through the lambda. A foreign exception such as bad_alloc gets its own number, an empty
        // caught source, and the description passed here.
        rt::reRaiseWithSource([](const QString& caught) { return "tag/" + caught; }, description);
      }
    } catch (const rt::RaisedError& e) {
      return e;
    }
    return rt::RaisedError();
  };
  rt::RaisedError e = passedOn([] { throw rt::RaisedError(53, "innen", "Datei nicht gefunden", "", 0, 4); }, "");
  EXPECT_EQ(e.number, 53);
  EXPECT_EQ(e.source, "tag/innen");
  EXPECT_EQ(e.description, "Datei nicht gefunden");
  EXPECT_EQ(e.line, 4);
  e = passedOn([] { throw std::bad_alloc(); }, "eigene");
  EXPECT_EQ(e.number, rt::kErrOutOfMemory);
  EXPECT_EQ(e.source, "tag/");
  EXPECT_EQ(e.description, "eigene");
}
