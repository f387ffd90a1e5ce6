/*
 * Turns selector text into compounds joined by combinators and tests them against DOM nodes.
 * ParseSelectorList cuts the text at its commas and hands each piece to ParseSelector, which
 * alternates between parseCompound and reading a combinator; both advance one shared cursor and
 * add to one specificity. A part that cannot be read fails the whole list, not just its own
 * member. Matching runs the other way: Matches starts at the last compound, and matchesFrom
 * recurses leftwards through parents or earlier siblings.
 */
#include "typeset/selectors.hpp"

#include <cctype>
#include <cstdlib>

namespace kelvarinth::typeset {

namespace {

// Bytes from 0x80 up count as name characters, so UTF-8 names pass through whole without being
// decoded.
bool isNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// "even", "odd", "3", "2n+1", "-n+3", "n".
std::optional<NthChild> parseNth(std::string_view text) {
  // Case and inner whitespace go first, so "2N + 1" is read as "2n+1".
  std::string t;
  for (char c : lower(trim(text))) {
    if (!std::isspace(static_cast<unsigned char>(c))) t += c;
  }
  if (t == "even") return NthChild{2, 0};
  if (t == "odd") return NthChild{2, 1};
  size_t n = t.find('n');
  char* end = nullptr;
  if (n == std::string::npos) {
    long b = std::strtol(t.c_str(), &end, 10);
    // For an empty string strtol also stops at the terminator, so *end alone would let an empty
    // argument through as position 0.
    if (t.empty() || *end) return std::nullopt;
    return NthChild{0, static_cast<int>(b)};
  }
  std::string aText = t.substr(0, n);
  // A missing coefficient or a bare sign means 1: "-n+3" becomes {-1, 3}, which matches positions
  // 3, 2 and 1.
  int a = 1;
  if (aText == "-") a = -1;
  else if (!aText.empty() && aText != "+") {
    a = static_cast<int>(std::strtol(aText.c_str(), &end, 10));
    if (*end) return std::nullopt;
  }
  std::string bText = t.substr(n + 1);
  int b = 0;
  if (!bText.empty()) {
    b = static_cast<int>(std::strtol(bText.c_str(), &end, 10));
    if (*end) return std::nullopt;
  }
  return NthChild{a, b};
}

// Positions count from 1. The zero step is handled first because the remainder below would divide
// by it. With {-1, 3}, position 1 gives diff -2 and quotient 2, a match; position 4 gives diff 1
// and quotient -1, so the sign test refuses it.
bool nthMatches(const NthChild& nth, int position) {
  if (nth.a == 0) return position == nth.b;
  int diff = position - nth.b;
  return diff % nth.a == 0 && diff / nth.a >= 0;
}

// Moves i past the name and returns it, or an empty string when no name starts there, which
// callers use to refuse a bare '.' or '#'. A backslash carries the next character along, so that
// character cannot end the name.
std::string readName(std::string_view s, size_t& i) {
  size_t start = i;
  while (i < s.size() && (isNameChar(s[i]) || (s[i] == '\\' && i + 1 < s.size()))) {
    if (s[i] == '\\') ++i;
    ++i;
  }
  return std::string(s.substr(start, i - start));
}

// Parses one compound at s[i...]; false for what the engine cannot evaluate.
bool parseCompound(std::string_view s, size_t& i, Compound& c, int& spec) {
  // Stays false when nothing was consumed, which is how "> p" and "div >" are refused: each leaves
  // a combinator with an empty compound beside it.
  bool any = false;
  if (i < s.size() && s[i] == '*') {
    ++i;
    any = true;
  } else if (i < s.size() && isNameChar(s[i])) {
    c.tag = lower(readName(s, i));
    // Specificity adds up as the parts are read: "td.num:first-child" gives 1 + 100 + 100 = 201.
    spec += 1;
    any = true;
  }
  while (i < s.size()) {
    char ch = s[i];
    if (ch == '.') {
      ++i;
      std::string name = readName(s, i);
      if (name.empty()) return false;
      c.classes.push_back(name);
      spec += 100;
    } else if (ch == '#') {
      ++i;
      c.id = readName(s, i);
      if (c.id.empty()) return false;
      spec += 10000;
    } else if (ch == '[') {
      size_t close = s.find(']', i);
      if (close == std::string_view::npos) return false;
      std::string_view inner = trim(s.substr(i + 1, close - i - 1));
      AttributeTest test;
      size_t eq = inner.find('=');
      if (eq == std::string_view::npos) {
        test.name = lower(trim(inner));
      } else {
        size_t nameEnd = eq;
        // In [href^=x] the character before '=' is the operator, so the name ends one place
        // earlier. Other punctuation there, such as the '$' of "$=", refuses the selector instead
        // of passing as plain equality.
        if (eq > 0 && (inner[eq - 1] == '^' || inner[eq - 1] == '~')) {
          test.op = inner[eq - 1];
          nameEnd = eq - 1;
        } else if (eq > 0 && !isNameChar(inner[eq - 1]) && !std::isspace(static_cast<unsigned char>(inner[eq - 1]))) {
          return false;
        } else {
          test.op = '=';
        }
        test.name = lower(trim(inner.substr(0, nameEnd)));
        std::string_view v = trim(inner.substr(eq + 1));
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'')) v = v.substr(1, v.size() - 2);
        test.value = std::string(v);
      }
      c.attributes.push_back(test);
      spec += 100;
      i = close + 1;
    } else if (ch == ':') {
      ++i;
      if (i < s.size() && s[i] == ':') return false;  // pseudo-elements draw nothing here
      std::string name = lower(readName(s, i));
      std::string argument;
      if (i < s.size() && s[i] == '(') {
        size_t close = s.find(')', i);
        if (close == std::string_view::npos) return false;
        argument = std::string(s.substr(i + 1, close - i - 1));
        i = close + 1;
      }
      spec += 100;
      if (name == "nth-child" || name == "nth-last-child") {
        auto nth = parseNth(argument);
        if (!nth) return false;
        (name == "nth-child" ? c.nthChild : c.nthLastChild).push_back(*nth);
      } else if (name == "first-child") {
        // A step of 0 makes nthMatches a plain comparison, so this holds at position 1 alone.
        c.nthChild.push_back({0, 1});
      } else if (name == "last-child") {
        c.nthLastChild.push_back({0, 1});
      } else if (name == "link" || name == "any-link") {
        // With op 0 only the presence of href is tested, so both names mean the same here.
        c.attributes.push_back({"href", "", 0});
      } else if (name == "root") {
        // The root is expressed as the html tag, so a compound that already names another tag,
        // such as "body:root", cannot be represented.
        if (!c.tag.empty() && c.tag != "html") return false;
        c.tag = "html";
      } else {
        return false;
      }
    } else {
      // Whitespace, a combinator or an unknown character ends the compound; ParseSelector decides
      // which of them is acceptable.
      break;
    }
    any = true;
  }
  return any;
}

