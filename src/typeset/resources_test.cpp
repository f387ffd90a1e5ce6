/*
 * Runs DecodeDataURL over a table of URLs and the bytes each should give, through the base64 path,
 * the percent-decoding path and the malformed forms that are refused.
 */
#include "typeset/resources.hpp"

#include <gtest/gtest.h>

namespace kelvarinth::typeset {
namespace {

TEST(Resources, DataURLsDecode) {
  struct Case {
    const char* url;
    // nullopt stands for a refused URL, which is different from the empty string expected of a
    // valid URL with no payload.
    std::optional<std::string> bytes;
  };
  const Case cases[] = {
      {"data:text/plain;base64,aGVsbG8=", "hello"},
      {"data:text/plain;base64,aGVsbG8", "hello"},
      {"data:text/plain;base64,aGVs\n bG8h", "hello!"},
      {"data:;base64,", ""},
      // Both alphabets: "+/" and the URL-safe "-_".
      {"data:application/octet-stream;base64,+/8=", std::string("\xfb\xff", 2)},
      {"data:application/octet-stream;base64,-_8=", std::string("\xfb\xff", 2)},
      {"data:text/plain,a%20b%zz", "a b%zz"},
      {"data:text/plain;base64,aGV*bG8=", std::nullopt},
      {"data:text/plain;base64", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeDataURL(c.url), c.bytes) << c.url;
}

}  // namespace
}  // namespace kelvarinth::typeset
