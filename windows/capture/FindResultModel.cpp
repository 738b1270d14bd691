#include "windows/capture/FindResultModel.h"

#include "catalogue/tables/FolderPaths.h"
#include "platform/jet/JetSqlText.h"
#include "platform/ui/widgets/ItemKeys.h"

#include <QEvent>
#include <QGlyphRun>
#include <QHeaderView>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {
// The first chunk the view gets, and the least it fetches at a time.
constexpr int kFirstRows = 1000;
// Symbols whose pairs sit in the table rather than in the hash: ASCII and what most names add.
constexpr int kNearSymbols = 256;

int64_t exactWidth(const QFontMetricsF& metrics, const QString& text) {
  return std::max<int64_t>(0, std::llround(metrics.horizontalAdvance(text) * 64));
}

// Scripts whose letters keep their form whatever stands beside them: a letter's advance and
// its pairs' kerning add up to the width of the text.
bool keepsItsForm(char32_t letter) {
  switch (QChar::script(letter)) {
    case QChar::Script_Common:
    case QChar::Script_Inherited:
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic:
    case QChar::Script_Armenian:
    case QChar::Script_Georgian:
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Bopomofo:
    case QChar::Script_Hangul:
      break;
    default:
      return false;
  }
  switch (QChar::direction(letter)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirPDF:
    case QChar::DirLRI:
    case QChar::DirRLI:
    case QChar::DirFSI:
    case QChar::DirPDI:
      return false;
    default:
      return true;
  }
}

bool isMark(char32_t letter) {
  const QChar::Category c = QChar::category(letter);
  return c == QChar::Mark_NonSpacing || c == QChar::Mark_SpacingCombining || c == QChar::Mark_Enclosing;
}
}  // namespace

FindResultModel::FindResultModel(QObject* parent)
    : QAbstractTableModel(parent),
      headers_{QStringLiteral("Dateiname"), QStringLiteral("Volume"), QStringLiteral("Pfad")} {
  chunkTimer_.setSingleShot(true);
  connect(&chunkTimer_, &QTimer::timeout, this, &FindResultModel::flush);
}

void FindResultModel::setFont(const QFont& font) {
  font_ = font;
  metrics_.emplace(font);
  exact_.emplace(font);
  // Every symbol is measured anew in this font: its advance, kind and glyph go with it.
  symbols_.clear();
  advances_.clear();
  kinds_.clear();
  scripts_.clear();
  fonts_.clear();
  glyphs_.clear();
  asLeft_.clear();
  asRight_.clear();
  fontList_.clear();
  besides_.clear();
  units_.assign(0x10000, -1);
  astral_.clear();
  clusters_.clear();
  nearPairs_.assign(static_cast<size_t>(kNearSymbols) * kNearSymbols, -1);
  farPairs_.clear();
  // Plain ASCII makes up most names: its symbols come first, their pairs in the table.
  for (char32_t u = 0; u < 0x80; ++u) (void)symbolOf(u);
  widest_ = {};
  for (size_t r = 0; r < rows_.size(); ++r)
    consider(0, mostPixels(extend(Extent{}, nameOf(static_cast<int>(r)))), static_cast<int>(r));
  for (auto it = volumes_.cbegin(); it != volumes_.cend(); ++it)
    consider(1, mostPixels(extend(Extent{}, it.value())), it.key());
  // The paths are bounded anew when their width is asked for.
  pathsBound_ = false;
  std::vector<Extent>().swap(pathExtents_);
}

void FindResultModel::boundPaths() const {
  if (pathsBound_ || !metrics_) return;
  pathsBound_ = true;
  pathExtents_.assign(paths_.size(), Extent{});
  // A path goes on from its parent's: each is worked out after the paths above it.
  std::vector<uint8_t> done(paths_.size(), 0);
  std::vector<size_t> chain;
  for (size_t i = 0; i < paths_.size(); ++i) {
    chain.clear();
    for (size_t at = i; !done[at] && chain.size() <= paths_.size();) {
      chain.push_back(at);
      const int32_t up = paths_[at].parent == 0 ? -1 : pathSlot(paths_[at].parent);
      if (up < 0) break;
      at = static_cast<size_t>(up);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      if (done[*it]) continue;
      done[*it] = 1;
      const Path& p = paths_[*it];
      const int32_t up = p.parent == 0 ? -1 : pathSlot(p.parent);
      pathExtents_[*it] = extend(up < 0 ? Extent{} : pathExtents_[static_cast<size_t>(up)], tailOf(p));
    }
  }
  for (size_t i = 0; i < paths_.size(); ++i)
    if (pathShown_[i]) consider(2, mostPixels(pathExtents_[i]), paths_[i].PID);
}

