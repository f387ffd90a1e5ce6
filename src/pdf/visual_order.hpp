#pragma once
// Hebrew and Arabic text rewritten into the order in which the layout engine must draw
// it: the engine orders the words of a right-to-left line but draws each word's
// characters as stored, so each right-to-left run is reversed here, mark-free.
#include <string>
#include <string_view>
#include <vector>

namespace kelvarinth::pdf {

// Drops every combining mark (Hebrew points and cantillation among them).
std::string StripNiqqud(std::string_view text);

// A space or tab between two right-to-left letters becomes a no-break space, so a
// reversed phrase is never broken across lines in the wrong place.
std::string ProtectHebrewSpaces(std::string_view text);

// Marks removed, inner spaces protected, then every maximal right-to-left run reversed
// cluster by cluster; everything outside the runs stays where it was.
std::string ReverseRTLGlyphs(std::string_view text);

bool isCombiningMark(char32_t c);
bool isRTLBase(char32_t c);
bool isRTLRunChar(char32_t c);

// One cluster per base code point, each with the combining marks that follow it.
std::vector<std::u32string> splitGraphemeClusters(std::u32string_view run);

}  // namespace kelvarinth::pdf
