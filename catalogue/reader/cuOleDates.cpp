/*
 * Converts Unix seconds to local OLE date numbers, caching UTC offsets per quarter hour.
 */
#include "catalogue/reader/cuOleDates.h"

#include <ctime>

namespace {
constexpr double kOleUnixEpoch = 25569.0;  // days from 1899-12-30 to 1970-01-01
}

double cuOleDates::of(int64_t secs) {
  // Floors toward negative infinity: secs -1 gives (-1-900+1)/900 = -1, not quarter 0.
  const int64_t quarter = secs >= 0 ? secs / kQuarter : (secs - kQuarter + 1) / kQuarter;
  Slot& slot = slots_[static_cast<size_t>(quarter) % slots_.size()];
  long offset = 0;
  if (slot.valid && slot.quarter == quarter) {
    offset = slot.offset;
  } else {
    const std::optional<long> start = offsetAt(quarter * kQuarter);
    const std::optional<long> end = offsetAt(quarter * kQuarter + kQuarter - 1);
    // When the two ends differ the slot is left as it was, so each such time is looked up on its
    // own.
    if (start && end && *start == *end) {
      slot = Slot{quarter, *start, true};
      offset = *start;
    } else if (const std::optional<long> exact = offsetAt(secs)) {
      offset = *exact;
    }
  }
  // With offset 3600, secs 0 gives 25569 + 3600/86400 ≈ 25569.0417.
  return kOleUnixEpoch + static_cast<double>(secs + offset) / 86400.0;
}

std::optional<long> cuOleDates::offsetAt(int64_t secs) {
  const time_t t = static_cast<time_t>(secs);
  struct tm local;
  if (!localtime_r(&t, &local)) return std::nullopt;
  return local.tm_gmtoff;
}
