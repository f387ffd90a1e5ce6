/*
 * Checks the public time stamp functions with tables of input and expected result, looping over
 * each table and printing the failing input. Parsing is covered indirectly, through the normalised
 * text and the comparison.
 */
#include "syncweb/sync_time.hpp"

#include <gtest/gtest.h>

namespace kelvarinth::syncweb {
namespace {

TEST(SyncTime, NormalisesEveryFormToUTC) {
  struct Case {
    std::string in;
    std::string want;
  };
  // The offset cases include one that crosses midnight backwards: 00:30 at +03:00 is 21:30 of the
  // day before. A fraction of .999999999 must not round up to the next second.
  const std::vector<Case> cases = {
      {"2024-05-01T18:30:00.123+03:00", "2024-05-01 15:30:00"},
      {"2024-05-01T18:30:00+03:00", "2024-05-01 15:30:00"},
      {"2024-05-01T01:30:00-02:30", "2024-05-01 04:00:00"},
      {"2024-05-01T00:30:00+03:00", "2024-04-30 21:30:00"},
      {"2024-05-01T18:30:00Z", "2024-05-01 18:30:00"},
      {"2024-05-01T18:30:00.999999999Z", "2024-05-01 18:30:00"},
      {"2024-05-01 18:30:00", "2024-05-01 18:30:00"},
      {"  2024-05-01T18:30:00  ", "2024-05-01 18:30:00"},
      // Not read: the text comes back trimmed.
      {" yesterday ", "yesterday"},
      {"2024-05-01 18:30:00+03:00", "2024-05-01 18:30:00+03:00"},
      {"2024-02-30T10:00:00Z", "2024-02-30T10:00:00Z"},
      {"2024-05-01T24:00:00Z", "2024-05-01T24:00:00Z"},
      {"2024-05-01", "2024-05-01"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(normalizeSyncTime(c.in), c.want) << c.in;
}

TEST(SyncTime, LocalIsNewerOnlyWhenStrictlyLaterAndBothRead) {
  struct Case {
    std::string local, remote;
    bool want;
  };
  // Equal instants written with different offsets must compare as equal, and half a second is
  // enough to be later. Unreadable text on either side gives false.
  const std::vector<Case> cases = {
      {"2024-05-01T15:30:01Z", "2024-05-01 15:30:00", true},
      {"2024-05-01T15:30:00Z", "2024-05-01T18:30:00+03:00", false},  // equal: the web wins
      {"2024-05-01 15:29:59", "2024-05-01 15:30:00", false},
      {"2024-05-01T15:30:00.5Z", "2024-05-01T15:30:00Z", true},
      {"garbage", "2024-05-01 15:30:00", false},
      {"2024-05-01T15:30:00Z", "garbage", false},
      {"", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(localNewerThanRemote(c.local, c.remote), c.want) << c.local << " vs " << c.remote;
}

}  // namespace
}  // namespace kelvarinth::syncweb
