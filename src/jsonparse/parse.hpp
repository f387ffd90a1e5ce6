#pragma once
// JSON text from outside the process (the page, the web service, the feed, files on disk)
// becomes a tree only through here. The library builds trees without recursion, but
// copying, comparing, writing and decoding a tree recurse once per level: a small body of
// a hundred thousand nested brackets would end the process on a stack overflow. The depth
// is counted while reading, so such text is refused before any of it is built.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

#include "error/error.hpp"

namespace kelvarinth::jsonparse {

// Deepest nesting of arrays and objects accepted; our own documents use fewer than ten.
inline constexpr std::size_t kMaxDepth = 256;

// Text that is not JSON, or nests deeper than the limit. what() is the reason a person
// can act on, without the library's numbered prefix.
class ParseError : public Error {
 public:
  using Error::Error;
};

// The nesting limit was passed (the text may be well-formed).
class TooDeep : public ParseError {
 public:
  using ParseError::ParseError;
};

nlohmann::json Parse(std::string_view text, std::size_t maxDepth = kMaxDepth);

}  // namespace kelvarinth::jsonparse
