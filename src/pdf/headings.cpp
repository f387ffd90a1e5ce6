/*
 * Finds headings in HTML text, adds ids and bookmark levels to them, and builds a contents block
 * that links to those ids. A regular expression finds each opening tag and a hand-written scan
 * finds its matching close; decorateHeadings and collectTOCEntries both walk the body through that
 * same search. Text outside the edited tags is copied as it stands. Decoration has to run before
 * the contents are collected, because a heading without an id gets no entry.
 */
#include "pdf/headings.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "pdf/escape.hpp"
#include "pdf/html_tree.hpp"
#include "pdf/unicode_text.hpp"
#include "pdf/utf8_regex.hpp"

namespace kelvarinth::pdf {

namespace {

// Built once on first use. Level and raw attribute text are its two groups.
const Utf8Regex& headingPattern() {
  static const Utf8Regex pattern("(?is)<h([1-6])([^>]*)>");
  return pattern;
}

// Requires pos <= text.size(); beyond that the unsigned subtraction would wrap. Folding covers
// single bytes, which is enough for tag names.
bool startsWithNoCase(std::string_view text, size_t pos, std::string_view prefix) {
  if (text.size() - pos < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[pos + i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

bool isSelected(const std::vector<int>& levels, int level) { return std::ranges::find(levels, level) != levels.end(); }

// One heading found in the body: its opening tag and, when closed, its inner HTML.
struct Heading {
  size_t openBegin = 0, openEnd = 0;  // the opening tag
  int level = 0;
  std::string_view attributes;
  std::optional<std::string_view> inner;
  size_t end = 0;  // just after the closing tag, or after the opening tag when unclosed
};

// The views in the result point into body, so body must outlive them.
std::optional<Heading> nextHeading(std::string_view body, size_t from) {
  const auto match = headingPattern().Find(body, from);
  if (!match) return std::nullopt;
  Heading h;
  h.openBegin = match->Begin(0);
  h.openEnd = match->End(0);
  h.level = match->Group(1)[0] - '0';
  h.attributes = match->Group(2);
  // Stays here for an unclosed heading, so the search resumes just after its opening tag and still
  // finds later ones: in "<h1>open <h2>T</h2>" the h2 is found.
  h.end = h.openEnd;
  const std::string_view after = body.substr(h.openEnd);
  const std::ptrdiff_t close = indexCloseHeading(after, h.level);
  if (close >= 0) {
    h.inner = after.substr(0, static_cast<size_t>(close));
    h.end = h.openEnd + static_cast<size_t>(close) + 5;  // "</hN>"
  }
  return h;
}

// Gathers text nodes depth first, which is document order; comments add nothing.
void collectText(const HtmlNode& node, std::string& out) {
  if (node.kind == HtmlNode::Kind::Text) out += node.data;
  for (const auto& child : node.children) collectText(child, out);
}

// Runs of white space become single spaces; none at either end.
std::string collapseSpace(std::string_view text) {
  std::string out;
  bool pendingSpace = false;
  for (char32_t c : DecodeUTF8(text)) {
    if (u_isUWhiteSpace(static_cast<UChar32>(c))) {
      // A space is only remembered here and written before the next visible character. Leading
      // space is dropped because out is still empty, and trailing space because nothing follows: "
      // A  B " gives "A B".
      pendingSpace = !out.empty();
      continue;
    }
    if (pendingSpace) out += ' ';
    pendingSpace = false;
    AppendUTF8(out, c);
  }
  return out;
}

}  // namespace

// Counts depth, starting at 1 for the heading already open. In "<h2>b</h2>c</H2>" the nested tag
// raises it to 2, the close at 5 lowers it to 1, and the close at 11 is the answer.
std::ptrdiff_t indexCloseHeading(std::string_view text, int level) {
  const std::string closing = fmt::format("</h{}>", level);
  const std::string opening = fmt::format("<h{}", level);
  int depth = 1;
  for (size_t pos = 0; pos < text.size();) {
    if (startsWithNoCase(text, pos, closing)) {
      if (depth == 1) return static_cast<std::ptrdiff_t>(pos);
      --depth;
      pos += closing.size();
      continue;
    }
    if (startsWithNoCase(text, pos, opening)) {
      const size_t next = pos + opening.size();
      // "<h2x" is another tag, not a nested heading.
      if (next == text.size() || std::string_view("> \t\n\r").find(text[next]) != std::string_view::npos) ++depth;
    }
    ++pos;
  }
  return -1;
}

// An unclosed "<" swallows the rest, and a stray ">" is dropped as well.
std::string stripTagsFallback(std::string_view html) {
  std::string out;
  bool inTag = false;
  for (char c : html) {
    if (c == '<') inTag = true;
    else if (c == '>') inTag = false;
    else if (!inTag) out += c;
  }
  return out;
}

// The div gives the parser a single container for the fragment. The fallback trims the ends but,
// unlike the parsed path, leaves character references and inner white space as written.
std::string plainHeadingText(std::string_view innerHTML) {
  std::string doc = "<div>";
  doc.append(innerHTML);
  doc += "</div>";
  const auto tree = ParseHTMLDocument(doc);
  if (!tree) return TrimSpace(stripTagsFallback(innerHTML));
  std::string text;
  collectText(*tree, text);
  return collapseSpace(text);
}

std::string attrValue(std::string_view attributes, std::string_view name) {
  // The name is quoted so that "data.x" does not match "dataxx". Groups 2, 3 and 4 hold the
  // double-quoted, single-quoted and bare value; group 1 would include the quotes.
  const Utf8Regex pattern("(?i)\\b" + QuoteRegex(name) + "\\s*=\\s*(\"([^\"]*)\"|'([^']*)'|([^\\s>]+))");
  const auto match = pattern.Find(attributes);
  if (!match) return "";
  for (size_t group : {2, 3, 4}) {
    if (!match->Group(group).empty()) return std::string(match->Group(group));
  }
  return "";
}

// A non-empty id of the author's is kept, so existing links to it go on working.
std::string ensureIDAttr(std::string_view attributes, std::string_view id) {
  if (!attrValue(attributes, "id").empty()) return std::string(attributes);
  return std::string(attributes) + " id=\"" + EscapeHTML(id) + "\"";
}

// Blank declarations change nothing. Otherwise semicolons are added where missing, so "a:b" merged
// with "c:d" becomes "a:b;c:d;". New declarations go last and so override earlier ones for the
// same property at equal priority.
std::string mergeStyleAttr(std::string_view attributes, std::string_view declarations) {
  std::string added = TrimSpace(declarations);
  if (added.empty()) return std::string(attributes);
  if (!added.ends_with(';')) added += ';';
  static const Utf8Regex stylePattern("(?i)\\bstyle\\s*=\\s*(\"([^\"]*)\"|'([^']*)')");
  const auto match = stylePattern.Find(attributes);
  if (!match) return std::string(attributes) + " style=\"" + added + "\"";
  // Asks whether the group took part in the match, not whether it has text, because style=""
  // matches group 2 with an empty value.
  const size_t group = match->Matched(2) ? 2 : 3;
  std::string value = TrimSpace(match->Group(group));
  if (!value.empty() && !value.ends_with(';')) value += ';';
  return std::string(attributes.substr(0, match->Begin(group))) + value + added +
         std::string(attributes.substr(match->End(group)));
}

// Copies the body piece by piece, rewriting only the headings that are closed and have text. A
// closed heading is consumed whole, so headings nested inside it are copied without decoration.
std::string decorateHeadings(std::string_view body, const Options& options) {
  std::string out;
  out.reserve(body.size() + 256);
  int counter = 0;
  size_t pos = 0;
  while (const auto h = nextHeading(body, pos)) {
    out.append(body.substr(pos, h->openBegin - pos));
    const std::string_view openingTag = body.substr(h->openBegin, h->openEnd - h->openBegin);
    // Set before the early continues below, so each round moves forward.
    pos = h->end;
    if (!h->inner) {
      out.append(openingTag);
      continue;
    }
    // A heading without text, such as one holding just an image, keeps its opening tag and uses up
    // no number.
    if (plainHeadingText(*h->inner).empty()) {
      out.append(openingTag);
      out.append(*h->inner);
      out += fmt::format("</h{}>", h->level);
      continue;
    }
    std::string attributes;
    if (isSelected(options.BookmarkLevels, h->level)) {
      // Counts selected headings even when they bring their own id, so the heading after
      // id="intro" becomes "xpdf-h-2".
      ++counter;
      attributes = mergeStyleAttr(ensureIDAttr(h->attributes, fmt::format("xpdf-h-{}", counter)),
                                  fmt::format("bookmark-level:{}", h->level));
    } else {
      attributes = mergeStyleAttr(h->attributes, "bookmark-level:none");
    }
    out += fmt::format("<h{}{}>{}</h{}>", h->level, attributes, *h->inner, h->level);
  }
  out.append(body.substr(pos));
  return out;
}

// Takes only closed headings of the given levels that have both text and an id.
std::vector<tocEntry> collectTOCEntries(std::string_view body, const std::vector<int>& levels) {
  std::vector<tocEntry> entries;
  size_t pos = 0;
  while (const auto h = nextHeading(body, pos)) {
    pos = h->end;
    if (!h->inner || !isSelected(levels, h->level)) continue;
    std::string text = plainHeadingText(*h->inner);
    std::string id = attrValue(h->attributes, "id");
    if (!text.empty() && !id.empty()) entries.push_back({h->level, std::move(text), std::move(id)});
  }
  return entries;
}

// Expects a body that decorateHeadings has already processed with the same levels. The title's own
// h1 is added after collecting and so never appears in the list.
std::string prependTOCHTML(std::string_view body, const Options& options) {
  const auto entries = collectTOCEntries(body, options.BookmarkLevels);
  if (entries.empty()) return std::string(body);
  std::string out = "<div class=\"xPdfTOC\"><h1 class=\"xPdfTOCTitle\" style=\"bookmark-level:1\">";
  out += EscapeHTML(options.TOCTitle);
  out += "</h1><ul class=\"xPdfTOCList\">";
  // Entry text was decoded by the parser, so it must be escaped again: "In &amp; out" is read as
  // "In & out" and written back as "In &amp; out".
  for (const auto& entry : entries) {
    out += fmt::format("<li class=\"xPdfTOCItem xPdfTOCLevel{}\"><a href=\"#{}\">{}</a></li>", entry.Level,
                       EscapeHTML(entry.ID), EscapeHTML(entry.Text));
  }
  out += "</ul></div><div class=\"xPdfTOCBreak\" style=\"page-break-after:always;\"></div>";
  out.append(body);
  return out;
}

}  // namespace kelvarinth::pdf
