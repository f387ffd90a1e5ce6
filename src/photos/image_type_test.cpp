/*
 * Checks the two independent ways of telling an image kind, by leading bytes and by file name,
 * with tables of inputs and expected answers. A null expected extension means the content must not
 * be recognised.
 */
#include "photos/image_type.hpp"

#include <gtest/gtest.h>

namespace kelvarinth::photos {
namespace {

// Fills a signature up to 12 bytes, the shortest length sniffImage will judge, so that a case
// turns on the signature and not on its length.
std::string padded(std::string head) {
  head.resize(12, '\0');
  return head;
}

TEST(ImageTypeTest, SniffsByFirstBytesOnlyFrom12Bytes) {
  struct Case {
    std::string bytes;
    const char* ext;  // nullptr: not recognised
  };
  const Case cases[] = {
      {padded("\xFF\xD8\xFF"), ".jpg"},
      {padded("\x89PNG"), ".png"},
      {"RIFF\1\2\3\4WEBPVP8 ", ".webp"},
      {"RIFF\1\2\3\4WAVEfmt ", nullptr},
      {padded("GIF87a"), ".gif"},
      {padded("GIF89a"), ".gif"},
      {padded("GIF90a"), nullptr},
      {padded("BM"), nullptr},
      {"\x89PNG\r\n\x1a\n\0\0\0", nullptr},  // 11 bytes: too short to judge
  };
  for (const auto& c : cases) {
    const auto got = sniffImage(c.bytes);
    if (c.ext == nullptr) {
      EXPECT_FALSE(got) << c.bytes;
    } else {
      ASSERT_TRUE(got) << c.bytes;
      EXPECT_EQ(got->Extension, c.ext);
    }
  }
}

TEST(ImageTypeTest, MediaTypeFromName) {
  struct Case {
    const char* name;
    const char* want;
  };
  // A dot in a folder name must not count: "dir.png/file" has no extension, while a backslash also
  // ends the folder part.
  const Case cases[] = {
      {"a.GIF", "image/gif"},       {"a.jpg", "image/jpeg"},  {"scan.JPEG", "image/jpeg"},
      {"x.png", "image/png"},       {"x.webp", "image/webp"}, {"x.bmp", "application/octet-stream"},
      {"noext", "application/octet-stream"}, {"dir.png/file", "application/octet-stream"},
      {"dir.x\\photo.png", "image/png"},
  };
  for (const auto& c : cases) EXPECT_EQ(mimeFromName(c.name), c.want) << c.name;
}

}  // namespace
}  // namespace kelvarinth::photos
