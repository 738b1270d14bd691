/*
 * Translates the program's Jet-dialect SQL statements and criteria into SQLite SQL, and refuses
 * anything outside a small accepted subset by throwing 3075 (syntax error, source "DAO.Database").
 * A Translator tokenizes its source text, folds the tokens into a tree of parenthesised groups,
 * and emits the result clause by clause. statement() handles SELECT, DELETE, UPDATE and INSERT,
 * and criteria() handles a bare condition. Each expression passes through items(), foldConcat(),
 * collateComparisons() and expr(), in that order. Those steps consult a TextColumns set, built
 * from the schema by textColumnsOf(), to decide where the text collation is appended. Results are
 * memoized per column set and source text in two bounded caches.
 */
#include "platform/jet/JetSql.h"

#include "platform/jet/Connection.h"
#include "platform/jet/JetError.h"
#include "platform/runtime/RaisedError.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <sqlite3.h>

#include <vector>

// The translator works in three steps: tokens, a tree of parenthesised groups, and clause by
// clause emission. Every token must be one it knows; whatever falls outside the accepted set
// is refused with 3075 rather than handed to SQLite half-translated.
namespace jet {

namespace {

// Word is an unbracketed identifier or keyword; Name is a "[...]" name with its brackets stripped.
// Open marks a group node whose contents sit in Node::kids. Close never becomes a node of its own.
enum class Tok { Word, Name, String, Number, Param, Op, Open, Close, Comma, Dot, Semi };

// For String tokens, text is the content without its quotes, with each doubled quote already
// reduced to one.
struct Token {
  Tok kind;
  QString text;
};

// For an Open token, kids holds the nodes between the parentheses; group() consumes the matching
// ")" and never stores it.
struct Node {
  Token tok;
  std::vector<Node> kids;  // contents of a group "( ... )"
  bool isGroup() const { return tok.kind == Tok::Open; }
};

// Words that start a clause. clauses() splits the top level at them, treating BY only as the tail
// of GROUP and ORDER. Met anywhere else, items() refuses them.
const QSet<QString>& clauseWords() {
  static const QSet<QString> s = {"SELECT", "FROM",   "WHERE",  "GROUP",  "ORDER", "BY",    "HAVING",
                                  "SET",    "DELETE", "UPDATE", "INSERT", "INTO",  "VALUES"};
  return s;
}

// Words that items() keeps as keywords in an expression; TRUE, FALSE, NULL and AS are rewritten
// there. A word from this set followed by a group is not read as a function call, so "NOT (x)"
// stays a keyword and a group.
const QSet<QString>& exprWords() {
  static const QSet<QString> s = {"AND",   "OR",   "NOT",   "IS",   "NULL", "LIKE", "AS",
                                  "INNER", "LEFT", "OUTER", "JOIN", "ON",   "TRUE", "FALSE"};
  return s;
}

// Reserved words of either dialect that the program's texts never use.
const QSet<QString>& refusedWords() {
  // Checked in items() before any other test, so each of these words fails wherever it stands in
  // an expression, including "DISTINCT" right after SELECT and "IN (...)".
  static const QSet<QString> s = {
      "TOP",       "DISTINCT",    "DISTINCTROW", "UNION",  "ALL",       "PIVOT",   "TRANSFORM", "PARAMETERS",
      "WITH",      "OWNERACCESS", "EXISTS",      "IN",     "BETWEEN",   "ESCAPE",  "LIMIT",     "OFFSET",
      "CASE",      "WHEN",        "THEN",        "ELSE",   "END",       "CAST",    "COLLATE",   "GLOB",
      "REGEXP",    "MATCH",       "RIGHT",       "FULL",   "CROSS",     "NATURAL", "USING",     "EXCEPT",
      "INTERSECT", "CREATE",      "DROP",        "ALTER",  "TABLE",     "INDEX",   "PRAGMA",    "ATTACH",
      "DETACH",    "VACUUM",      "BEGIN",       "COMMIT", "ROLLBACK",  "REPLACE", "MOD",       "XOR",
      "EQV",       "IMP",         "ANY",         "SOME",   "RETURNING", "WINDOW",  "OVER"};
  return s;
}

// sqlName is emitted as it stands; minArgs and maxArgs bound the count of translated arguments,
// both inclusive.
struct Function {
  const char* sqlName;
  int minArgs;
  int maxArgs;
};

// Keys are upper case and functionCall() looks up the upper-cased name, so "nz", "Nz" and "NZ"
// match alike. NZ is the only entry that accepts two different argument counts (1 or 2).
const QHash<QString, Function>& functions() {
  static const QHash<QString, Function> f = {{"COUNT", {"count", 1, 1}},   {"SUM", {"sum", 1, 1}},
                                             {"AVG", {"avg", 1, 1}},       {"MAX", {"max", 1, 1}},
                                             {"MIN", {"min", 1, 1}},       {"FIRST", {"jet_first", 1, 1}},
                                             {"LAST", {"jet_last", 1, 1}}, {"CHR", {"jet_chr", 1, 1}},
                                             {"NZ", {"jet_nz", 1, 2}},     {"IIF", {"iif", 3, 3}}};
  return f;
}

// Both quote kinds of the source end here as a single-quoted SQLite text. For example, the token
// text O'Brien becomes 'O''Brien', and "a""b" (token text a"b) becomes 'a"b'.
QString quoteText(const QString& text) {
  QString t = text;
  t.replace(QLatin1Char('\''), QStringLiteral("''"));
  return QLatin1Char('\'') + t + QLatin1Char('\'');
}

// One emitted piece of an expression.
struct Item {
  // Operand is a value, a name, a call or a group; Keyword is a word such as AND or an "AS name"
  // pair; Operator is a symbol token.
  enum class Kind { Operand, Keyword, Operator };
  Item(Kind k, QString t) : kind(k), text(std::move(t)) {}
  Kind kind;
  QString text;
  // True only for a column reference; "t.*" and parenthesised names clear or never set it.
  bool plainName = false;  // a column reference, possibly qualified
  // Count of dot-separated parts: "t.col" gives 2 and lastPart "col" (unquoted).
  int nameParts = 0;
  QString lastPart;
  // Set once the collation clause has been appended, so that no later step appends it twice.
  bool collated = false;  // carries COLLATE JETTEXT already
  // Set for a string literal; refuseTextAsCondition() and condition() use it to refuse a bare text
  // standing as a condition.
  bool textLiteral = false;
  bool textColumn = false;  // a column that holds texts, alone or in brackets
};

// Summary of one translated expression. The flags other than hasCondition are copied from the item
// only when the expression consists of exactly one item.
struct Expr {
  QString text;
  bool plainName = false;
  int nameParts = 0;
  QString lastPart;
  bool collated = false;
  bool textLiteral = false;
  bool textColumn = false;
  // sortTerm() uses it to refuse a comparison or logical term in GROUP BY or ORDER BY.
  bool hasCondition = false;  // a comparison or logical operator at the top level
};

// LIKE is a keyword rather than an operator, so collateComparisons() does not add the collation to
// LIKE's operands.
bool isComparison(const Item& it) {
  return it.kind == Item::Kind::Operator && (it.text == u"=" || it.text == u"<>" || it.text == u"<" ||
                                             it.text == u">" || it.text == u"<=" || it.text == u">=");
}

// Built once; kTextCollation comes from the included header, and the result has the form " COLLATE
// <name>" with a leading space.
const QString& collateClause() {
  static const QString c = QStringLiteral(" COLLATE ") + QString::fromLatin1(kTextCollation);
  return c;
}

// "&" is not included because foldConcat() treats it separately and tests its neighbours with this
// function.
bool isArithmetic(const Item& it) {
  return it.kind == Item::Kind::Operator && (it.text == u"+" || it.text == u"-" || it.text == u"*" || it.text == u"/");
}

// Keeps references to the source text and the column set, so it must not outlive either;
// cachedTranslation() builds it on the stack for a single call.
class Translator {
 public:
  Translator(const QString& source, const TextColumns& textColumns) : src_(source), text_(textColumns) {}

