#pragma once
// ICU regular expressions run directly over UTF-8 text, reporting byte offsets so that
// matches can be spliced back into the same string. ICU rather than std::regex because
// the patterns need (?s), Unicode classes and case folding, and must not recurse per
// character on long inputs.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace kelvarinth::pdf {

class RegexMatch {
 public:
  RegexMatch(std::string_view text, std::vector<std::optional<std::pair<size_t, size_t>>> groups)
      : text_(text), groups_(std::move(groups)) {}
  // Whether group `n` took part in the match.
  bool Matched(size_t n) const { return n < groups_.size() && groups_[n].has_value(); }
  // The text of group `n`; empty when it took no part.
  std::string_view Group(size_t n) const;
  size_t Begin(size_t n) const { return groups_.at(n).value().first; }
  size_t End(size_t n) const { return groups_.at(n).value().second; }

 private:
  std::string_view text_;
  std::vector<std::optional<std::pair<size_t, size_t>>> groups_;
};

class Utf8Regex {
 public:
  // Throws kelvarinth::Error when the pattern does not compile.
  explicit Utf8Regex(std::string_view pattern);
  ~Utf8Regex();
  Utf8Regex(Utf8Regex&&) noexcept;

  // The first match at or after byte `from` (a code point boundary).
  std::optional<RegexMatch> Find(std::string_view text, size_t from = 0) const;

 private:
  std::unique_ptr<icu::RegexPattern> pattern_;
};

// `text` with every ASCII punctuation character escaped, for building
// a pattern that matches it literally.
std::string QuoteRegex(std::string_view text);

}  // namespace kelvarinth::pdf
