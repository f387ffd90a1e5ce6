/*
 * Turns stored right-to-left text into drawing order in a fixed sequence: strip marks, protect
 * inner spaces, normalise to NFC, then reverse each run by cluster. The string functions decode
 * UTF-8 to one element per code point and encode again at the end. The character predicates are
 * shared by all the steps, so a change to one of them moves run borders, cluster borders and
 * protected spaces together.
 */
#include "pdf/visual_order.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "pdf/unicode_text.hpp"

namespace kelvarinth::pdf {

bool isCombiningMark(char32_t c) {
  const auto cp = static_cast<UChar32>(c);
  const int8_t category = u_charType(cp);
  if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK) return true;
  // The listed code points skip U+05BE, U+05C0 and U+05C3, which are punctuation and must survive
  // stripping.
  if (c >= 0x0591 && c <= 0x05BD) return true;
  switch (c) {
    case 0x05BF: case 0x05C1: case 0x05C2: case 0x05C4: case 0x05C5: case 0x05C7: return true;
    default: return false;
  }
}

bool isRTLBase(char32_t c) {
  UErrorCode status = U_ZERO_ERROR;
  // Hebrew points carry the Hebrew script and so pass as a base too. Arabic vowel signs such as
  // U+064E have an inherited script and are turned down by the range test below.
  const UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &status);
  if (U_SUCCESS(status) && (script == USCRIPT_HEBREW || script == USCRIPT_ARABIC)) return true;
  // Unassigned code points and common punctuation inside the two blocks count as well.
  if (c >= 0x0590 && c <= 0x06FF && !isCombiningMark(c)) return true;
  return c >= 0xFB1D && c <= 0xFB4F;
}

bool isRTLRunChar(char32_t c) { return isRTLBase(c) || isCombiningMark(c); }

std::string StripNiqqud(std::string_view text) {
  if (text.empty()) return std::string(text);
  std::u32string codePoints = DecodeUTF8(text);
  std::erase_if(codePoints, isCombiningMark);
  return EncodeUTF8(codePoints);
}

std::string ProtectHebrewSpaces(std::string_view text) {
  const std::u32string in = DecodeUTF8(text);
  // A space needs a letter on each side, so fewer than three code points go back as they came.
  if (in.size() < 3) return std::string(text);
  std::u32string out = in;
  for (size_t i = 1; i + 1 < in.size(); ++i) {
    // Neighbours are read from the unchanged input. Of two spaces in a row neither qualifies,
    // since each has a space beside it.
    if ((in[i] == U' ' || in[i] == U'\t') && isRTLBase(in[i - 1]) && isRTLBase(in[i + 1])) out[i] = U'\u00A0';
  }
  return EncodeUTF8(out);
}

std::vector<std::u32string> splitGraphemeClusters(std::u32string_view run) {
  std::vector<std::u32string> clusters;
  for (char32_t c : run) {
    // A mark with nothing before it opens a cluster of its own.
    if (clusters.empty() || !isCombiningMark(c)) clusters.emplace_back();
    clusters.back().push_back(c);
  }
  return clusters;
}

namespace {

// ICU builds the instance lazily behind its own once-flag, which a thread checker cannot see
// into; a static's guard hands it over between threads in a way it can.
const icu::Normalizer2* nfcInstance() {
  static const icu::Normalizer2* const nfc = [] {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
    return U_SUCCESS(status) ? n : nullptr;
  }();
  return nfc;
}

std::u32string toNFC(std::u32string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = nfcInstance();
  if (!nfc) return std::u32string(text);
  const auto source =
      icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(text.data()), static_cast<int32_t>(text.size()));
  const icu::UnicodeString normalized = nfc->normalize(source, status);
  if (U_FAILURE(status)) return std::u32string(text);
  // Sized in code points, because a UTF-16 surrogate pair counts as two units but fills one
  // element here.
  std::u32string out(static_cast<size_t>(normalized.countChar32()), U'\0');
  normalized.toUTF32(reinterpret_cast<UChar32*>(out.data()), static_cast<int32_t>(out.size()), status);
  return U_SUCCESS(status) ? out : std::u32string(text);
}

void flushRun(std::u32string& run, std::u32string& out) {
  if (run.empty()) return;
  const auto clusters = splitGraphemeClusters(run);
  // Only the order of clusters turns round: shin, shin dot, lamed becomes lamed, shin, shin dot.
  for (auto it = clusters.rbegin(); it != clusters.rend(); ++it) out += *it;
  run.clear();
}

}  // namespace

std::string ReverseRTLGlyphs(std::string_view text) {
  // Marks go first; an Arabic vowel sign left before a space would hide the letter from the space
  // check.
  const std::string prepared = ProtectHebrewSpaces(StripNiqqud(text));
  const std::u32string codePoints = DecodeUTF8(prepared);
  if (std::ranges::none_of(codePoints, isRTLBase)) return prepared;
  std::u32string out, run;
  out.reserve(codePoints.size());
  // Composition can split presentation forms into letter and mark again, so the runs
  // are cut after normalising and marks may ride along with their letters.
  for (char32_t c : toNFC(codePoints)) {
    if (isRTLRunChar(c)) {
      run.push_back(c);
      continue;
    }
    // A no-break space ends a run, so words keep their places and only their letters turn.
    flushRun(run, out);
    out.push_back(c);
  }
  // A run that reaches the end of the text has no following character to flush it.
  flushRun(run, out);
  return EncodeUTF8(out);
}

}  // namespace kelvarinth::pdf