  QString statement() {
    std::vector<Node> nodes = parse();
    if (nodes.empty()) fail(QStringLiteral("leerer SQL-Text"));
    const QString first = upperWord(nodes[0]);
    if (first == u"SELECT") return selectStatement(nodes);
    if (first == u"DELETE") return deleteStatement(nodes);
    if (first == u"UPDATE") return updateStatement(nodes);
    if (first == u"INSERT") return insertStatement(nodes);
    fail(QStringLiteral("unbekannte Anweisung \"%1\"").arg(nodes[0].tok.text));
  }

  // A criterion is a single condition without clause words, which items() refuses; its result is
  // tested like a WHERE body.
  QString criteria() {
    std::vector<Node> nodes = parse();
    if (nodes.empty()) fail(QStringLiteral("leeres Kriterium"));
    return condition(nodes, 0, nodes.size()).text;
  }

 private:
  // Quotes the whole source text in the description, so the user can see which text failed, not
  // only the offending piece.
  [[noreturn]] void fail(const QString& why) const {
    throw rt::RaisedError(err::kSyntax, QStringLiteral("DAO.Database"),
                          QStringLiteral("Syntaxfehler in der Abfrage: %1 (in \"%2\").").arg(why, src_));
  }

  // ---- tokens and tree ------------------------------------------------------------------

