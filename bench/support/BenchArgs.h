#pragma once

// The benchmarks' command lines: --help answers with the usage, and an option a benchmark does
// not know is refused before anything is made (a mistyped option would otherwise be taken for
// the folder to fill).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>

namespace benchargs {

// An argument that starts like an option: a dash before anything but a digit.
inline bool isOption(const char* a) { return a[0] == '-' && a[1] != 0 && !(a[1] >= '0' && a[1] <= '9'); }

// Checks every argument: the exit code to end with after --help (0) or an unknown option (2),
// nothing when the command line may go on. An option ending in "=" takes its value after it.
inline std::optional<int> check(int argc, char** argv, const char* usage,
                                std::initializer_list<const char*> known = {}) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
      std::printf("usage: %s %s\n", argv[0], usage);
      return 0;
    }
    if (!isOption(a)) continue;
    bool ok = false;
    for (const char* k : known) {
      const size_t n = std::strlen(k);
      ok = ok || (k[n - 1] == '=' ? std::strncmp(a, k, n) == 0 : std::strcmp(a, k) == 0);
    }
    if (!ok) {
      std::fprintf(stderr, "%s: unknown option %s\nusage: %s %s\n", argv[0], a, argv[0], usage);
      return 2;
    }
  }
  return std::nullopt;
}

}  // namespace benchargs