void FindResultModel::setFirstHeader(const QString& caption) {
  if (headers_[0] == caption) return;
  headers_[0] = caption;
  emit headerDataChanged(Qt::Horizontal, 0, 0);
}

void FindResultModel::clear() {
  chunkTimer_.stop();
  beginResetModel();
  std::vector<Row>().swap(rows_);
  std::string().swap(names_);
  std::vector<int>().swap(order_);
  exposed_ = 0;
  volumes_.clear();
  std::vector<Path>().swap(paths_);
  std::string().swap(pathTails_);
  std::vector<uint8_t>().swap(pathShown_);
  std::vector<uint32_t>().swap(wraps_);
  pathsBound_ = false;
  std::vector<Extent>().swap(pathExtents_);
  std::vector<int32_t>().swap(pathById_);
  pathIndex_.clear();
  widest_ = {};
  endResetModel();
}

int FindResultModel::addSymbol(const QString& text, uint8_t kind, uint8_t script) const {
  symbols_.push_back(text);
  advances_.push_back(static_cast<int32_t>(exactWidth(*exact_, text)));
  kinds_.push_back(kind);
  scripts_.push_back(script);
  fonts_.push_back(-2);
  glyphs_.push_back(0);
  asLeft_.push_back(FontPairBounds::kUnsure);
  asRight_.push_back(FontPairBounds::kUnsure);
  return static_cast<int>(symbols_.size()) - 1;
}

namespace {
uint8_t kindOf(char32_t letter) {
  uint8_t kind = 0;
  if (isMark(letter)) kind |= 1;
  if (!keepsItsForm(letter)) kind |= 2;
  // A tab reaches to the next tab stop; soft hyphens, joiners and other format characters show
  // or hide, join or part their neighbours by what stands around them.
  switch (QChar::category(letter)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
      kind |= 4;
      break;
    default:
      break;
  }
  const QChar::Script script = QChar::script(letter);
  if (script == QChar::Script_Common || script == QChar::Script_Inherited) kind |= 8;
  return kind;
}

uint8_t scriptOf(char32_t letter) { return static_cast<uint8_t>(QChar::script(letter)); }

// The fonts that show the letters [from, from + length) of a laid out text.
QList<QRawFont> fontsOf(const QTextLayout& layout, int from, int length) {
  QList<QRawFont> fonts;
  for (const QGlyphRun& run : layout.glyphRuns(from, length))
    if (!run.glyphIndexes().isEmpty() && !fonts.contains(run.rawFont())) fonts.push_back(run.rawFont());
  return fonts;
}

void layOut(QTextLayout& layout) {
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
}
}  // namespace

int FindResultModel::newSymbolOf(char32_t letter) const {
  if (letter < 0x10000) {
    int32_t& s = units_[letter];
    if (s < 0) s = addSymbol(QString(QChar(static_cast<char16_t>(letter))), kindOf(letter), scriptOf(letter));
    return s;
  }
  auto it = astral_.constFind(letter);
  if (it != astral_.constEnd()) return it.value();
  const int s = addSymbol(QString::fromUcs4(&letter, 1), kindOf(letter), scriptOf(letter));
  astral_.insert(letter, s);
  return s;
}

int FindResultModel::clusterOf(const char32_t* letters, size_t count) const {
  const QString text = QString::fromUcs4(letters, static_cast<qsizetype>(count));
  auto it = clusters_.constFind(text);
  if (it != clusters_.constEnd()) return it.value();
  // The cluster is of its first letter's script; what any of its letters needs, it needs.
  const auto first = static_cast<size_t>(symbolOf(letters[0]));
  uint8_t kind = kinds_[first] & kCommon;
  for (size_t i = 0; i < count; ++i) kind |= kinds_[static_cast<size_t>(symbolOf(letters[i]))] & (kShaped | kExact);
  const int s = addSymbol(text, kind, scripts_[first]);
  clusters_.insert(text, s);
  return s;
}