  std::vector<Token> tokenize() const {
    std::vector<Token> out;
    const QString& s = src_;
    const qsizetype n = s.size();
    qsizetype i = 0;
    // Scans the text one character at a time; each branch leaves i on the first character it has
    // not consumed.
    while (i < n) {
      const QChar c = s[i];
      if (c.isSpace()) {
        ++i;
        continue;
      }
      // Unicode letters count, so "Straße" or "Größe" is a single Word token.
      if (c.isLetter() || c == u'_') {
        qsizetype j = i + 1;
        while (j < n && (s[j].isLetterOrNumber() || s[j] == u'_')) ++j;
        out.push_back({Tok::Word, s.mid(i, j - i)});
        i = j;
      } else if (c.isDigit()) {
        qsizetype j = i;
        while (j < n && s[j].isDigit()) ++j;
        if (j < n && s[j] == u'.' && j + 1 < n && s[j + 1].isDigit()) {
          ++j;
          while (j < n && s[j].isDigit()) ++j;
        }
        if (j < n && (s[j] == u'e' || s[j] == u'E')) {
          qsizetype k = j + 1;
          if (k < n && (s[k] == u'+' || s[k] == u'-')) ++k;
          if (k < n && s[k].isDigit()) {
            while (k < n && s[k].isDigit()) ++k;
            j = k;
          }
        }
        // A letter or underscore straight after the digits is refused instead of split off, so
        // "12abc" fails with the text "12a".
        if (j < n && (s[j].isLetter() || s[j] == u'_'))
          fail(QStringLiteral("ungültige Zahl bei \"%1\"").arg(s.mid(i, j - i + 1)));
        out.push_back({Tok::Number, s.mid(i, j - i)});
        i = j;
      } else if (c == u'[') {
        const qsizetype close = s.indexOf(u']', i + 1);
        if (close < 0) fail(QStringLiteral("\"[\" ohne \"]\""));
        if (close == i + 1) fail(QStringLiteral("leerer Name \"[]\""));
        out.push_back({Tok::Name, s.mid(i + 1, close - i - 1)});
        i = close + 1;
      } else if (c == u'\'' || c == u'"') {
        QString text;
        qsizetype j = i + 1;
        for (;;) {
          if (j >= n) fail(QStringLiteral("Zeichenfolge ohne schließendes %1").arg(c));
          if (s[j] == c) {
            if (j + 1 < n && s[j + 1] == c) {  // doubled quote inside the text
              text += c;
              j += 2;
              continue;
            }
            break;
          }
          text += s[j++];
        }
        out.push_back({Tok::String, text});
        i = j + 1;
      } else if (c == u'<' && i + 1 < n && (s[i + 1] == u'>' || s[i + 1] == u'=')) {
        out.push_back({Tok::Op, s.mid(i, 2)});
        i += 2;
      } else if (c == u'>' && i + 1 < n && s[i + 1] == u'=') {
        out.push_back({Tok::Op, s.mid(i, 2)});
        i += 2;
      } else if (QStringLiteral("=<>+-*/&").contains(c)) {
        out.push_back({Tok::Op, QString(c)});
        ++i;
      } else {
        Tok kind;
        switch (c.unicode()) {
          case '(':
            kind = Tok::Open;
            break;
          case ')':
            kind = Tok::Close;
            break;
          case ',':
            kind = Tok::Comma;
            break;
          case '.':
            kind = Tok::Dot;
            break;
          case ';':
            kind = Tok::Semi;
            break;
          case '?':
            kind = Tok::Param;
            break;
          // No date literal or "#"-placeholder is translated. Up to twelve characters from the "#"
          // onward are shown in the description.
          case '#':
            fail(QStringLiteral("Datumsliteral oder nicht ersetzter Platzhalter bei \"%1\"").arg(s.mid(i, 12)));
          default:
            fail(QStringLiteral("unbekanntes Zeichen \"%1\"").arg(c));
        }
        out.push_back({kind, QString(c)});
        ++i;
      }
    }
    return out;
  }

  std::vector<Node> parse() const {
    std::vector<Token> tokens = tokenize();
    if (!tokens.empty() && tokens.back().kind == Tok::Semi) tokens.pop_back();
    for (const Token& t : tokens)
      if (t.kind == Tok::Semi) fail(QStringLiteral("mehr als eine Anweisung"));
    size_t pos = 0;
    std::vector<Node> nodes = group(tokens, pos, 0);
    if (pos < tokens.size()) fail(QStringLiteral("\")\" ohne \"(\""));
    return nodes;
  }

  // Every level of brackets is a level of recursion here and in the emission; the program's
  // texts nest a few levels, a text built to nest thousands would overflow the stack.
  static constexpr int kMaxNesting = 64;

  // Returns at a ")" without consuming it, so the caller can tell a proper close apart from
  // running out of tokens. With 65 nested "(", depth exceeds kMaxNesting and the call fails.
  std::vector<Node> group(const std::vector<Token>& tokens, size_t& pos, int depth) const {
    if (depth > kMaxNesting) fail(QStringLiteral("zu tief geschachtelte Klammern"));
    std::vector<Node> out;
    while (pos < tokens.size()) {
      const Token& t = tokens[pos];
      if (t.kind == Tok::Close) return out;
      ++pos;
      Node node{t, {}};
      if (t.kind == Tok::Open) {
        node.kids = group(tokens, pos, depth + 1);
        // The tokens ran out inside this group, so its ")" is missing.
        if (pos >= tokens.size()) fail(QStringLiteral("\"(\" ohne \")\""));
        ++pos;  // the ")"
        // Because no group is ever empty, items() can read kids[0] without a bounds check.
        if (node.kids.empty()) fail(QStringLiteral("leere Klammer"));
      }
      out.push_back(std::move(node));
    }
    return out;
  }

  // Returns an empty text for anything that is not a Word, so a bracketed [Select] is never taken
  // for a keyword.
  static QString upperWord(const Node& n) { return n.tok.kind == Tok::Word ? n.tok.text.toUpper() : QString(); }

  // ---- expressions ----------------------------------------------------------------------

  static bool isNameToken(const Node& n) { return n.tok.kind == Tok::Word || n.tok.kind == Tok::Name; }

  // A name with qualifiers, "t.col", "[t].[col]" or "t.*", starting at i.
  Item nameChain(const std::vector<Node>& nodes, size_t& i, size_t e) const {
    Item it{Item::Kind::Operand, quoteName(nodes[i].tok.text)};
    it.plainName = true;
    it.nameParts = 1;
    it.lastPart = nodes[i].tok.text;
    ++i;
    while (i < e && nodes[i].tok.kind == Tok::Dot) {
      if (i + 1 >= e) fail(QStringLiteral("Name endet mit \".\""));
      const Node& next = nodes[i + 1];
      if (next.tok.kind == Tok::Op && next.tok.text == u"*") {
        it.text += QStringLiteral(".*");
        it.plainName = false;
        i += 2;
        return it;
      }
      if (!isNameToken(next)) fail(QStringLiteral("nach \".\" fehlt ein Name"));
      it.text += QLatin1Char('.') + quoteName(next.tok.text);
      it.lastPart = next.tok.text;
      ++it.nameParts;
      i += 2;
    }
    // Only the last part is looked up, case-insensitively, whatever table the name is qualified
    // with.
    it.textColumn = text_.contains(it.lastPart);
    return it;
  }

