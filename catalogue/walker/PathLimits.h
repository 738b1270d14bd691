#pragma once

// How deep a volume's folders can go. The read takes a folder into the catalogue only while its
// level and its whole path fit these bounds, so no read makes a deeper chain; catalogues from
// elsewhere that claim one are refused rather than trusted, since windows and searches walk a
// folder's whole chain.

#include <cstdint>

namespace pathlimits {

// The longest path the read lists, its terminating NUL included (the kernel's PATH_MAX).
inline constexpr int kMaxPathBytes = 4096;

// Every level adds a name of at least one byte and a separator.
inline constexpr int kMaxFolderDepth = kMaxPathBytes / 2;

// Whether the read takes a folder at level (the volume's root folder is level 1) whose path,
// with its trailing "/", has pathBytes bytes: the path without the "/" and with a NUL as long.
inline constexpr bool readsFolder(int64_t level, int64_t pathBytes) {
  return level <= kMaxFolderDepth && pathBytes <= kMaxPathBytes;
}

}  // namespace pathlimits