void FindResultModel::setGlyph(int symbol, int font, uint32_t glyph) const {
  const auto i = static_cast<size_t>(symbol);
  const FontPairBounds& bounds = *fontList_[static_cast<size_t>(font)].bounds;
  fonts_[i] = static_cast<int16_t>(font);
  glyphs_[i] = glyph;
  asLeft_[i] = bounds.asLeft(glyph);
  asRight_[i] = bounds.asRight(glyph);
  // Beside another quiet one it adds nothing: its font adjusts no pair it begins, and a glyph of
  // another font is shaped apart.
  if (bounds.beginsLigature(glyph))
    kinds_[i] |= kLigates;
  else if (asLeft_[i] == 0 && asRight_[i] != FontPairBounds::kUnsure)
    kinds_[i] |= kQuiet;
}

int FindResultModel::fontOf(int symbol) const {
  int16_t& f = fonts_[static_cast<size_t>(symbol)];
  if (f != -2) return f;
  f = -1;
  QTextLayout layout(symbols_[static_cast<size_t>(symbol)], font_);
  layOut(layout);
  const QList<QGlyphRun> runs = layout.glyphRuns();
  if (runs.size() != 1 || runs[0].glyphIndexes().size() != 1) return f;
  const QRawFont raw = runs[0].rawFont();
  size_t i = 0;
  while (i < fontList_.size() && !(fontList_[i].raw == raw)) ++i;
  if (i == fontList_.size()) fontList_.push_back(Font{raw, std::make_unique<FontPairBounds>(raw)});
  if (!fontList_[i].bounds->known()) return f;
  setGlyph(symbol, static_cast<int>(i), runs[0].glyphIndexes()[0]);
  return f;
}

int FindResultModel::besideSymbol(int anchor, int symbol) const {
  const size_t script = scripts_[static_cast<size_t>(anchor)];
  if (besides_.size() <= script) besides_.resize(script + 1);
  if (besides_[script].size() <= static_cast<size_t>(symbol)) besides_[script].resize(symbols_.size(), 0);
  if (int32_t known = besides_[script][static_cast<size_t>(symbol)]; known != 0) return known - 2;
  // Laid out beside the letter, the symbol takes the letter's script: the font for that script
  // may show it in place of the font that shows it alone.
  const QString a = symbols_[static_cast<size_t>(anchor)];
  const QString s = symbols_[static_cast<size_t>(symbol)];
  QTextLayout alone(s, font_), after(a + s, font_), ahead(s + a, font_);
  layOut(alone);
  layOut(after);
  layOut(ahead);
  const QList<QRawFont> own = fontsOf(alone, 0, static_cast<int>(s.size()));
  int beside = -1;
  if (fontsOf(after, static_cast<int>(a.size()), static_cast<int>(s.size())) == own &&
      fontsOf(ahead, 0, static_cast<int>(s.size())) == own) {
    beside = symbol;
  } else {
    const QList<QGlyphRun> runs = after.glyphRuns(static_cast<int>(a.size()), static_cast<int>(s.size()));
    const QList<QRawFont> other = fontsOf(ahead, 0, static_cast<int>(s.size()));
    if (runs.size() == 1 && runs[0].glyphIndexes().size() == 1 && other.size() == 1 && other[0] == runs[0].rawFont()) {
      // Its own symbol: the glyph's advance in that font, its pairs bounded by that font's tables.
      const QRawFont raw = runs[0].rawFont();
      const quint32 glyph = runs[0].glyphIndexes()[0];
      size_t f = 0;
      while (f < fontList_.size() && !(fontList_[f].raw == raw)) ++f;
      if (f == fontList_.size()) fontList_.push_back(Font{raw, std::make_unique<FontPairBounds>(raw)});
      if (fontList_[f].bounds->known()) {
        const auto kind = static_cast<uint8_t>((kinds_[static_cast<size_t>(symbol)] & ~(kQuiet | kLigates)) | kBeside);
        beside = addSymbol(s, kind, scripts_[static_cast<size_t>(symbol)]);
        const auto i = static_cast<size_t>(beside);
        const QList<QPointF> advance = raw.advancesForGlyphIndexes({glyph});
        advances_[i] = static_cast<int32_t>(std::llround(std::max(0.0, advance.value(0).x()) * 64));
        setGlyph(beside, static_cast<int>(f), glyph);
      }
    }
  }
  besides_[script].resize(std::max(besides_[script].size(), symbols_.size()), 0);
  besides_[script][static_cast<size_t>(symbol)] = beside + 2;
  return beside;
}

