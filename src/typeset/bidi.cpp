/*
 * Works out where each piece of a mixed-direction paragraph stands and how its characters are
 * drawn, using ICU for character properties and bidi levels. ResolveParagraph joins all units into
 * one UTF-16 text, because a level depends on the neighbours, then maps the levels back to byte
 * ranges in each unit. VisualOrder turns such levels into a left-to-right order. RightToLeftDrawn
 * and Mirrored prepare the characters of a single run.
 */
#include "typeset/bidi.hpp"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>

#include "typeset/fonts.hpp"

namespace kelvarinth::typeset {

namespace {

bool isMark(char32_t cp) {
  auto type = u_charType(static_cast<UChar32>(cp));
  return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK;
}

// Characters above U+FFFF become a surrogate pair: U+1F600 leaves 0xF600 after the subtraction,
// which splits into 0xD83D and 0xDE00.
void appendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

void appendUtf8(std::string& out, char32_t cp) {
  uint8_t buf[U8_MAX_LENGTH];
  int32_t n = 0;
  U8_APPEND_UNSAFE(buf, n, static_cast<UChar32>(cp));
  out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
}

}  // namespace

std::optional<bool> FirstStrongIsRtl(std::string_view utf8) {
  // NextCodePoint moves i past the character it returns, so the loop has no step of its own.
  // Digits, spaces and punctuation aren't strong and are passed over: "12 abc" gives false.
  for (size_t i = 0; i < utf8.size();) {
    UCharDirection d = u_charDirection(static_cast<UChar32>(NextCodePoint(utf8, i)));
    if (d == U_LEFT_TO_RIGHT) return false;
    if (d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC) return true;
  }
  return std::nullopt;
}

bool InVisualRun(char32_t cp) {
  // The same letters the document pipeline reverses: the two scripts, their blocks
  // (punctuation such as gershayim and maqaf included) and the Hebrew presentation forms.
  UErrorCode status = U_ZERO_ERROR;
  UScriptCode script = uscript_getScript(static_cast<UChar32>(cp), &status);
  if (U_SUCCESS(status) && (script == USCRIPT_HEBREW || script == USCRIPT_ARABIC)) return true;
  // The script test alone misses characters shared between scripts, such as the Arabic comma
  // U+060C.
  return (cp >= 0x0590 && cp <= 0x06FF) || (cp >= 0xFB1D && cp <= 0xFB4F);
}

ParagraphLevels ResolveParagraph(const std::vector<BidiUnit>& units, bool baseRtl) {
  ParagraphLevels out;
  out.runs.resize(units.size());
  out.separatorLevels.assign(units.size(), baseRtl ? 1 : 0);
  std::u16string text;
  std::vector<int32_t> separatorAt(units.size(), -1), unitAt(units.size());
  for (size_t u = 0; u < units.size(); ++u) {
    if (units[u].separatorBefore) {
      separatorAt[u] = static_cast<int32_t>(text.size());
      appendUtf16(text, units[u].separatorBefore);
    }
    text += units[u].opens;
    // Recorded after the isolate initiators, so that the levels read later belong to the text
    // itself and not to the control characters before it.
    unitAt[u] = static_cast<int32_t>(text.size());
    for (size_t i = 0; i < units[u].text.size();) appendUtf16(text, NextCodePoint(units[u].text, i));
    text += units[u].closes;
  }
  // Every position starts at the base level, which is also what remains if ICU reports a failure.
  std::vector<UBiDiLevel> levels(text.size(), baseRtl ? 1 : 0);
  if (!text.empty()) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UBiDi, decltype(&ubidi_close)> bidi(ubidi_open(), &ubidi_close);
    ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
                  baseRtl ? 1 : 0, nullptr, &status);
    const UBiDiLevel* resolved = U_SUCCESS(status) ? ubidi_getLevels(bidi.get(), &status) : nullptr;
    if (U_SUCCESS(status) && resolved) levels.assign(resolved, resolved + text.size());
  }
  for (size_t u = 0; u < units.size(); ++u) {
    if (separatorAt[u] >= 0) out.separatorLevels[u] = levels[separatorAt[u]];
    std::string_view t = units[u].text;
    auto& runs = out.runs[u];
    size_t at = static_cast<size_t>(unitAt[u]);
    for (size_t i = 0; i < t.size();) {
      size_t start = i;
      char32_t cp = NextCodePoint(t, i);
      int level = levels[at];
      bool visual = InVisualRun(cp);
      // The index into levels counts UTF-16 units while i counts bytes, so the two advance
      // separately. In a left-to-right paragraph "a" followed by U+05D0 gives the pieces [0,1) at
      // level 0 and [1,3) at level 1.
      at += cp < 0x10000 ? 1 : 2;
      // A mark stays with the letter before it, whatever its own class says.
      if (!runs.empty() && (isMark(cp) || (runs.back().level == level && runs.back().visual == visual))) {
        runs.back().end = i;
        continue;
      }
      runs.push_back({start, i, level, visual});
    }
  }
  return out;
}

std::string RightToLeftDrawn(std::string_view logical) {
  std::vector<std::vector<char32_t>> clusters;
  for (size_t i = 0; i < logical.size();) {
    char32_t cp = NextCodePoint(logical, i);
    // A mark at the very start has no letter to join and opens a cluster of its own.
    if (clusters.empty() || !isMark(cp)) clusters.emplace_back();
    clusters.back().push_back(cp);
  }
  std::string out;
  out.reserve(logical.size());
  for (auto it = clusters.rbegin(); it != clusters.rend(); ++it) {
    // Mirroring goes with the reversal: "(ab" is drawn as "ba)".
    for (char32_t cp : *it) appendUtf8(out, static_cast<char32_t>(u_charMirror(static_cast<UChar32>(cp))));
  }
  return out;
}

std::string Mirrored(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) appendUtf8(out, static_cast<char32_t>(u_charMirror(static_cast<UChar32>(NextCodePoint(text, i)))));
  return out;
}

std::vector<int> VisualOrder(const std::vector<int>& levels) {
  std::vector<int> order(levels.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  if (levels.empty()) return order;
  int highest = *std::max_element(levels.begin(), levels.end());
  // Starts above the highest level, so that with no odd level the loop below doesn't run and the
  // stored order stays.
  int lowestOdd = highest + 1;
  for (int l : levels) {
    if (l % 2 == 1) lowestOdd = std::min(lowestOdd, l);
  }
  // For levels 1, 2, 2, 1 the pass at level 2 gives 0, 2, 1, 3 and the pass at level 1 then gives
  // 3, 1, 2, 0. The two inner items are reversed twice and so keep their reading order.
  for (int level = highest; level >= lowestOdd; --level) {
    for (size_t i = 0; i < order.size();) {
      if (levels[order[i]] < level) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < order.size() && levels[order[j]] >= level) ++j;
      std::reverse(order.begin() + static_cast<long>(i), order.begin() + static_cast<long>(j));
      i = j;
    }
  }
  return order;
}

}  // namespace kelvarinth::typeset
