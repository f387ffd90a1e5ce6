/*
 * Brings texts, phones and names into the forms that are compared. Texts go through FoldForSearch,
 * whether they are stored by SearchText or typed and cut by SearchWords, and phones through
 * digitsOf and then localForm; the two sides match only while they share these steps.
 * refreshSearchCopies stores the results and rewrites just the marked cards, so after a change of
 * rule here the other rows keep the old form until they are marked.
 */
#include "candidate/search_key.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "candidate/trim.hpp"

namespace kelvarinth::candidate {
namespace {

bool isAscii(std::string_view s) {
  // Bytes from 0x80 up belong to multi-byte UTF-8 characters. The unsigned type matters: where
  // char is signed they would be negative and pass the test.
  for (unsigned char ch : s) {
    if (ch >= 0x80) return false;
  }
  return true;
}

UChar32 searchForm(UChar32 c) {
  switch (c) {
    case 0x05F3:  // HEBREW PUNCTUATION GERESH
    case 0x2018:
    case 0x2019:
      return '\'';
    case 0x05F4:  // HEBREW PUNCTUATION GERSHAYIM
    case 0x201C:
    case 0x201D:
      return '"';
    default:
      return u_isUWhiteSpace(c) ? ' ' : c;
  }
}

std::string digitsOf(std::string_view s) {
  std::string out;
  for (char ch : s) {
    if (ch >= '0' && ch <= '9') out += ch;
  }
  return out;
}

// The country code becomes the trunk prefix; `international` says the text was written with
// + or 00, where a leading 972 can only be the country code. A trunk 0 written after the
// country code anyway ("+972 (0)50...", "+972-050...") is the same prefix, not a second one.
std::string localForm(std::string digits, bool international) {
  // "00972501234567" loses its 00, counts as international and ends as "0501234567".
  if (digits.starts_with("00")) {
    digits.erase(0, 2);
    international = true;
  }
  // Without + or 00, a leading 972 is taken as the country code from 11 digits on: "97221234567"
  // becomes "021234567", while the ten digits "9721234567" stay as they are.
  if (!digits.starts_with("972") || !(international || digits.size() >= 11)) return digits;
  std::string_view national = std::string_view(digits).substr(3);
  if (national.starts_with('0')) national.remove_prefix(1);
  return "0" + std::string(national);
}

// Runs of spaces become one, so "Bat  Sheva" and "bat sheva" give the same key. The end is trimmed
// again after folding, since a dropped mark can leave a space there.
std::string collapsedFold(std::string_view s) {
  std::string folded = FoldForSearch(TrimSpace(s));
  std::string out;
  for (char ch : folded) {
    if (ch == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += ch;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace

std::string FoldForSearch(std::string_view s) {
  // Shortcut for plain ASCII. It must give what the ICU path below would, or the same word could
  // fold in two ways.
  if (isAscii(s)) {
    std::string out(s);
    for (char& ch : out) {
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
      else if (ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r') ch = ' ';
    }
    return out;
  }
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  text.foldCase(U_FOLD_CASE_DEFAULT);
  // ICU builds the instance lazily behind its own once-flag, which a thread checker cannot see
  // into; a static's guard hands it over between threads in a way it can.
  static const icu::Normalizer2* const nfd = [] {
    // If ICU has no normalizer the folding goes on without decomposition, and precomposed letters
    // then keep their accents.
    UErrorCode s = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFDInstance(s);
    return U_SUCCESS(s) ? n : nullptr;
  }();
  UErrorCode status = U_ZERO_ERROR;
  if (nfd) {
    // Decomposition splits a letter from its marks, é into e and U+0301, so that the loop below
    // can drop the mark by its type.
    icu::UnicodeString decomposed = nfd->normalize(text, status);
    if (U_SUCCESS(status)) text = std::move(decomposed);
  }
  icu::UnicodeString out;
  for (int32_t i = 0; i < text.length();) {
    const UChar32 c = text.char32At(i);
    i += U16_LENGTH(c);
    if (u_charType(c) == U_NON_SPACING_MARK) continue;
    out.append(searchForm(c));
  }
  std::string result;
  out.toUTF8String(result);
  return result;
}

// Cutting at the plain space is enough because folding has turned other white space into it. A
// blank query gives no words.
std::vector<std::string> SearchWords(std::string_view query) {
  const std::string folded = FoldForSearch(query);
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < folded.size()) {
    std::size_t end = folded.find(' ', start);
    if (end == std::string::npos) end = folded.size();
    if (end > start) words.push_back(folded.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

std::string PhoneDigits(std::string_view phone) {
  const std::string trimmed = TrimSpace(phone);
  return localForm(digitsOf(trimmed), trimmed.starts_with("+"));
}

std::string QueryPhoneDigits(std::string_view query) {
  const std::string q = TrimSpace(query);
  std::size_t digits = 0;
  for (std::size_t i = 0; i < q.size(); ++i) {
    const char ch = q[i];
    if (ch >= '0' && ch <= '9') {
      // A + is accepted in first place; later in the text it falls to the next branch and the
      // query is no phone number.
      ++digits;
    } else if (ch == '+' && i == 0) {
    } else if (ch != ' ' && ch != '-' && ch != '.' && ch != '(' && ch != ')') {
      return "";
    }
  }
  if (digits < 3) return "";
  return localForm(digitsOf(q), q.starts_with("+"));
}

DuplicateKeys DuplicateKeysOf(const Candidate& c) {
  DuplicateKeys k;
  const auto phone = [](std::string_view p) {
    std::string d = PhoneDigits(p);
    // Counted after the prefix is rewritten. Shorter numbers give no key, so "123456" matches
    // nobody.
    return d.size() >= 7 ? d : std::string();
  };
  k.PhoneA = phone(c.Phone);
  k.PhoneB = phone(c.Phone2);
  k.Email = FoldForSearch(TrimSpace(c.Email));
  const std::string first = collapsedFold(c.FirstName), last = collapsedFold(c.LastName);
  // Folding leaves no line break inside a name, so the separator keeps "ab" + "c" apart from "a" +
  // "bc".
  if (!first.empty() && !last.empty()) k.Name = first + "\n" + last;
  return k;
}

std::string SearchText(const Candidate& c) {
  std::string out;
  bool first = true;
  for (const std::string* field : {&c.FirstName, &c.LastName, &c.Nickname, &c.Phone, &c.City, &c.Community,
                                   &c.Kehillah, &c.ShadchanNotes, &c.PrivateNotes}) {
    // The line break stops a search word from matching across the end of one field and the start
    // of the next.
    if (!first) out += '\n';
    first = false;
    out += FoldForSearch(*field);
  }
  return out;
}

}  // namespace kelvarinth::candidate
