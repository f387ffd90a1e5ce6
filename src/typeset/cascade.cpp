/*
 * Gives every node of the document its computed style. For each element the declarations from the
 * built-in sheet, from attributes such as width, from the author's sheets and from the style
 * attribute are gathered, sorted from weakest to strongest and applied in that order, so that the
 * last one wins. The tree is walked from the top, because a child starts from its parent's
 * finished style. Author sheets have to be collected before ComputeStyles is called, and the
 * finished styles live in the StyleStore, with nodes pointing at them.
 */
#include "typeset/cascade.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>

#include "typeset/bidi.hpp"
#include "typeset/css_values.hpp"

namespace kelvarinth::typeset {

namespace {

// The lowest layer of the cascade, written as ordinary CSS. Here thead is a plain row group like
// tbody, so it becomes a header group only when a document sets display:table-header-group. Values
// of dir=auto get isolation here, but their direction comes from presentational.
constexpr char kUserAgentCSS[] = R"(
html,address,blockquote,body,center,div,dl,dt,dd,fieldset,form,h1,h2,h3,h4,h5,h6,header,footer,
main,nav,section,article,aside,figure,figcaption,hr,ol,p,pre,ul,menu,details,summary{display:block}
head,style,script,title,meta,link,template,noscript,base{display:none}
li{display:list-item}
table{display:table}
caption{display:table-caption;text-align:center}
thead,tbody{display:table-row-group}
tfoot{display:table-footer-group}
tr{display:table-row}
td,th{display:table-cell;padding:1px;vertical-align:middle}
th{font-weight:bold;text-align:center}
col{display:table-column}
colgroup{display:table-column-group}
body{margin:8px}
p{margin:1em 0}
h1{font-size:2em;margin:0.67em 0;font-weight:bold;bookmark-level:1}
h2{font-size:1.5em;margin:0.83em 0;font-weight:bold;bookmark-level:2}
h3{font-size:1.17em;margin:1em 0;font-weight:bold;bookmark-level:3}
h4{font-size:1em;margin:1.33em 0;font-weight:bold;bookmark-level:4}
h5{font-size:0.83em;margin:1.67em 0;font-weight:bold;bookmark-level:5}
h6{font-size:0.67em;margin:2.33em 0;font-weight:bold;bookmark-level:6}
ul,ol,menu{margin:1em 0;padding-inline-start:40px}
ul{list-style-type:disc}
ol{list-style-type:decimal}
li ul,li ol{margin:0}
blockquote{margin:1em 40px}
b,strong{font-weight:bold}
i,em,cite,var{font-style:italic}
center{text-align:center}
hr{margin:0.5em 0;border-top:1px solid #888}
small{font-size:0.83em}
[dir=rtl]{direction:rtl}
[dir=ltr]{direction:ltr}
[dir=rtl],[dir=ltr],[dir=auto],bdi{unicode-bidi:isolate}
pre[dir=auto],textarea[dir=auto]{unicode-bidi:plaintext}
)";

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// One declaration with its sort key. It only points at the declaration, so the lists that own them
// must stay alive and unchanged until everything is applied.
struct Matched {
  bool important;
  int origin;  // 0 user agent, 1 presentational attributes, 2 author
  int specificity;
  int order;
  const Declaration* declaration;
};

// The cascade works on one element at a time; this carries the pieces that need
// the whole element (border colours defaulting to the text colour).
struct Computing {
  Style& s;
  const Style& parent;
  // A side still false after all declarations takes the text colour of the element.
  std::array<bool, 4> borderColorGiven{};
};

// Order is top, right, bottom, left, so "1px 2px 3px" gives 1, 2, 3, 2. Callers must make sure
// there are one to four parts, because the last case reads four without checking.
std::array<std::string, 4> expandFour(const std::vector<std::string>& parts) {
  switch (parts.size()) {
    case 1: return {parts[0], parts[0], parts[0], parts[0]};
    case 2: return {parts[0], parts[1], parts[0], parts[1]};
    case 3: return {parts[0], parts[1], parts[2], parts[1]};
    default: return {parts[0], parts[1], parts[2], parts[3]};
  }
}

// Widths are in points: at 0.75 points to a CSS pixel the three keywords are 1, 3 and 5 pixels. A
// percentage or auto is no border width and gives nullopt.
std::optional<double> borderWidth(const std::string& v, double em) {
  if (v == "thin") return 0.75;
  if (v == "medium") return 2.25;
  if (v == "thick") return 3.75;
  auto len = ParseLength(v, em);
  if (!len || len->unit != Length::Unit::Pt) return std::nullopt;
  return len->value;
}

bool isBorderStyle(const std::string& v) {
  static const char* styles[] = {"none", "hidden", "solid", "dashed", "dotted", "double",
                                 "groove", "ridge", "inset", "outset"};
  return std::find(std::begin(styles), std::end(styles), v) != std::end(styles);
}

// The shorthand resets the whole side before it reads the parts, so what it doesn't name falls
// back to the default and nothing of an earlier rule survives. "solid" alone gives a visible
// border 2.25 points wide, in the text colour.
void applyBorder(Computing& c, int side, const std::string& value) {
  BorderSide& b = c.s.border[side];
  b = BorderSide{2.25, false, {}};
  c.borderColorGiven[side] = false;
  for (const auto& part : SplitValue(lower(value))) {
    if (isBorderStyle(part)) {
      // Only visible or not is kept, so dashed and double end up the same as solid.
      b.visible = part != "none" && part != "hidden";
    } else if (auto w = borderWidth(part, c.s.fontSize)) {
      b.width = *w;
    } else if (auto color = ParseColor(part)) {
      b.color = *color;
      c.borderColorGiven[side] = true;
    }
  }
}

// The left and right values force a break but don't choose a side. An unknown word counts as auto.
PageBreak pageBreak(const std::string& v) {
  if (v == "always" || v == "page" || v == "left" || v == "right") return PageBreak::Always;
  if (v == "avoid" || v == "avoid-page") return PageBreak::Avoid;
  return PageBreak::Auto;
}

// Flex and grid containers are treated as plain blocks. An unknown value gives nullopt, and the
// caller then keeps the display set so far.
std::optional<Display> display(const std::string& v) {
  static const std::map<std::string, Display, std::less<>> table = {
      {"none", Display::None},
      {"inline", Display::Inline},
      {"block", Display::Block},
      {"flex", Display::Block},
      {"grid", Display::Block},
      {"flow-root", Display::Block},
      {"inline-block", Display::InlineBlock},
      {"inline-flex", Display::InlineBlock},
      {"list-item", Display::ListItem},
      {"table", Display::Table},
      {"inline-table", Display::Table},
      {"table-row-group", Display::RowGroup},
      {"table-header-group", Display::HeaderGroup},
      {"table-footer-group", Display::FooterGroup},
      {"table-row", Display::Row},
      {"table-cell", Display::Cell},
      {"table-column", Display::Column},
      {"table-column-group", Display::ColumnGroup},
      {"table-caption", Display::Caption},
  };
  auto it = table.find(v);
  if (it == table.end()) return std::nullopt;
  return it->second;
}

// Properties that others depend on (em lengths, logical sides) go first.
bool isEarly(const std::string& p) {
  return p == "direction" || p == "font-size" || p == "font" || p == "color";
}

// Relative sizes are measured against the parent, not the element itself: 1.5em under a 12 point
// parent is 18 points. An unreadable value leaves the size as it was.
void applyFontSize(Style& s, const Style& parent, const std::string& v) {
  static const std::map<std::string, double, std::less<>> keywords = {
      {"xx-small", 7}, {"x-small", 7.5}, {"small", 9.75}, {"medium", 12},
      {"large", 13.5}, {"x-large", 18}, {"xx-large", 24}};
  if (auto it = keywords.find(v); it != keywords.end()) {
    s.fontSize = it->second;
  } else if (v == "smaller") {
    s.fontSize = parent.fontSize / 1.2;
  } else if (v == "larger") {
    s.fontSize = parent.fontSize * 1.2;
  } else if (auto len = ParseLength(v, parent.fontSize); len && !len->IsAuto()) {
    s.fontSize = len->Resolve(parent.fontSize);
  }
}

void applyLineHeight(Style& s, const std::string& v) {
  if (v == "normal") {
    s.lineHeightIsFactor = true;
    s.lineHeight = 1.2;
    return;
  }
  char* end = nullptr;
  double number = std::strtod(v.c_str(), &end);
  // Only a bare number reaches the end of the text, and it stays a factor, so a child with a
  // larger font gets taller lines. "1.5em" at 12 points is fixed here as 18 points, and children
  // inherit that length.
  if (end != v.c_str() && *end == 0) {
    s.lineHeightIsFactor = true;
    s.lineHeight = number;
  } else if (auto len = ParseLength(v, s.fontSize); len && !len->IsAuto()) {
    s.lineHeightIsFactor = false;
    s.lineHeight = len->Resolve(s.fontSize);
  }
}

// All or nothing: one unreadable part leaves all four sides untouched.
void applyBoxSides(std::array<Length, 4>& sides, const std::string& value, double em) {
  auto parts = SplitValue(value);
  if (parts.empty() || parts.size() > 4) return;
  auto four = expandFour(parts);
  std::array<Length, 4> out;
  for (int i = 0; i < 4; ++i) {
    auto len = ParseLength(four[i], em);
    if (!len) return;
    out[i] = *len;
  }
  sides = out;
}

// Writes one declaration into the style. Unknown properties and most unreadable values change
// nothing, so an earlier, weaker declaration stays in force. The em size is taken on entry, so
// font-size must have been settled by an earlier call.
void apply(Computing& c, const std::string& p, const std::string& raw) {
  Style& s = c.s;
  const Style& parent = c.parent;
  std::string v = lower(raw);
  double em = s.fontSize;
  if (v == "inherit") {
    // Only the properties the documents inherit explicitly are worth the code.
    if (p == "background" || p == "background-color") s.background = parent.background;
    else if (p == "color") s.color = parent.color;
    else if (p == "vertical-align") s.verticalAlign = parent.verticalAlign;
    // Returns for every property, so that the word never reaches the value parsers below.
    return;
  }
  auto side = [](std::string_view name) -> int {
    if (name == "top") return Top;
    if (name == "right") return Right;
    if (name == "bottom") return Bottom;
    if (name == "left") return Left;
    // Not a side: this lets "border-width" fall through the test for "border-top" and its like to
    // its own branch.
    return -1;
  };
  // Start is left in left-to-right text and right in right-to-left text, and end is the opposite.
  // The 40px list indent of the built-in sheet thus moves to the right side under dir=rtl.
  auto logical = [&](std::string_view which) { return (which == "start") != s.rtl ? Left : Right; };

  if (p == "display") {
    if (auto d = display(v)) s.display = *d;
  } else if (p == "direction") {
    if (v == "rtl") s.rtl = true;
    else if (v == "ltr") s.rtl = false;
  } else if (p == "color") {
    // The colour can't refer to itself, so currentcolor means the parent's.
    if (v == "currentcolor") s.color = parent.color;
    else if (auto color = ParseColor(v)) s.color = *color;
  } else if (p == "background" || p == "background-color") {
    if (v == "none") {
      s.background = {};
      return;
    }
    // Of the shorthand only the colour is used, and parts that are no colour are skipped.
    for (const auto& part : SplitValue(v)) {
      if (auto color = ParseColor(part)) s.background = *color;
    }
  } else if (p == "font-family") {
    // Takes the value before lowering, so family names keep their case.
    auto families = ParseFontFamilies(raw);
    if (!families.empty()) s.fontFamily = families;
  } else if (p == "font-size") {
    applyFontSize(s, parent, v);
  } else if (p == "font-weight") {
    s.fontWeight = ParseFontWeight(v, parent.fontWeight);
  } else if (p == "font-style") {
    s.italic = v == "italic" || v == "oblique";
  } else if (p == "line-height") {
    applyLineHeight(s, v);
  } else if (p == "text-align") {
    if (v == "left" || v == "-webkit-left") s.textAlign = TextAlign::Left;
    else if (v == "right" || v == "-webkit-right") s.textAlign = TextAlign::Right;
    else if (v == "center" || v == "-webkit-center") s.textAlign = TextAlign::Center;
    else if (v == "justify") s.textAlign = TextAlign::Justify;
    else if (v == "start") s.textAlign = TextAlign::Start;
    else if (v == "end") s.textAlign = TextAlign::End;
  } else if (p == "margin") {
    applyBoxSides(s.margin, v, em);
  } else if (p == "padding") {
    applyBoxSides(s.padding, v, em);
  } else if ((p.starts_with("margin-") || p.starts_with("padding-"))) {
    bool isMargin = p.starts_with("margin-");
    // The cut lengths are those of "margin-" and "padding-". For "inline-start" the side lookup
    // gives -1 first, and the logical lookup then replaces it.
    std::string rest = p.substr(isMargin ? 7 : 8);
    int i = side(rest);
    if (rest == "inline-start") i = logical("start");
    if (rest == "inline-end") i = logical("end");
    auto len = ParseLength(v, em);
    if (i < 0 || !len) return;
    (isMargin ? s.margin : s.padding)[i] = *len;
  } else if (p == "border") {
    for (int i = 0; i < 4; ++i) applyBorder(c, i, v);
  } else if (p.starts_with("border-") && side(p.substr(7)) >= 0) {
    applyBorder(c, side(p.substr(7)), v);
  } else if (p == "border-width" || p == "border-style" || p == "border-color") {
    auto parts = SplitValue(v);
    if (parts.empty() || parts.size() > 4) return;
    auto four = expandFour(parts);
    // Each of these three properties changes one aspect of the four borders and leaves the other
    // two, unlike the border shorthand.
    for (int i = 0; i < 4; ++i) {
      if (p == "border-width") {
        if (auto w = borderWidth(four[i], em)) s.border[i].width = *w;
      } else if (p == "border-style") {
        if (isBorderStyle(four[i])) s.border[i].visible = four[i] != "none" && four[i] != "hidden";
      } else if (auto color = ParseColor(four[i])) {
        s.border[i].color = *color;
        c.borderColorGiven[i] = true;
      }
    }
  } else if (p.starts_with("border-") && p.ends_with("-width") && side(p.substr(7, p.size() - 13)) >= 0) {
    // The 13 is "border-" plus a six-letter ending with its hyphen: "border-top-width" has 16
    // characters, which leaves 3 for "top". The colour and style endings are equally long.
    if (auto w = borderWidth(v, em)) s.border[side(p.substr(7, p.size() - 13))].width = *w;
  } else if (p.starts_with("border-") && p.ends_with("-color") && side(p.substr(7, p.size() - 13)) >= 0) {
    int i = side(p.substr(7, p.size() - 13));
    if (auto color = ParseColor(v)) {
      s.border[i].color = *color;
      c.borderColorGiven[i] = true;
    }
  } else if (p.starts_with("border-") && p.ends_with("-style") && side(p.substr(7, p.size() - 13)) >= 0) {
    if (isBorderStyle(v)) s.border[side(p.substr(7, p.size() - 13))].visible = v != "none" && v != "hidden";
  } else if (p == "border-radius") {
    auto parts = SplitValue(v);
    if (parts.empty()) return;
    // One radius serves all corners: just the first value is read, and only if it's a fixed
    // length.
    if (auto len = ParseLength(parts[0], em); len && len->unit == Length::Unit::Pt) s.borderRadius = len->value;
  } else if (p == "border-collapse") {
    s.collapseBorders = v == "collapse";
  } else if (p == "width") {
    if (auto len = ParseLength(v, em)) s.width = *len;
  } else if (p == "height") {
    if (auto len = ParseLength(v, em)) s.height = *len;
  } else if (p == "table-layout") {
    s.tableFixed = v == "fixed";
  } else if (p == "vertical-align") {
    if (v == "top" || v == "text-top") s.verticalAlign = VerticalAlign::Top;
    else if (v == "middle") s.verticalAlign = VerticalAlign::Middle;
    else if (v == "bottom" || v == "text-bottom") s.verticalAlign = VerticalAlign::Bottom;
    else if (v == "baseline") s.verticalAlign = VerticalAlign::Baseline;
  } else if (p == "white-space") {
    s.noWrap = v == "nowrap" || v == "pre";
  } else if (p == "unicode-bidi") {
    // Both flags are set each time, so a later isolate also clears plaintext, and "normal" clears
    // both.
    s.bidiPlaintext = v == "plaintext";
    s.bidiIsolate = v == "isolate";
  } else if (p == "word-break") {
    s.wordBreakAll = v == "break-all" || v == "break-word";
  } else if (p == "overflow-wrap" || p == "word-wrap") {
    s.overflowWrapAnywhere = v == "anywhere" || v == "break-word";
  } else if (p == "list-style" || p == "list-style-type") {
    // Picks the marker out of the shorthand. Words for position or an image match nothing and are
    // skipped.
    for (const auto& part : SplitValue(v)) {
      if (part == "none") s.listStyle = ListStyle::None;
      else if (part == "disc") s.listStyle = ListStyle::Disc;
      else if (part == "circle") s.listStyle = ListStyle::Circle;
      else if (part == "square") s.listStyle = ListStyle::Square;
      else if (part == "decimal") s.listStyle = ListStyle::Decimal;
    }
  } else if (p == "page-break-after" || p == "break-after") {
    s.breakAfter = pageBreak(v);
  } else if (p == "page-break-before" || p == "break-before") {
    s.breakBefore = pageBreak(v);
  } else if (p == "object-fit") {
    s.objectFitCover = v == "cover";
  } else if (p == "bookmark-level") {
    // Zero means no bookmark. Text that is no number also gives 0, and 9 is cut to 6.
    s.bookmarkLevel = v == "none" ? 0 : std::clamp(std::atoi(v.c_str()), 0, 6);
  }
}

bool validDir(const std::string* dir) {
  if (!dir) return false;
  const std::string d = lower(Trim(*dir));
  return d == "ltr" || d == "rtl" || d == "auto";
}

// HTML's directionality of dir=auto (and of a bdi without dir): the first strong letter
// of the element's text, not counting what isolates itself (a bdi, an element with its
// own dir) or is no text (script, style, textarea); nullopt when there is none, and the
// element keeps the direction it inherits.
std::optional<bool> autoDirectionIsRtl(const Node& e) {
  for (const auto& c : e.children) {
    if (!c->IsElement()) {
      if (auto rtl = FirstStrongIsRtl(c->text)) return rtl;
      continue;
    }
    if (c->tag == "bdi" || c->tag == "script" || c->tag == "style" || c->tag == "textarea" ||
        validDir(c->Attribute("dir"))) {
      continue;
    }
    // A child without a strong letter gives nullopt, and the search goes on with its next sibling.
    if (auto rtl = autoDirectionIsRtl(*c)) return rtl;
  }
  return std::nullopt;
}

// HTML attributes that act as style (dir, width, colspan...).
std::vector<Declaration> presentational(const Node& e) {
  std::vector<Declaration> out;
  // As in a browser this is below every author rule: a direction the document sets on
  // the element wins over what its text says.
  const std::string* dir = e.Attribute("dir");
  // A bdi counts as auto when its dir is missing or invalid. Other elements need dir=auto spelled
  // out, in either case and with white space around it allowed.
  if ((dir && lower(Trim(*dir)) == "auto") || (e.tag == "bdi" && !validDir(dir))) {
    if (auto rtl = autoDirectionIsRtl(e)) out.push_back({"direction", *rtl ? "rtl" : "ltr", false});
  }
  // HTML allows a bare number for pixels, which CSS doesn't: "120" becomes "120px", while "50%"
  // stays as it is.
  auto dimension = [](const std::string& v) {
    std::string t(Trim(v));
    if (!t.empty() && std::isdigit(static_cast<unsigned char>(t.back()))) t += "px";
    return t;
  };
  if (const std::string* w = e.Attribute("width")) out.push_back({"width", dimension(*w), false});
  if (const std::string* h = e.Attribute("height")) out.push_back({"height", dimension(*h), false});
  // On an image or a table, align places the box itself and says nothing about the text inside, so
  // it's left out for those two.
  if (const std::string* a = e.Attribute("align"); a && e.tag != "img" && e.tag != "table") {
    out.push_back({"text-align", *a, false});
  }
  if (const std::string* bg = e.Attribute("bgcolor")) out.push_back({"background-color", *bg, false});
  return out;
}

// Collects everything that applies to one element, sorts it, applies it and stores the result. The
// parent's style must be finished by then, since inheritance and relative sizes start from it.
void computeElement(Node& e, const Style& parent, const std::vector<const StyleSheet*>& sheets,
                    StyleStore& store) {
  std::vector<Matched> matched;
  int order = 0;
  for (size_t origin = 0; origin < sheets.size(); ++origin) {
    for (const Rule& rule : sheets[origin]->rules) {
      // A rule counts once, with its most specific matching selector. For "p, #intro" on a
      // paragraph with that id, the id selector decides.
      int best = -1;
      for (const Selector& sel : rule.selectors) {
        if (sel.specificity > best && Matches(sel, e)) best = sel.specificity;
      }
      // Counts rules that don't match as well, which does no harm because only the relative order
      // matters.
      ++order;
      if (best < 0) continue;
      for (const Declaration& d : rule.declarations) {
        // The first sheet is the built-in one and gets origin 0. All others are the author's.
        matched.push_back({d.important, origin == 0 ? 0 : 2, best, order, &d});
      }
    }
  }
  std::vector<Declaration> hints = presentational(e);
  // Origin 1 puts attributes above the built-in sheet and below any author rule, even a weakly
  // specific one. The list must not change after this, as its elements are now pointed at.
  for (const Declaration& d : hints) matched.push_back({false, 1, 0, 0, &d});
  std::vector<Declaration> inlineDecls;
  if (const std::string* attr = e.Attribute("style")) inlineDecls = ParseDeclarations(*attr);
  // The large specificity places the style attribute above the selectors of author rules, though
  // an important declaration in a rule still beats a normal one here.
  for (const Declaration& d : inlineDecls) matched.push_back({d.important, 2, 1000000, ++order, &d});
  // Weakest first, compared by importance, then origin, specificity and order. Declarations of one
  // rule have equal keys, so the sort must be stable to keep their written order and let the later
  // one win.
  std::stable_sort(matched.begin(), matched.end(), [](const Matched& a, const Matched& b) {
    return std::tie(a.important, a.origin, a.specificity, a.order) <
           std::tie(b.important, b.origin, b.specificity, b.order);
  });

  // Starts from the inherited values, with inline as the display of an element that no rule gives
  // another.
  Style s = AnonymousStyle(parent, Display::Inline);
  Computing c{s, parent};
  // Each declaration is applied in exactly one of the passes, in cascade order. With
  // "padding:2em;font-size:10pt" the font size comes first, so the padding is 20 points although
  // it's written earlier.
  for (int pass = 0; pass < 2; ++pass) {
    for (const Matched& m : matched) {
      if (isEarly(m.declaration->property) == (pass == 0)) apply(c, m.declaration->property, m.declaration->value);
    }
  }
  // Has to wait until all declarations are in, since any of them may still set a border colour.
  for (int i = 0; i < 4; ++i) {
    if (!c.borderColorGiven[i]) s.border[i].color = s.color;
  }
  if (const std::string* span = e.Attribute(e.tag == "col" || e.tag == "colgroup" ? "span" : "colspan")) {
    // A span of 0 or one that is no number becomes 1, so a cell or column always covers at least
    // one column.
    s.colSpan = std::clamp(std::atoi(span->c_str()), 1, 1000);
  }
  e.style = &store.Add(s);
}

void computeTree(Node& n, const Style& parent, const std::vector<const StyleSheet*>& sheets, StyleStore& store) {
  if (!n.IsElement()) {
    // Text has no style of its own and shares the parent's object, including properties that
    // aren't inherited, such as display.
    n.style = &parent;
    return;
  }
  computeElement(n, parent, sheets, store);
  // Children use the stored style of this element as their parent while more styles are added, so
  // the store has to keep its addresses stable.
  for (auto& child : n.children) computeTree(*child, *n.style, sheets, store);
}

void collectStyleText(const Node& n, std::vector<StyleSheet>& out) {
  if (n.IsElement() && n.tag == "style") {
    std::string text;
    for (const auto& c : n.children) text += c->text;
    // One sheet for each style element, in document order. That order matters, because between
    // equally specific rules the later sheet wins.
    out.push_back(ParseStyleSheet(text));
    return;
  }
  for (const auto& c : n.children) collectStyleText(*c, out);
}

}  // namespace

const StyleSheet& UserAgentSheet() {
  // Parsed on the first call and then shared by all documents.
  static const StyleSheet sheet = ParseStyleSheet(kUserAgentCSS);
  return sheet;
}

std::vector<StyleSheet> CollectStyleSheets(const Node& document) {
  std::vector<StyleSheet> out;
  collectStyleText(document, out);
  return out;
}

// The copied fields are the inherited ones; the rest, such as margins, borders and background,
// keep their defaults. A new inherited property has to be added here, or neither elements nor
// anonymous boxes will take it over.
Style AnonymousStyle(const Style& parent, Display display) {
  Style s;
  s.display = display;
  s.fontFamily = parent.fontFamily;
  s.fontSize = parent.fontSize;
  s.fontWeight = parent.fontWeight;
  s.italic = parent.italic;
  s.lineHeightIsFactor = parent.lineHeightIsFactor;
  s.lineHeight = parent.lineHeight;
  s.color = parent.color;
  s.rtl = parent.rtl;
  s.textAlign = parent.textAlign;
  s.noWrap = parent.noWrap;
  s.overflowWrapAnywhere = parent.overflowWrapAnywhere;
  s.wordBreakAll = parent.wordBreakAll;
  s.listStyle = parent.listStyle;
  s.collapseBorders = parent.collapseBorders;
  return s;
}

void ComputeStyles(Node& document, const std::vector<StyleSheet>& authorSheets, StyleStore& store) {
  // The built-in sheet must come first, as computeElement tells it from the author's by its
  // position.
  std::vector<const StyleSheet*> sheets{&UserAgentSheet()};
  for (const auto& sheet : authorSheets) sheets.push_back(&sheet);
  // Static because text directly under the document keeps a pointer to this style after the call
  // has ended.
  static const Style root;
  for (auto& child : document.children) computeTree(*child, root, sheets, store);
}

}  // namespace kelvarinth::typeset