int FindResultModel::widening(int left, int right) const {
  const auto measure = [&] {
    const auto l = static_cast<size_t>(left), r = static_cast<size_t>(right);
    return static_cast<int>(
        std::max<int64_t>(0, exactWidth(*exact_, symbols_[l] + symbols_[r]) - advances_[l] - advances_[r]));
  };
  // A symbol shown in the font of the script beside it is not shown so alone: it has no pair to
  // measure, only the font's tables.
  const bool beside = ((kinds_[static_cast<size_t>(left)] | kinds_[static_cast<size_t>(right)]) & kBeside) != 0;
  if (left < kNearSymbols && right < kNearSymbols && !beside) {
    int32_t& w = nearPairs_[static_cast<size_t>(left) * kNearSymbols + static_cast<size_t>(right)];
    if (w < 0) w = measure();
    return w;
  }
  // Beyond the first symbols (scripts of thousands of letters) pairs are too many to measure:
  // the font's tables bound what a pair adds. Glyphs of two fonts are shaped apart and add
  // nothing to each other; a glyph that begins a ligature leaves the text to be measured.
  const auto l = static_cast<size_t>(left), r = static_cast<size_t>(right);
  const int fl = fonts_[l] != -2 ? fonts_[l] : fontOf(left);
  const int fr = fonts_[r] != -2 ? fonts_[r] : fontOf(right);
  if (fl >= 0 && fr >= 0) {
    if (fl != fr) return 0;
    const int32_t asLeft = asLeft_[l], asRight = asRight_[r];
    // A pair that begins a ligature of two glyphs is measured; one of more glyphs (or a pair not
    // shown alone) leaves the text to be measured.
    const int ligature =
        (kinds_[l] & kLigates) ? fontList_[static_cast<size_t>(fl)].bounds->ligature(glyphs_[l], glyphs_[r]) : 0;
    if (ligature > 2 || (ligature > 0 && beside)) return -1;
    if (ligature == 0) {
      if (asLeft == 0 && asRight != FontPairBounds::kUnsure) return 0;
      // A pair the font may kern apart is measured where it can be, once: the tables' bound is
      // whole pixels, and letters that kern (Latin, Greek, Cyrillic) are few.
      if (asLeft >= 0 && asRight >= 0 && beside) return std::min(asLeft, asRight);
    }
  }
  if (beside) return -1;
  const uint64_t key = (static_cast<uint64_t>(left) << 32) | static_cast<uint32_t>(right);
  auto it = farPairs_.constFind(key);
  if (it != farPairs_.constEnd()) return it.value();
  const int w = measure();
  farPairs_.insert(key, w);
  return w;
}

inline void FindResultModel::add(Extent& e, int s) const {
  // A symbol of no script is shown in the script of the letter before it (the letter after it
  // at the start of the text): beside a letter of a script other than Latin it may be shown in
  // another font than alone.
  const uint8_t kind = kinds_[static_cast<size_t>(s)];
  const bool common = (kind & kCommon) != 0;
  if (common && (e.ahead || (e.script != QChar::Script_Common && e.script != QChar::Script_Latin))) {
    const int beside = besideSymbol(e.anchor, s);
    if (beside < 0)
      e.exact = true;
    else
      s = beside;
  }
  const auto i = static_cast<size_t>(s);
  e.most += advances_[i];
  if (e.last >= 0) {
    const int w = e.last < kNearSymbols && s < kNearSymbols
                      ? nearPairs_[static_cast<size_t>(e.last) * kNearSymbols + i]
                      : ((kinds_[static_cast<size_t>(e.last)] & kinds_[i] & kQuiet) ? 0 : -2);
    const int most = w >= 0 ? w : widening(e.last, s);
    if (most < 0)
      e.exact = true;
    else
      e.most += most;
  }
  e.last = s;
  if (kind & (kShaped | kExact)) e.exact = true;
  if (common) {
    if (e.script == QChar::Script_Common && !e.ahead) {
      if (e.leads < e.lead.size()) e.lead[e.leads] = s;
      e.leads = static_cast<uint8_t>(std::min<int>(e.leads + 1, 255));
    }
    return;
  }
  const uint8_t script = scripts_[i];
  if (e.script == QChar::Script_Common && !e.ahead && e.leads > 0 && script != QChar::Script_Latin && !addLeads(e, s))
    e.exact = true;
  e.ahead = false;
  e.script = script;
  e.anchor = s;
}

