#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "cardfile/fields.hpp"

namespace kelvarinth::cardfile {

// What is wrong with a cell, in the words the page translates: "not a date: <text>".
struct Problem {
  std::string message;
};

// A birth date as "YYYY-MM-DD" from dd/mm/yyyy, d.m.yy, d-m-yyyy, yyyy-mm-dd (a time after it
// ignored), an Excel day number, or a Hebrew date. Two-digit years are of the last hundred years
// before `thisYear`. Day first always: a list made here writes the day first.
std::variant<std::string, Problem> ReadDate(std::string_view text, int thisYear);
// "male" or "female" from ז/נ/זכר/נקבה/בן/בת/M/F/male/female.
std::variant<std::string, Problem> ReadGender(std::string_view text);
// Centimetres from "175", "175 ס״מ", "1.75", "1,75 m".
std::variant<std::int64_t, Problem> ReadHeight(std::string_view text);
// A whole number from 0 to 120.
std::variant<std::int64_t, Problem> ReadCount(std::string_view text);

// Reads the trimmed cell text into the card's field; "" leaves the field as it is.
std::optional<Problem> ReadInto(candidate::Candidate& card, const Field& field, std::string_view text, int thisYear);

}  // namespace kelvarinth::cardfile
