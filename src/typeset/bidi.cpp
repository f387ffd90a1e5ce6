#include "typeset/bidi.hpp"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <memory>
#include <string>

#include "typeset/fonts.hpp"

namespace kelvarinth::typeset {

namespace {

bool isStrong(UCharDirection d) {
  return d == U_LEFT_TO_RIGHT || d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC;
}

void appendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

}  // namespace

std::optional<bool> FirstStrongIsRtl(std::string_view utf8) {
  for (size_t i = 0; i < utf8.size();) {
    UCharDirection d = u_charDirection(static_cast<UChar32>(NextCodePoint(utf8, i)));
    if (d == U_LEFT_TO_RIGHT) return false;
    if (d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC) return true;
  }
  return std::nullopt;
}

std::vector<int> WordLevels(const std::vector<std::string_view>& words, bool baseRtl) {
  std::vector<int> levels(words.size(), baseRtl ? 1 : 0);
  if (words.empty()) return levels;
  std::u16string text;
  std::vector<int32_t> firstChar(words.size()), strongChar(words.size(), -1);
  for (size_t w = 0; w < words.size(); ++w) {
    if (w) text += u' ';
    firstChar[w] = static_cast<int32_t>(text.size());
    for (size_t i = 0; i < words[w].size();) {
      char32_t cp = NextCodePoint(words[w], i);
      if (strongChar[w] < 0 && isStrong(u_charDirection(static_cast<UChar32>(cp)))) {
        strongChar[w] = static_cast<int32_t>(text.size());
      }
      appendUtf16(text, cp);
    }
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UBiDi, decltype(&ubidi_close)> bidi(ubidi_open(), &ubidi_close);
  ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
                baseRtl ? 1 : 0, nullptr, &status);
  if (U_FAILURE(status)) return levels;
  const UBiDiLevel* charLevels = ubidi_getLevels(bidi.get(), &status);
  if (U_FAILURE(status)) return levels;
  for (size_t w = 0; w < words.size(); ++w) {
    if (words[w].empty()) continue;
    levels[w] = charLevels[strongChar[w] >= 0 ? strongChar[w] : firstChar[w]];
  }
  return levels;
}

std::vector<int> VisualOrder(const std::vector<int>& levels) {
  std::vector<int> order(levels.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  if (levels.empty()) return order;
  int highest = *std::max_element(levels.begin(), levels.end());
  int lowestOdd = highest + 1;
  for (int l : levels) {
    if (l % 2 == 1) lowestOdd = std::min(lowestOdd, l);
  }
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
