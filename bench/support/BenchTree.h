#pragma once

// The benchmarks' generated trees and the timing of find on them.
//
// Shapes (--shape=NAME before ROOT):
//  - bench (the default): fan-out 12, names spread evenly over 1 to 40 letters after their
//    number, one in ten with letters beyond ASCII (umlauts and a few other scripts), one folder
//    in 5,000 with a name near the file system's limit of 255 bytes. The very long names are
//    folders' so that the file names' column meets names of evenly spread lengths.
//  - small: many small folders (3 to 5 files each, fan-out 3, about 12 levels for 200,000
//    folders), names of Cyrillic, Greek and CJK words, a few of them common words (жизнь,
//    Москва, 東京, Αθήνα) that a contains search finds often.
//  - cjk: the bench shape's folders and spread, names drawn from 3,000 Han and 2,000 Hangul
//    letters, so that nearly every pair of neighbouring letters is new.
//  - dense: the small shape's folders, spread and names, and in each name, with a chance of
//    one in sixteen each, a word of Latin, Cyrillic, Greek, Han and Hangul letters: a contains
//    search for one of them lists one file in sixteen.
//
// Trees are made in folders that only the benchmarks write: ROOT is claimed by a mark file when
// the bench makes it (or finds it empty), and each tree lies in a subfolder named after its
// shape and size, beside the catalogues the benches make of it. Nothing is ever deleted but a
// generation the bench itself left unfinished. A ROOT that exists without the mark is another
// tree, read as it is; the benches' catalogues of it go into a work folder of their own.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace benchtree {

// The first eight are ASCII, the rest only in names beyond ASCII.
inline const char* const kSyllables[] = {"ka", "ro", "bel", "mi", "tra", "ux", "zen",  "ol",     "ä",    "ü",
                                         "ß",  "é",  "ø",   "ł",  "λό",  "жи", "文件", "データ", "한글", "שם"};
constexpr int kAsciiSyllables = 8;
constexpr int kSyllableCount = static_cast<int>(sizeof(kSyllables) / sizeof(kSyllables[0]));

// The words a contains search of the small shape finds often.
inline const char* const kCommonWords[] = {"жизнь", "Москва", "東京", "Αθήνα"};

// The words of the dense shape, one per script, each in one name of sixteen.
inline const char* const kDenseWords[] = {"werk", "дом", "σπίτι", "文件", "한글"};

// Part of every tree's folder name: trees of an older generator are made anew beside them.
constexpr int kTreeVersion = 3;

enum class Shape { Bench, Small, Cjk, Dense };

inline const char* shapeName(Shape s) {
  return s == Shape::Small ? "small" : s == Shape::Cjk ? "cjk" : s == Shape::Dense ? "dense" : "bench";
}

// The shapes of many small folders.
inline bool smallFolders(Shape s) { return s == Shape::Small || s == Shape::Dense; }

