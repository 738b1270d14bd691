#include "windows/capture/FontPairBounds.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <vector>

// The tables are read as OpenType lays them out; every read is checked against the
// table's size, and a table that points outside itself leaves the font unknown.
struct FontPairBounds::Reader {
  const QByteArray& data;
  bool ok = true;
  // Glyphs a table may name in all: ranges that overlap without end leave the font unknown
  // rather than keep the reader busy.
  int64_t budget = int64_t{1} << 22;
  bool spend(int64_t glyphs) {
    budget -= glyphs;
    if (budget < 0) ok = false;
    return ok;
  }

  uint32_t u16(int64_t at) {
    if (at < 0 || at + 2 > data.size()) {
      ok = false;
      return 0;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData()) + at;
    return static_cast<uint32_t>(p[0] << 8 | p[1]);
  }
  int s16(int64_t at) { return static_cast<int16_t>(static_cast<uint16_t>(u16(at))); }
  uint32_t u32(int64_t at) { return u16(at) << 16 | u16(at + 2); }

  // The glyphs of a coverage table in the order of their coverage index.
  std::vector<uint32_t> coverage(int64_t at) {
    std::vector<uint32_t> glyphs;
    const uint32_t format = u16(at), count = u16(at + 2);
    for (uint32_t i = 0; ok && i < count; ++i) {
      if (format == 1) {
        glyphs.push_back(u16(at + 4 + 2 * i));
      } else if (format == 2) {
        const int64_t range = at + 4 + 6 * static_cast<int64_t>(i);
        const uint32_t first = u16(range), last = u16(range + 2), index = u16(range + 4);
        if (last < first || !spend(last - first + 1)) continue;
        if (glyphs.size() < index + (last - first) + 1) glyphs.resize(index + (last - first) + 1);
        for (uint32_t g = first; g <= last; ++g) glyphs[index + (g - first)] = g;
      } else {
        ok = false;
      }
    }
    return glyphs;
  }

  // Every glyph a class definition names, with its class.
  void classes(int64_t at, const std::function<void(uint32_t, uint32_t)>& each) {
    const uint32_t format = u16(at);
    if (format == 1) {
      const uint32_t first = u16(at + 2), count = u16(at + 4);
      spend(count);
      for (uint32_t i = 0; ok && i < count; ++i) each(first + i, u16(at + 6 + 2 * i));
    } else if (format == 2) {
      const uint32_t count = u16(at + 2);
      for (uint32_t i = 0; ok && i < count; ++i) {
        const int64_t range = at + 4 + 6 * static_cast<int64_t>(i);
        const uint32_t first = u16(range), last = u16(range + 2), cls = u16(range + 4);
        if (last < first || !spend(last - first + 1)) continue;
        for (uint32_t g = first; ok && g <= last; ++g) each(g, cls);
      }
    } else {
      ok = false;
    }
  }

  // The lookups that a contextual subtable (context 5/7, chained context 6/8) applies.
  void nested(uint32_t type, int64_t sub, QHash<uint32_t, bool>& lookups) {
    const bool chained = type == 6 || type == 8;
    const uint32_t format = u16(sub);
    // A rule's lookup records: (sequence index, lookup index) each.
    auto records = [&](int64_t at, uint32_t count) {
      for (uint32_t k = 0; ok && k < count; ++k) lookups.insert(u16(at + 4 * static_cast<int64_t>(k) + 2), true);
    };
    auto rule = [&](int64_t at) {
      if (!chained) {
        const uint32_t glyphs = u16(at), count = u16(at + 2);
        records(at + 4 + 2 * static_cast<int64_t>(glyphs > 0 ? glyphs - 1 : 0), count);
        return;
      }
      int64_t p = at;
      p += 2 + 2 * static_cast<int64_t>(u16(p));  // backtrack
      const uint32_t input = u16(p);
      p += 2 + 2 * static_cast<int64_t>(input > 0 ? input - 1 : 0);
      p += 2 + 2 * static_cast<int64_t>(u16(p));  // lookahead
      records(p + 2, u16(p));
    };
    if (format == 1 || format == 2) {
      // Sets of rules, after the coverage and (format 2) the class definitions.
      const int64_t head = format == 1 ? 4 : (chained ? 10 : 6);
      const uint32_t sets = u16(sub + head);
      for (uint32_t i = 0; ok && i < sets; ++i) {
        const uint32_t setAt = u16(sub + head + 2 + 2 * static_cast<int64_t>(i));
        if (setAt == 0) continue;
        const int64_t set = sub + setAt;
        const uint32_t rules = u16(set);
        for (uint32_t j = 0; ok && j < rules; ++j) rule(set + u16(set + 2 + 2 * static_cast<int64_t>(j)));
      }
    } else if (format == 3) {
      if (!chained) {
        const uint32_t glyphs = u16(sub + 2), count = u16(sub + 4);
        records(sub + 6 + 2 * static_cast<int64_t>(glyphs), count);
      } else {
        int64_t p = sub + 2;
        p += 2 + 2 * static_cast<int64_t>(u16(p));  // backtrack coverages
        p += 2 + 2 * static_cast<int64_t>(u16(p));  // input coverages
        p += 2 + 2 * static_cast<int64_t>(u16(p));  // lookahead coverages
        records(p + 2, u16(p));
      }
    } else {
      ok = false;
    }
  }

