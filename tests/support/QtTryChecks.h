#pragma once

// QtTest's QTRY_* waits report a condition that never came to QtTest's own log, which a
// GoogleTest program never reads: the test passed all the same. Every GUI test program gets these
// instead (tests/CMakeLists.txt puts this header before each source): the same wait, and a
// condition not reached in time fails the running test and returns from it, as QtTest's do.

#include <QTest>

#include <gtest/gtest.h>

#undef QTRY_VERIFY_WITH_TIMEOUT
#undef QTRY_VERIFY
#undef QTRY_VERIFY2_WITH_TIMEOUT
#undef QTRY_VERIFY2
#undef QTRY_COMPARE_WITH_TIMEOUT
#undef QTRY_COMPARE

#define QTRY_VERIFY2_WITH_TIMEOUT(expr, message, timeout)                                  \
  do {                                                                                     \
    if (!QTest::qWaitFor([&]() -> bool { return static_cast<bool>(expr); }, timeout)) {    \
      ADD_FAILURE() << "not so within " << (timeout) << " ms: " #expr << " " << (message); \
      return;                                                                              \
    }                                                                                      \
  } while (false)
#define QTRY_VERIFY2(expr, message) QTRY_VERIFY2_WITH_TIMEOUT(expr, message, 5000)
#define QTRY_VERIFY_WITH_TIMEOUT(expr, timeout) QTRY_VERIFY2_WITH_TIMEOUT(expr, "", timeout)
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 5000)
#define QTRY_COMPARE_WITH_TIMEOUT(expr, expected, timeout)                           \
  do {                                                                               \
    if (!QTest::qWaitFor([&]() -> bool { return (expr) == (expected); }, timeout)) { \
      EXPECT_EQ(expr, expected) << "not so within " << (timeout) << " ms";           \
      return;                                                                        \
    }                                                                                \
  } while (false)
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 5000)
