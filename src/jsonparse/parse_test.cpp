/*
 * Tests the JSON reader on both sides of its nesting limit and on malformed text, judging each
 * refusal by the exception's type and message.
 */
#include "jsonparse/parse.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kelvarinth::jsonparse {
namespace {

std::string nested(std::size_t depth, char open = '[', char close = ']') {
  return std::string(depth, open) + std::string(depth, close);
}

// Each level adds an opening brace with its key and one closing brace around the innermost 1:
// depth 2 gives {"a":{"a":1}}.
std::string nestedObjects(std::size_t depth) {
  std::string s;
  for (std::size_t i = 0; i < depth; ++i) s += R"({"a":)";
  s += "1";
  s += std::string(depth, '}');
  return s;
}

TEST(JsonParse, NestingUpToTheLimitIsRead) {
  EXPECT_EQ(Parse(R"({"op":"AppInfo","args":[1,"x",null]})")["args"][1], "x");
  // Exactly 256 levels pass: the innermost container opens with 255 already around it, and 255 >=
  // 256 is false. One level more opens with 256 around it and is refused.
  for (const auto& text : {nested(kMaxDepth), nestedObjects(kMaxDepth)}) {
    const auto doc = Parse(text);
    EXPECT_FALSE(doc.is_discarded());
  }
}

TEST(JsonParse, DeeperNestingIsRefusedBeforeTheTreeIsBuilt) {
  // 90,000 levels: the body that used to end the browser mode on a stack overflow.
  for (const auto& text : {nested(kMaxDepth + 1), nestedObjects(kMaxDepth + 1), nested(90'000),
                           R"({"op":"AppInfo","args":)" + nested(90'000) + "}",
                           // unclosed: refused at the limit, not after reading everything
                           std::string(90'000, '[')}) {
    try {
      Parse(text);
      ADD_FAILURE() << "accepted " << text.size() << " bytes";
    } catch (const TooDeep& e) {
      EXPECT_STREQ(e.what(), "JSON nested deeper than 256 levels");
    }
  }
}

TEST(JsonParse, SyntaxErrorsKeepTheReadersAccount) {
  for (const char* text : {"", "not json", "{\"a\":", "[1,]", "{\"a\":1} x"}) {
    try {
      Parse(text);
      ADD_FAILURE() << "accepted " << text;
    } catch (const ParseError& e) {
      const std::string_view what = e.what();
      // The message starts this way only once the library's bracketed prefix has been cut off.
      EXPECT_TRUE(what.starts_with("parse error at line 1, column ") && what.find("syntax error") != what.npos) << what;
    }
  }
}

}  // namespace
}  // namespace kelvarinth::jsonparse