  // The lookups the features of those tags apply (true), with those their contextual lookups
  // apply (false).
  QHash<uint32_t, bool> applied(std::initializer_list<const char*> tags, uint32_t extensionType,
                                std::initializer_list<uint32_t> contextual) {
    QHash<uint32_t, bool> lookups;
    if (data.isEmpty()) return lookups;
    const int64_t features = u16(6);
    const uint32_t count = u16(features);
    for (uint32_t i = 0; ok && i < count; ++i) {
      const int64_t record = features + 2 + 6 * static_cast<int64_t>(i);
      const uint32_t tag = u32(record);
      bool on = false;
      for (const char* t : tags)
        on = on || tag == (static_cast<uint32_t>(static_cast<unsigned char>(t[0])) << 24 |
                           static_cast<uint32_t>(static_cast<unsigned char>(t[1])) << 16 |
                           static_cast<uint32_t>(static_cast<unsigned char>(t[2])) << 8 |
                           static_cast<uint32_t>(static_cast<unsigned char>(t[3])));
      if (!on) continue;
      const int64_t feature = features + u16(record + 4);
      const uint32_t n = u16(feature + 2);
      for (uint32_t k = 0; ok && k < n; ++k) lookups.insert(u16(feature + 4 + 2 * k), true);
    }
    // Those a contextual lookup applies are applied in context only (false).
    // Until no contextual lookup adds another.
    for (qsizetype known = -1; ok && known != lookups.size();) {
      known = lookups.size();
      subtables(extensionType, [&](uint32_t lookup, uint32_t type, int64_t sub) {
        for (uint32_t c : contextual)
          if (type == c && lookups.contains(lookup)) {
            QHash<uint32_t, bool> called;
            nested(c == 7 ? 5 : (c == 8 ? 6 : c), sub, called);
            for (auto it = called.cbegin(); it != called.cend(); ++it)
              if (!lookups.contains(it.key())) lookups.insert(it.key(), false);
          }
      });
    }
    return lookups;
  }

  // The subtables of every lookup, as (lookup, type, offset), extension lookups unwrapped.
  void subtables(uint32_t extensionType, const std::function<void(uint32_t, uint32_t, int64_t)>& each) {
    if (data.isEmpty()) return;
    const int64_t list = u16(8);
    const uint32_t lookups = u16(list);
    for (uint32_t i = 0; ok && i < lookups; ++i) {
      const int64_t lookup = list + u16(list + 2 + 2 * i);
      const uint32_t type = u16(lookup), count = u16(lookup + 4);
      for (uint32_t j = 0; ok && j < count; ++j) {
        int64_t sub = lookup + u16(lookup + 6 + 2 * j);
        uint32_t t = type;
        if (t == extensionType) {
          t = u16(sub + 2);
          sub += u32(sub + 4);
        }
        each(i, t, sub);
      }
    }
  }
};

namespace {
// A value record: its size, and the advance it adds.
int recordSize(uint32_t format) { return 2 * std::popcount(format & 0xFFu); }
constexpr uint32_t kXAdvance = 0x4, kXAdvanceDevice = 0x40;
}  // namespace

