/*
 * Checks the CSS front end from whole sheets down to single values. The sheet tests cover which
 * rules survive parsing and how their declarations are cleaned up. The selector test runs a table
 * of selectors against elements of a small parsed document, and the value test covers lengths,
 * colours, font families and weights, including input that must be refused.
 */
#include <gtest/gtest.h>

#include "typeset/css_parser.hpp"
#include "typeset/css_values.hpp"
#include "typeset/dom.hpp"

namespace kelvarinth::typeset {
namespace {

TEST(CssParser, RulesDeclarationsAndAtRules) {
  StyleSheet sheet = ParseStyleSheet(R"(
    /* comment { not a rule } */
    @page { margin: 0; }
    @media print { p { color: red } }
    @font-face { font-family: "HePDF"; src: url("fonts/a.ttf") format("truetype"), url(b.ttf); }
    h1, h2 { margin: 0 0 8px 0; page-break-after: avoid }
    td.field { background: #e2e8f0 !important; color : #334155 ; }
    p::before { content: "x" }
    a { text-decoration: none; ; color: #111 }
  )");
  ASSERT_EQ(sheet.fontFaces.size(), 1u);
  EXPECT_EQ(sheet.fontFaces[0].family, "HePDF");
  // The quotes are stripped and the format(...) hint is dropped, while the order of the sources is
  // kept.
  EXPECT_EQ(sheet.fontFaces[0].sources, (std::vector<std::string>{"fonts/a.ttf", "b.ttf"}));
  // @page, @media and the pseudo-element rule are dropped; three rules remain.
  ASSERT_EQ(sheet.rules.size(), 3u);
  // A selector list stays one rule with two selectors, so h1 and h2 share the declarations.
  EXPECT_EQ(sheet.rules[0].selectors.size(), 2u);
  // The space before the colon in "color :" is trimmed, and the empty piece after the last
  // semicolon adds no declaration.
  ASSERT_EQ(sheet.rules[1].declarations.size(), 2u);
  EXPECT_EQ(sheet.rules[1].declarations[0].property, "background");
  EXPECT_EQ(sheet.rules[1].declarations[0].value, "#e2e8f0");
  EXPECT_TRUE(sheet.rules[1].declarations[0].important);
  EXPECT_FALSE(sheet.rules[1].declarations[1].important);
  // The doubled semicolon leaves an empty piece that is skipped, so two declarations remain.
  EXPECT_EQ(sheet.rules[2].declarations.size(), 2u);
}

TEST(CssParser, UnterminatedBlockStillParses) {
  StyleSheet sheet = ParseStyleSheet("p { color: red");
  ASSERT_EQ(sheet.rules.size(), 1u);
  EXPECT_EQ(sheet.rules[0].declarations[0].value, "red");
}

TEST(Selectors, SpecificityAndMatching) {
  auto doc = ParseHTML(
      "<table class='compare'><tbody><tr><td>1</td></tr><tr class='match'><td class='field x' id='f'>2</td></tr>"
      "</tbody></table><p><span>s</span></p>");
  const Node* table = FindElement(*doc, "table");
  const Node* tbody = FindElement(*table, "tbody");
  // The markup has no whitespace between its tags, so index 1 is the second row rather than a text
  // node.
  const Node* row2 = tbody->children[1].get();
  const Node* cell = row2->children[0].get();
  const Node* span = FindElement(*doc, "span");
  struct Case {
    const char* selector;
    const Node* element;
    bool matches;
    int specificity;
  };
  // Specificity is one number: 10000 for an id, 100 for a class, attribute or pseudo-class, 1 for
  // an element name. "table.compare tr.match td.field" gives 3 * 100 + 3 * 1 = 303. Since
  // nth-child counts from 1, row2 is even and 2n+1 misses it.
  const Case cases[] = {
      {"td", cell, true, 1},
      {"td.field", cell, true, 101},
      {"td.field.x", cell, true, 201},
      {"td.other", cell, false, 101},
      {"#f", cell, true, 10000},
      {"table.compare tr.match td.field", cell, true, 303},
      {"tbody tr:nth-child(even) td", cell, true, 103},
      {"tbody tr:nth-child(odd) td", cell, false, 103},
      {"tr:nth-child(2n+1)", row2, false, 101},
      {"tr:nth-child(2)", row2, true, 101},
      {"tbody > tr > td", cell, true, 3},
      {"table > td", cell, false, 2},
      {"p span", span, true, 2},
      {"div span", span, false, 2},
      {"[class~=field]", cell, true, 100},
      {"*", span, true, 0},
  };
  // Specificity belongs to the selector alone, so it is checked for the cases that do not match
  // too.
  for (const Case& c : cases) {
    auto sel = ParseSelector(c.selector);
    ASSERT_TRUE(sel) << c.selector;
    EXPECT_EQ(Matches(*sel, *c.element), c.matches) << c.selector;
    EXPECT_EQ(sel->specificity, c.specificity) << c.selector;
  }
  for (const char* invalid : {"p::after", "a:hover", "td..x", ""}) {
    EXPECT_FALSE(ParseSelector(invalid)) << invalid;
  }
  EXPECT_FALSE(ParseSelectorList("td, a:hover")) << "one bad member drops the whole list";
}

TEST(CssValues, LengthsAndColours) {
  struct LengthCase {
    const char* text;
    double points;
    Length::Unit unit;
  };
  // Absolute units become points at 72 to the inch: 12px is 12 * 0.75 = 9 and 25.4mm is 72.
  // Percentages keep their number and unit.
  const LengthCase lengths[] = {
      {"12px", 9, Length::Unit::Pt},         {"11pt", 11, Length::Unit::Pt},
      {"25.4mm", 72, Length::Unit::Pt},      {"2em", 22, Length::Unit::Pt},
      {"41%", 41, Length::Unit::Percent},    {"0", 0, Length::Unit::Pt},
      {"auto", 0, Length::Unit::Auto},       {"1in", 72, Length::Unit::Pt},
  };
  for (const auto& c : lengths) {
    // The second argument is the font size that em multiplies, so 2em gives 22.
    auto len = ParseLength(c.text, 11);
    ASSERT_TRUE(len) << c.text;
    EXPECT_NEAR(len->value, c.points, 1e-9) << c.text;
    EXPECT_EQ(len->unit, c.unit) << c.text;
  }
  // A bare number is refused unless it is zero, which the table above accepts.
  EXPECT_FALSE(ParseLength("12", 11));
  EXPECT_FALSE(ParseLength("wide", 11));

  EXPECT_EQ(ParseColor("#fff"), (Color{1, 1, 1, 1}));
  EXPECT_EQ(ParseColor("#0e7490")->g, 0x74 / 255.0);
  EXPECT_EQ(ParseColor("rgba(255, 0, 0, 0.5)"), (Color{1, 0, 0, 0.5}));
  // The keyword parses to a colour that is not visible, unlike the malformed "#12" below, which
  // yields no colour.
  EXPECT_FALSE(ParseColor("transparent")->Visible());
  EXPECT_FALSE(ParseColor("#12"));
  EXPECT_EQ(ParseFontFamilies(R"("HePDF","Noto Sans Hebrew", Arial ,sans-serif)"),
            (std::vector<std::string>{"HePDF", "Noto Sans Hebrew", "Arial", "sans-serif"}));
  EXPECT_EQ(ParseFontWeight("800", 400), 800);
  EXPECT_EQ(ParseFontWeight("bold", 400), 700);
  // The second argument is the fallback, returned when the text is not a weight.
  EXPECT_EQ(ParseFontWeight("nonsense", 300), 300);
}

}  // namespace
}  // namespace kelvarinth::typeset
