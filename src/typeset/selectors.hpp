#pragma once
// Selectors: parsing, specificity and matching against the engine's DOM.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "typeset/dom.hpp"

namespace kelvarinth::typeset {

struct NthChild {
  int a = 0, b = 0;  // matches positions a*n + b for some n >= 0
};

struct AttributeTest {
  std::string name;
  std::string value;
  char op = 0;  // 0: present, '=': equal, '^': prefix, '~': word
};

struct Compound {
  std::string tag;  // empty matches any element
  std::string id;
  std::vector<std::string> classes;
  std::vector<AttributeTest> attributes;
  std::vector<NthChild> nthChild;
  std::vector<NthChild> nthLastChild;
};

struct Selector {
  // Right-most compound last; combinators[i] joins compounds[i] and compounds[i+1]:
  // ' ' descendant, '>' child, '+' next sibling, '~' later sibling.
  std::vector<Compound> compounds;
  std::vector<char> combinators;
  int specificity = 0;  // ids * 10000 + classes * 100 + types
};

// nullopt for a selector the engine cannot evaluate (pseudo-elements, unknown
// pseudo-classes): like a browser, the whole rule is then dropped.
std::optional<Selector> ParseSelector(std::string_view text);
// Splits a selector list at top-level commas; nullopt when any member is invalid.
std::optional<std::vector<Selector>> ParseSelectorList(std::string_view text);
bool Matches(const Selector& selector, const Node& element);

}  // namespace kelvarinth::typeset