  // Translates "NAME(args)". The returned item has every flag cleared, so a call's result is never
  // treated as a text column by collateComparisons() or sortTerm().
  Item functionCall(const Node& nameNode, const Node& args) const {
    const QString upper = nameNode.tok.text.toUpper();
    const auto f = functions().constFind(upper);
    if (f == functions().constEnd()) fail(QStringLiteral("unbekannte Funktion \"%1\"").arg(nameNode.tok.text));
    QStringList parts;
    const auto& kids = args.kids;
    // COUNT(*) is the only place a bare "*" is accepted as an argument.
    if (upper == u"COUNT" && kids.size() == 1 && kids[0].tok.kind == Tok::Op && kids[0].tok.text == u"*") {
      parts << QStringLiteral("*");
    } else {
      // The text collation gives Max and Min of texts their order.
      const bool ordered = upper == u"MAX" || upper == u"MIN";
      for (const auto& [b, e] : splitCommas(kids, 0, kids.size())) {
        const Expr arg = expr(kids, b, e);
        // MAX and MIN of a text column compare through the collation. Any other argument passes
        // unchanged.
        parts << (ordered && arg.textColumn && !arg.collated ? arg.text + collateClause() : arg.text);
      }
    }
    // The count is checked after the arguments are translated, so a fault inside an argument is
    // reported first.
    if (parts.size() < f->minArgs || parts.size() > f->maxArgs)
      fail(QStringLiteral("falsche Anzahl von Argumenten für \"%1\"").arg(nameNode.tok.text));
    Item it{Item::Kind::Operand,
            QString::fromLatin1(f->sqlName) + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')')};
    return it;
  }

  // Returns half-open ranges between top-level commas; commas inside parentheses sit in kids and
  // do not split. Example: "a, f(b, c)" gives two ranges. A leading, trailing or doubled comma, or
  // an empty range b == e, fails.
  std::vector<std::pair<size_t, size_t>> splitCommas(const std::vector<Node>& nodes, size_t b, size_t e) const {
    std::vector<std::pair<size_t, size_t>> out;
    size_t start = b;
    for (size_t i = b; i <= e; ++i) {
      if (i == e || nodes[i].tok.kind == Tok::Comma) {
        if (i == start) fail(QStringLiteral("leerer Eintrag in einer Liste"));
        out.emplace_back(start, i);
        start = i + 1;
      }
    }
    return out;
  }

  // Flattens nodes [b, e) into items. Each nested group is translated recursively into a single
  // operand.
  std::vector<Item> items(const std::vector<Node>& nodes, size_t b, size_t e) const {
    std::vector<Item> out;
    size_t i = b;
    while (i < e) {
      const Node& n = nodes[i];
      switch (n.tok.kind) {
        case Tok::Word: {
          const QString u = n.tok.text.toUpper();
          if (refusedWords().contains(u))
            fail(QStringLiteral("nicht unterstütztes Schlüsselwort \"%1\"").arg(n.tok.text));
          if (clauseWords().contains(u)) fail(QStringLiteral("\"%1\" an dieser Stelle").arg(n.tok.text));
          const bool keyword = exprWords().contains(u);
          // Any word outside exprWords that is followed by a group is a call; an unknown name then
          // fails in functionCall().
          if (!keyword && i + 1 < e && nodes[i + 1].isGroup()) {
            out.push_back(functionCall(n, nodes[i + 1]));
            i += 2;
          } else if (u == u"TRUE" || u == u"FALSE") {
            // TRUE becomes the number -1 and FALSE the number 0.
            out.push_back({Item::Kind::Operand, u == u"TRUE" ? QStringLiteral("-1") : QStringLiteral("0")});
            ++i;
          } else if (u == u"NULL") {
            out.push_back({Item::Kind::Operand, QStringLiteral("NULL")});
            ++i;
          } else if (u == u"AS") {
            // AS and its name form a single Keyword item, so the operand before it and the keyword
            // do not trip the missing-operator check in expr().
            if (i + 1 >= e || !isNameToken(nodes[i + 1])) fail(QStringLiteral("nach AS fehlt ein Name"));
            out.push_back({Item::Kind::Keyword, QStringLiteral("AS ") + quoteName(nodes[i + 1].tok.text)});
            i += 2;
          } else if (keyword) {
            out.push_back({Item::Kind::Keyword, u});
            ++i;
          } else {
            out.push_back(nameChain(nodes, i, e));
          }
          break;
        }
        case Tok::Name:
          out.push_back(nameChain(nodes, i, e));
          break;
        case Tok::String: {
          Item text{Item::Kind::Operand, quoteText(n.tok.text)};
          text.textLiteral = true;
          out.push_back(std::move(text));
          ++i;
          break;
        }
        case Tok::Number:
          out.push_back({Item::Kind::Operand, n.tok.text});
          ++i;
          break;
        case Tok::Param:
          out.push_back({Item::Kind::Operand, QStringLiteral("?")});
          ++i;
          break;
        case Tok::Open: {
          // kids is never empty (see group()), so its first node can be inspected for a subquery.
          if (upperWord(n.kids[0]) == u"SELECT") fail(QStringLiteral("Unterabfragen werden nicht unterstützt"));
          const Expr inner = expr(n.kids, 0, n.kids.size());
          Item group{Item::Kind::Operand, QLatin1Char('(') + inner.text + QLatin1Char(')')};
          // A group keeps textColumn and collated but not plainName. So "(col)" is sorted with the
          // collation in sortTerm(), and it is refused as an UPDATE or SET target.
          group.textColumn = inner.textColumn;
          group.collated = inner.collated;
          out.push_back(std::move(group));
          ++i;
          break;
        }
        // Operators pass through unchanged, including "&", which foldConcat() handles next.
        case Tok::Op:
          out.push_back({Item::Kind::Operator, n.tok.text});
          ++i;
          break;
        // A comma at this level means a list where one expression was expected; this also refuses
        // "FROM a, b".
        case Tok::Comma:
          fail(QStringLiteral("unerwartetes Komma"));
        case Tok::Dot:
          fail(QStringLiteral("unerwarteter Punkt"));
        default:
          fail(QStringLiteral("unerwartetes \"%1\"").arg(n.tok.text));
      }
    }
    return out;
  }

