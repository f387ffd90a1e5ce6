/*
 * Turns style sheet text into rules and font faces in one forward pass. Comments are removed
 * first, then the text is cut at braces: the part before a block is read as a selector list or
 * at-rule, and the block as declarations. The helpers that find block ends and separators skip
 * over quoted strings, so punctuation inside them does not split anything. Input that cannot be
 * read is dropped and parsing goes on.
 */
#include "typeset/css_parser.hpp"

#include <cctype>

#include "typeset/css_values.hpp"

namespace kelvarinth::typeset {

namespace {

std::string stripComments(std::string_view css) {
  std::string out;
  out.reserve(css.size());
  char quote = 0;
  for (size_t i = 0; i < css.size(); ++i) {
    char c = css[i];
    if (quote) {
      out += c;
      if (c == '\\' && i + 1 < css.size()) out += css[++i];
      else if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') quote = c;
    if (c == '/' && i + 1 < css.size() && css[i + 1] == '*') {
      size_t end = css.find("*/", i + 2);
      if (end == std::string_view::npos) break;
      i = end + 1;
      out += ' ';
      continue;
    }
    out += c;
  }
  return out;
}

// Index just past the block that opens at `open` (css[open] == '{'), quotes respected.
size_t skipBlock(std::string_view css, size_t open) {
  int depth = 0;
  char quote = 0;
  for (size_t i = open; i < css.size(); ++i) {
    char c = css[i];
    if (quote) {
      if (c == '\\') ++i;
      else if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') quote = c;
    else if (c == '{') ++depth;
    else if (c == '}' && --depth == 0) return i + 1;
  }
  // An unclosed block runs to the end of the text.
  return css.size();
}

// Splits at a separator that is outside quotes and brackets.
std::vector<std::string_view> splitTopLevel(std::string_view text, char sep) {
  // The pieces are views into `text`, which must outlive them. They are not trimmed and may be
  // empty.
  std::vector<std::string_view> parts;
  int depth = 0;
  char quote = 0;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      if (c == '\\') ++i;
      else if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') quote = c;
    else if (c == '(' || c == '[') ++depth;
    else if ((c == ')' || c == ']') && depth > 0) --depth;
    else if (c == sep && depth == 0) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // The tail is added even when empty, so the result has at least one piece.
  parts.push_back(text.substr(start));
  return parts;
}

// Takes the first name of a font-family list and gathers url(...) sources in order. Source entries
// without a url, such as local(...), are left out.
FontFace fontFaceOf(const std::vector<Declaration>& decls) {
  FontFace face;
  for (const auto& d : decls) {
    if (d.property == "font-family") {
      auto families = ParseFontFamilies(d.value);
      if (!families.empty()) face.family = families.front();
    } else if (d.property == "src") {
      for (auto part : splitTopLevel(d.value, ',')) {
        std::string url = UrlOf(part);
        if (!url.empty()) face.sources.push_back(url);
      }
    } else if (d.property == "font-weight") {
      face.weight = ParseFontWeight(d.value, 400);
    }
  }
  return face;
}

}  // namespace

std::vector<Declaration> ParseDeclarations(std::string_view block) {
  std::vector<Declaration> out;
  for (auto part : splitTopLevel(block, ';')) {
    // The first colon ends the property name, so a value may contain colons itself, as in
    // url(data:...).
    size_t colon = part.find(':');
    if (colon == std::string_view::npos) continue;
    Declaration d;
    d.property = std::string(Trim(part.substr(0, colon)));
    for (char& c : d.property) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string_view value = Trim(part.substr(colon + 1));
    // Text after the last "!" is trimmed and lowercased before the comparison, so "! IMPORTANT"
    // counts too. With other text after it, the "!" stays in the value.
    size_t bang = value.rfind('!');
    if (bang != std::string_view::npos) {
      std::string rest(Trim(value.substr(bang + 1)));
      for (char& c : rest) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (rest == "important") {
        d.important = true;
        value = Trim(value.substr(0, bang));
      }
    }
    d.value = std::string(value);
    if (d.property.empty() || d.value.empty()) continue;
    out.push_back(std::move(d));
  }
  return out;
}

std::string UrlOf(std::string_view value) {
  size_t start = value.find("url(");
  if (start == std::string_view::npos) return {};
  size_t end = value.find(')', start);
  if (end == std::string_view::npos) return {};
  std::string_view inner = Trim(value.substr(start + 4, end - start - 4));
  // The length check keeps a lone quote character from counting as both the opening and the
  // closing quote.
  if (inner.size() >= 2 && (inner.front() == '"' || inner.front() == '\'') && inner.back() == inner.front()) {
    inner = inner.substr(1, inner.size() - 2);
  }
  return std::string(inner);
}

StyleSheet ParseStyleSheet(std::string_view input) {
  std::string css = stripComments(input);
  StyleSheet sheet;
  size_t pos = 0;
  while (pos < css.size()) {
    size_t brace = css.find_first_of("{;}", pos);
    if (brace == std::string::npos) break;
    std::string_view prelude = Trim(std::string_view(css).substr(pos, brace - pos));
    if (css[brace] != '{') {
      // A stray ";" or "}" or a statement at-rule (@charset, @import): skipped.
      pos = brace + 1;
      continue;
    }
    size_t end = skipBlock(css, brace);
    // Leaves the closing brace out of the body. In "p { color: red" there is none to remove, so
    // the body reaches the end of the text.
    size_t bodyEnd = (end > brace + 1 && css[end - 1] == '}') ? end - 1 : end;
    std::string_view body = std::string_view(css).substr(brace + 1, bodyEnd - brace - 1);
    pos = end;
    if (prelude.starts_with("@")) {
      // For "@media print" the space is at index 6, so five characters are taken: "media". With no
      // delimiter the count is huge and substr stops at the end.
      std::string at(prelude.substr(1, prelude.find_first_of(" \t\n\r{") - 1));
      for (char& c : at) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (at == "font-face") sheet.fontFaces.push_back(fontFaceOf(ParseDeclarations(body)));
      // @page is accepted: the page box comes from the caller's Document. Other
      // at-rules (@media and the like) are skipped with their block.
      continue;
    }
    auto selectors = ParseSelectorList(prelude);
    // One selector that fails to parse discards the whole rule, declarations included.
    if (!selectors) continue;
    sheet.rules.push_back(Rule{std::move(*selectors), ParseDeclarations(body)});
  }
  return sheet;
}

}  // namespace kelvarinth::typeset
