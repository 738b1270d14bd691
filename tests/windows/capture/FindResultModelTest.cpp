// The result list's column widths: each column exactly as wide as its widest text in the font,
// however the texts' letters, marks and neighbours change their width, and in whatever order
// the rows come.

#include "windows/capture/FindResultModel.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

struct Texts {
  const char* what;
  std::vector<std::string> texts;  // UTF-8
  // The font the group shows its case in (its widest text first); empty: the application's.
  const char* family = "DejaVu Sans";
  int size = 9;
  // Shows its case only where a font for its script is installed; a fresh machine has DejaVu
  // alone, and the fallback's widths need not order the texts as the group means.
  bool needsMoreFonts = false;
};

// The font of that family, or none where it is not installed (fontconfig would give another).
std::optional<QFont> installedFont(const char* family, int size) {
  QFont font = QApplication::font();
  if (family[0] == '\0') return font;
  font.setFamily(QString::fromUtf8(family));
  font.setPointSize(size);
  if (QFontInfo(font).family() != font.family()) return std::nullopt;
  return font;
}

std::string times(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Every text as a file name, as a volume name and as a folder path (split into a parent's part
// and its own), each row of its own.
void fill(FindResultModel& model, const std::vector<std::string>& texts) {
  model.clear();
  int32_t id = 1;
  for (const std::string& t : texts) {
    const QString text = QString::fromStdString(t);
    // The paths' parts are UTF-8: the cut keeps a letter beyond the BMP whole.
    qsizetype cut = text.size() / 2;
    if (cut > 0 && text[cut].isLowSurrogate()) --cut;
    model.setVolume(id, text);
    model.setPath(2 * id, 0, text.left(cut).toStdString());
    model.setPath(2 * id + 1, 2 * id, text.mid(cut).toStdString());
    model.append(id, id, 2 * id + 1, t);
    ++id;
  }
}

// The width of the widest text, measured one by one; the names as the list shows them.
int widest(const QFont& font, const std::vector<std::string>& texts) {
  const QFontMetrics metrics(font);
  int w = 0;
  for (const std::string& t : texts) w = std::max(w, metrics.horizontalAdvance(QString::fromStdString(t)));
  return w;
}

void expectWidest(FindResultModel& model, const QFont& font, const std::vector<std::string>& texts,
                  const std::string& what) {
  fill(model, texts);
  const int expected = widest(font, texts);
  for (int column = 0; column < 3; ++column)
    EXPECT_EQ(model.widestText(column), expected) << what << ", column " << column;
}

// The first text of each group is its widest, though others have more letters or wider letters
// one by one: neighbours kern apart, marks join their letter into a wider one, a tab reaches to
// the next tab stop, letters change their form in context.
const std::vector<Texts> kGroups = {
    {"kerning pairs",
     {"AAAAAAAAAAAAAAAAAAA", "-=-=-=-=-=-=-=-=-=-=-=", "VAVAVAVAVAVAVAVAVAVAV", "AVAVAVAVAVAVAVAVAVAV"}},
    {"marks composed with their letter", {times("l\u0320\u030C", 24), "lllllllllllllllllllllllllllllll", "mmmmmmmm"}},
    {"two marks composed with their letter",
     {times("\u0399\u0314\u0300", 16), "\u039C\u039C\u039C\u039C\u039C\u039C\u039C\u039C\u039C\u039C\u039C",
      "IIIIIIIIIIIIIIIIIIIIIIIIIIIII"}},
    {"marks after letters", {times("u\u0308", 20), "mmmmmmmmmmmm", "\u0308\u0308\u0308abc"}},
    {"tabs", {"\t\t", "mmmmmmmmmmmm", "\tmm", "a\tb"}},
    {"wide letters of East Asia",
     {"\u6587\u4EF6\u6587\u4EF6\u6587\u4EF6", "iiiiiiiiiiiiiiiiiiii", "\uD55C\uAE00\uD55C"},
     "",
     9,
     true},
    {"letters beyond U+FFFF",
     {"\U0001D54E\U0001D54E\U0001D54E\U0001D54E\U0001D54E", "WWWWW", "\U0001F468\u200D\U0001F469\u200D\U0001F467",
      "\U0001F1E9\U0001F1EA\U0001F1E9\U0001F1EA"},
     "",
     9,
     true},
    {"shaped in context and right to left",
     {"\u0915\u094D\u0937\u093F\u0915\u094D\u0937\u093F\u0915\u094D\u0937\u093F", "WWWWWWWWWWW",
      "iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii", "abc\u202Eabcabcabcabc",
      "\u0645\u062C\u0644\u062F \u0627\u0644\u0645\u0644\u0641\u0627\u062A", "\u05E9\u05DC\u05D5\u05DD"},
     "",
     9,
     true},
    {"very long names", {times("\u00E4", 127), times("W", 70) + ".dat", times("i", 254)}},
};
class FindResultModelGroupTest : public testing::TestWithParam<Texts> {};

TEST_P(FindResultModelGroupTest, EachColumnIsAsWideAsItsWidestTextWhereLetterCountsMislead) {
  const Texts& g = GetParam();
  const std::optional<QFont> font = installedFont(g.family, g.size);
  if (!font) GTEST_SKIP() << g.what << " shows its case in " << g.family << ", which is not installed";
  const QFontMetrics metrics(*font);
  FindResultModel model;
  model.setFont(*font);
  // The widest is still checked where the group's case does not show.
  if (!g.needsMoreFonts) {
    EXPECT_EQ(metrics.horizontalAdvance(QString::fromStdString(g.texts[0])), widest(*font, g.texts))
        << g.what << ": the group no longer shows its case in this font";
  }
  expectWidest(model, *font, g.texts, g.what);
  std::vector<std::string> reversed(g.texts.rbegin(), g.texts.rend());
  expectWidest(model, *font, reversed, std::string(g.what) + ", reversed");
}

INSTANTIATE_TEST_SUITE_P(Groups, FindResultModelGroupTest, testing::ValuesIn(kGroups),
                         [](const testing::TestParamInfo<Texts>& group) {
                           std::string name;
                           for (const char* c = group.param.what; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

// A plain text exactly that wide in the font, if the font makes one of these letters.
std::optional<std::string> textOfWidth(const QFont& font, int width) {
  const QFontMetrics metrics(font);
  for (int m = 0; m < 60; ++m)
    for (int i = 0; i < 12; ++i)
      for (int dots = 0; dots < 12; ++dots) {
        const std::string t = std::string(static_cast<size_t>(m), 'M') + std::string(static_cast<size_t>(i), 'i') +
                              std::string(static_cast<size_t>(dots), '.');
        const int w = metrics.horizontalAdvance(QString::fromStdString(t));
        if (w == width) return t;
        if (w > width) break;
      }
  return std::nullopt;
}

TEST(FindResultModelTest, EachColumnIsAsWideAsATextNoBoundOfItsLettersCovers) {
  // Texts whose width their letters and pairs do not add up to: a tab's reach, soft hyphens
  // and joiners, ligatures of three letters, letters of no script shown in the font of the
  // script beside them. Each comes with a plain text one pixel narrower, which a bound too low
  // would take for the widest.
  const std::vector<std::string> texts = {
      "Entwurf Scan\t1.txt",           "Effizienz offiziell",
      "Griffel Effizienz ffl",         "office ffl ffi ffj",
      "Trenn\u00ADung Trenn\u00ADung", "Ta\u200DVa\u200Dfi",
      "f\u200Ci f\u200Dl AV\u200CAV",  "\u2260=\u092F \u2260=\u092F",
      "1\u20E3\u0416 #\u20E3\u0416",   "\u6771#\u20E3 \u6771\u2260=\u6771",
      "\u0416\u2260=\u0416 \u0416(1)", "(\u6771) \u0416 \u00AB\u03A9\u00BB",
  };
  int fonts = 0;
  for (const char* family : {"DejaVu Sans", "Noto Sans", "Noto Sans CJK SC"}) {
    for (const int size : {7, 8, 9, 10, 11, 12, 13, 15, 18}) {
      const std::optional<QFont> font = installedFont(family, size);
      if (!font) continue;
      ++fonts;
      FindResultModel model;
      model.setFont(*font);
      const QFontMetrics metrics(*font);
      for (const std::string& t : texts) {
        const std::optional<std::string> narrower =
            textOfWidth(*font, metrics.horizontalAdvance(QString::fromStdString(t)) - 1);
        const std::string what = std::string(family) + " " + std::to_string(size) + ": " + t;
        std::vector<std::string> both{t};
        if (narrower) both.push_back(*narrower);
        expectWidest(model, *font, both, what);
        expectWidest(model, *font, {both.rbegin(), both.rend()}, what + ", reversed");
      }
    }
  }
  ASSERT_GT(fonts, 0) << "DejaVu Sans is not installed";
}

TEST(FindResultModelTest, TheWidestOfManyRandomTextsWhateverTheFontOrTheirOrder) {
  // Letters of many kinds mixed: pairs that kern, marks, letters beyond U+FFFF, tabs, and
  // so many texts that the widths are settled several times while they come.
  std::vector<std::u32string> alphabets = {
      U"abcdefghijklmnopqrstuvwxyzAVWTLJ-.äöüß ",
      U"AVTYLJfiflrkvw-.,'\"()",
      U"lioIuaeΙΑ\u0300\u0301\u0308\u030C\u0314\u0320\u0323\u0342",
      U"\t\u00AD\u200B\u200DaW\u6587\u4EF6\U0001D54E\U0001F468\U0001F1E9\U0001F1EA",
      U"\u0627\u0644\u0645\u062C\u05E9\u05DCabc\u0915\u094D\u0937",
  };
  std::mt19937 rng(20240);
  std::vector<std::string> texts;
  for (int n = 0; n < 9000; ++n) {
    const std::u32string& alphabet = alphabets[static_cast<size_t>(n) % alphabets.size()];
    std::uniform_int_distribution<size_t> letter(0, alphabet.size() - 1);
    const int length = 1 + static_cast<int>(rng() % 40);
    std::u32string t;
    for (int i = 0; i < length; ++i) t += alphabet[letter(rng)];
    texts.push_back(QString::fromUcs4(t.data(), static_cast<qsizetype>(t.size())).toStdString());
  }
  FindResultModel model;
  QFont font = QApplication::font();
  for (const int size : {9, 13}) {
    font.setPointSize(size);
    model.setFont(font);
    expectWidest(model, font, texts, "size " + std::to_string(size));
    std::shuffle(texts.begin(), texts.end(), rng);
    expectWidest(model, font, texts, "shuffled, size " + std::to_string(size));
  }
  // A font set after the rows came measures them anew.
  font.setPointSize(20);
  model.setFont(font);
  const int expected = widest(font, texts);
  for (int column = 0; column < 3; ++column) EXPECT_EQ(model.widestText(column), expected) << "column " << column;
}

TEST(FindResultModelTest, TheWidestOfTextsOfThousandsOfLettersInEachFont) {
  // Beyond the first few hundred letters met, what a pair adds comes from the font's tables,
  // not from measuring it: Han and Hangul by the thousand come first, and then letters that
  // kern (Latin, Greek, Cyrillic) are among those later ones, beside each other and beside the
  // first ones.
  std::u32string wide;
  for (char32_t c = 0x4E00; c < 0x4E00 + 3000; ++c) wide += c;
  for (char32_t c = 0xAC00; c < 0xAC00 + 2000; ++c) wide += c;
  const std::u32string kerning =
      U"AVTYLJWfrkvwy-.,'\"()\u00C0\u00C1\u00C5\u00D6\u00DD\u0391\u0392\u0393\u0394\u03A4\u03A5"
      U"\u0410\u0413\u0414\u0415\u0422\u0423\u0427\u042A\u0430\u0433\u0434\u0442\u0443";
  std::mt19937 rng(4711);
  std::vector<std::string> texts;
  const auto text = [&](const std::u32string& alphabet, int length) {
    std::uniform_int_distribution<size_t> letter(0, alphabet.size() - 1);
    std::u32string t;
    for (int i = 0; i < length; ++i) t += alphabet[letter(rng)];
    return QString::fromUcs4(t.data(), static_cast<qsizetype>(t.size())).toStdString();
  };
  // Numbers before letters of another script are shown in that script's font, as the
  // benchmarks' and many users' names have them.
  for (int n = 0; n < 400; ++n) texts.push_back((n % 2 ? std::to_string(n * 7919) + "_" : "") + text(wide, 20));
  for (int n = 0; n < 3000; ++n) texts.push_back(text(n % 2 ? kerning : kerning + wide.substr(0, 40), 1 + n % 30));
  int fonts = 0;
  for (const char* family : {"DejaVu Sans", "Noto Sans", "Noto Sans CJK SC"}) {
    for (const int size : {9, 14}) {
      const std::optional<QFont> font = installedFont(family, size);
      if (!font) continue;
      ++fonts;
      const std::string what = std::string(family) + " " + std::to_string(size);
      FindResultModel model;
      model.setFont(*font);
      expectWidest(model, *font, texts, what);
      // Pairs the font kerns apart, again and again, beside a plain text one pixel narrower:
      // their letters are long past the first met now.
      const QFontMetricsF metrics(*font);
      const auto width = [&](const std::u32string& t) {
        return metrics.horizontalAdvance(QString::fromUcs4(t.data(), static_cast<qsizetype>(t.size())));
      };
      for (const char32_t a : kerning)
        for (const char32_t b : kerning) {
          const double adds = width({a, b}) - width({a}) - width({b});
          if (adds < 0.05) continue;
          std::u32string t;
          while (width(t) < 60 || static_cast<double>(t.size()) * adds < 6) t += std::u32string{a, b};
          const std::string apart = QString::fromUcs4(t.data(), static_cast<qsizetype>(t.size())).toStdString();
          const std::optional<std::string> narrower =
              textOfWidth(*font, QFontMetrics(*font).horizontalAdvance(QString::fromStdString(apart)) - 1);
          if (narrower) expectWidest(model, *font, {*narrower, apart}, what + ": " + apart);
        }
    }
  }
  ASSERT_GT(fonts, 0) << "DejaVu Sans is not installed";
}

TEST(FindResultModelTest, ALargerFontMeasuresTheRowsInItsOwnWidths) {
  // One wide letter against a few narrow ones: in the larger font the wide letter is the wider
  // text, while the narrow ones are wider than the wide letter was in the smaller font. Widths
  // kept from the smaller font would take the narrow ones for the widest.
  const QFont small(QStringLiteral("DejaVu Sans"), 8);
  const QFont large(QStringLiteral("DejaVu Sans"), 24);
  const QFontMetrics s(small), l(large);
  const std::string wide = "W";
  std::string narrow;
  for (int n = 1; n < 10 && narrow.empty(); ++n) {
    const QString i(n, QLatin1Char('i'));
    if (l.horizontalAdvance(i) < l.horizontalAdvance(QStringLiteral("W")) &&
        l.horizontalAdvance(i) > s.horizontalAdvance(QStringLiteral("W")))
      narrow = i.toStdString();
  }
  if (narrow.empty()) GTEST_SKIP() << "the font shows no such pair of texts";
  FindResultModel model;
  model.setFont(small);
  fill(model, {narrow, wide});
  for (int column = 0; column < 3; ++column) EXPECT_EQ(model.widestText(column), widest(small, {narrow, wide}));
  model.setFont(large);
  for (int column = 0; column < 3; ++column)
    EXPECT_EQ(model.widestText(column), l.horizontalAdvance(QStringLiteral("W"))) << "column " << column;
}

TEST(FindResultModelTest, FoldersOfAnyIdsKeepTheirPaths) {
  // Ids that run from 1 and ids far beyond them or below 0, set again, and a parent set after
  // ids above it: each row shows its own folder's path.
  FindResultModel model;
  model.setFont(QApplication::font());
  const std::vector<int32_t> ids = {1, 2, 70000, 2147483647, -5, 3, 65536 * 8};
  int32_t parent = 0;
  for (const int32_t id : ids) {
    model.setPath(id, parent, "/" + std::to_string(id));
    parent = id;
  }
  model.setPath(3, 2, "/drei");
  for (size_t i = 0; i < ids.size(); ++i) model.append(static_cast<int32_t>(i + 1), 1, ids[i], "n");
  const QStringList expected = {
      "/1", "/1/2", "/1/2/70000", "/1/2/70000/2147483647", "/1/2/70000/2147483647/-5", "/1/2/drei", "/1/2/drei/524288"};
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_TRUE(model.hasPath(ids[i])) << ids[i];
    EXPECT_EQ(model.text(static_cast<int>(i), 2), expected[static_cast<qsizetype>(i)]) << ids[i];
  }
  EXPECT_FALSE(model.hasPath(4));
  EXPECT_FALSE(model.hasPath(2147483646));
}

TEST(FindResultModelTest, ThePathColumnIsAsWideAsItsWidestShownPathWhenPathsComeBeforeOrAfterItIsAsked) {
  // The paths are bounded only once their width is asked for: paths set later, set again under
  // a parent set after them, or shown by no row must count as they did when bounded at once.
  FindResultModel model;
  model.setFont(QApplication::font());
  const QFontMetrics metrics(QApplication::font());
  const auto width = [&](const QString& text) { return metrics.horizontalAdvance(text); };
  model.setPath(1, 0, "/top/");
  model.setPath(2, 1, "ii/");
  model.setPath(3, 1, times("W", 60) + "/");  // shown by no row
  model.setPath(7, 1, "a/");
  model.append(1, 1, 2, "n");
  EXPECT_EQ(model.widestText(2), width(QStringLiteral("/top/ii/")));
  model.setPath(4, 2, "mmmm/");
  model.append(2, 1, 4, "n");
  EXPECT_EQ(model.widestText(2), width(QStringLiteral("/top/ii/mmmm/")));
  model.setPath(5, 0, "/" + times("M", 12) + "/");
  model.setPath(7, 5, "ii/");
  model.setPath(6, 7, "x/");
  model.append(3, 1, 6, "n");
  EXPECT_EQ(model.widestText(2), width(QStringLiteral("/") + times("M", 12).c_str() + QStringLiteral("/ii/x/")));
  // Bounded anew in another font.
  QFont large = QApplication::font();
  large.setPointSize(large.pointSize() * 2);
  model.setFont(large);
  EXPECT_EQ(model.widestText(2), QFontMetrics(large).horizontalAdvance(QStringLiteral("/") + times("M", 12).c_str() +
                                                                       QStringLiteral("/ii/x/")));
}

TEST(FindResultModelTest, PathsGivenAtOnceJoinThoseSetOneByOneAndCountForTheRowsBefore) {
  // Rows come first, some of their paths one by one; then many paths at once, in no order, one
  // of them a folder set before (which keeps its own) and one shown by no row.
  FindResultModel model;
  model.setFont(QApplication::font());
  const QFontMetrics metrics(QApplication::font());
  model.setPath(9, 0, "/einzeln/");
  model.append(1, 1, 9, "a");
  model.append(2, 1, 3, "b");
  model.append(3, 1, 70000, "c");
  EXPECT_EQ(model.widestText(2), metrics.horizontalAdvance(QStringLiteral("/einzeln/")));
  PathTails given;
  const auto add = [&given](int32_t PID, int32_t parent, const std::string& tail) {
    given.tails.push_back({PID, parent, static_cast<uint32_t>(tail.size()), given.text.size()});
    given.text += tail;
  };
  add(3, 2, "drei/");
  add(70000, 2, "x/");
  add(2, 0, "/oben/");
  add(9, 0, "/anders/");
  add(8, 2, times("W", 60) + "/");  // shown by no row
  model.setPaths(std::move(given));
  EXPECT_EQ(model.text(0, 2), QStringLiteral("/einzeln/"));
  EXPECT_EQ(model.text(1, 2), QStringLiteral("/oben/drei/"));
  EXPECT_EQ(model.text(2, 2), QStringLiteral("/oben/x/"));
  EXPECT_TRUE(model.hasPath(8));
  EXPECT_EQ(model.widestText(2), metrics.horizontalAdvance(QStringLiteral("/oben/drei/")));
  model.append(4, 1, 8, "d");
  EXPECT_EQ(model.widestText(2), metrics.horizontalAdvance(QStringLiteral("/oben/") + times("W", 60).c_str() + "/"));
}

TEST(FindResultModelTest, NameBytesThatFormNoLetterCountAsTheListShowsThem) {
  const std::vector<std::string> names = {
      "\xFF\xFE\xFD\xFC\xFB", "abc\xC3", "\xE2\x82", "\xED\xA0\x80\xED\xB0\x80", "\xF0\x9D\x95\x8E\xF0\x9D\x95", "iii"};
  FindResultModel model;
  const QFont font = QApplication::font();
  model.setFont(font);
  int id = 1;
  for (const std::string& n : names) model.append(id++, 1, 1, n);
  EXPECT_EQ(model.widestText(0), widest(font, names));
}

}  // namespace
