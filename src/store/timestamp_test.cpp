/*
 * Checks TimestampUTC against fixed UTC instants and their expected text.
 */
#include "store/timestamp.hpp"

#include <gtest/gtest.h>

namespace kelvarinth::store {
namespace {

TEST(TimestampTest, UtcWholeSecondsWithZ) {
  using namespace std::chrono;
  struct Case {
    system_clock::time_point t;
    const char* want;
  };
  // The 999 ms of the second case must be dropped; rounding up would already show the year 2000.
  const Case cases[] = {
      {sys_days{2024y / May / 1} + 15h + 30min, "2024-05-01T15:30:00Z"},
      {sys_days{1999y / December / 31} + 23h + 59min + 59s + 999ms, "1999-12-31T23:59:59Z"},
      {sys_days{2000y / January / 1}, "2000-01-01T00:00:00Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(TimestampUTC(c.t), c.want);
}

}  // namespace
}  // namespace kelvarinth::store