  // Jet's "&" joins texts and treats Null as empty; its operands must be simple (a name, a
  // literal, a call or a parenthesis), since "&" binds looser than + and - in Jet but "||"
  // binds tighter in SQLite.
  std::vector<Item> foldConcat(const std::vector<Item>& in) const {
    std::vector<Item> out;
    for (size_t j = 0; j < in.size(); ++j) {
      const bool startsChain = in[j].kind == Item::Kind::Operand && j + 1 < in.size() &&
                               in[j + 1].kind == Item::Kind::Operator && in[j + 1].text == u"&";
      if (in[j].kind == Item::Kind::Operator && in[j].text == u"&") fail(QStringLiteral("\"&\" ohne Operanden"));
      if (!startsChain) {
        out.push_back(in[j]);
        continue;
      }
      // out.back() is the item before the chain, so "x + a & b" and "-a & b" fail here.
      if (!out.empty() && isArithmetic(out.back()))
        fail(QStringLiteral("\"&\" neben einem Rechenzeichen; bitte Klammern setzen"));
      QStringList parts{in[j].text};
      while (j + 1 < in.size() && in[j + 1].kind == Item::Kind::Operator && in[j + 1].text == u"&") {
        // Each "&" must be followed by an operand item; "a & NOT b" and a trailing "&" fail.
        if (j + 2 >= in.size() || in[j + 2].kind != Item::Kind::Operand) fail(QStringLiteral("\"&\" ohne Operanden"));
        parts << in[j + 2].text;
        j += 2;
      }
      // Checks the item after the chain, so "a & b + 1" fails.
      if (j + 1 < in.size() && isArithmetic(in[j + 1]))
        fail(QStringLiteral("\"&\" neben einem Rechenzeichen; bitte Klammern setzen"));
      // The joined text compares like a text column, not byte by byte.
      Item joined{Item::Kind::Operand, QStringLiteral("jet_concat(") + parts.join(QStringLiteral(", ")) +
                                           QLatin1Char(')') + collateClause()};
      joined.collated = true;
      out.push_back(std::move(joined));
    }
    return out;
  }

  // A bare text between AND and OR is no condition in Jet (a type mismatch), but SQLite would
  // take "x' OR '1" as true: the typical result of a quote that broke out of its literal.
  void refuseTextAsCondition(const std::vector<Item>& list) const {
    // Splits the list at top-level AND and OR, and refuses a segment that is a single text
    // literal, after any leading NOTs. Example: "x = 'a' OR 'b'" fails on 'b', while "'a' = x OR
    // y" passes. Inner groups are checked in their own expr() call.
    auto isLogical = [](const Item& it) {
      return it.kind == Item::Kind::Keyword && (it.text == u"AND" || it.text == u"OR");
    };
    bool logical = false;
    for (const Item& it : list) logical = logical || isLogical(it);
    if (!logical) return;
    size_t start = 0;
    for (size_t j = 0; j <= list.size(); ++j) {
      if (j < list.size() && !isLogical(list[j])) continue;
      size_t k = start;
      while (k < j && list[k].kind == Item::Kind::Keyword && list[k].text == u"NOT") ++k;
      if (k + 1 == j && list[k].textLiteral) fail(QStringLiteral("Text %1 als Bedingung").arg(list[k].text));
      start = j + 1;
    }
  }

  // A WHERE or HAVING clause, or a criterion.
  Expr condition(const std::vector<Node>& nodes, size_t b, size_t e) const {
    // Catches a clause that is nothing but a single text literal; refuseTextAsCondition() only
    // acts when an AND or OR is present.
    const Expr x = expr(nodes, b, e);
    if (x.textLiteral) fail(QStringLiteral("Text als Bedingung"));
    return x;
  }

  // The stored schema names no collation: a text column compared with anything compares
  // through the text collation, which SQLite takes from either side.
  static void collateComparisons(std::vector<Item>& list) {
    // Only the operands directly beside each comparison are considered. Example: for "Name = 'x'",
    // where Name is a text column, the result is "Name" COLLATE ... = 'x'.
    for (size_t j = 0; j < list.size(); ++j) {
      if (!isComparison(list[j])) continue;
      // Both indices are unsigned, so for j == 0 the value j - 1 wraps to a huge number that the
      // test below skips.
      for (size_t k : {j - 1, j + 1}) {
        if (k >= list.size()) continue;  // j - 1 wrapped around, or nothing follows
        Item& side = list[k];
        if (side.kind != Item::Kind::Operand || !side.textColumn || side.collated) continue;
        side.text += collateClause();
        side.collated = true;
      }
    }
  }

