#pragma once
// Bidirectional ordering of the pieces of a paragraph. The text arrives with every
// right-to-left run (Hebrew or Arabic letters, their marks and script punctuation)
// already reversed into visual order; everything else is in logical order. So the
// engine never reorders the characters of such a run, only whole pieces: a word is cut
// where such a run begins or ends and where its bidi level changes, and each piece then
// takes its place by its own level.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvarinth::typeset {

// Direction of the first strong letter (true: right to left); nullopt when none.
std::optional<bool> FirstStrongIsRtl(std::string_view utf8);

// Whether the character belongs to a run that arrives already in visual order.
bool InVisualRun(char32_t cp);

// One unit of a paragraph in stored order: a word, or a stand-in character for an
// image or a line break, with the separator (a space, a no-break space) before it.
struct BidiUnit {
  std::string_view text;
  char32_t separatorBefore = 0;  // 0: glued to the unit before
  // Isolate initiators (LRI, RLI, FSI) that open right before the text, after the
  // separator, and pop directional isolates (PDI) right after it.
  std::u16string_view opens = {}, closes = {};
};

// A piece of a unit: bytes [begin, end) of its text, all at one level and all either
// inside or outside a visual run.
struct DirectionalRun {
  size_t begin = 0, end = 0;
  int level = 0;
  bool visual = false;
};

struct ParagraphLevels {
  std::vector<std::vector<DirectionalRun>> runs;  // per unit, in stored order
  std::vector<int> separatorLevels;               // per unit, of its separator
};

// Resolves the Unicode bidi levels over the whole paragraph and cuts each unit into
// its directional runs.
ParagraphLevels ResolveParagraph(const std::vector<BidiUnit>& units, bool baseRtl);

// How a run in logical order that stands at a right-to-left level is drawn left to
// right: characters reversed (each keeping the marks after it) and mirrored, so an
// opening bracket still opens towards what it encloses.
std::string RightToLeftDrawn(std::string_view logical);

// Every character replaced by its mirror image where it has one: what the text layer
// says for a run drawn by RightToLeftDrawn, so a reader that puts it back in logical
// order gets "(a)" and not ")a(".
std::string Mirrored(std::string_view text);

// Indices of the items in visual order, left to right, by the standard rule:
// reverse every run at or above each level, from the highest level down.
std::vector<int> VisualOrder(const std::vector<int>& levels);

}  // namespace kelvarinth::typeset