bool matchesCompound(const Compound& c, const Node& e) {
  if (!e.IsElement()) return false;
  if (!c.tag.empty() && c.tag != e.tag) return false;
  if (!c.id.empty()) {
    const std::string* id = e.Attribute("id");
    if (!id || *id != c.id) return false;
  }
  for (const auto& cls : c.classes) {
    if (!e.HasClass(cls)) return false;
  }
  for (const auto& a : c.attributes) {
    const std::string* v = e.Attribute(a.name);
    if (!v) return false;
    if (a.op == '=' && *v != a.value) return false;
    if (a.op == '^' && !v->starts_with(a.value)) return false;
    // The value is put into a scratch node as its class attribute, so that HasClass does the word
    // test.
    if (a.op == '~') {
      Node probe;
      probe.attributes.emplace_back("class", *v);
      if (!probe.HasClass(a.value)) return false;
    }
  }
  if (!c.nthChild.empty() || !c.nthLastChild.empty()) {
    // Positions are counted among siblings, so a node without a parent has none to match.
    if (!e.parent) return false;
    int count = 0;
    for (const auto& sibling : e.parent->children) count += sibling->IsElement() ? 1 : 0;
    for (const auto& nth : c.nthChild) {
      if (!nthMatches(nth, e.elementIndex)) return false;
    }
    for (const auto& nth : c.nthLastChild) {
      // Turns the index from the front into one from the back: of 5 elements, the one at index 4
      // is at position 2.
      if (!nthMatches(nth, count - e.elementIndex + 1)) return false;
    }
  }
  return true;
}

