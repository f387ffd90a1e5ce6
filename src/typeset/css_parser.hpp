#pragma once
// Style sheets as text → rules, declarations and font faces. Anything the engine does
// not understand is skipped, never an error: a document is not refused for its CSS.
#include <string>
#include <string_view>
#include <vector>

#include "typeset/selectors.hpp"

namespace kelvarinth::typeset {

struct Declaration {
  std::string property;  // lower case
  std::string value;     // trimmed, without "!important"
  bool important = false;
};

struct Rule {
  std::vector<Selector> selectors;
  std::vector<Declaration> declarations;
};

struct FontFace {
  std::string family;
  std::vector<std::string> sources;  // url(...) values in order
  int weight = 400;
};

struct StyleSheet {
  std::vector<Rule> rules;
  std::vector<FontFace> fontFaces;
};

StyleSheet ParseStyleSheet(std::string_view css);
// The inside of a declaration block (or a style attribute).
std::vector<Declaration> ParseDeclarations(std::string_view block);
// The text of the first url(...) of a value, unquoted; empty when there is none.
std::string UrlOf(std::string_view value);

}  // namespace kelvarinth::typeset
