#pragma once

// Every skipped test says why on one line that a run's log can be searched for (scripts/setup.sh
// lists them after the tests):
//   [ SKIP REASON ] Suite.Name: the reason
// A skip without a reason is listed as such, to be given one.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace testenv {

inline constexpr const char* kSkipReasonMark = "[ SKIP REASON ] ";

class SkipReasons : public ::testing::EmptyTestEventListener {
 public:
  void OnTestEnd(const ::testing::TestInfo& info) override {
    const ::testing::TestResult& result = *info.result();
    if (!result.Skipped()) return;
    std::string reason;
    for (int i = 0; i < result.total_part_count(); ++i) {
      const ::testing::TestPartResult& part = result.GetTestPartResult(i);
      if (!part.skipped()) continue;
      std::string message = part.message();
      for (char& c : message)
        if (c == '\n') c = ' ';
      if (!message.empty()) reason += (reason.empty() ? "" : "; ") + message;
    }
    if (reason.empty()) reason = "(no reason given)";
    std::printf("%s%s.%s: %s\n", kSkipReasonMark, info.test_suite_name(), info.name(), reason.c_str());
    std::fflush(stdout);
  }
};

// Call once, after InitGoogleTest.
inline void reportSkipReasons() {
  // The listener list takes ownership.
  ::testing::UnitTest::GetInstance()->listeners().Append(new SkipReasons);
}

}  // namespace testenv