  // Runs the pipeline (items, then "&" folding, then collation) and then checks the order of the
  // items.
  Expr expr(const std::vector<Node>& nodes, size_t b, size_t e) const {
    if (b >= e) fail(QStringLiteral("fehlender Ausdruck"));
    std::vector<Item> list = foldConcat(items(nodes, b, e));
    collateComparisons(list);
    Expr x;
    QStringList parts;
    for (size_t j = 0; j < list.size(); ++j) {
      const Item& it = list[j];
      if (j > 0) {
        const Item& prev = list[j - 1];
        // Two operands in a row, such as "a b", fail.
        if (prev.kind == Item::Kind::Operand && it.kind == Item::Kind::Operand)
          fail(QStringLiteral("fehlender Operator vor \"%1\"").arg(it.text));
        // A second operator is allowed only as a sign, as in "a = -1" or "a * +2".
        if (prev.kind == Item::Kind::Operator && it.kind == Item::Kind::Operator && it.text != u"-" && it.text != u"+")
          fail(QStringLiteral("zwei Operatoren hintereinander"));
      }
      // After foldConcat() the only operators left outside + - * / are comparisons, so this marks
      // a comparison.
      if (it.kind == Item::Kind::Operator && it.text != u"+" && it.text != u"-" && it.text != u"*" && it.text != u"/")
        x.hasCondition = true;
      if (it.kind == Item::Kind::Keyword &&
          (it.text == u"AND" || it.text == u"OR" || it.text == u"NOT" || it.text == u"IS" || it.text == u"LIKE"))
        x.hasCondition = true;
      parts << it.text;
    }
    // The list is never empty here, since b < e and every node yields at least one item; a
    // trailing operator such as "a =" fails.
    if (list.back().kind == Item::Kind::Operator) fail(QStringLiteral("unvollständiger Ausdruck"));
    refuseTextAsCondition(list);
    x.text = parts.join(QLatin1Char(' '));
    x.collated = list.size() == 1 && list[0].collated;
    x.textLiteral = list.size() == 1 && list[0].textLiteral;
    x.textColumn = list.size() == 1 && list[0].textColumn;
    if (list.size() == 1 && list[0].plainName) {
      x.plainName = true;
      x.nameParts = list[0].nameParts;
      x.lastPart = list[0].lastPart;
    }
    return x;
  }

  // ---- statements -----------------------------------------------------------------------

  struct Clause {
    // keyword is upper case. [b, e) is the body within the top-level nodes, starting after BY for
    // GROUP and ORDER.
    QString keyword;
    size_t b, e;  // body
  };

  // Splits the top level into clauses; `allowed` lists the clause words in their order.
  std::vector<Clause> clauses(const std::vector<Node>& nodes, const QStringList& allowed) const {
    // Every non-clause node extends the body of the last clause, so the text must start with a
    // clause word.
    std::vector<Clause> out;
    int lastRank = -1;
    for (size_t i = 0; i < nodes.size();) {
      const QString u = upperWord(nodes[i]);
      const bool isClause = clauseWords().contains(u) && u != u"BY";
      if (!isClause) {
        if (out.empty()) fail(QStringLiteral("unerwarteter Anfang"));
        out.back().e = ++i;
        continue;
      }
      const int rank = static_cast<int>(allowed.indexOf(u));
      // Each clause must appear in the order of `allowed`, and at most once. Example: "SELECT a
      // WHERE x FROM t" fails at FROM, because its rank 1 is not greater than WHERE's rank 2.
      if (rank < 0 || rank <= lastRank) fail(QStringLiteral("\"%1\" an dieser Stelle").arg(nodes[i].tok.text));
      lastRank = rank;
      size_t body = i + 1;
      if (u == u"GROUP" || u == u"ORDER") {
        if (body >= nodes.size() || upperWord(nodes[body]) != u"BY")
          fail(QStringLiteral("nach \"%1\" fehlt BY").arg(nodes[i].tok.text));
        ++body;
      }
      // The body starts empty (e == b); requireBody() later refuses it if no node extended it.
      out.push_back({u, body, body});
      i = body;
    }
    return out;
  }

  void requireBody(const Clause& c) const {
    if (c.b >= c.e) fail(QStringLiteral("leere %1-Klausel").arg(c.keyword));
  }

  // GROUP BY and ORDER BY terms: text columns and text expressions get the collation; other
  // plain columns stay bare, so that their indexes serve the order.
  QString sortTerm(const std::vector<Node>& nodes, size_t b, size_t e, bool allowDirection,
                   const QString& clause) const {
    // ASC or DESC is stripped only when another node precedes it, so a column named Desc on its
    // own stays a name.
    QString direction;
    if (allowDirection && e - b > 1) {
      const QString u = upperWord(nodes[e - 1]);
      if (u == u"DESC" || u == u"ASC") {
        direction = QLatin1Char(' ') + u;
        --e;
      }
    }
    const Expr x = expr(nodes, b, e);
    if (x.hasCondition) fail(QStringLiteral("Bedingung in %1").arg(clause));
    QString text = x.text;
    // A plain non-text column stays bare; anything else gets the collation unless it already has
    // it. Examples: "Id" stays "Id", while "Preis * 2" and "(Id)" get the collation.
    if (!x.collated && (!x.plainName || x.textColumn)) text += collateClause();
    return text + direction;
  }

