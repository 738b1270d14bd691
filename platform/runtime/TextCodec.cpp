/*
 * Converts between bytes and text for names and file contents. decodeText tries UTF-8 and falls
 * back to a byte-for-byte Windows-1252 mapping held in one 32-entry table, and toWindows1252
 * inverts that mapping. findNativePath goes the other way for paths: for each part it chooses
 * between the UTF-8 and Windows-1252 byte forms by what exists on disk, testing each part under
 * the bytes already chosen for its parent parts. existingNativePath and canonicalPath build on it,
 * and decodeFileName turns the resulting bytes back into text part by part.
 */
#include "platform/runtime/TextCodec.h"

#include "platform/runtime/RaisedError.h"

#include <QStringDecoder>
#include <QStringList>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

namespace rt {

namespace {

// The characters of the codes 0x80 to 0x9F.
constexpr std::array<char16_t, 32> kHighCodes = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// lstat does not follow a final symbolic link, so a dangling link still counts as a name that
// stands there.
bool exists(const QByteArray& path) {
  struct stat st {};
  return ::lstat(path.constData(), &st) == 0;
}

}  // namespace

QString fromWindows1252(const QByteArray& bytes) {
  // Every byte gives exactly one UTF-16 unit, so the string is sized to the byte count and filled
  // in place.
  QString text(bytes.size(), Qt::Uninitialized);
  QChar* out = text.data();
  for (const char c : bytes) {
    // Only 0x80 to 0x9F go through the table; every other byte becomes the character of the same
    // number.
    const auto b = static_cast<unsigned char>(c);
    *out++ = (b >= 0x80 && b <= 0x9F) ? QChar(kHighCodes[b - 0x80]) : QChar(b);
  }
  return text;
}

QByteArray toWindows1252(const QString& text, bool* exact) {
  QByteArray bytes(text.size(), Qt::Uninitialized);
  bool all = true;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t u = text.at(i).unicode();
    int code = -1;
    // These ranges map to themselves; anything else is searched in the table, so a character found
    // at index 3 gives byte 0x83.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
      code = u;
    } else {
      for (size_t k = 0; k < kHighCodes.size(); ++k)
        if (kHighCodes[k] == u) code = static_cast<int>(0x80 + k);
    }
    if (code < 0) {
      all = false;
      code = '?';
    }
    bytes[i] = static_cast<char>(code);
  }
  // exact may be null when the caller only wants the bytes.
  if (exact) *exact = all;
  return bytes;
}

QString decodeText(const QByteArray& bytes) {
  // One invalid byte anywhere sends the whole buffer to Windows-1252, so a lone byte 0xE9 comes
  // back as U+00E9 and a text is never decoded half one way and half the other.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(bytes);
  if (!utf8.hasError()) return text;
  return fromWindows1252(bytes);
}

// A buffer that starts with a byte-order mark is excluded because decodeText drops the mark, so
// its text would no longer match these bytes.
bool decodesAsItsUtf8(QByteArrayView bytes) { return !bytes.startsWith("\xEF\xBB\xBF") && bytes.isValidUtf8(); }

QString decodeFileName(const QByteArray& bytes) {
  // A name without "/" is a single part.
  if (!bytes.contains('/')) return decodeText(bytes);
  QString text;
  text.reserve(bytes.size());
  qsizetype from = 0;
  for (;;) {
    const qsizetype slash = bytes.indexOf('/', from);
    // mid with -1 takes the rest after the last slash; the empty first part of "/x" decodes to
    // nothing, so the leading slash survives.
    text += decodeText(bytes.mid(from, slash < 0 ? -1 : slash - from));
    if (slash < 0) return text;
    text += QLatin1Char('/');
    from = slash + 1;
  }
}

