#include "pdf/direction.hpp"

#include <gumbo.h>
#include <unicode/uchar.h>

#include <memory>

#include "pdf/unicode_text.hpp"

namespace kelvarinth::pdf {

namespace {

// A tag is "<" up to the next ">". Scanning by hand rather than with a regular
// expression keeps megabyte-long data URLs inside attributes cheap.
std::string replaceTagsWithSpaces(std::string_view html) {
  std::string out;
  out.reserve(html.size());
  size_t pos = 0;
  while (pos < html.size()) {
    const size_t open = html.find('<', pos);
    const size_t close = open == std::string_view::npos ? open : html.find('>', open);
    if (close == std::string_view::npos) break;
    out.append(html.substr(pos, open - pos));
    out += ' ';
    pos = close + 1;
  }
  out.append(html.substr(std::min(pos, html.size())));
  return out;
}

void collectText(const GumboNode* node, std::string& out) {
  if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE) {
    out += node->v.text.text;
    return;
  }
  if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT) return;
  const GumboVector& children =
      node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) collectText(static_cast<const GumboNode*>(children.data[i]), out);
}

// Decodes character references the way an HTML5 parser does in text. The text goes into
// a textarea, whose content is text with references; every "<" is escaped first, so
// nothing in it can close the element. The newline after the start tag is the one the
// parser drops, so leading line breaks of the text survive.
std::string unescapeHTML(std::string_view text) {
  if (text.find('&') == std::string_view::npos) return std::string(text);
  std::string doc = "<textarea>\n";
  for (char c : text) {
    if (c == '<') doc += "&lt;";
    else doc += c;
  }
  doc += "</textarea>";
  std::unique_ptr<GumboOutput, void (*)(GumboOutput*)> output(
      gumbo_parse_with_options(&kGumboDefaultOptions, doc.data(), doc.size()),
      [](GumboOutput* o) { gumbo_destroy_output(&kGumboDefaultOptions, o); });
  if (!output) return std::string(text);
  std::string out;
  collectText(output->root, out);
  return out;
}

}  // namespace

std::string stripTags(std::string_view html) {
  const std::string text = unescapeHTML(replaceTagsWithSpaces(html));
  std::string out;
  out.reserve(text.size());
  for (char32_t c : DecodeUTF8(text)) AppendUTF8(out, u_isUWhiteSpace(static_cast<UChar32>(c)) ? U' ' : c);
  return out;
}

DirectionAndLang DetectDirection(std::string_view html, std::string_view fallbackDirection,
                                 std::string_view fallbackLang) {
  size_t hebrew = 0, latin = 0;
  for (char32_t c : DecodeUTF8(stripTags(html))) {
    if (c >= 0x0590 && c <= 0x05FF) ++hebrew;
    else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) ++latin;
  }
  if (hebrew > latin) return {"rtl", "he"};
  if (latin > hebrew) return {"ltr", "en"};
  DirectionAndLang result;
  result.Direction = fallbackDirection.empty() ? "ltr" : std::string(fallbackDirection);
  result.Lang = !fallbackLang.empty() ? std::string(fallbackLang) : result.Direction == "rtl" ? "he" : "en";
  return result;
}

Options ResolveDirectionByBody(std::string_view body, const Options& normalized) {
  if (normalized.LangGiven || normalized.DirectionGiven) return normalized;
  Options o = normalized;
  const std::string fallbackDirection = o.Direction == "rtl" ? "rtl" : "ltr";
  std::string fallbackLang = LowerText(o.Lang);
  if (fallbackLang.empty()) fallbackLang = fallbackDirection == "rtl" ? "he" : "en";
  const DirectionAndLang detected = DetectDirection(body, fallbackDirection, fallbackLang);
  o.Direction = detected.Direction;
  o.Lang = detected.Lang;
  return o;
}

}  // namespace kelvarinth::pdf
