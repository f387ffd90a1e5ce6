#pragma once
// The fonts compiled into the program, so a document looks the same on every machine.
#include <string_view>

#include "embedded/tree.hpp"

namespace kelvarinth::pdf {

// The Hebrew face; it has no Latin letters, digits or ASCII punctuation.
inline constexpr std::string_view kHebrewFontPath = "fonts/NotoSansHebrew-Regular.ttf";
// The Latin face that covers what the Hebrew one lacks.
inline constexpr std::string_view kLatinFontPath = "fonts/NotoSans-Regular.ttf";

// A read-only tree whose root holds the folder "fonts" (the two faces and their licence).
const embedded::Tree& FontTree();

}  // namespace kelvarinth::pdf