bool FindResultModel::addLeads(Extent& e, int first) const {
  // The leading symbols were added as shown alone; shown in the letter's font they may be wider,
  // and their pairs (with the letter too) add what that font's tables allow, on top.
  if (e.leads > e.lead.size()) return false;
  for (size_t k = 0; k < e.leads; ++k) {
    const int lead = e.lead[k];
    const int beside = besideSymbol(first, lead);
    if (beside < 0) return false;
    if (beside == lead) continue;
    e.most += std::max(0, advances_[static_cast<size_t>(beside)] - advances_[static_cast<size_t>(lead)]);
    const int next = k + 1 < e.leads ? besideSymbol(first, e.lead[k + 1]) : first;
    if (next < 0) return false;
    const int pair = widening(beside, next);
    if (pair < 0) return false;
    e.most += pair;
  }
  return true;
}

void FindResultModel::extendBy(Extent& e, const char32_t* letters, size_t count) const {
  // Shaping a text is dear, adding up its parts is not. The text engine adds the advances of
  // its glyphs, changed only by what neighbours do to each other: kerning a pair, joining a
  // letter and its marks into one glyph (a cluster is measured whole), "ff" and what follows
  // into a ligature (measured whole as well). So the width of a text is at most its symbols'
  // advances and each pair's widening, never narrowing, added up.
  if (e.script == QChar::Script_Common && !e.ahead && e.leads == 0) {
    // What stands before the first letter of a script is shown in that letter's script.
    for (size_t i = 0; i < count; ++i) {
      const int s = symbolOf(letters[i]);
      if (kinds_[static_cast<size_t>(s)] & kCommon) continue;
      if (scripts_[static_cast<size_t>(s)] != QChar::Script_Latin) {
        e.anchor = s;
        e.ahead = true;
      }
      break;
    }
  }
  for (size_t i = 0; i < count;) {
    size_t end = i + 1;
    if (letters[i] == U'f' && end < count && letters[end] == U'f') end = std::min(count, i + 3);
    while (end < count && (kinds_[static_cast<size_t>(symbolOf(letters[end]))] & kMark)) ++end;
    add(e, end > i + 1 ? clusterOf(letters + i, end - i) : symbolOf(letters[i]));
    i = end;
  }
}

FindResultModel::Extent FindResultModel::extend(Extent from, const QString& text) const {
  letters_.clear();
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t u = text[i].unicode();
    if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
      letters_.push_back(QChar::surrogateToUcs4(u, text[++i].unicode()));
    } else {
      letters_.push_back(u);
    }
  }
  extendBy(from, letters_.data(), letters_.size());
  return from;
}

