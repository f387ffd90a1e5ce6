/*
 * Runs small HTML documents through parsing, sheet collection and the cascade, then checks the
 * computed styles of single elements. The Styled fixture performs those steps in its constructor,
 * and the tests look elements up by id. One test sets competing declarations against each other;
 * the other checks how units, direction and keywords become computed values, with absolute lengths
 * in points.
 */
#include <gtest/gtest.h>

#include "typeset/cascade.hpp"

namespace kelvarinth::typeset {
namespace {

// Keeps the document, sheets and store together because Node::style is read after the constructor
// has returned.
struct Styled {
  std::unique_ptr<Node> doc;
  std::vector<StyleSheet> sheets;
  StyleStore store;
  explicit Styled(const std::string& html) : doc(ParseHTML(html)) {
    sheets = CollectStyleSheets(*doc);
    ComputeStyles(*doc, sheets, store);
  }
  // The id must exist in the markup: find returns null for an unknown one, and the result is
  // dereferenced here.
  const Style& Of(const std::string& id) const { return *find(*doc, id)->style; }
  // Searches depth first, parent before children, so the first element in document order wins if
  // an id is repeated.
  static const Node* find(const Node& n, const std::string& id) {
    const std::string* v = n.Attribute("id");
    if (v && *v == id) return &n;
    for (const auto& c : n.children) {
      if (const Node* f = find(*c, id)) return f;
    }
    return nullptr;
  }
};

TEST(Cascade, OriginImportanceSpecificityAndOrder) {
  Styled s(R"(<html><head><style>
    body { font-size: 11pt; line-height: 1.45; direction: rtl; color: #1e1e1e }
    td { background: #ffffff }
    tbody tr:nth-child(even) td { background: #f8fafc }
    td.field { background: #e2e8f0 !important; font-weight: 700 }
    p { color: red } p { color: blue }
    .important { color: green !important }
    h4 { bookmark-level: none }
  </style></head><body>
    <table><tbody><tr><td id="a">1</td></tr><tr><td id="b">2</td><td id="c" class="field" style="background:#000">3</td></tr></tbody></table>
    <p id="p">later rule wins</p>
    <p id="q" class="important" style="color: black">important beats the style attribute</p>
    <h2 id="h2">x</h2><h4 id="h4">y</h4>
  </body></html>)");
  EXPECT_EQ(s.Of("a").background, (Color{1, 1, 1, 1}));
  // Cell b sits in the second row, so the nth-child(even) rule applies, and its specificity of 103
  // beats the 1 of the plain td rule. Cell a, in the first row, stays white.
  EXPECT_NEAR(s.Of("b").background.b, 0xfc / 255.0, 1e-9);
  // td.field scores 101, below the 103 of the nth-child rule that also matches this cell, so
  // importance must outrank specificity as well.
  EXPECT_NEAR(s.Of("c").background.r, 0xe2 / 255.0, 1e-9) << "!important beats the style attribute";
  EXPECT_EQ(s.Of("c").fontWeight, 700);
  EXPECT_EQ(s.Of("p").color, (Color{0, 0, 1, 1}));
  EXPECT_EQ(s.Of("q").color, (Color{0, 128 / 255.0, 0, 1}));
  EXPECT_EQ(s.Of("h2").bookmarkLevel, 2);
  EXPECT_EQ(s.Of("h4").bookmarkLevel, 0);
  // Inherited through the table.
  EXPECT_TRUE(s.Of("a").rtl);
  EXPECT_DOUBLE_EQ(s.Of("a").fontSize, 11);
  // The unitless 1.45 multiplies the font size: 11 * 1.45 = 15.95pt.
  EXPECT_NEAR(s.Of("a").LineHeightPt(), 11 * 1.45, 1e-9);
}

TEST(Cascade, ComputedValues) {
  Styled s(R"(<html dir="rtl"><head><style>
    .wrap { font-size: 10.5pt; width: 100% }
    .t { font-size: 16pt; font-weight: 800; margin: 0 0 2px 0 }
    .em { margin: 1em 2px; padding: 2px 14px; border: 1px solid #99f6e4; border-radius: 10px }
    .indent { margin-inline-start: 1em }
    .cell { border: 0.2mm solid #c9c9c9; vertical-align: top; white-space: nowrap; overflow-wrap: anywhere; word-break: normal }
    .bare { border-top: 2px solid }
    .hide { display: none } .hdr { display: table-header-group } .brk { page-break-after: always }
    .cover { object-fit: cover; width: 64px; height: 64px }
  </style></head><body>
    <div class="wrap"><div id="t" class="t">x</div><div id="em" class="em">y</div></div>
    <div id="indent" class="indent">z</div>
    <div id="cell" class="cell" style="color:#123456">c</div>
    <div id="bare" class="bare" style="color:#ff0000">b</div>
    <div id="hide" class="hide"></div><div id="hdr" class="hdr"></div><div id="brk" class="brk"></div>
    <img id="img" class="cover" src="x.png">
    <table><colgroup><col id="col" span="2" style="width:41%"></colgroup><tr><td id="td" colspan="3">x</td></tr></table>
  </body></html>)");
  const Style& t = s.Of("t");
  EXPECT_DOUBLE_EQ(t.fontSize, 16);
  EXPECT_TRUE(t.Bold());
  // The shorthand runs top, right, bottom, left, so 2px is the bottom margin: 2 * 0.75 = 1.5pt.
  EXPECT_DOUBLE_EQ(t.margin[Bottom].value, 1.5);
  const Style& em = s.Of("em");
  EXPECT_DOUBLE_EQ(em.margin[Top].value, 10.5) << "em is the element's own font size";
  // This 10.5 comes from 14px * 0.75, not from the font size as the margin above does.
  EXPECT_DOUBLE_EQ(em.padding[Left].value, 10.5);
  EXPECT_DOUBLE_EQ(em.border[Left].width, 0.75);
  EXPECT_TRUE(em.border[Left].visible);
  EXPECT_DOUBLE_EQ(em.borderRadius, 7.5);
  EXPECT_EQ(s.Of("t").rtl, true) << "dir attribute on html";
  // No author rule sizes this element or its ancestors, so 1em is the default 12pt.
  EXPECT_DOUBLE_EQ(s.Of("indent").margin[Right].value, 12) << "inline start is the right side in rtl";
  EXPECT_DOUBLE_EQ(s.Of("indent").margin[Left].value, 0);
  const Style& cell = s.Of("cell");
  EXPECT_NEAR(cell.border[Top].width, 0.2 * 72 / 25.4, 1e-9);
  EXPECT_EQ(cell.verticalAlign, VerticalAlign::Top);
  EXPECT_TRUE(cell.noWrap);
  EXPECT_TRUE(cell.BreakAnywhere()) << "word-break:normal does not undo overflow-wrap";
  EXPECT_EQ(s.Of("bare").border[Top].color, (Color{1, 0, 0, 1})) << "border colour defaults to the text colour";
  EXPECT_EQ(s.Of("hide").display, Display::None);
  EXPECT_EQ(s.Of("hdr").display, Display::HeaderGroup);
  EXPECT_EQ(s.Of("brk").breakAfter, PageBreak::Always);
  EXPECT_TRUE(s.Of("img").objectFitCover);
  EXPECT_DOUBLE_EQ(s.Of("img").width.value, 48);
  EXPECT_EQ(s.Of("col").colSpan, 2);
  // A percentage keeps its unit in the computed style instead of being turned into points.
  EXPECT_EQ(s.Of("col").width.unit, Length::Unit::Percent);
  EXPECT_EQ(s.Of("td").colSpan, 3);
}

}  // namespace
}  // namespace kelvarinth::typeset
