#pragma once

// The search window's result list: any number of hits in compact rows (the names side by side
// in one UTF-8 text, the volume names and folder paths held once per volume and folder), shown
// by a tree view in report style. The view is handed the rows in chunks as it scrolls towards
// the end (fetchMore), each chunk as large as what it has already, so it lays out only what it
// has been given and a listing of a million rows never stalls it. Each text gets a bound of its
// width from the measured advances of its letters and what each neighbouring pair adds (measured
// for the first letters met, read from the font's tables for the others) as rows come, the
// paths' once their column's width is first asked for; only the few texts whose bound reaches
// beyond the widest measured are measured, widest bound first, when the width is asked for. Texts no such bound covers
// (tabs, invisible format characters, scripts shaped in context, letters that take another font beside their
// neighbours) are measured outright.

#include "catalogue/tables/FolderPaths.h"
#include "windows/capture/FontPairBounds.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHash>
#include <QString>
#include <QTimer>
#include <QTreeView>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class FindResultModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  struct Row {
    int32_t ID;        // FID or PID: the key is "A" & ID
    int32_t VID;       // tag of the "Volume" column
    int32_t PID;       // tag of the "Pfad" column
    uint32_t nameEnd;  // where the name ends in the rows' text (UTF-8), its low 32 bits
  };

  explicit FindResultModel(QObject* parent = nullptr);

  // The font the widths are measured in.
  void setFont(const QFont& font);
  void setFirstHeader(const QString& caption);

  // Drops every row (and the memory they took).
  void clear();
  // The texts of the "Volume" and "Pfad" columns, given once per volume and folder.
  bool hasVolume(int32_t VID) const { return volumes_.contains(VID); }
  void setVolume(int32_t VID, const QString& volumeName);
  // A folder's path is its parent's path and what follows it (UTF-8; parent 0: the whole
  // path); once the column's width has been asked for, a parent is set before its folders.
  // Only the paths of rows count towards the column's width.
  bool hasPath(int32_t PID) const { return pathSlot(PID) >= 0; }
  void setPath(int32_t PID, int32_t parent, std::string_view tail);
  // Many paths at once (in any order), beside those set so far; a path set so far stays where
  // both have the folder. Rows added before count towards the column's width as after.
  void setPaths(PathTails paths);
  // Room for that many rows and bytes of their names in all, and for paths and their tails'
  // bytes, taken at once rather than while rows come.
  void reserve(int64_t rows, int64_t nameBytes = 0, int64_t paths = 0, int64_t pathBytes = 0);
  // Adds a row after the last (its name in UTF-8). The view gets the first rows at once, later
  // ones as it fetches.
  void append(int32_t ID, int32_t VID, int32_t PID, std::string_view name);
  // Hands the view its first chunk now, if it has not got it yet.
  void flush();

  // All rows listed, in display order (the view may have been given only the first of them).
  int count() const { return static_cast<int>(rows_.size()); }
  const Row& row(int displayRow) const;
  QString text(int displayRow, int column) const;
  // Widest text of the column in the font, in pixels.
  int widestText(int column) const;
  // Sorts the shown rows by the column's text (ascending, under the catalogue's text order,
  // rows of equal text keeping their order).
  void sortByColumn(int column);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  // A text that may be the widest of its column, by the most it may measure.
  struct Candidate {
    int most;
    int ref;  // the storage row (names), the VID (volumes) or the PID (paths)
  };
  struct Widest {
    int measured = 0;                // the widest text measured so far
    std::vector<Candidate> pending;  // texts that may be wider
  };
  // How wide a text may be, in 1/64 pixel as the text engine adds advances up.
  struct Extent {
    int64_t most = 0;
    int last = -1;                          // the symbol it ends with
    bool exact = false;                     // no bound covers the text: it is measured outright
    uint8_t script = QChar::Script_Common;  // of the last letter of a script (none yet)
    int anchor = -1;                        // that letter's symbol
    bool ahead = false;                     // none yet, anchor is the first letter ahead
    uint8_t leads = 0;                      // symbols of no script before the first letter of one
    std::array<int, 4> lead{};
  };
  // What texts are made of: symbols, each a letter with the marks that follow it (or a run of
  // letters that may become one ligature), measured alone. The ASCII letters are the first 128.
  enum SymbolKind : uint8_t {
    kMark = 1,      // a single combining mark
    kShaped = 2,    // a letter that changes its form with its neighbours, or right to left
    kExact = 4,     // tabs, controls, invisible format characters: their width depends on the text
    kCommon = 8,    // of no script of its own: it takes the script (and font) of its neighbours
    kBeside = 16,   // such a symbol as shown in the font of a script beside it
    kQuiet = 32,    // one glyph of a font that adjusts no pair with it on its left
    kLigates = 64,  // one glyph that begins a ligature of its font
  };
  Extent extend(Extent from, const QString& text) const;
  Extent extend(Extent from, std::string_view utf8) const;
  void extendBy(Extent& e, const char32_t* letters, size_t count) const;
  void add(Extent& e, int symbol) const;
  // In whole pixels as the measured width is rounded.
  static int mostPixels(const Extent& e);
  int symbolOf(char32_t letter) const {
    if (letter < 0x10000) {
      const int32_t s = units_[letter];
      if (s >= 0) return s;
    }
    return newSymbolOf(letter);
  }
  int newSymbolOf(char32_t letter) const;
  int clusterOf(const char32_t* letters, size_t count) const;
  int addSymbol(const QString& text, uint8_t kind, uint8_t script) const;
  // What a pair of neighbours adds to their two advances (kerning, ligatures), at least 0; -1
  // when nothing bounds it and the text must be measured outright.
  int widening(int left, int right) const;
  // The font that shows the symbol alone and its glyph; -1 unless it is one glyph of one font.
  int fontOf(int symbol) const;
  void setGlyph(int symbol, int font, uint32_t glyph) const;
  // A symbol of no script as shown beside the letter anchor of a script: itself where it keeps
  // its font, else a symbol of its glyph in the script's font (kBeside); -1 where neither tells.
  int besideSymbol(int anchor, int symbol) const;
  // What the symbols of no script at the start of a text add once the first letter of a script
  // after them shows them in its font; false where nothing bounds it.
  bool addLeads(Extent& e, int first) const;
  void consider(int column, int most, int ref) const;
  // Measures the pending texts that may be wider than the widest measured, widest first.
  void settle(int column) const;
  QString textOf(int column, int ref) const;
  // Handing the view rows up to that count.
  void expose(int rows);
  const Row& rowAt(int storageRow) const { return rows_[static_cast<size_t>(storageRow)]; }
  // The names lie in the rows' order, each ending where the next begins: a row keeps the low
  // bits of its end, and wraps_ the storage rows from which on the high bits are one more.
  uint64_t nameEnd(int storageRow) const;
  std::string_view nameOf(int storageRow) const;
  std::vector<uint32_t> wraps_;
  int storageRow(int displayRow) const;

  std::array<QString, 3> headers_;
  std::vector<Row> rows_;
  std::string names_;
  std::vector<int> order_;       // display row -> storage row once sorted; empty: as added
  int exposed_ = 0;              // rows the view has been given
  using Path = PathTails::Tail;  // its tail in pathTails_
  std::string_view tailOf(const Path& p) const { return std::string_view(pathTails_).substr(p.tailAt, p.tailSize); }
  // The paths' bounds (by slot) are worked out once their width is first asked for: the search
  // window sizes the other columns only, and most paths are never measured.
  void boundPaths() const;
  mutable bool pathsBound_ = false;
  mutable std::vector<Extent> pathExtents_;
  QString pathText(int32_t PID) const;
  const Path* pathOf(int32_t PID) const;
  // Enters the place of a PID's path in the index.
  void indexPath(int32_t PID, int32_t slot);
  QHash<int32_t, QString> volumes_;
  // The paths in the order set, found through a small index: every row looks its path up, in no
  // order.
  std::vector<Path> paths_;
  std::string pathTails_;           // the paths' tails side by side
  std::vector<uint8_t> pathShown_;  // the path of a row
  // The place in paths_ of a PID, -1 for none: ids mostly run from 1 without large gaps, those
  // find theirs in a table, the others in a hash.
  int32_t pathSlot(int32_t PID) const {
    if (PID >= 0 && static_cast<size_t>(PID) < pathById_.size() && pathById_[static_cast<size_t>(PID)] >= 0)
      return pathById_[static_cast<size_t>(PID)];
    if (pathIndex_.isEmpty()) return -1;
    auto it = pathIndex_.constFind(PID);
    return it == pathIndex_.constEnd() ? -1 : it.value();
  }
  std::vector<int32_t> pathById_;
  QHash<int32_t, int32_t> pathIndex_;
  QFont font_;
  std::optional<QFontMetrics> metrics_;
  std::optional<QFontMetricsF> exact_;
  // The symbols met, and the widening of their pairs, measured once per font.
  mutable std::vector<QString> symbols_;
  mutable std::vector<int32_t> advances_;          // of each symbol
  mutable std::vector<uint8_t> kinds_;             // of each symbol
  mutable std::vector<uint8_t> scripts_;           // of each symbol (of its first letter)
  mutable std::vector<int16_t> fonts_;             // of each symbol: see fontOf; -2 until looked up
  mutable std::vector<uint32_t> glyphs_;           // of each symbol in its font
  mutable std::vector<int32_t> asLeft_, asRight_;  // of each symbol's glyph (FontPairBounds)
  struct Font {
    QRawFont raw;
    std::unique_ptr<FontPairBounds> bounds;
  };
  mutable std::vector<Font> fontList_;
  // Per script: per symbol of no script its besideSymbol + 2, 0 until asked.
  mutable std::vector<std::vector<int32_t>> besides_;
  mutable std::vector<int32_t> units_;  // symbol of each letter below U+10000, -1 until met
  mutable QHash<char32_t, int> astral_;
  mutable QHash<QString, int> clusters_;
  mutable std::vector<int32_t> nearPairs_;  // pairs of the first symbols, -1 until measured
  mutable QHash<uint64_t, int> farPairs_;
  mutable std::vector<char32_t> letters_;
  mutable std::array<Widest, 3> widest_;
  QTimer chunkTimer_;
};

// The tree view over the model: report style, one selected row, and column sizes to the
// contents from the model's widest texts rather than from the rows in view.
class FindResultView : public QTreeView {
  Q_OBJECT

 public:
  explicit FindResultView(QWidget* parent = nullptr);
  FindResultModel* results() const { return model_; }
  // The display row of the current, selected row; -1 without one.
  int selectedRow() const;

 protected:
  int sizeHintForColumn(int column) const override;
  void changeEvent(QEvent* event) override;

 private:
  FindResultModel* model_;
};