FontPairBounds::FontPairBounds(const QRawFont& font) {
  if (!font.isValid() || font.unitsPerEm() <= 0) return;
  scale_ = font.pixelSize() / font.unitsPerEm();
  known_ = true;
  readPairs(font.fontTable("GPOS"));
  readKern(font.fontTable("kern"));
  readLigatures(font.fontTable("GSUB"));
}

void FontPairBounds::readPairs(const QByteArray& gpos) {
  Reader r{gpos};
  auto advance = [&r](uint32_t format, int64_t at) {
    if (format & kXAdvanceDevice) r.ok = false;  // adjusted per size: not read here
    return (format & kXAdvance) ? r.s16(at + 2 * std::popcount(format & 0x3u)) : 0;
  };
  // What the text engine applies to horizontal text by itself; features applied on request
  // only (proportional forms, vertical kerning, ...) are not.
  const QHash<uint32_t, bool> applied = r.applied({"kern", "dist", "mark", "mkmk", "curs", "abvm", "blwm"}, 9, {7, 8});
  r.subtables(9, [&](uint32_t lookup, uint32_t type, int64_t sub) {
    if (!applied.contains(lookup)) return;
    const uint32_t format = r.u16(sub);
    if (type == 1) {
      // A single adjustment that widens a glyph in some context: its pairs are measured.
      const std::vector<uint32_t> glyphs = r.coverage(sub + r.u16(sub + 2));
      const uint32_t vf = r.u16(sub + 4);
      for (size_t i = 0; r.ok && i < glyphs.size(); ++i) {
        const int64_t at = format == 1 ? sub + 6 : sub + 8 + static_cast<int64_t>(i) * recordSize(vf);
        if (advance(vf, at) > 0) unsure_.insert(glyphs[i], true);
      }
    } else if (type == 2 && format == 1) {
      const std::vector<uint32_t> firsts = r.coverage(sub + r.u16(sub + 2));
      const uint32_t vf1 = r.u16(sub + 4), vf2 = r.u16(sub + 6), sets = r.u16(sub + 8);
      const int size1 = recordSize(vf1), size = 2 + size1 + recordSize(vf2);
      for (uint32_t k = 0; r.ok && k < sets && k < firsts.size(); ++k) {
        const int64_t set = sub + r.u16(sub + 10 + 2 * k);
        const uint32_t pairs = r.u16(set);
        for (uint32_t m = 0; r.ok && m < pairs; ++m) {
          const int64_t at = set + 2 + static_cast<int64_t>(m) * size;
          const int adds = advance(vf1, at + 2) + advance(vf2, at + 2 + size1);
          if (adds <= 0) continue;
          int& l = left_[firsts[k]];
          l = std::max(l, adds);
          int& rt = right_[r.u16(at)];
          rt = std::max(rt, adds);
        }
      }
    } else if (type == 2 && format == 2) {
      const std::vector<uint32_t> firsts = r.coverage(sub + r.u16(sub + 2));
      const uint32_t vf1 = r.u16(sub + 4), vf2 = r.u16(sub + 6);
      const int64_t def1 = sub + r.u16(sub + 8), def2 = sub + r.u16(sub + 10);
      const uint32_t count1 = r.u16(sub + 12), count2 = r.u16(sub + 14);
      const int size1 = recordSize(vf1), size = size1 + recordSize(vf2);
      std::vector<int> rows(count1, 0), columns(count2, 0);
      for (uint32_t c1 = 0; r.ok && c1 < count1; ++c1)
        for (uint32_t c2 = 0; r.ok && c2 < count2; ++c2) {
          const int64_t at = sub + 16 + (static_cast<int64_t>(c1) * count2 + c2) * size;
          const int adds = advance(vf1, at) + advance(vf2, at + size1);
          rows[c1] = std::max(rows[c1], adds);
          columns[c2] = std::max(columns[c2], adds);
        }
      if (!r.ok) return;
      // Glyphs of the coverage that no class names are of class 0.
      QHash<uint32_t, uint32_t> class1;
      r.classes(def1, [&](uint32_t g, uint32_t c) { class1.insert(g, c); });
      for (uint32_t g : firsts) {
        const uint32_t c = class1.value(g, 0);
        if (c < count1 && rows[c] > 0) {
          int& l = left_[g];
          l = std::max(l, rows[c]);
        }
      }
      r.classes(def2, [&](uint32_t g, uint32_t c) {
        if (c < count2 && columns[c] > 0) {
          int& rt = right_[g];
          rt = std::max(rt, columns[c]);
        }
      });
      if (count2 > 0) anyRight_ = std::max(anyRight_, columns[0]);
    }
  });
  if (!r.ok) known_ = false;
}