FindResultModel::Extent FindResultModel::extend(Extent from, std::string_view utf8) const {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* const end = p + utf8.size();
  // Printable ASCII, the bulk of most names, straight from the bytes: its symbols are its
  // codes, and no mark follows a letter that an ASCII letter follows. "ff" may begin a ligature.
  const Extent start = from;
  // Before the first letter of a script, the fast way holds only where that letter is Latin.
  bool fast = true;
  if (from.script == QChar::Script_Common && !from.ahead && from.leads == 0) {
    const unsigned char* q = p;
    while (q != end && *q < 0x80 && !((*q | 0x20) >= 'a' && (*q | 0x20) <= 'z')) ++q;
    fast = q == end || *q < 0x80;
  }
  for (; fast && p != end && *p >= 0x20 && *p < 0x7F && (p + 1 == end || (p[1] < 0x80 && !(*p == 'f' && p[1] == 'f')));
       ++p)
    add(from, *p);
  letters_.clear();
  const auto follows = [&](int n, unsigned char low, unsigned char high) {
    if (end - p <= n) return false;
    if (p[1] < low || p[1] > high) return false;
    for (int k = 2; k <= n; ++k)
      if ((p[k] & 0xC0) != 0x80) return false;
    return true;
  };
  while (p != end) {
    const unsigned char b = *p;
    if (b < 0x80) {
      letters_.push_back(b);
      ++p;
    } else if (b >= 0xC2 && b <= 0xDF && follows(1, 0x80, 0xBF)) {
      letters_.push_back(((b & 0x1Fu) << 6) | (p[1] & 0x3Fu));
      p += 2;
    } else if (b >= 0xE0 && b <= 0xEF && follows(2, b == 0xE0 ? 0xA0 : 0x80, b == 0xED ? 0x9F : 0xBF)) {
      letters_.push_back(((b & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu));
      p += 3;
    } else if (b >= 0xF0 && b <= 0xF4 && follows(3, b == 0xF0 ? 0x90 : 0x80, b == 0xF4 ? 0x8F : 0xBF)) {
      letters_.push_back(((b & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu));
      p += 4;
    } else {
      // Bytes that form no letter: the decoded text stands for them, as the list shows it.
      return extend(start, QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
    }
  }
  extendBy(from, letters_.data(), letters_.size());
  return from;
}

int FindResultModel::mostPixels(const Extent& e) {
  if (e.exact) return std::numeric_limits<int>::max();
  return static_cast<int>(std::min<int64_t>((e.most + 32) >> 6, std::numeric_limits<int>::max()));
}

void FindResultModel::consider(int column, int most, int ref) const {
  // Only a text that may come out wider than the widest measured is kept, to be measured when
  // asked for.
  Widest& w = widest_[static_cast<size_t>(column)];
  if (most <= w.measured) return;
  w.pending.push_back(Candidate{most, ref});
  if (w.pending.size() >= 4096) settle(column);
}

QString FindResultModel::textOf(int column, int ref) const {
  switch (column) {
    case 0: {
      const std::string_view name = nameOf(ref);
      return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    }
    case 1:
      return volumes_.value(ref);
    default:
      return pathText(ref);
  }
}

const FindResultModel::Path* FindResultModel::pathOf(int32_t PID) const {
  const int32_t slot = pathSlot(PID);
  return slot < 0 ? nullptr : &paths_[static_cast<size_t>(slot)];
}

QString FindResultModel::pathText(int32_t PID) const {
  std::vector<std::string_view> tails;
  size_t size = 0;
  // The walk ends at the top, or where parents loop after as many steps as there are paths.
  for (const Path* p = pathOf(PID); p && tails.size() <= paths_.size(); p = pathOf(p->parent)) {
    tails.push_back(tailOf(*p));
    size += p->tailSize;
    if (p->parent == 0) break;
  }
  std::string text;
  text.reserve(size);
  for (auto t = tails.rbegin(); t != tails.rend(); ++t) text += *t;
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void FindResultModel::settle(int column) const {
  Widest& w = widest_[static_cast<size_t>(column)];
  std::sort(w.pending.begin(), w.pending.end(), [](const Candidate& a, const Candidate& b) { return a.most > b.most; });
  for (const Candidate& c : w.pending) {
    if (c.most <= w.measured) break;
    w.measured = std::max(w.measured, metrics_->horizontalAdvance(textOf(column, c.ref)));
  }
  std::vector<Candidate>().swap(w.pending);
}

int FindResultModel::widestText(int column) const {
  if (!metrics_) return 0;
  if (column == 2) boundPaths();
  settle(column);
  return widest_[static_cast<size_t>(column)].measured;
}

void FindResultModel::setVolume(int32_t VID, const QString& volumeName) {
  volumes_.insert(VID, volumeName);
  if (metrics_) consider(1, mostPixels(extend(Extent{}, volumeName)), VID);
}

void FindResultModel::setPath(int32_t PID, int32_t parent, std::string_view tail) {
  Extent extent;
  if (pathsBound_) {
    const int32_t above = parent == 0 ? -1 : pathSlot(parent);
    extent = extend(above < 0 ? Extent{} : pathExtents_[static_cast<size_t>(above)], tail);
  }
  Path path{PID, parent, static_cast<uint32_t>(tail.size()), pathTails_.size()};
  pathTails_.append(tail);
  if (const int32_t known = pathSlot(PID); known >= 0) {
    paths_[static_cast<size_t>(known)] = std::move(path);
    pathShown_[static_cast<size_t>(known)] = 0;
    if (pathsBound_) pathExtents_[static_cast<size_t>(known)] = extent;
    return;
  }
  if (pathsBound_) pathExtents_.push_back(extent);
  indexPath(PID, static_cast<int32_t>(paths_.size()));
  paths_.push_back(std::move(path));
  pathShown_.push_back(0);
}

void FindResultModel::setPaths(PathTails paths) {
  // The paths set one by one so far go on top of those given.
  std::vector<Path> before = std::move(paths_);
  std::string beforeText = std::move(pathTails_);
  paths_ = std::move(paths.tails);
  pathTails_ = std::move(paths.text);
  std::vector<int32_t>().swap(pathById_);
  pathIndex_.clear();
  for (size_t slot = 0; slot < paths_.size(); ++slot) indexPath(paths_[slot].PID, static_cast<int32_t>(slot));
  pathShown_.assign(paths_.size(), 0);
  pathsBound_ = false;
  std::vector<Extent>().swap(pathExtents_);
  widest_[2] = {};
  const std::string_view text(beforeText);
  for (const Path& p : before) setPath(p.PID, p.parent, text.substr(p.tailAt, p.tailSize));
  // The rows so far show their paths.
  for (const Row& r : rows_)
    if (const int32_t slot = pathSlot(r.PID); slot >= 0) pathShown_[static_cast<size_t>(slot)] = 1;
  if (exposed_ > 0) emit dataChanged(index(0, 2), index(exposed_ - 1, 2));
}

void FindResultModel::indexPath(int32_t PID, int32_t slot) {
  // The paths come in the order of the rows, not of their ids: room for as many as the rows
  // reserved keeps the table from giving way to the hash early on.
  if (PID >= 0 && static_cast<size_t>(PID) < 4 * (std::max(paths_.size(), rows_.capacity()) + 1) + 65536) {
    if (static_cast<size_t>(PID) >= pathById_.size()) pathById_.resize(static_cast<size_t>(PID) + 1, -1);
    pathById_[static_cast<size_t>(PID)] = slot;
  } else {
    pathIndex_.insert(PID, slot);
  }
}

void FindResultModel::reserve(int64_t rows, int64_t nameBytes, int64_t paths, int64_t pathBytes) {
  if (rows > 0) rows_.reserve(static_cast<size_t>(rows));
  if (nameBytes > 0) names_.reserve(static_cast<size_t>(nameBytes));
  if (paths > 0) {
    paths_.reserve(static_cast<size_t>(paths));
    pathShown_.reserve(static_cast<size_t>(paths));
  }
  if (pathBytes > 0) pathTails_.reserve(static_cast<size_t>(pathBytes));
}

void FindResultModel::append(int32_t ID, int32_t VID, int32_t PID, std::string_view name) {
  const int storage = static_cast<int>(rows_.size());
  names_.append(name);
  const uint64_t end = names_.size();
  rows_.push_back(Row{ID, VID, PID, static_cast<uint32_t>(end)});
  while (wraps_.size() < (end >> 32)) wraps_.push_back(static_cast<uint32_t>(storage));
  if (metrics_) consider(0, mostPixels(extend(Extent{}, name)), storage);
  if (const int32_t path = pathSlot(PID); path >= 0 && !pathShown_[static_cast<size_t>(path)]) {
    pathShown_[static_cast<size_t>(path)] = 1;
    if (pathsBound_) consider(2, mostPixels(pathExtents_[static_cast<size_t>(path)]), PID);
  }
  if (!order_.empty()) order_.push_back(storage);
  // The first rows show while the search goes on.
  if (exposed_ < kFirstRows && !chunkTimer_.isActive()) chunkTimer_.start(0);
}

uint64_t FindResultModel::nameEnd(int storageRow) const {
  const auto high = static_cast<uint64_t>(
      std::upper_bound(wraps_.begin(), wraps_.end(), static_cast<uint32_t>(storageRow)) - wraps_.begin());
  return (high << 32) | rowAt(storageRow).nameEnd;
}

std::string_view FindResultModel::nameOf(int storageRow) const {
  const uint64_t begin = storageRow == 0 ? 0 : nameEnd(storageRow - 1);
  return std::string_view(names_).substr(begin, nameEnd(storageRow) - begin);
}

void FindResultModel::flush() {
  chunkTimer_.stop();
  expose(std::min(count(), std::max(exposed_, kFirstRows)));
}

void FindResultModel::expose(int rows) {
  if (rows <= exposed_) return;
  beginInsertRows(QModelIndex(), exposed_, rows - 1);
  exposed_ = rows;
  endInsertRows();
}

bool FindResultModel::canFetchMore(const QModelIndex& parent) const { return !parent.isValid() && exposed_ < count(); }

void FindResultModel::fetchMore(const QModelIndex& parent) {
  if (parent.isValid()) return;
  // Each chunk as large as what the view has: the view lays out its rows anew for every
  // chunk, so a million rows cost it a few dozen layouts, not thousands.
  expose(std::min(count(), exposed_ + std::max(exposed_, kFirstRows)));
}

int FindResultModel::storageRow(int displayRow) const {
  return order_.empty() ? displayRow : order_[static_cast<size_t>(displayRow)];
}

const FindResultModel::Row& FindResultModel::row(int displayRow) const { return rowAt(storageRow(displayRow)); }

QString FindResultModel::text(int displayRow, int column) const {
  const Row& r = row(displayRow);
  return textOf(column, column == 0 ? storageRow(displayRow) : (column == 1 ? r.VID : r.PID));
}

void FindResultModel::sortByColumn(int column) {
  if (column < 0 || column > 2) return;
  std::vector<int> order(rows_.size());
  if (order_.empty())
    std::iota(order.begin(), order.end(), 0);
  else
    order = order_;
  if (column == 0) {
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return jet::compareText(nameOf(a), nameOf(b)) < 0; });
  } else if (column == 1) {
    static const QString none;
    auto key = [&](int storage) -> const QString& {
      auto it = volumes_.constFind(rowAt(storage).VID);
      return it == volumes_.constEnd() ? none : it.value();
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return jet::compareText(key(a), key(b)) < 0; });
  } else {
    // The places of the paths in their order, worked out from their parts: the texts of a deep
    // chain's every folder would take room of the square of its depth. A row without a path
    // has the empty text, before all others.
    std::vector<PathPiece> pieces(paths_.size());
    for (size_t i = 0; i < paths_.size(); ++i) {
      const int32_t parent = paths_[i].parent == 0 ? -1 : pathSlot(paths_[i].parent);
      const std::string_view tail = tailOf(paths_[i]);
      pieces[i] = {parent < 0 ? PathPiece::kWhole : static_cast<size_t>(parent),
                   QString::fromUtf8(tail.data(), static_cast<qsizetype>(tail.size()))};
    }
    const std::vector<uint32_t> ranks = PathRanks(pieces);
    auto key = [&](int storage) -> uint32_t {
      const int32_t slot = pathSlot(rowAt(storage).PID);
      return slot < 0 ? 0 : ranks[static_cast<size_t>(slot)];
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return key(a) < key(b); });
  }
  beginResetModel();
  order_ = std::move(order);
  const int exposed = exposed_;
  exposed_ = 0;
  endResetModel();
  expose(std::min(count(), std::max(exposed, kFirstRows)));
}

int FindResultModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : exposed_; }

int FindResultModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QVariant FindResultModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= exposed_) return {};
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
      return text(index.row(), column);
    case ui::kItemKeyRole:
      return column == 0 ? QVariant(QStringLiteral("A") + QString::number(row(index.row()).ID)) : QVariant();
    case ui::kItemTagRole: {
      const Row& r = row(index.row());
      return column == 0 ? r.ID : (column == 1 ? r.VID : r.PID);
    }
    default:
      return {};
  }
}

QVariant FindResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 2) return {};
  return headers_[static_cast<size_t>(section)];
}

// ---- view ---------------------------------------------------------------------------------

FindResultView::FindResultView(QWidget* parent) : QTreeView(parent), model_(new FindResultModel(this)) {
  setModel(model_);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  header()->setStretchLastSection(false);
  header()->setSectionsClickable(true);
  model_->setFont(font());
}

int FindResultView::selectedRow() const {
  const QModelIndex current = currentIndex();
  if (!current.isValid() || !selectionModel()->isRowSelected(current.row(), QModelIndex())) return -1;
  return current.row();
}

int FindResultView::sizeHintForColumn(int column) const {
  if (model_->rowCount() == 0) return -1;
  // What the item delegate adds around a text, taken from one row: the widest text is known.
  const QModelIndex sample = model_->index(0, column);
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const int padding = itemDelegateForIndex(sample)->sizeHint(option, sample).width() -
                      QFontMetrics(option.font).horizontalAdvance(model_->text(0, column));
  // The delegate lays a text out to its width rounded up, the advance is rounded to nearest:
  // the widest text may need one pixel more than the sample's difference says, or it is cut.
  return model_->widestText(column) + std::max(padding, 0) + 1;
}

void FindResultView::changeEvent(QEvent* event) {
  QTreeView::changeEvent(event);
  if (event->type() == QEvent::FontChange) model_->setFont(font());
}
