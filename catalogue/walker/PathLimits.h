#pragma once

// How deep a volume's folders can go. The read lists a folder only while its whole path fits
// the kernel's limit, so no read makes a deeper chain; catalogues from elsewhere that claim one
// are refused rather than trusted, since windows and searches walk a folder's whole chain.

namespace pathlimits {

// The longest path the read lists, its terminating NUL included (the kernel's PATH_MAX).
inline constexpr int kMaxPathBytes = 4096;

// Every level adds a name of at least one byte and a separator.
inline constexpr int kMaxFolderDepth = kMaxPathBytes / 2;

}  // namespace pathlimits
