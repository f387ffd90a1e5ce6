/*
 * Fixes the visual-order rewrite from the whole pipeline down to its parts: run reversal, space
 * protection, mark stripping, character classes and clusters. Most checks are tables of input and
 * expected output, with the input printed on failure. Expected strings are in stored order, so an
 * editor that reorders Hebrew on screen may show them differently from what is compared.
 */
#include "pdf/visual_order.hpp"

#include <gtest/gtest.h>

namespace kelvarinth::pdf {
namespace {

// The cases cover a run at the start, middle and end of a text, digits and brackets that stay put,
// and a malformed byte that comes out as U+FFFD.
TEST(ReverseRTLGlyphs, ReversesEachRightToLeftRunInPlace) {
  const std::pair<std::string, std::string> cases[] = {
      {"שָׁלוֹם", "םולש"},
      {"\uFB2Aלום", "םול\u05E9\u05C1"},  // decomposed after the marks went: the dot rides with its shin
      {"Room 12 (A)", "Room 12 (A)"},
      {"e\u0301", "e"},
      {"(שלום)", "(םולש)"},
      {"abc שלום 12", "abc םולש 12"},
      {"אבג דהו", "גבא\u00A0והד"},
      {" א ב ", " א\u00A0ב "},
      {"בית־ספר", "רפס־תיב"},  // the maqaf belongs to the run
      {"צה״ל", "ל״הצ"},
      {"178 ס״מ", "178 מ״ס"},
      {"سلام", "مالس"},
      {"", ""},
      {"א\xFF", "א\uFFFD"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(ReverseRTLGlyphs(in), want) << in;
}

// Edge spaces, doubled spaces and a space next to a digit stay ordinary, while a tab between
// letters is replaced like a space.
TEST(ProtectHebrewSpaces, OnlySpacesBetweenTwoRightToLeftLetters) {
  const std::pair<std::string, std::string> cases[] = {
      {"א ב", "א\u00A0ב"},     {"א\tב", "א\u00A0ב"},      {"א  ב", "א  ב"},
      {" א", " א"},            {"א ", "א "},              {"א ב ג", "א\u00A0ב\u00A0ג"},
      {"a b", "a b"},          {"א 1", "א 1"},            {"ab", "ab"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(ProtectHebrewSpaces(in), want) << in;
}

TEST(StripNiqqud, DropsCombiningMarksOnly) {
  EXPECT_EQ(StripNiqqud(""), "");
  EXPECT_EQ(StripNiqqud("בְּרֵאשִׁית"), "בראשית");
  // U+20DD is an enclosing mark, so this covers the second category beside the non-spacing U+0301.
  EXPECT_EQ(StripNiqqud("cafe\u0301\u20DD"), "cafe");
  EXPECT_EQ(StripNiqqud("\u05BEא\u05F4"), "\u05BEא\u05F4");
}

TEST(CharacterClasses, HebrewPunctuationIsInRunsLatinIsNot) {
  // Mark and base are not exclusive: the Hebrew points U+05B0 and U+05C1 are both, while U+0301 is
  // a mark only.
  struct Case {
    char32_t c;
    bool mark, base;
  };
  const Case cases[] = {
      {U'\u05B0', true, true},  {U'\u05C1', true, true},   {U'\u05BE', false, true}, {U'\u05F3', false, true},
      {U'\u05D0', false, true}, {U'\uFB2A', false, true},  {U'\u0627', false, true}, {U'\u060C', false, true},
      {U'\u0301', true, false}, {U'A', false, false},      {U'(', false, false},     {U'\u00A0', false, false},
      {U'7', false, false},     {U'\u05EB', false, true},  // unassigned inside the Hebrew block
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isCombiningMark(c.c), c.mark) << std::hex << static_cast<uint32_t>(c.c);
    EXPECT_EQ(isRTLBase(c.c), c.base) << std::hex << static_cast<uint32_t>(c.c);
    EXPECT_EQ(isRTLRunChar(c.c), c.mark || c.base);
  }
}

TEST(SplitGraphemeClusters, MarksJoinTheCodePointBeforeThem) {
  EXPECT_EQ(splitGraphemeClusters(U"\u05E9\u05C1\u05B8\u05DC"),
            (std::vector<std::u32string>{U"\u05E9\u05C1\u05B8", U"\u05DC"}));
  // The leading mark does not attach to the letter after it.
  EXPECT_EQ(splitGraphemeClusters(U"\u05B8\u05D0"), (std::vector<std::u32string>{U"\u05B8", U"\u05D0"}));
  EXPECT_TRUE(splitGraphemeClusters(U"").empty());
}

}  // namespace
}  // namespace kelvarinth::pdf
