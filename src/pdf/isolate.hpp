#pragma once
// Values of either direction in a right-to-left document, marked up so that they read as
// typed: each value is a bidi isolate, so its neighbours (a label, a bracket, the cell's
// direction) cannot reorder it, and inside it what always reads left to right (phone
// numbers, e-mail and web addresses) and runs of the other script are isolates of their
// own. "+972 52-765-4321" otherwise prints as "52-765-4321 972+", and "(M.Sc.)" in a
// Hebrew line as "(.M.Sc)". The text comes back HTML-escaped.
#include <string>
#include <string_view>

namespace kelvarinth::pdf {

// A phone number, an e-mail or a web address: one left-to-right isolate.
std::string LeftToRightValueHTML(std::string_view text);

// A name or a line of text: an isolate whose direction is that of its first strong letter.
std::string TextValueHTML(std::string_view text);

// Free text: every line of it a paragraph of its own (<p dir="auto">), blank lines
// dropped; its inside marked up as TextValueHTML does.
std::string ParagraphsHTML(std::string_view text);

}  // namespace kelvarinth::pdf