QByteArray encodeUtf8(QStringView text) {
  QByteArray utf8 = text.toUtf8();
  // QString::toUtf8 writes "?" for an unpaired surrogate: without one there is nothing to mend,
  // and the text is not searched character by character.
  if (!utf8.contains('?')) return utf8;
  // Reached when "?" appears, including a literal "?" in the text; if no unpaired surrogate turns
  // up, the first encoding is returned unchanged.
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text.at(i);
    if (!c.isSurrogate()) continue;
    // A high surrogate followed by a low one is a valid pair and is stepped over whole.
    if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
      ++i;
      continue;
    }
    // Unpaired from here on: mend a copy.
    QString mended = text.toString();
    // The copy is mended from the first unpaired surrogate on, since everything before it was
    // already checked.
    for (qsizetype k = i; k < n; ++k) {
      const QChar m = mended.at(k);
      if (!m.isSurrogate()) continue;
      if (m.isHighSurrogate() && k + 1 < n && mended.at(k + 1).isLowSurrogate()) {
        ++k;
        continue;
      }
      mended[k] = QChar::ReplacementCharacter;
    }
    return mended.toUtf8();
  }
  return utf8;
}

NativePath findNativePath(const QString& path) {
  NativePath found;
  // The UTF-8 form is used as it stands when every character is ASCII.
  const QByteArray utf8 = encodeUtf8(path);
  // Only a name beyond ASCII has a second byte form.
  if (std::all_of(path.cbegin(), path.cend(), [](QChar c) { return c.unicode() < 0x80; })) {
    found.bytes = utf8;
    return found;
  }
  QByteArray done;
  done.reserve(utf8.size());
  // Splitting "/a/é" gives "", "a" and "é"; the empty first part encodes the same both ways and so
  // adds nothing before the first "/".
  const QStringList parts = path.split(QLatin1Char('/'));
  for (qsizetype i = 0; i < parts.size(); ++i) {
    if (i > 0) done += '/';
    const QString& part = parts[i];
    const QByteArray asUtf8 = encodeUtf8(part);
    bool exact = false;
    // exact is false when some character has no Windows-1252 byte; only the UTF-8 form is then
    // tried.
    const QByteArray asAnsi = toWindows1252(part, &exact);
    // Bytes that are valid UTF-8 would have been read as UTF-8: they are another name.
    if (!exact || asAnsi == asUtf8 || decodeText(asAnsi) != part) {
      done += asUtf8;
      continue;
    }
    // Both forms are tested under the bytes chosen so far. For "é" these are a two-byte and a
    // one-byte name. The Windows-1252 form is taken only when it alone exists, so UTF-8 also wins
    // when neither exists.
    const bool utf8There = exists(done + asUtf8);
    const bool ansiThere = exists(done + asAnsi);
    // Only the first part found in both forms is recorded, with its folder decoded from the bytes
    // chosen up to it.
    if (utf8There && ansiThere && found.ambiguousName.isEmpty()) {
      found.ambiguousName = part;
      found.ambiguousFolder = decodeFileName(done);
    }
    done += ansiThere && !utf8There ? asAnsi : asUtf8;
  }
  found.bytes = done;
  return found;
}

QByteArray existingNativePath(const QString& path) {
  // The chosen bytes are returned only when no part was found in both forms.
  NativePath found = findNativePath(path);
  // No closing period, as no runtime error's description has one: the texts that quote it
  // ("Fehler Nr. ##: ##.") put their own.
  if (!found.ambiguousName.isEmpty())
    throw RaisedError(kErrPathFileAccess, QString(), ambiguousNameText(found.ambiguousName, found.ambiguousFolder));
  return found.bytes;
}

QByteArray realPath(const QByteArray& native) {
  // realpath given nullptr allocates its result with malloc and the deleter frees it; a missing
  // path or any other failure yields null and so empty bytes.
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(native.constData(), nullptr), &std::free);
  return real ? QByteArray(real.get()) : QByteArray();
}

QString canonicalPath(const QString& path) {
  if (path.isEmpty()) return QString();
  // Looked up as findNativePath chooses, so a folder stored under Windows-1252 bytes is still
  // found by its decoded name.
  const QByteArray real = realPath(findNativePath(path).bytes);
  return real.isEmpty() ? QString() : decodeFileName(real);
}

}  // namespace rt