void FontPairBounds::readKern(const QByteArray& kern) {
  if (kern.isEmpty()) return;
  Reader r{kern};
  // The common table version 0; Apple's version 1 is not read.
  if (r.u16(0) != 0) {
    known_ = false;
    return;
  }
  const uint32_t tables = r.u16(2);
  int64_t at = 4;
  for (uint32_t t = 0; r.ok && t < tables; ++t) {
    const uint32_t length = r.u16(at + 2), coverage = r.u16(at + 4);
    if ((coverage >> 8) != 0) {
      known_ = false;
      return;
    }
    const uint32_t pairs = r.u16(at + 6);
    for (uint32_t i = 0; r.ok && i < pairs; ++i) {
      const int64_t pair = at + 14 + 6 * static_cast<int64_t>(i);
      const int adds = r.s16(pair + 4);
      if (adds <= 0) continue;
      int& l = left_[r.u16(pair)];
      l = std::max(l, adds);
      int& rt = right_[r.u16(pair + 2)];
      rt = std::max(rt, adds);
    }
    at += length;
  }
  if (!r.ok) known_ = false;
}

void FontPairBounds::readLigatures(const QByteArray& gsub) {
  Reader r{gsub};
  if (gsub.isEmpty()) return;
  // Only the features the text engine applies to any horizontal text by itself count: the
  // others (discretionary ligatures, vertical forms, ...) are applied on request only.
  const QHash<uint32_t, bool> applied = r.applied(
      {"ccmp", "locl", "rlig", "rclt", "calt", "clig", "liga", "ljmo", "vjmo", "tjmo", "rvrn", "abvs", "blws"}, 7,
      {5, 6});
  r.subtables(7, [&](uint32_t lookup, uint32_t type, int64_t sub) {
    if (!applied.contains(lookup) || (type != 2 && type != 4)) return;
    const std::vector<uint32_t> firsts = r.coverage(sub + r.u16(sub + 2));
    if (type == 2) {
      // One glyph made several: shown alone it is made so as well, but not where only a
      // context makes it so: then its pairs are measured.
      if (!applied.value(lookup))
        for (uint32_t g : firsts) unsure_.insert(g, true);
    } else if (type == 4) {
      // Ligatures: by their first two glyphs, the most glyphs one joins.
      const uint32_t sets = r.u16(sub + 4);
      for (uint32_t k = 0; r.ok && k < sets && k < firsts.size(); ++k) {
        const int64_t set = sub + r.u16(sub + 6 + 2 * static_cast<int64_t>(k));
        const uint32_t count = r.u16(set);
        for (uint32_t m = 0; r.ok && m < count; ++m) {
          const int64_t ligature = set + r.u16(set + 2 + 2 * static_cast<int64_t>(m));
          const uint32_t components = r.u16(ligature + 2);
          ligatureStarts_.insert(firsts[k], true);
          if (components < 2) continue;
          uint8_t& most = ligaturePairs_[static_cast<uint64_t>(firsts[k]) << 32 | r.u16(ligature + 4)];
          most = static_cast<uint8_t>(std::max<uint32_t>(most, std::min<uint32_t>(components, 255)));
        }
      }
    }
  });
  if (!r.ok) known_ = false;
}

int32_t FontPairBounds::pixels(int units) const {
  // Whole pixels: a hinted advance may round up.
  return units <= 0 ? 0 : static_cast<int32_t>(std::ceil(units * scale_)) * 64;
}

int32_t FontPairBounds::asLeft(uint32_t glyph) const {
  if (!known_ || unsure_.contains(glyph)) return kUnsure;
  return pixels(left_.value(glyph, 0));
}

int32_t FontPairBounds::asRight(uint32_t glyph) const {
  if (!known_ || unsure_.contains(glyph)) return kUnsure;
  return pixels(std::max(right_.value(glyph, 0), anyRight_));
}
