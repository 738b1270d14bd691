#pragma once

// How much a font may widen a pair of its glyphs beyond their two advances, read from its
// tables rather than measured pair by pair: the most any pair adjustment of the font gives a
// glyph as the left or as the right one of a pair. A font of thousands of letters (Han, Hangul)
// has millions of pairs, but adjusts only a few of them, if any.

#include <QHash>
#include <QRawFont>

#include <cstdint>

class FontPairBounds {
 public:
  // Reads the pair adjustments (GPOS, else kern) and the ligatures (GSUB) of the font; a font
  // whose tables cannot be read is known() false.
  explicit FontPairBounds(const QRawFont& font);

  bool known() const { return known_; }
  // The most any pair adds to its two advances with the glyph as its left one, in 1/64 pixel,
  // kUnsure where the tables cannot tell (the pair must be measured). What a pair adds is at
  // most the lesser of its left glyph's asLeft and its right glyph's asRight.
  static constexpr int32_t kUnsure = -1;
  int32_t asLeft(uint32_t glyph) const;
  // The same with the glyph as the right one.
  int32_t asRight(uint32_t glyph) const;
  // Whether the glyph begins a ligature, and how many glyphs the longest ligature that begins
  // with the pair joins (0: none): such a pair may become one glyph of any width.
  bool beginsLigature(uint32_t glyph) const { return ligatureStarts_.contains(glyph); }
  int ligature(uint32_t left, uint32_t right) const {
    return ligaturePairs_.value(static_cast<uint64_t>(left) << 32 | right, 0);
  }

 private:
  struct Reader;
  void readPairs(const QByteArray& gpos);
  void readKern(const QByteArray& kern);
  void readLigatures(const QByteArray& gsub);
  int32_t pixels(int units) const;

  bool known_ = false;
  double scale_ = 0;                   // pixels per font unit
  QHash<uint32_t, int> left_, right_;  // the most a glyph gets as left or right one, in font units
  int anyRight_ = 0;                   // what pairs give every glyph as the right one (class 0)
  QHash<uint32_t, bool> unsure_;       // glyphs with adjustments the tables leave open
  QHash<uint32_t, bool> ligatureStarts_;
  QHash<uint64_t, uint8_t> ligaturePairs_;  // (first, second) -> most glyphs a ligature of them joins
};
