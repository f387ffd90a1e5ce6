#pragma once
// Word-level bidirectional ordering. Characters inside a word are never reordered: the
// text arrives with each right-to-left word already in visual order.
#include <optional>
#include <string_view>
#include <vector>

namespace kelvarinth::typeset {

// Direction of the first strong letter (true: right to left); nullopt when none.
std::optional<bool> FirstStrongIsRtl(std::string_view utf8);

// Levels of the words of one line, by the Unicode bidi algorithm over the line's
// text (words joined by spaces): a word takes the level of its first strong letter,
// or the level the algorithm resolved for its first character when it has none.
std::vector<int> WordLevels(const std::vector<std::string_view>& words, bool baseRtl);

// Indices of the words in visual order, left to right, by the standard rule:
// reverse every run at or above each level, from the highest level down.
std::vector<int> VisualOrder(const std::vector<int>& levels);

}  // namespace kelvarinth::typeset
