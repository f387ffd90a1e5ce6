/*
 * Checks which parts of a fragment the two HTML rewrites touch and how the fragment is written
 * back. Whole output strings are compared, so the expectations also fix the serialised form:
 * double-quoted attributes, an inserted tbody, lower-case tags and a no-break space written as an
 * entity.
 */
#include "pdf/visual_html.hpp"

#include <gtest/gtest.h>

namespace kelvarinth::pdf {
namespace {

TEST(ApplyVisualRTLToHTML, RewritesTextNodesOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"<p title=\"שלום\">שלום <b>עולם</b></p>", "<p title=\"שלום\">םולש <b>םלוע</b></p>"},
      {"<style>.a::after{content:'שלום'}</style><p>אב</p>", "<style>.a::after{content:'שלום'}</style><p>בא</p>"},
      {"<script>var s = 'אב' < 1;</script>א", "<script>var s = 'אב' < 1;</script>א"},
      {"<!-- שלום --><br><img alt='אב' src=x>", "<!-- שלום --><br><img alt=\"אב\" src=\"x\">"},
      {"<p>אב גד</p>", "<p>בא&nbsp;דג</p>"},
      {"<p>א &amp; b &lt;ב&gt;</p>", "<p>א &amp; b &lt;ב&gt;</p>"},
      {"<table><tr><td>אב</td></tr></table>", "<table><tbody><tr><td>בא</td></tr></tbody></table>"},
      {"<pre>\n\nאב</pre>", "<pre>\n\nבא</pre>"},
      {"<p>אב</p></div>זנב", "<p>בא</p>"},  // what the parser puts after the wrapper is gone
      {"<svg viewBox=\"0 0 1 1\"><foreignObject>אב</foreignObject></svg>",
       "<svg viewBox=\"0 0 1 1\"><foreignObject>בא</foreignObject></svg>"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(ApplyVisualRTLToHTML(in), want) << in;
}

TEST(ApplyVisualRTLToHTML, MarksStayUnlessTheFragmentHasRightToLeftText) {
  // The unquoted attribute and the capital P survive here only because no right-to-left letter is
  // present.
  const std::string latin = "<p class=x>e\u0301</p><P>Room</P>";
  EXPECT_EQ(ApplyVisualRTLToHTML(latin), latin);
  // One Hebrew paragraph is enough to have the whole fragment rewritten, so the Latin paragraph
  // loses its accent too.
  EXPECT_EQ(ApplyVisualRTLToHTML(latin + "<p>א</p>"), "<p class=\"x\">e</p><p>Room</p><p>א</p>");
  EXPECT_EQ(ApplyVisualRTLToHTML(""), "");
}

TEST(ApplyStripNiqqudToHTML, StripsTextButNotAttributes) {
  EXPECT_EQ(ApplyStripNiqqudToHTML("<p title=\"שָׁ\">שָׁלוֹם e\u0301</p>"), "<p title=\"שָׁ\">שלום e</p>");
  // Style content is no text to strip, so its accent stays.
  EXPECT_EQ(ApplyStripNiqqudToHTML("<style>p{content:'e\u0301'}</style>"), "<style>p{content:'e\u0301'}</style>");
  EXPECT_EQ(ApplyStripNiqqudToHTML(""), "");
}

}  // namespace
}  // namespace kelvarinth::pdf