// Scans the siblings from the first, remembering the last element passed, so text between elements
// is skipped. The first element gets nullptr.
const Node* previousElement(const Node& e) {
  if (!e.parent) return nullptr;
  const Node* prev = nullptr;
  for (const auto& sibling : e.parent->children) {
    if (sibling.get() == &e) return prev;
    if (sibling->IsElement()) prev = sibling.get();
  }
  return nullptr;
}

// Matches compounds[0..k] with compounds[k] at `e`, walking leftwards.
bool matchesFrom(const Selector& s, int k, const Node& e) {
  if (!matchesCompound(s.compounds[k], e)) return false;
  if (k == 0) return true;
  // combinators[k - 1] joins compounds[k - 1] to the compound just matched.
  char comb = s.combinators[k - 1];
  switch (comb) {
    case '>':
      return e.parent && e.parent->IsElement() && matchesFrom(s, k - 1, *e.parent);
    case '+': {
      const Node* prev = previousElement(e);
      return prev && matchesFrom(s, k - 1, *prev);
    }
    case '~':
      // Every earlier sibling may have to be tried: the nearest one that fits this compound can
      // still fail the compounds further left.
      for (const Node* prev = previousElement(e); prev; prev = previousElement(*prev)) {
        if (matchesFrom(s, k - 1, *prev)) return true;
      }
      return false;
    default:
      // Backtracks in the same way through the ancestors. For ".a > .b .c" the nearest .b may not
      // be a child of .a while an outer one is, so stopping at the first .b would miss a match.
      for (const Node* p = e.parent; p && p->IsElement(); p = p->parent) {
        if (matchesFrom(s, k - 1, *p)) return true;
      }
      return false;
  }
}

}  // namespace

std::optional<Selector> ParseSelector(std::string_view text) {
  std::string_view s = trim(text);
  if (s.empty()) return std::nullopt;
  Selector sel;
  size_t i = 0;
  while (true) {
    Compound c;
    if (!parseCompound(s, i, c, sel.specificity)) return std::nullopt;
    sel.compounds.push_back(std::move(c));
    // Remembers where the compound ended: if no whitespace follows and no combinator does either,
    // the next character is unreadable rather than a descendant step.
    size_t before = i;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    if (i >= s.size()) break;
    char comb = ' ';
    if (s[i] == '>' || s[i] == '+' || s[i] == '~') {
      comb = s[i++];
      while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    } else if (i == before) {
      return std::nullopt;  // a character no compound can start with
    }
    // Pushed only when another compound must follow, which keeps combinators one shorter than
    // compounds.
    sel.combinators.push_back(comb);
  }
  return sel;
}

std::optional<std::vector<Selector>> ParseSelectorList(std::string_view text) {
  std::vector<Selector> list;
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    // An imaginary comma after the end flushes the last selector through the same branch. Empty
    // text or a doubled comma yields an empty piece, which ParseSelector refuses.
    char c = i < text.size() ? text[i] : ',';
    // Commas inside parentheses or brackets belong to an argument or an attribute test and must
    // not split.
    if (c == '(' || c == '[') ++depth;
    else if ((c == ')' || c == ']') && depth > 0) --depth;
    else if (c == ',' && depth == 0) {
      auto sel = ParseSelector(text.substr(start, i - start));
      if (!sel) return std::nullopt;
      list.push_back(std::move(*sel));
      start = i + 1;
    }
  }
  return list;
}

bool Matches(const Selector& selector, const Node& element) {
  // Without this an empty selector would start matchesFrom at index -1.
  if (selector.compounds.empty()) return false;
  return matchesFrom(selector, static_cast<int>(selector.compounds.size()) - 1, element);
}

}  // namespace kelvarinth::typeset
