/*
 * Checks base64 in both directions: round trips over growing binary input, known encodings, and
 * the exact message and position for each kind of refused text.
 */
#include "photos/base64.hpp"

#include <gtest/gtest.h>

#include "error/error.hpp"

namespace kelvarinth::photos {
namespace {

TEST(Base64Test, RoundTripsEveryLength) {
  std::string bytes;
  for (int i = 0; i < 300; ++i) {
    EXPECT_EQ(Base64Decode(Base64Encode(bytes)), bytes) << i;
    // 37 is odd, so the products run through all 256 byte values, NUL included. Lengths 0 to 299
    // cover each remainder of a group many times.
    bytes += static_cast<char>(i * 37);
  }
  EXPECT_EQ(Base64Encode("foob"), "Zm9vYg==");
  EXPECT_EQ(Base64Decode("Zm9v\r\nYmE="), "fooba");
}

TEST(Base64Test, RefusesWhatIsNotStandardBase64) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"Zm9vYg", "illegal base64 data at input byte 6"},  // unpadded
      {"Zm9v!mE=", "illegal base64 data at input byte 4"},
      {"Zm9vYg==Zm9v", "illegal base64 data at input byte 8"},
      {"Zm9vY===", "illegal base64 data at input byte 5"},
      {"Zm-_", "illegal base64 data at input byte 2"},  // the URL alphabet
  };
  for (const auto& c : cases) {
    try {
      Base64Decode(c.text);
      // Reached only if nothing was thrown; without it, accepted text would pass unnoticed.
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.error) << c.text;
    }
  }
}

}  // namespace
}  // namespace kelvarinth::photos