  QString selectStatement(const std::vector<Node>& nodes) const {
    // FROM goes through expr(), so it accepts one table or a JOIN ... ON chain, but not a comma
    // list.
    const auto cs = clauses(nodes, {"SELECT", "FROM", "WHERE", "GROUP", "HAVING", "ORDER"});
    QStringList out;
    for (const Clause& c : cs) {
      requireBody(c);
      QStringList terms;
      if (c.keyword == u"SELECT") {
        for (const auto& [b, e] : splitCommas(nodes, c.b, c.e)) {
          // A bare "*" is accepted only as an entry on its own.
          if (e - b == 1 && nodes[b].tok.kind == Tok::Op && nodes[b].tok.text == u"*") {
            terms << QStringLiteral("*");
            continue;
          }
          const Expr x = expr(nodes, b, e);
          // A qualified column gets its own name: SQLite does not promise one without AS.
          terms << (x.plainName && x.nameParts > 1 ? x.text + QStringLiteral(" AS ") + quoteName(x.lastPart) : x.text);
        }
        out << QStringLiteral("SELECT ") + terms.join(QStringLiteral(", "));
      } else if (c.keyword == u"GROUP" || c.keyword == u"ORDER") {
        const bool order = c.keyword == u"ORDER";
        for (const auto& [b, e] : splitCommas(nodes, c.b, c.e))
          terms << sortTerm(nodes, b, e, order, order ? QStringLiteral("ORDER BY") : QStringLiteral("GROUP BY"));
        out << c.keyword + QStringLiteral(" BY ") + terms.join(QStringLiteral(", "));
      } else if (c.keyword == u"FROM") {
        out << QStringLiteral("FROM ") + expr(nodes, c.b, c.e).text;
      } else {
        out << c.keyword + QLatin1Char(' ') + condition(nodes, c.b, c.e).text;
      }
    }
    return out.join(QLatin1Char(' '));
  }

  QString deleteStatement(const std::vector<Node>& nodes) const {
    // cs[0] is always the DELETE clause, because the text starts with DELETE and DELETE has rank
    // 0.
    const auto cs = clauses(nodes, {"DELETE", "FROM", "WHERE"});
    if (cs.size() < 2 || cs[1].keyword != u"FROM") fail(QStringLiteral("DELETE ohne FROM"));
    // "DELETE t.* FROM t" and "DELETE * FROM t" both mean "DELETE FROM t".
    const Clause& d = cs[0];
    const size_t n = d.e - d.b;
    auto isStar = [&](size_t i) { return nodes[i].tok.kind == Tok::Op && nodes[i].tok.text == u"*"; };
    // The forms accepted are an empty body, "*", and "name.*".
    const bool ok = n == 0 || (n == 1 && isStar(d.b)) ||
                    (n == 3 && isNameToken(nodes[d.b]) && nodes[d.b + 1].tok.kind == Tok::Dot && isStar(d.b + 2));
    if (!ok) fail(QStringLiteral("nach DELETE ist nur \"*\" oder \"Tabelle.*\" erlaubt"));
    QStringList out{QStringLiteral("DELETE")};
    for (size_t k = 1; k < cs.size(); ++k) {
      requireBody(cs[k]);
      const Expr x = cs[k].keyword == u"FROM" ? expr(nodes, cs[k].b, cs[k].e) : condition(nodes, cs[k].b, cs[k].e);
      // FROM must be a single plain name; a join or an alias fails.
      if (cs[k].keyword == u"FROM" && !x.plainName) fail(QStringLiteral("DELETE aus mehr als einer Tabelle"));
      out << cs[k].keyword + QLatin1Char(' ') + x.text;
    }
    return out.join(QLatin1Char(' '));
  }

  QString updateStatement(const std::vector<Node>& nodes) const {
    // SET must directly follow UPDATE; WHERE is optional.
    const auto cs = clauses(nodes, {"UPDATE", "SET", "WHERE"});
    if (cs.size() < 2 || cs[1].keyword != u"SET") fail(QStringLiteral("UPDATE ohne SET"));
    QStringList out;
    for (const Clause& c : cs) {
      requireBody(c);
      if (c.keyword == u"UPDATE") {
        const Expr t = expr(nodes, c.b, c.e);
        // The target must be a single plain name; a join or a group fails.
        if (!t.plainName) fail(QStringLiteral("UPDATE auf mehr als eine Tabelle"));
        out << QStringLiteral("UPDATE ") + t.text;
      } else if (c.keyword == u"SET") {
        // SQLite takes no table qualifier on the assigned column: "SET t.col =" -> "SET col =".
        QStringList sets;
        for (const auto& [b, e] : splitCommas(nodes, c.b, c.e)) {
          // The first top-level "=" splits the target from the value, so the value may hold
          // further "=" comparisons.
          size_t eq = b;
          while (eq < e && !(nodes[eq].tok.kind == Tok::Op && nodes[eq].tok.text == u"=")) ++eq;
          if (eq == e) fail(QStringLiteral("SET ohne \"=\""));
          const Expr target = expr(nodes, b, eq);
          // Only lastPart is kept, so "t.Menge" and "Menge" both become "Menge".
          if (!target.plainName) fail(QStringLiteral("SET braucht einen Feldnamen"));
          sets << quoteName(target.lastPart) + QStringLiteral(" = ") + expr(nodes, eq + 1, e).text;
        }
        out << QStringLiteral("SET ") + sets.join(QStringLiteral(", "));
      } else {
        out << QStringLiteral("WHERE ") + condition(nodes, c.b, c.e).text;
      }
    }
    return out.join(QLatin1Char(' '));
  }

