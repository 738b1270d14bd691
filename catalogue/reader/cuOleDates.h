#pragma once

// The local date and time of file times as OLE date numbers, to the second. The offset from
// UTC is looked up once per quarter hour: no zone changes it twice within one, so a quarter
// whose two ends have one offset has it throughout; any other time is looked up on its own.
// One thread's: the cache is not locked.

#include <array>
#include <cstdint>
#include <optional>

class cuOleDates {
 public:
  double of(int64_t secs);

 private:
  static constexpr int64_t kQuarter = 900;
  struct Slot {
    int64_t quarter = 0;
    long offset = 0;
    bool valid = false;
  };
  // Nothing when the time has no local reading: such a time counts as UTC.
  static std::optional<long> offsetAt(int64_t secs);
  std::array<Slot, 256> slots_{};
};
