/*
 * Converts between UTF-8 and code points and builds trimming, blank tests and case mapping on
 * that, with ICU's macros and character properties. Trimming measures white space in bytes and
 * cuts the view, so the text between is copied unchanged, while case mapping decodes and encodes
 * every code point and so turns damaged bytes into U+FFFD.
 */
#include "pdf/unicode_text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace kelvarinth::pdf {

std::u32string DecodeUTF8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0) {
      c = 0xFFFD;
      // U8_NEXT may have passed several bytes of a broken sequence. Going back to one byte after
      // the start gives each its own replacement: a cut-off E2 82 becomes two.
      i = start + 1;
    }
    out.push_back(static_cast<char32_t>(c));
  }
  return out;
}

void AppendUTF8(std::string& out, char32_t c) {
  uint8_t buffer[U8_MAX_LENGTH];
  int32_t n = 0;
  UBool error = false;
  U8_APPEND(buffer, n, U8_MAX_LENGTH, static_cast<UChar32>(c), error);
  // Surrogates and values above 0x10FFFF have no UTF-8 form; the three bytes are U+FFFD.
  if (error) {
    out += "\xEF\xBF\xBD";
    return;
  }
  out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
}

std::string EncodeUTF8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) AppendUTF8(out, c);
  return out;
}

namespace {

// Byte length of the white space at the front (forward) or the back of `text`.
size_t leadingSpace(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    // Decoding moves a copy, so `i` stays in front of the first character that is not white space.
    // An invalid byte ends the run too.
    int32_t next = i;
    UChar32 c;
    U8_NEXT(s, next, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    i = next;
  }
  return static_cast<size_t>(i);
}

size_t trailingSpace(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  int32_t i = static_cast<int32_t>(text.size());
  while (i > 0) {
    int32_t prev = i;
    UChar32 c;
    U8_PREV(s, 0, prev, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    i = prev;
  }
  return text.size() - static_cast<size_t>(i);
}

template <typename Map>
std::string mapCodePoints(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : DecodeUTF8(text)) AppendUTF8(out, static_cast<char32_t>(map(static_cast<UChar32>(c))));
  return out;
}

}  // namespace

std::string TrimSpace(std::string_view text) {
  const size_t front = leadingSpace(text);
  text.remove_prefix(front);
  // Measured after the front is gone, so text made of nothing but spaces is already empty and is
  // not cut twice.
  text.remove_suffix(trailingSpace(text));
  return std::string(text);
}

// Empty text is blank too, as both sides are 0.
bool IsBlank(std::string_view text) { return leadingSpace(text) == text.size(); }

std::string LowerText(std::string_view text) { return mapCodePoints(text, u_tolower); }

// One code point cannot become two here, so ß stays ß.
std::string UpperText(std::string_view text) { return mapCodePoints(text, u_toupper); }

}  // namespace kelvarinth::pdf
