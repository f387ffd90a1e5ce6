/*
 * Compares UTF-8 texts loosely with the help of ICU's character data. Trimming and folding walk
 * the text one code point at a time through a shared decoder that replaces broken bytes, so
 * damaged input still yields a result. The overlap check is built on the rest: it tries equality,
 * then containment of the whole texts, and splits into tokens only when a separator is present.
 */
#include "match/text_fold.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <vector>

namespace kelvarinth::match {
namespace {

constexpr UChar32 kReplacement = 0xFFFD;

// Decodes the code point at i and moves i past it.
UChar32 nextCodePoint(std::string_view s, std::size_t& i) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  const auto length = static_cast<std::int32_t>(s.size());
  auto at = static_cast<std::int32_t>(i);
  UChar32 c;
  // U8_NEXT moves at forward even over an ill-formed sequence and then sets c to a negative value,
  // so loops over broken text still end. The caller must pass an i below the length.
  U8_NEXT(p, at, length, c);
  i = static_cast<std::size_t>(at);
  return c < 0 ? kReplacement : c;
}

void appendUtf8(std::string& out, UChar32 c) {
  char buf[U8_MAX_LENGTH];
  std::int32_t n = 0;
  UBool failed = false;
  U8_APPEND(reinterpret_cast<std::uint8_t*>(buf), n, U8_MAX_LENGTH, c, failed);
  if (failed) return;
  out.append(buf, static_cast<std::size_t>(n));
}

bool isAscii(std::string_view s) {
  for (unsigned char ch : s) {
    if (ch >= 0x80) return false;
  }
  return true;
}

// Lower-cases, trims and drops the empty pieces of a text split at "/", "," and "،".
std::vector<std::string> tokens(std::string_view s) {
  constexpr std::string_view kArabicComma = "\xD8\x8C";
  std::string unified;
  unified.reserve(s.size());
  // Turns every separator into a plain comma first, so the split below has one character to look
  // for.
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == '/') {
      unified += ',';
      ++i;
    } else if (s.substr(i, kArabicComma.size()) == kArabicComma) {
      unified += ',';
      i += kArabicComma.size();
    } else {
      unified += s[i++];
    }
  }
  std::vector<std::string> out;
  std::size_t start = 0;
  // The bound includes the size so that an empty last piece ends the loop normally: "a," yields
  // "a", then an empty piece that is dropped.
  while (start <= unified.size()) {
    std::size_t end = unified.find(',', start);
    if (end == std::string::npos) end = unified.size();
    // Must stay alive while piece is in use, because trimSpace returns a view into it;
    // emplace_back then makes the copy that is kept.
    const std::string lowered = lowerText(std::string_view(unified).substr(start, end - start));
    const std::string_view piece = trimSpace(lowered);
    if (!piece.empty()) out.emplace_back(piece);
    start = end + 1;
  }
  return out;
}

bool hasSeparator(std::string_view s) {
  return s.find_first_of(",/") != std::string_view::npos || s.find("\xD8\x8C") != std::string_view::npos;
}

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

}  // namespace

// The result points into the caller's text and is valid only as long as that text is.
std::string_view trimSpace(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t next = begin;
    if (!u_isUWhiteSpace(nextCodePoint(s, next))) break;
    begin = next;
  }
  std::size_t end = s.size();
  while (end > begin) {
    // Step back to the first byte of the last code point.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    std::size_t probe = start;
    const UChar32 c = nextCodePoint(s, probe);
    // If the decoded character does not end exactly at end, the tail is malformed and trimming
    // stops there.
    if (probe != end || !u_isUWhiteSpace(c)) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

std::string lowerText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  if (isAscii(s)) {
    // Plain ASCII needs no decoding, so it takes this shorter path.
    for (char ch : s) out += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
    return out;
  }
  for (std::size_t i = 0; i < s.size();) appendUtf8(out, u_tolower(nextCodePoint(s, i)));
  return out;
}

bool eqFold(std::string_view x, std::string_view y) {
  x = trimSpace(x);
  y = trimSpace(y);
  std::size_t i = 0, j = 0;
  while (i < x.size() && j < y.size()) {
    const UChar32 a = nextCodePoint(x, i);
    const UChar32 b = nextCodePoint(y, j);
    // Equal code points skip the two folding lookups.
    if (a != b && u_foldCase(a, U_FOLD_CASE_DEFAULT) != u_foldCase(b, U_FOLD_CASE_DEFAULT)) return false;
  }
  // Both texts must be used up, or "Bnei" would equal "Bnei Brak".
  return i == x.size() && j == y.size();
}

bool containsFold(std::string_view x, std::string_view y) {
  return contains(lowerText(x), lowerText(trimSpace(y)));
}

bool overlapFold(std::string_view x, std::string_view y) {
  x = trimSpace(x);
  y = trimSpace(y);
  if (x.empty() || y.empty()) return false;
  // Not covered by the lower-case check below: capital and final sigma are equal under folding but
  // differ once lowered.
  if (eqFold(x, y)) return true;
  // Both are trimmed already, so the two containsFold checks reduce to one lowering each.
  const std::string lx = lowerText(x), ly = lowerText(y);
  if (contains(lx, ly) || contains(ly, lx)) return true;
  // Without a separator each text is one token, which the whole-text check has just compared.
  if (!hasSeparator(x) && !hasSeparator(y)) return false;
  const auto tx = tokens(x);
  const auto ty = tokens(y);
  for (const auto& a : tx) {
    for (const auto& b : ty) {
      // Containment is enough for tokens too: "x / new york" meets "york, z" through "york".
      if (a == b || contains(a, b) || contains(b, a)) return true;
    }
  }
  return false;
}

}  // namespace kelvarinth::match
