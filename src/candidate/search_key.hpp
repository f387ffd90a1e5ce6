#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "candidate/candidate.hpp"

namespace kelvarinth::candidate {

// The forms in which the search and the duplicate check compare texts, so that what a
// matchmaker types finds what she stored however either was written.

// Full Unicode case folding; combining marks dropped (Hebrew niqqud and cantillation, Latin
// accents); geresh and gershayim (and the typographic single and double quotes) as the ASCII
// ' and "; every White_Space character as one plain space. Each character maps on its own, so
// a text that contains another still contains it after folding.
std::string FoldForSearch(std::string_view s);

// The folded query cut at white space; empty pieces dropped.
std::vector<std::string> SearchWords(std::string_view query);

// The digits of a stored phone, with the Israeli country code (972, 00972) written as the
// leading 0: "+972 50 123 4567" and "050-123-4567" both give "0501234567".
std::string PhoneDigits(std::string_view phone);

// The digits to look for when the whole query reads as a phone number (digits, spaces,
// dashes, dots, parentheses, an optional leading +) with at least three digits; else "".
std::string QueryPhoneDigits(std::string_view query);

// What the duplicate check compares; empty means "nothing to compare".
struct DuplicateKeys {
  std::string PhoneA, PhoneB;  // PhoneDigits, when at least 7 digits
  std::string Email;           // trimmed and folded
  std::string Name;            // folded first name, "\n", folded family name; both required
};
DuplicateKeys DuplicateKeysOf(const Candidate& c);

// The text the search looks words up in: the nine searched columns, folded, one per line.
std::string SearchText(const Candidate& c);

}  // namespace kelvarinth::candidate