// Letters (code points) of a UTF-8 text.
inline int letters(const std::string& s) {
  int n = 0;
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

inline void appendUtf8(std::string& s, char32_t c) {
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Syllables up to that many letters; the last may be cut, at a letter's end.
inline std::string syllables(std::mt19937& rng, bool nonAscii, int wanted, size_t maxBytes) {
  std::uniform_int_distribution<int> ascii(0, kAsciiSyllables - 1), other(kAsciiSyllables, kSyllableCount - 1),
      coin(0, 3);
  std::string s;
  int have = 0;
  while (have < wanted) {
    const std::string syl = kSyllables[nonAscii && coin(rng) == 0 ? other(rng) : ascii(rng)];
    for (size_t i = 0; i < syl.size() && have < wanted;) {
      size_t end = i + 1;
      while (end < syl.size() && (static_cast<unsigned char>(syl[end]) & 0xC0) == 0x80) ++end;
      if (s.size() + end - i > maxBytes) return s;
      s.append(syl, i, end - i);
      ++have;
      i = end;
    }
  }
  return s;
}

inline const char* randomExtension(std::mt19937& rng) {
  static const char* const exts[] = {".txt", ".jpg", ".dat", "", ".tar.gz"};
  return exts[std::uniform_int_distribution<int>(0, 4)(rng)];
}

inline std::string randomName(std::mt19937& rng, bool nonAscii) {
  std::uniform_int_distribution<int> len(1, 40);
  std::string s = syllables(rng, nonAscii, len(rng), 255);
  // Beyond ASCII means at least one such letter.
  if (nonAscii && letters(s) == static_cast<int>(s.size())) s += kSyllables[kAsciiSyllables];
  return s + randomExtension(rng);
}

// Letters of 3,000 Han and 2,000 Hangul syllables, up to maxBytes.
inline std::string cjkLetters(std::mt19937& rng, int wanted, size_t maxBytes) {
  std::uniform_int_distribution<int> which(0, 4999);
  std::string s;
  for (int i = 0; i < wanted && s.size() + 3 <= maxBytes; ++i) {
    const int k = which(rng);
    appendUtf8(s, k < 3000 ? char32_t(0x4E00 + k) : char32_t(0xAC00 + (k - 3000)));
  }
  return s;
}

// A word of 2 to 8 letters of one script: Cyrillic, Greek or Han.
inline std::string smallWord(std::mt19937& rng) {
  std::uniform_int_distribution<int> script(0, 2), len(2, 8), cyr(0x430, 0x44F), greek(0x3B1, 0x3C9),
      han(0x4E00, 0x4E00 + 2999);
  const int sc = script(rng);
  std::string s;
  for (int i = len(rng); i > 0; --i) appendUtf8(s, char32_t(sc == 0 ? cyr(rng) : sc == 1 ? greek(rng) : han(rng)));
  return s;
}

// One to three words, one name in sixteen with a common word among them.
inline std::string smallName(std::mt19937& rng) {
  std::uniform_int_distribution<int> words(1, 3), coin(0, 15), common(0, 3);
  std::string s;
  for (int i = words(rng); i > 0; --i) {
    if (!s.empty()) s += ' ';
    s += smallWord(rng);
  }
  if (coin(rng) == 0) s += std::string(" ") + kCommonWords[common(rng)];
  return s;
}

// A small shape's name with each word of the dense shape at a chance of one in sixteen.
inline std::string denseName(std::mt19937& rng) {
  std::uniform_int_distribution<int> coin(0, 15);
  std::string s = smallName(rng);
  for (const char* word : kDenseWords)
    if (coin(rng) == 0) s += std::string(" ") + word;
  return s;
}

inline std::string shapedName(Shape shape, std::mt19937& rng, bool nonAscii) {
  switch (shape) {
    case Shape::Small:
      return smallName(rng) + randomExtension(rng);
    case Shape::Dense:
      return denseName(rng) + randomExtension(rng);
    case Shape::Cjk:
      return cjkLetters(rng, std::uniform_int_distribution<int>(1, 40)(rng), 240) + randomExtension(rng);
    case Shape::Bench:
      break;
  }
  return randomName(rng, nonAscii);
}

// A name that fills the file system's 255 bytes with its number before it.
inline std::string veryLongName(Shape shape, std::mt19937& rng, bool nonAscii, size_t numberBytes) {
  const size_t room = 255 - numberBytes - 4;
  return (shape == Shape::Bench ? syllables(rng, nonAscii, 255, room) : cjkLetters(rng, 255, room)) + ".dat";
}

inline void makeFolder(const std::string& p) {
  if (mkdir(p.c_str(), 0755) != 0) {
    perror(p.c_str());
    std::exit(1);
  }
}

inline void makeFile(const std::string& p, off_t size) {
  const int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0 || ftruncate(fd, size) != 0) {
    perror(p.c_str());
    std::exit(1);
  }
  close(fd);
}

// The tree into root, a folder that does not exist yet.
inline void generate(const std::string& root, Shape shape, long files, long folders) {
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> coin(0, 9);
  std::uniform_int_distribution<long> size(0, 200000);
  makeFolder(root);
  // Folder i hangs below folder (i - 1) / fanOut.
  const long fanOut = smallFolders(shape) ? 3 : 12;
  std::vector<std::string> paths{root};
  paths.reserve(static_cast<size_t>(folders));
  for (long i = 1; i < folders; ++i) {
    const std::string number = std::to_string(i) + "_";
    const bool nonAscii = coin(rng) == 0;
    const std::string p =
        paths[static_cast<size_t>((i - 1) / fanOut)] + "/" + number +
        (i % 5000 == 4999 ? veryLongName(shape, rng, nonAscii, number.size()) : shapedName(shape, rng, nonAscii));
    makeFolder(p);
    paths.push_back(p);
  }
  // The bench shapes deal files out in turn; the small one gives each folder 3 to 5 around an
  // even share, so its folders differ as a user's do.
  std::vector<long> count(static_cast<size_t>(folders), 0);
  if (smallFolders(shape)) {
    std::uniform_int_distribution<int> spread(-1, 1);
    long left = files;
    for (long j = 0; j < folders && left > 0; ++j) {
      const long n = std::min(left, std::max(0L, files / folders + spread(rng)));
      count[static_cast<size_t>(j)] = n;
      left -= n;
    }
    for (long j = 0; left > 0; j = (j + 1) % folders, --left) ++count[static_cast<size_t>(j)];
  }
  long i = 0;
  for (long j = 0; j < folders; ++j) {
    const long n = smallFolders(shape) ? count[static_cast<size_t>(j)] : files / folders + (j < files % folders);
    for (long k = 0; k < n; ++k, ++i)
      makeFile(paths[static_cast<size_t>(j)] + "/" + std::to_string(i) + shapedName(shape, rng, coin(rng) == 0),
               size(rng));
  }
}

inline double seconds(const std::chrono::steady_clock::time_point& t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

inline double timeFind(const std::string& root) {
  const std::string cmd = "find '" + root + "' -xdev -printf '%s %T@ %p\\n' >/dev/null";
  const auto t0 = std::chrono::steady_clock::now();
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "find failed\n");
  return seconds(t0);
}

// The mark of a folder that only the benchmarks write.
constexpr const char* kMark = ".zuvrax-bench";

inline bool exists(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

inline bool emptyFolder(const std::string& p) {
  std::error_code error;
  return std::filesystem::is_directory(p, error) && std::filesystem::is_empty(p, error) && !error;
}

// Makes the folder p (and the folders above it) or takes it when empty, and marks it as the
// benchmarks' own; false when it holds anything else.
inline bool claim(const std::string& p) {
  if (exists(p + "/" + kMark)) return true;
  std::error_code error;
  if (!exists(p)) std::filesystem::create_directories(p, error);
  if (error || !emptyFolder(p)) return false;
  std::ofstream(p + "/" + kMark) << "made by the zuvrax benchmarks; they write only here\n";
  return exists(p + "/" + kMark);
}

// A folder that exists and is not one of the benchmarks': a tree made by other means, taken as
// it is.
inline bool heldTree(const std::string& root) {
  struct stat st;
  return stat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && !exists(root + "/" + kMark) && !emptyFolder(root);
}

// A tree that the benchmarks generated: it lies in their own folder.
inline bool generatedTree(const std::string& tree) {
  return exists(std::filesystem::path(tree).parent_path().string() + "/" + kMark);
}

// The folder for the benchmarks' files of a held tree (catalogues, marks):
// $ZUVRAX_BENCH_WORK, else zuvrax-bench in the temporary folder.
inline std::string workFolder() {
  const char* env = std::getenv("ZUVRAX_BENCH_WORK");
  if (env && *env) return env;
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/zuvrax-bench";
}

// Where a benchmark keeps a file of its own about tree (suffix such as ".find.qvk"): beside a
// generated tree, in the work folder for any other. Empty when the work folder cannot be had.
inline std::string workPath(const std::string& tree, const std::string& suffix) {
  if (generatedTree(tree)) return tree + suffix;
  const std::string work = workFolder();
  if (!claim(work)) {
    std::fprintf(stderr, "%s holds files of its own; set ZUVRAX_BENCH_WORK to an empty or new folder\n", work.c_str());
    return std::string();
  }
  // The held tree's path, flattened into one name.
  std::string name = std::filesystem::absolute(tree).lexically_normal().string();
  for (char& c : name)
    if (c == '/') c = '_';
  return work + "/" + name + suffix;
}

// The generated tree of that shape and size under the benchmarks' folder root, made unless it
// is there; nothing (after saying why) when root is not the benchmarks' folder.
inline std::optional<std::string> prepareTree(const std::string& root, Shape shape, long files, long folders) {
  if (!claim(root)) {
    std::fprintf(stderr,
                 "%s holds files that the benchmarks did not make: give a new or empty folder for the "
                 "generated trees, or an existing tree to read as it is (without FILES and FOLDERS)\n",
                 root.c_str());
    return std::nullopt;
  }
  const std::string name = std::string(shapeName(shape)) + "-" + std::to_string(files) + "-" + std::to_string(folders) +
                           "-v" + std::to_string(kTreeVersion);
  const std::string tree = root + "/" + name;
  const std::string partial = root + "/" + name + ".partial";
  if (exists(tree)) return tree;
  // Only a generation of this bench that was cut off is removed: its name says so, and nothing
  // but the benchmarks writes in root.
  if (exists(partial)) {
    std::printf("removing the unfinished tree %s ...\n", partial.c_str());
    std::filesystem::remove_all(partial);
  }
  std::printf("generating a %s tree of %ld files in %ld folders under %s ...\n", shapeName(shape), files, folders,
              tree.c_str());
  std::fflush(stdout);
  const auto t0 = std::chrono::steady_clock::now();
  generate(partial, shape, files, folders);
  if (std::rename(partial.c_str(), tree.c_str()) != 0) {
    perror(tree.c_str());
    return std::nullopt;
  }
  std::printf("generated in %.1f s\n", seconds(t0));
  return tree;
}

// Takes "--shape=NAME" from the front of the arguments; Bench when none is given, nothing when
// the name is unknown.
inline std::optional<Shape> takeShape(int& argc, char** argv) {
  if (argc < 2 || std::strncmp(argv[1], "--shape=", 8) != 0) return Shape::Bench;
  const std::string name = argv[1] + 8;
  for (int i = 1; i + 1 < argc; ++i) argv[i] = argv[i + 1];
  --argc;
  for (const Shape s : {Shape::Bench, Shape::Small, Shape::Cjk, Shape::Dense})
    if (name == shapeName(s)) return s;
  std::fprintf(stderr, "unknown shape %s (bench, small, cjk or dense)\n", name.c_str());
  return std::nullopt;
}

// The tree named on the command line ([--shape=NAME] ROOT [FILES [FOLDERS]]): ROOT itself when
// it is a tree of another's, read as it is; else the generated tree of that shape under ROOT
// (by default 1,000,000 files in 50,000 folders; the small and dense shapes 800,000 in 200,000). Takes the
// shape from the arguments. Nothing after printing why.
inline std::optional<std::string> preparedTree(int& argc, char** argv) {
  const std::optional<Shape> shape = takeShape(argc, argv);
  if (!shape) return std::nullopt;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s [--shape=bench|small|cjk|dense] ROOT [FILES [FOLDERS]]\n", argv[0]);
    return std::nullopt;
  }
  const std::string root = argv[1];
  if (heldTree(root) && argc < 3) return root;
  const bool small = smallFolders(*shape);
  return prepareTree(root, *shape,
                     argc > 2 ? std::atol(argv[2])
                     : small  ? 800000
                              : 1000000,
                     argc > 3 ? std::atol(argv[3])
                     : small  ? 200000
                              : 50000);
}

}  // namespace benchtree