  // INSERT INTO t [(col, ...)] VALUES (value, ...)[, (value, ...)]
  QString insertStatement(const std::vector<Node>& nodes) const {
    // INSERT has a fixed shape and is parsed by hand rather than by clauses().
    size_t i = 1;
    if (i >= nodes.size() || upperWord(nodes[i]) != u"INTO") fail(QStringLiteral("INSERT ohne INTO"));
    ++i;
    if (i >= nodes.size() || !isNameToken(nodes[i])) fail(QStringLiteral("INSERT INTO ohne Tabelle"));
    // The table is a single node, so a qualified name such as "x.t" does not fit and fails at
    // VALUES.
    const Expr table = expr(nodes, i, i + 1);
    ++i;
    QString columns;
    if (i < nodes.size() && nodes[i].isGroup()) {
      QStringList names;
      const auto& kids = nodes[i].kids;
      for (const auto& [b, e] : splitCommas(kids, 0, kids.size())) {
        const Expr c = expr(kids, b, e);
        // Each column must be a single unqualified name.
        if (!c.plainName || c.nameParts != 1) fail(QStringLiteral("INSERT braucht Feldnamen"));
        names << c.text;
      }
      columns = QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QLatin1Char(')');
      ++i;
    }
    if (i >= nodes.size() || upperWord(nodes[i]) != u"VALUES") fail(QStringLiteral("INSERT ohne VALUES"));
    ++i;
    // One row or several: "VALUES (..), (..)".
    QStringList rows;
    for (;;) {
      // Each row must be a group, and rows are separated by commas. "VALUES (1)," fails here,
      // because nothing follows the comma.
      if (i >= nodes.size() || !nodes[i].isGroup()) fail(QStringLiteral("VALUES braucht eine Werteliste"));
      QStringList values;
      const auto& kids = nodes[i].kids;
      for (const auto& [b, e] : splitCommas(kids, 0, kids.size())) values << expr(kids, b, e).text;
      rows << QLatin1Char('(') + values.join(QStringLiteral(", ")) + QLatin1Char(')');
      ++i;
      if (i == nodes.size()) break;
      if (nodes[i].tok.kind != Tok::Comma)
        fail(QStringLiteral("unerwartetes \"%1\" nach VALUES").arg(nodes[i].tok.text));
      ++i;
    }
    return QStringLiteral("INSERT INTO ") + table.text + columns + QStringLiteral(" VALUES ") +
           rows.join(QStringLiteral(", "));
  }

  // References to the caller's objects; neither is copied.
  const QString& src_;
  const TextColumns& text_;
};

// Bounded memo: the program's texts are few, but criteria carry values and keep coming.
QString cachedTranslation(QHash<QString, QString>& cache, const QString& jet, const TextColumns& textColumns,
                          QString (Translator::*how)()) {
  const QString key = textColumns.key() + QChar(0) + jet;
  const auto hit = cache.constFind(key);
  if (hit != cache.constEnd()) return hit.value();
  Translator t(jet, textColumns);
  QString sql = (t.*how)();
  constexpr qsizetype kMaxEntries = 512;
  // When the limit is reached, the whole cache is emptied at once; single entries are never
  // evicted.
  if (cache.size() >= kMaxEntries) cache.clear();
  cache.insert(key, sql);
  return sql;
}

}  // namespace

// Every name is double-quoted, with embedded double quotes doubled: a"b becomes "a""b".
QString quoteName(const QString& name) {
  QString n = name;
  n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + n + QLatin1Char('"');
}

// Names are kept lower case. The key is the sorted, comma-joined set, so the same columns in any
// order or letter case give the same key.
TextColumns::TextColumns(const QStringList& names) {
  for (const QString& n : names) names_.insert(n.toLower());
  QStringList sorted(names_.begin(), names_.end());
  sorted.sort();
  key_ = sorted.join(QLatin1Char(','));
}

bool TextColumns::contains(const QString& name) const { return names_.contains(name.toLower()); }

// Collects the names of every Text or Memo column of every table, unqualified, so a name that
// holds texts in one table counts as a text column everywhere.
TextColumns textColumnsOf(sqlite3* db) {
  sqlite3_stmt* raw = nullptr;
  const int rc = sqlite3_prepare_v2(db,
                                    "SELECT p.name, p.type FROM sqlite_schema AS s, pragma_table_info(s.name) AS p "
                                    "WHERE s.type = 'table'",
                                    -1, &raw, nullptr);
  detail::StmtPtr s(raw);
  if (rc != SQLITE_OK) raiseSqlite(db, rc, QStringLiteral("Database"));
  QStringList names;
  int step;
  while ((step = sqlite3_step(raw)) == SQLITE_ROW) {
    const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)));
    const QString type = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(raw, 1)));
    const FieldType t = detail::columnFromDecl(name, type).type;
    if (t == FieldType::Text || t == FieldType::Memo) names << name;
  }
  // The loop ends on any result other than SQLITE_ROW; anything other than SQLITE_DONE is raised
  // as an error.
  if (step != SQLITE_DONE) raiseSqlite(db, step, QStringLiteral("Database"));
  return TextColumns(names);
}

QString translateJetSql(const QString& jetSql, const TextColumns& textColumns) {
  // Statements and criteria have separate caches, so the same text translated both ways keeps two
  // results.
  static QHash<QString, QString> cache;
  return cachedTranslation(cache, jetSql, textColumns, &Translator::statement);
}

QString translateJetCriteria(const QString& jetCriteria, const TextColumns& textColumns) {
  static QHash<QString, QString> cache;
  return cachedTranslation(cache, jetCriteria, textColumns, &Translator::criteria);
}

}  // namespace jet
