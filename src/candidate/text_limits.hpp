#pragma once
#include <cstddef>
#include <string_view>

#include "candidate/candidate.hpp"

namespace kelvarinth::candidate {

// A card is typed by a person or sent by the web service; a field past these sizes is a
// mistake or an attack, and every search would read it. In bytes of UTF-8.
inline constexpr std::size_t kMaxFieldBytes = 64 * 1024;
inline constexpr std::size_t kMaxCardBytes = 1024 * 1024;

// Throws Error("the field \"<json key>\" is longer than 64 KiB") for the first text field
// (the references counting as one) past kMaxFieldBytes, and Error("the card is longer than
// 1 MiB") when all its texts together pass kMaxCardBytes.
void CheckTextSizes(const Candidate& c);
// The same for one field given on its own.
void CheckFieldSize(std::string_view key, std::string_view text);

}  // namespace kelvarinth::candidate
