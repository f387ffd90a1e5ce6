#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "candidate/candidate.hpp"

namespace kelvarinth::cardfile {

// How a column's text becomes a field's value.
enum class Kind { Text, Phone, Date, Gender, Height, Count };

// One field of the card that a spreadsheet column can fill. `key` is the card's JSON key.
struct Field {
  const char* key;
  Kind kind;
  std::string candidate::Candidate::* text;    // null for the number kinds
  std::int64_t candidate::Candidate::* number;  // null for the text kinds
  const char* he;                              // the export's header in Hebrew
  const char* en;                              // and in English
};

// Every field an import fills and an export writes, in the export's column order.
std::span<const Field> Fields();
const Field* FieldByKey(std::string_view key);

// The field a header names, in Hebrew or English and the usual variants ("ת. לידה", "Mobile",
// "שם משפחה"), or null. Case, points, punctuation and spaces do not matter.
const Field* FieldForHeader(std::string_view header);

// The header folded the way FieldForHeader compares it.
std::string HeaderKey(std::string_view header);

// Whether the card has no value in the field (empty text, or 0).
bool IsEmpty(const candidate::Candidate& c, const Field& f);
// Copies the field's value from one card to another.
void CopyField(const candidate::Candidate& from, candidate::Candidate& to, const Field& f);
bool SameValue(const candidate::Candidate& a, const candidate::Candidate& b, const Field& f);

}  // namespace kelvarinth::cardfile
