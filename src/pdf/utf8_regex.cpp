/*
 * Wraps ICU patterns for searching UTF-8 in place. A pattern is compiled once in the constructor;
 * each Find makes its own matcher and copies the group offsets into a RegexMatch. That result
 * holds a view of the searched text, which must outlive it.
 */
#include "pdf/utf8_regex.hpp"

#include <unicode/regex.h>
#include <unicode/utext.h>

#include <cctype>
#include <string>

#include "error/error.hpp"

namespace kelvarinth::pdf {

std::string_view RegexMatch::Group(size_t n) const {
  if (!Matched(n)) return {};
  const auto [begin, end] = *groups_[n];
  return text_.substr(begin, end - begin);
}

Utf8Regex::Utf8Regex(std::string_view pattern) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  UText* source = utext_openUTF8(nullptr, pattern.data(), static_cast<int64_t>(pattern.size()), &status);
  pattern_.reset(icu::RegexPattern::compile(source, 0, parseError, status));
  utext_close(source);
  if (U_FAILURE(status) || !pattern_) {
    throw Error(Wrapped("regex", std::string(u_errorName(status))));
  }
}

// Defaulted here because the header just forward-declares RegexPattern, and deleting it needs the
// complete type.
Utf8Regex::~Utf8Regex() = default;
Utf8Regex::Utf8Regex(Utf8Regex&&) noexcept = default;

std::optional<RegexMatch> Utf8Regex::Find(std::string_view text, size_t from) const {
  UErrorCode status = U_ZERO_ERROR;
  // Declared before the matcher, so it is closed after the matcher that reads from it is
  // destroyed.
  std::unique_ptr<UText, UText* (*)(UText*)> input(
      utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status), utext_close);
  std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(status));
  if (U_FAILURE(status)) return std::nullopt;
  matcher->reset(input.get());
  if (!matcher->find(static_cast<int64_t>(from), status) || U_FAILURE(status)) return std::nullopt;
  std::vector<std::optional<std::pair<size_t, size_t>>> groups;
  const int32_t count = matcher->groupCount();
  // Group 0 is the whole match and is not part of groupCount, hence the <=.
  for (int32_t g = 0; g <= count; ++g) {
    const int64_t begin = matcher->start64(g, status);
    const int64_t end = matcher->end64(g, status);
    if (U_FAILURE(status) || begin < 0) {
      // An empty slot keeps later groups at their own numbers.
      groups.emplace_back();
      status = U_ZERO_ERROR;
      continue;
    }
    groups.emplace_back(std::pair{static_cast<size_t>(begin), static_cast<size_t>(end)});
  }
  return RegexMatch(text, std::move(groups));
}

std::string QuoteRegex(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes of multi-byte characters pass unescaped, so they stay whole; "a.b" becomes "a\.b".
    if (u < 0x80 && std::ispunct(u)) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace kelvarinth::pdf
